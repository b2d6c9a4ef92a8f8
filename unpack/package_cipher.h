// The stream cipher of an encrypted package's cabinet, for the cabinet
// reader: RC4 under the key derived from the password, restartable from
// the first byte or from a saved state.
#pragma once

#include <cstddef>

#include "unpack/cabinet_stream.h"
#include "unpack/rc4.h"

struct PackageCipher {
  Rc4 initial;
  Rc4 current;
  StreamCipher stream;  // hand &stream to openCabinet
};

// `password`: its bytes in the package's ANSI code page, no terminator.
void packageCipherSetup(PackageCipher* cipher, const char* password, size_t length);
