// Staging streams: the writer's temporary files, created under names from
// tempNameFn, appended to with a running byte count, and deleted by name.
#include <cstring>

#include "cabinet/writer_internal.h"

namespace {
// Creates a group of temporary files, appends to them, reads them back and finally closes and
// deletes them, all through the caller's callbacks in io. A handle of -1 marks a stream as not
// open, and both the open retries and the closing loop rely on that mark. Failures go through
// setError, so a later one overwrites an earlier one. Reading back what was appended needs
// rewindStream first, because both share the handle's position.
constexpr int nameAttempts = 11;
}

void setError(const WriterIo& io, int32_t code, int32_t detail) {
  io.error->code = code;
  io.error->detail = detail;
  io.error->failed = 1;
}

// Stops at nameBufferSize - 1, so a name without a terminator is cut there and copyName still has
// room for its zero.
uint32_t nameLength(const char* name) {
  uint32_t length = 0;
  while (length < nameBufferSize - 1 && name[length]) ++length;
  return length;
}

void copyName(char* slot, const char* name) {
  uint32_t length = nameLength(name);
  std::memcpy(slot, name, length);
  slot[length] = '\0';
}

bool openStagingStreams(const WriterIo& io, StagingStream* group, int count) {
  // The whole group is marked closed before the first open, so after a failure closeStagingStreams
  // skips the streams never reached.
  for (int i = 0; i < count; ++i) {
    group[i].handle = -1;
    group[i].byteCount = 0;
    group[i].name[0] = '\0';
  }
  for (int i = 0; i < count; ++i) {
    StagingStream& stream = group[i];
    int detail = 0;
    for (int attempt = 0; attempt < nameAttempts && stream.handle == -1; ++attempt) {
      std::memset(stream.name, 0, sizeof stream.name);
      if (!io.tempNameFn(stream.name, nameBufferSize, io.context)) continue;
      stream.name[nameBufferSize - 1] = '\0';
      detail = 0;
      stream.handle = io.openFn(stream.name, openStagingFlags, permissionReadWrite, &detail, io.context);
    }
    if (stream.handle == -1) {
      // The detail of the last refused open; 0 when no name was ever given.
      setError(io, errTempFile, detail);
      // Undoes the streams before i, which did open. Their own errors go to ignored, so the error
      // set above stands.
      for (int j = 0; j < i; ++j) {
        int ignored = 0;
        io.closeFn(group[j].handle, &ignored, io.context);
        group[j].handle = -1;
        io.deleteFn(group[j].name, &ignored, io.context);
      }
      return false;
    }
  }
  return true;
}

bool closeStagingStreams(const WriterIo& io, StagingStream* group, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    StagingStream& stream = group[i];
    if (stream.handle == -1) continue;
    int detail = 0;
    if (io.closeFn(stream.handle, &detail, io.context) != 0) {
      setError(io, errTempFile, detail);
      ok = false;
    }
    // Cleared even after a failed close, so a second call skips this stream; the delete is still
    // tried.
    stream.handle = -1;
    detail = 0;
    if (io.deleteFn(stream.name, &detail, io.context) == -1) {
      setError(io, errTempFile, detail);
      ok = false;
    }
  }
  return ok;
}

bool appendBytes(const WriterIo& io, StagingStream& stream, const void* bytes, uint32_t length) {
  stream.byteCount += length;
  int detail = 0;
  int written = io.writeFn(stream.handle, bytes, length, &detail, io.context);
  if (written < 0 || static_cast<uint32_t>(written) != length) {
    setError(io, errTempFile, detail);
    return false;
  }
  return true;
}

bool appendString(const WriterIo& io, StagingStream& stream, const char* text) {
  return appendBytes(io, stream, text, static_cast<uint32_t>(std::strlen(text)) + 1);
}

bool rewindStream(const WriterIo& io, StagingStream& stream) {
  int detail = 0;
  if (io.seekFn(stream.handle, 0, 0, &detail, io.context) == -1) {
    setError(io, errTempFile, detail);
    return false;
  }
  return true;
}

// Returns 1 when length bytes have arrived, 0 when the data ends before the first byte, and -1 on
// an error or an end partway. Short reads are continued: asked for 8, getting 5 and then 0 gives
// -1 with detail 0.
int readStagedExactly(const WriterIo& io, StagingStream& stream, void* buffer, uint32_t length) {
  uint32_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < length) {
    int detail = 0;
    int got = io.readFn(stream.handle, bytes + done, length - done, &detail, io.context);
    if (got == 0 && done == 0) return 0;
    if (got <= 0) {
      setError(io, errTempFile, got < 0 ? detail : 0);
      return -1;
    }
    done += static_cast<uint32_t>(got);
  }
  return 1;
}
