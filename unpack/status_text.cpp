// The readers' results in words, for tolvex-cli's messages. A file of its
// own, so that the extractor, which shows texts of its own and calls
// neither, carries none of these strings.
#include "unpack/cabinet_reader.h"
#include "unpack/package_reader.h"

const char* packageStatusText(PackageStatus status) {
  switch (status) {
    case packageOk: return "sound";
    case packageTooShort: return "too short to be a package";
    case packageReadFailed: return "cannot be read";
    case packageImageDamaged: return "the extractor image is damaged (CRC mismatch)";
    case packageConfigDamaged: return "the configuration block is damaged";
  }
  return "unknown problem";
}

const char* cabinetStatusText(CabinetStatus status) {
  switch (status) {
    case cabOk: return "sound";
    case cabReadFailed: return "the cabinet cannot be read";
    case cabNotCabinet: return "no cabinet found (or a wrong password)";
    case cabDamaged: return "the cabinet is damaged";
    case cabChecksumFailed: return "a data block's checksum does not match";
    case cabUnsupported: return "the cabinet uses a compression this reader does not know";
    case cabDecodeFailed: return "the compressed data is damaged";
    case cabNeedsNeighbour: return "the cabinet continues in another cabinet of its set";
    case cabOutOfMemory: return "not enough memory";
    case cabSinkFailed: return "the files could not be written";
    case cabFoldersOverlap: return "refused: two folders of the cabinet claim the same data";
    case cabFoldersOutOfOrder: return "refused: the cabinet's folders are not stored in order";
    case cabFilesMismatch: return "the cabinet is damaged: its file records do not match the data of their folder";
  }
  return "unknown problem";
}
