#include "unpack/cabinet_extract.h"

#include "common/little_endian.h"
#include "unpack/block_decoder.h"
#include "unpack/cabinet_checksum.h"

namespace {

// Heap sort of `index` by `before(a, b)`.
template <typename Before>
void sortIndexes(uint32_t* index, uint32_t count, Before before) {
  auto siftDown = [&](uint32_t root, uint32_t end) {
    for (;;) {
      uint32_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && before(index[child], index[child + 1])) ++child;
      if (!before(index[root], index[child])) return;
      uint32_t t = index[root];
      index[root] = index[child];
      index[child] = t;
      root = child;
    }
  };
  for (uint32_t i = count / 2; i-- > 0;) siftDown(i, count);
  for (uint32_t end = count; end > 1; --end) {
    uint32_t t = index[0];
    index[0] = index[end - 1];
    index[end - 1] = t;
    siftDown(0, end - 1);
  }
}

struct Work {
  Cabinet* cabinet;
  const CabinetSink* sink;
  uint8_t* input;   // maxBlockInput + data reserve + header
  uint8_t* output;  // maxBlockOutput
  uint32_t* order;  // file indexes of the current folder, by offset
  uint32_t bytesDone;
};

CabinetStatus sinkResult(Work& w, int code) {
  if (code == 0) return cabOk;
  w.cabinet->sinkCode = code;
  return cabSinkFailed;
}

// Hands the block covering folder bytes [start, start + length) to the
// files that overlap it; `*next` is the first file of `order` not yet ended,
// `*open` whether it has been begun.
CabinetStatus deliver(Work& w, const uint8_t* data, uint32_t start, uint32_t length, const uint32_t* order,
                      uint32_t count, uint32_t* next, bool* open) {
  uint32_t end = start + length;
  const CabinetSink& sink = *w.sink;
  while (*next < count) {
    uint32_t index = order[*next];
    const CabinetFile& file = w.cabinet->files[index];
    uint32_t fileEnd = file.folderOffset + file.size;
    if (file.folderOffset >= end && !(length == 0 && file.folderOffset == start)) return cabOk;
    if (length == 0 && file.size > 0) return cabOk;  // bytes the folder never delivered
    if (!*open) {
      if (sink.beginFile) {
        CabinetStatus s = sinkResult(w, sink.beginFile(sink.context, index, file));
        if (s != cabOk) return s;
      }
      *open = true;
    }
    uint32_t from = file.folderOffset > start ? file.folderOffset : start;
    uint32_t to = fileEnd < end ? fileEnd : end;
    if (to > from && sink.writeFile) {
      CabinetStatus s = sinkResult(w, sink.writeFile(sink.context, data + (from - start), to - from));
      if (s != cabOk) return s;
    }
    if (fileEnd > end) return cabOk;
    if (sink.endFile) {
      CabinetStatus s = sinkResult(w, sink.endFile(sink.context, index, file));
      if (s != cabOk) return s;
    }
    *open = false;
    ++*next;
  }
  return cabOk;
}

