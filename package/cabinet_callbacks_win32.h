// The builder's callbacks for the cabinet writer: memory from the global
// heap, files through CreateFile and friends, temporary names with the "mrv"
// prefix, source information in MS-DOS form, progress through BuildProgress.
#pragma once

#include <cstdint>

#include "cabinet/cabinet_writer.h"
#include "package/progress.h"

// The client context of the builder's cabinet writer.
struct BuildProgress {
  ProgressFn progress;  // may be null
  void* argument;
  uint32_t total;  // uncompressed bytes reported so far
};

// Error details the file callbacks write.
constexpr int detailOpenFailed = 2;
constexpr int detailIoFailed = 9;

int builderFilePlaced(const CabinetParameters* cabinet, const char* name, uint32_t size, int continued,
                      void* context);
void* builderAlloc(uint32_t size);
void builderFree(void* block);
CabinetHandle builderOpen(const char* path, int flags, int permission, int* detail, void* context);
int builderRead(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void* context);
int builderWrite(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void* context);
int builderClose(CabinetHandle handle, int* detail, void* context);
int64_t builderSeek(CabinetHandle handle, int64_t distance, int origin, int* detail, void* context);
int builderDelete(const char* path, int* detail, void* context);
int builderTempName(char* buffer, int size, void* context);
int builderNextCabinet(CabinetParameters* next, uint32_t estimatedSize, void* context);
int32_t builderStatus(int type, uint32_t count1, uint32_t count2, void* context);
CabinetHandle builderOpenInfo(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes,
                              int* detail, void* context);
