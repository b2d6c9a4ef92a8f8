#include "cli/source_watch.h"

void SourceWatch::opened(CabinetHandle handle, const char* path) {
  if (handle == -1) return;
  Source source;
  source.path = path;
  // Without a first look there is nothing to compare: such a source is
  // read as it comes.
  if (cliFileStamp(handle, &source.atOpen)) open_[handle] = source;
}

bool SourceWatch::read(CabinetHandle handle, int got, uint32_t asked) {
  auto entry = open_.find(handle);
  if (entry == open_.end() || got < 0) return true;
  Source& source = entry->second;
  source.read += static_cast<uint32_t>(got);
  // More bytes than it held at the first look: it grew, whatever comes.
  if (source.read > source.atOpen.size) return fail(source);
  // Reads stop short only at the end of the file; any read after that
  // finds more bytes than were there (above) or none.
  if (static_cast<uint32_t>(got) == asked || source.ended) return true;
  FileStamp now;
  if (source.read != source.atOpen.size || !cliFileStamp(handle, &now) || !(now == source.atOpen))
    return fail(source);
  source.ended = true;
  stored_ += source.read;
  return true;
}

void SourceWatch::closed(CabinetHandle handle) { open_.erase(handle); }

bool SourceWatch::fail(const Source& source) {
  if (changed_.empty()) changed_ = source.path;
  return false;
}