CabinetStatus extractFolder(Work& w, uint32_t folderIndex) {
  Cabinet& cab = *w.cabinet;
  const CabinetFolder& folder = cab.folders[folderIndex];
  // The folder's files in the order their bytes come.
  uint32_t count = 0;
  for (uint32_t i = 0; i < cab.header.fileCount; ++i) {
    if (cab.files[i].folderIndex == folderIndex) {
      w.order[count++] = i;
    }
  }
  // By offset; an empty file before a file that starts where it stands.
  const CabinetFile* files = cab.files;
  sortIndexes(w.order, count, [files](uint32_t a, uint32_t b) {
    if (files[a].folderOffset != files[b].folderOffset) return files[a].folderOffset < files[b].folderOffset;
    return files[a].size < files[b].size;
  });
  // Files are written one at a time, so their byte ranges must not overlap.
  for (uint32_t i = 1; i < count; ++i) {
    const CabinetFile& before = cab.files[w.order[i - 1]];
    if (cab.files[w.order[i]].folderOffset < before.folderOffset + before.size) return cabDamaged;
  }

  BlockDecoder decoder;
  CabinetStatus status = blockDecoderOpen(&decoder, folder.compression, cab.alloc, cab.free);
  if (status != cabOk) {
    blockDecoderClose(&decoder);
    return status;
  }
  const uint32_t headerSize = 8u + cab.header.dataReserve;
  uint32_t at = folder.dataOffset;
  uint32_t position = 0;  // uncompressed bytes of the folder so far
  uint32_t next = 0;
  bool open = false;
  for (uint32_t block = 0; block < folder.blockCount && status == cabOk; ++block) {
    uint8_t* header = w.input;
    if (!streamRead(&cab.stream, at, header, headerSize)) {
      status = cabDamaged;
      break;
    }
    uint32_t stored = getLe32(header);
    uint32_t inLength = getLe16(header + 4);
    uint32_t outLength = getLe16(header + 6);
    if (inLength > maxBlockInput || outLength > maxBlockOutput) {
      status = cabDamaged;
      break;
    }
    // A block that decodes to nothing is the first piece of one split
    // across two cabinets.
    if (outLength == 0) {
      status = cabNeedsNeighbour;
      break;
    }
    uint8_t* data = w.input + headerSize;
    if (!streamRead(&cab.stream, at + headerSize, data, inLength)) {
      status = cabDamaged;
      break;
    }
    at += headerSize + inLength;
    // A stored checksum of 0 means the writer did not compute one.
    if (stored != 0 && stored != dataBlockChecksum(header, headerSize, data, inLength)) {
      status = cabChecksumFailed;
      break;
    }
    status = blockDecoderRun(&decoder, data, inLength, w.output, outLength);
    if (status != cabOk) break;
    if (position > 0xFFFFFFFFu - outLength) {
      status = cabDamaged;
      break;
    }
    status = deliver(w, w.output, position, outLength, w.order, count, &next, &open);
    position += outLength;
    w.bytesDone += outLength;
    if (status == cabOk && w.sink->progress) status = sinkResult(w, w.sink->progress(w.sink->context, w.bytesDone));
  }
  blockDecoderClose(&decoder);
  if (status != cabOk) return status;
  // Empty files at the very end of the folder; any other file left over
  // claims bytes the folder does not have.
  status = deliver(w, w.output, position, 0, w.order, count, &next, &open);
  if (status != cabOk) return status;
  return next == count ? cabOk : cabDamaged;
}

}  // namespace

CabinetStatus extractCabinet(Cabinet* cabinet, const CabinetSink& sink) {
  const CabinetHeader& h = cabinet->header;
  for (uint32_t i = 0; i < h.fileCount; ++i) {
    if (cabinet->files[i].folderIndex >= folderContinuedFromPrevious) return cabNeedsNeighbour;
  }
  Work w{};
  w.cabinet = cabinet;
  w.sink = &sink;
  w.input = static_cast<uint8_t*>(cabinet->alloc(8 + 255 + maxBlockInput));
  w.output = static_cast<uint8_t*>(cabinet->alloc(maxBlockOutput));
  w.order = static_cast<uint32_t*>(cabinet->alloc((h.fileCount + 1) * 4));
  uint32_t* folderOrder = static_cast<uint32_t*>(cabinet->alloc((h.folderCount + 1) * 4));
  CabinetStatus status = cabOk;
  if (!w.input || !w.output || !w.order || !folderOrder) {
    status = cabOutOfMemory;
  } else {
    // Folders in the order their data lies in the cabinet.
    for (uint32_t i = 0; i < h.folderCount; ++i) folderOrder[i] = i;
    const CabinetFolder* folders = cabinet->folders;
    sortIndexes(folderOrder, h.folderCount,
                [folders](uint32_t a, uint32_t b) { return folders[a].dataOffset < folders[b].dataOffset; });
    for (uint32_t i = 0; i < h.folderCount && status == cabOk; ++i) status = extractFolder(w, folderOrder[i]);
  }
  if (w.input) cabinet->free(w.input);
  if (w.output) cabinet->free(w.output);
  if (w.order) cabinet->free(w.order);
  if (folderOrder) cabinet->free(folderOrder);
  return status;
}
