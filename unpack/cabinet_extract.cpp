#include "unpack/cabinet_extract.h"

#include "common/little_endian.h"
#include "unpack/block_decoder.h"
#include "unpack/cabinet_checksum.h"
#include "unpack/cabinet_layout.h"
#include "unpack/sort_indexes.h"

namespace {

constexpr uint32_t maxDataHeader = 8 + 255;

bool fromPrevious(uint16_t index) { return index == folderContinuedFromPrevious || index == folderContinuedBoth; }

// Does the cabinet's last folder go on in the next cabinet?
bool goesOn(const Cabinet& cabinet) { return cabinet.lastFolderGoesOn; }

struct Work {
  Cabinet* cabinets;
  uint32_t count;
  const CabinetSink* sink;
  uint8_t* header;  // one data-block header
  uint8_t* input;   // the compressed bytes of one block, both pieces of a split one
  uint8_t* output;  // maxBlockOutput
  uint32_t* order;  // file refs of the current folder, by offset
  uint32_t bytesDone;
  BlockDecoder decoder;  // kept from folder to folder while their method is the same
};

const CabinetFile& fileOf(const Work& w, uint32_t ref) { return fileOfRef(w.cabinets, ref); }

CabinetStatus sinkResult(Work& w, int code) {
  if (code == 0) return cabOk;
  w.cabinets[0].sinkCode = code;
  return cabSinkFailed;
}

// Hands the block covering folder bytes [start, start + length) to the
// files that overlap it; `*next` is the first file of the order not yet
// ended, `*open` whether it has been begun. A call with length 0 at the
// folder's end ends the empty files there.
CabinetStatus deliver(Work& w, const uint8_t* data, uint32_t start, uint32_t length, uint32_t count,
                      uint32_t* next, bool* open) {
  uint32_t end = start + length;
  const CabinetSink& sink = *w.sink;
  while (*next < count) {
    uint32_t ref = w.order[*next];
    uint32_t index = ref & 0xFFFF;
    const CabinetFile& file = fileOf(w, ref);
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

// Decodes the folder that starts as folder `first` of cabinet `start` and,
// while it goes on, continues as folder 0 of the cabinets after it.
CabinetStatus extractFolder(Work& w, uint32_t start, uint32_t first) {
  // The pieces of the folder, in cabinets start .. last: it goes on while
  // it is the last folder of its cabinet and that cabinet's files say so.
  uint32_t last = start;
  for (uint32_t here = first; here + 1 == w.cabinets[last].header.folderCount && goesOn(w.cabinets[last]); here = 0) {
    if (last + 1 >= w.count) return cabNeedsNeighbour;
    ++last;
    if (w.cabinets[last].header.folderCount == 0) return cabDamaged;
  }
  // Its files, each once: a record repeated in a later cabinet is marked
  // as continued from the previous one there.
  uint32_t count = 0;
  for (uint32_t c = start; c <= last; ++c) {
    const Cabinet& cab = w.cabinets[c];
    uint32_t folder = c == start ? first : 0;
    // The reader grouped the records by folder: each is looked at once.
    for (uint32_t k = cab.folderFileStart[folder]; k < cab.folderFileStart[folder + 1]; ++k) {
      uint32_t i = cab.folderFiles[k];
      const CabinetFile& file = cab.files[i];
      if (fromPrevious(file.folderIndex)) {
        if (c == start) return w.count == 1 || start == 0 ? cabNeedsNeighbour : cabDamaged;
        continue;
      }
      w.order[count++] = fileRef(c, i);
    }
  }
  // By offset, as the reader ordered each cabinet's; the files must cover
  // the data of all the folder's pieces exactly.
  sortFilesByOffset(w.order, count, w.cabinets);
  uint64_t size = 0;
  for (uint32_t c = start; c <= last; ++c) size += w.cabinets[c].folders[c == start ? first : 0].dataSize;
  if (!filesCoverFolder(w.order, count, size, w.cabinets)) return cabFilesMismatch;

  uint16_t compression = w.cabinets[start].folders[first].compression;
  BlockDecoder& decoder = w.decoder;
  CabinetStatus status =
      blockDecoderNextFolder(&decoder, compression, w.cabinets[start].alloc, w.cabinets[start].free);
  uint32_t position = 0;  // uncompressed bytes of the folder so far
  uint32_t next = 0;
  bool open = false;
  uint32_t pending = 0;  // compressed bytes of the first piece of a split block
  for (uint32_t c = start; c <= last && status == cabOk; ++c) {
    Cabinet& cab = w.cabinets[c];
    const CabinetFolder& folder = cab.folders[c == start ? first : 0];
    if (folder.compression != compression) {
      status = cabDamaged;
      break;
    }
    const uint32_t headerSize = 8u + cab.header.dataReserve;
    uint32_t at = folder.dataOffset;
    for (uint32_t block = 0; block < folder.blockCount && status == cabOk; ++block) {
      if (!streamRead(&cab.stream, at, w.header, headerSize)) {
        status = cabDamaged;
        break;
      }
      uint32_t stored = getLe32(w.header);
      uint32_t inLength = getLe16(w.header + 4);
      uint32_t outLength = getLe16(w.header + 6);
      if (inLength > maxBlockInput - pending || outLength > maxBlockOutput) {
        status = cabDamaged;
        break;
      }
      uint8_t* data = w.input + pending;
      if (!streamRead(&cab.stream, at + headerSize, data, inLength)) {
        status = cabDamaged;
        break;
      }
      at += headerSize + inLength;
      // A stored checksum of 0 means the writer did not compute one.
      if (stored != 0 && stored != dataBlockChecksum(w.header, headerSize, data, inLength)) {
        status = cabChecksumFailed;
        break;
      }
      // A block that decodes to nothing is the first piece of one split
      // across two cabinets: the last block here, joined with the first
      // block of the next cabinet.
      if (outLength == 0) {
        if (block + 1 != folder.blockCount) status = cabDamaged;
        else if (c == last) status = cabNeedsNeighbour;
        pending += inLength;
        continue;
      }
      status = blockDecoderRun(&decoder, w.input, pending + inLength, w.output, outLength);
      pending = 0;
      if (status != cabOk) break;
      if (position > 0xFFFFFFFFu - outLength) {
        status = cabDamaged;
        break;
      }
      status = deliver(w, w.output, position, outLength, count, &next, &open);
      position += outLength;
      w.bytesDone += outLength;
      if (status == cabOk && w.sink->progress) status = sinkResult(w, w.sink->progress(w.sink->context, w.bytesDone));
    }
  }
  if (status != cabOk) return status;
  if (pending != 0) return cabNeedsNeighbour;
  // Empty files at the very end of the folder; any other file left over
  // claims bytes the folder does not have.
  status = deliver(w, w.output, position, 0, count, &next, &open);
  if (status != cabOk) return status;
  return next == count ? cabOk : cabDamaged;
}

}  // namespace

CabinetStatus extractCabinet(Cabinet* cabinet, const CabinetSink& sink) { return extractCabinetSet(cabinet, 1, sink); }

CabinetStatus extractCabinetSet(Cabinet* cabinets, uint32_t count, const CabinetSink& sink) {
  if (count == 0 || count > 0xFFFF) return cabDamaged;
  Work w{};
  w.cabinets = cabinets;
  w.count = count;
  w.sink = &sink;
  uint32_t files = 0, folders = 0;
  for (uint32_t c = 0; c < count; ++c) {
    files += cabinets[c].header.fileCount;
    if (cabinets[c].header.folderCount > folders) folders = cabinets[c].header.folderCount;
  }
  Cabinet& first = cabinets[0];
  w.header = static_cast<uint8_t*>(first.alloc(maxDataHeader));
  w.input = static_cast<uint8_t*>(first.alloc(maxBlockInput));
  w.output = static_cast<uint8_t*>(first.alloc(maxBlockOutput));
  w.order = static_cast<uint32_t*>(first.alloc((files + 1) * 4));
  uint32_t* folderOrder = static_cast<uint32_t*>(first.alloc((folders + 1) * 4));
  CabinetStatus status = cabOk;
  if (!w.header || !w.input || !w.output || !w.order || !folderOrder) status = cabOutOfMemory;
  // Each cabinet's folders in the order their data lies in it; a first
  // folder that continues the previous cabinet's last was decoded with it.
  for (uint32_t c = 0; c < count && status == cabOk; ++c) {
    const Cabinet& cab = cabinets[c];
    for (uint32_t i = 0; i < cab.header.folderCount; ++i) folderOrder[i] = i;
    const CabinetFolder* list = cab.folders;
    sortIndexes(folderOrder, cab.header.folderCount,
                [list](uint32_t a, uint32_t b) { return list[a].dataOffset < list[b].dataOffset; });
    bool continued = c > 0 && goesOn(cabinets[c - 1]);
    for (uint32_t i = 0; i < cab.header.folderCount && status == cabOk; ++i) {
      if (continued && folderOrder[i] == 0) continue;
      status = extractFolder(w, c, folderOrder[i]);
    }
    if (status == cabOk && cab.header.folderCount == 0 && cab.header.fileCount > 0) status = cabDamaged;
  }
  blockDecoderClose(&w.decoder);
  if (w.header) first.free(w.header);
  if (w.input) first.free(w.input);
  if (w.output) first.free(w.output);
  if (w.order) first.free(w.order);
  if (folderOrder) first.free(folderOrder);
  return status;
}
