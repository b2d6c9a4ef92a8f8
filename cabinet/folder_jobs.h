// Folders compressed ahead: with jobs above 1 the files of a folder are
// only listed while they are added; when the folder ends it is compressed
// on a thread of its own, with its own compressor and staging pair, while
// the caller goes on with the next folder. Finished folders are moved into
// the cabinet in the order they were ended, so the cabinet is the one a
// single thread would write with the same folders. Every callback but the
// allocation pair is made under one lock, so the caller's callbacks never
// run at the same time; allocFn and freeFn must be safe to call from
// several threads at once.
#pragma once

#include "cabinet/writer_internal.h"

struct FolderJobs;

// The folder jobs of a writer whose cabinet and folder contexts use `io`;
// on success the contexts are switched to the locked callbacks and the
// writer's filePlacedFn is redirected. None (errOutOfMemory) on failure.
FolderJobs* createFolderJobs(CabinetContext* cabinet, FolderContext* folder, uint32_t jobs);
// Waits for every job still running and releases everything; false when a
// staging file could not be closed or deleted.
bool destroyFolderJobs(FolderJobs* jobs);

// The per-call callbacks of an operation, replaced by the locked ones that
// call them.
void lockCallbacks(FolderJobs* jobs, CabinetNextFn* nextCabinetFn, CabinetStatusFn* statusFn);

// Lists a file for the folder being collected; a different type word ends
// that folder first.
bool listJobFile(FolderJobs* jobs, const char* sourcePath, const char* nameInCabinet, int execute,
                 CabinetStatusFn statusFn, CabinetOpenInfoFn openInfoFn, CompressionType type);
// Ends the folder being collected: it starts compressing, once fewer than
// `jobs` folders are compressing (the oldest is waited for and placed).
bool endJobFolder(FolderJobs* jobs);
// Ends the folder being collected and places every folder, in order; the
// last one is moved with `forceEnd` and `finalMove`, as the flush that
// calls this would move a folder of its own.
bool placeAllJobs(FolderJobs* jobs, int forceEnd, bool finalMove);
