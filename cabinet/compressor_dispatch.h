// The compressor behind a folder, chosen by the method bits of its
// CompressionType: stored, MSZIP or LZX.
#pragma once

#include "cabinet/writer_internal.h"

// statusFn may be absent (a flush before any file was added).
int32_t callStatus(CabinetStatusFn statusFn, int type, uint32_t count1, uint32_t count2, void* context);

bool setUpCompressor(FolderContext* folder);
// Compresses the input block (inputFill bytes). Stored and MSZIP leave the
// block in the output buffer; LZX hands its frames to deliverBlock.
bool compressInputBlock(FolderContext* folder, uint32_t* compressedCount);
bool flushCompressor(FolderContext* folder);
bool resetCompressor(FolderContext* folder);
// Releases the compressor and both buffers.
bool releaseCompressor(FolderContext* folder);
// The LZX delivery callback: stages one frame as a data block. 0 on success.
int deliverBlock(FolderContext* folder, const uint8_t* bytes, int compressedCount, int uncompressedCount);
