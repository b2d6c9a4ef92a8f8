// Folder jobs: the folders of a writer compressed on threads of their own
// and placed into the cabinet in order (folder_jobs.h).
#include "cabinet/folder_jobs.h"
#include "lzx/lzx_compressor.h"

#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

// The context of the locked callbacks: the caller's callbacks and context,
// and the per-call ones of whoever makes the calls.
struct LockedIo {
  WriterIo caller;
  std::mutex* lock;
  CabinetStatusFn statusFn;
  CabinetOpenInfoFn openInfoFn;
  CabinetNextFn nextCabinetFn;
  CabinetFilePlacedFn filePlacedFn;
  const bool* stopping;  // set when the writer is destroyed: jobs stop at their next status
};

LockedIo& locked(void* context) { return *static_cast<LockedIo*>(context); }

CabinetHandle lockedOpen(const char* path, int flags, int permission, int* detail, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.caller.openFn(path, flags, permission, detail, l.caller.context);
}
int lockedRead(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.caller.readFn(handle, buffer, count, detail, l.caller.context);
}
int lockedWrite(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.caller.writeFn(handle, buffer, count, detail, l.caller.context);
}
int lockedClose(CabinetHandle handle, int* detail, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.caller.closeFn(handle, detail, l.caller.context);
}
int64_t lockedSeek(CabinetHandle handle, int64_t distance, int origin, int* detail, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.caller.seekFn(handle, distance, origin, detail, l.caller.context);
}
int lockedDelete(const char* path, int* detail, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.caller.deleteFn(path, detail, l.caller.context);
}
int lockedTempName(char* buffer, int size, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.caller.tempNameFn(buffer, size, l.caller.context);
}
int32_t lockedStatus(int type, uint32_t count1, uint32_t count2, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  if (*l.stopping) return -1;
  return l.statusFn ? l.statusFn(type, count1, count2, l.caller.context) : 0;
}
CabinetHandle lockedOpenInfo(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes, int* detail,
                             void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.openInfoFn(path, date, time, attributes, detail, l.caller.context);
}
int lockedNext(CabinetParameters* next, uint32_t estimatedSize, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.nextCabinetFn ? l.nextCabinetFn(next, estimatedSize, l.caller.context) : -1;
}
int lockedPlaced(const CabinetParameters* cabinet, const char* name, uint32_t size, int continued, void* context) {
  LockedIo& l = locked(context);
  std::lock_guard<std::mutex> guard(*l.lock);
  return l.filePlacedFn ? l.filePlacedFn(cabinet, name, size, continued, l.caller.context) : 0;
}

// The writer's callbacks as the locked ones, with `l` as their context.
WriterIo lockedWriterIo(LockedIo& l, CabinetError* error) {
  return WriterIo{l.caller.allocFn, l.caller.freeFn, lockedOpen,     lockedRead, lockedWrite, lockedClose,
                  lockedSeek,       lockedDelete,     lockedTempName, error,      &l};
}

struct ListedFile {
  char* sourcePath;
  char* nameInCabinet;
  int execute;
};

// One folder: its files, its own folder context and error record, and the
// thread that stages it.
struct FolderJob {
  FolderJob* next;  // in placement order
  CompressionType type;
  ListedFile* files;
  uint32_t count, capacity;
  uint32_t firstUnstaged;  // a job stops early where its folder must end
  FolderContext* folder;
  CabinetError error;
  LockedIo io;
  bool ok;
  bool threadStarted;
  alignas(std::thread) unsigned char threadStorage[sizeof(std::thread)];
};

}  // namespace

struct FolderJobs {
  CabinetContext* cabinet;
  FolderContext* folder;
  uint32_t jobs;
  uint32_t running;
  bool stopping;
  std::mutex lock;
  LockedIo io;  // the writer's own calls
  FolderJob* collecting;
  FolderJob* oldest;
  FolderJob* newest;
};

namespace {

char* copyText(const WriterIo& io, const char* text) {
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(io.allocFn(static_cast<uint32_t>(length + 1)));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

void releaseJob(const WriterIo& io, FolderJob* job, bool* ok) {
  if (job->threadStarted) {
    reinterpret_cast<std::thread*>(job->threadStorage)->join();
    reinterpret_cast<std::thread*>(job->threadStorage)->~thread();
    job->threadStarted = false;
  }
  if (job->folder && !destroyFolderContext(job->folder)) {
    *io.error = job->error;  // a staging file of the job could not be closed or deleted
    *ok = false;
  }
  for (uint32_t i = 0; i < job->count; ++i) {
    io.freeFn(job->files[i].sourcePath);
    io.freeFn(job->files[i].nameInCabinet);
  }
  if (job->files) io.freeFn(job->files);
  job->io.~LockedIo();
  io.freeFn(job);
}

// Stages the job's files from firstUnstaged on, until its folder must end:
// before a file that would pass the folder's block limit, or after a file
// that passed the folder threshold. The folder's compression is finished
// here, on the job's thread.
void stageJob(FolderJob* job, uint32_t folderThreshold) {
  FolderContext* f = job->folder;
  const WriterIo& io = f->io;
  bool ok = true;
  uint32_t i = job->firstUnstaged;
  for (; ok && i < job->count; ++i) {
    const ListedFile& file = job->files[i];
    if (f->fileRecordCount + 1 > maxCabinetFiles) break;
    SourceFile source;
    ok = openSource(f, file.sourcePath, file.execute, lockedStatus, lockedOpenInfo, &source);
    if (!ok) break;
    if (source.size > static_cast<int64_t>(maxFolderBytes)) {
      closeSource(f, source);
      setError(io, errFormatLimit, 0);
      ok = false;
      break;
    }
    if (f->fileRecordCount > 0 && source.size > static_cast<int64_t>(maxFolderBytes - f->folderByteCount)) {
      closeSource(f, source);
      break;
    }
    ok = stageSource(f, source, file.nameInCabinet);
    if (ok && f->data.byteCount + f->pendingEstimate > folderThreshold) {
      ++i;
      break;
    }
  }
  job->firstUnstaged = i;
  if (ok) ok = finishFolderCompression(f);
  f->compressionFinished = ok;
  job->ok = ok;
}

// How the last folder of a flush is moved: as the flush itself moves the
// folder it ends (forced to end the cabinet when the next one is asked
// for; final, keeping no room for a next cabinet's names, when none is).
struct LastMove {
  int forceEnd;
  bool finalMove;
};
const LastMove notLast = {0, false};

// Moves a finished job's folder into the cabinet, staging and moving what
// was left over in further folders, and releases the job. `last` applies
// to the job's last folder.
bool placeJob(FolderJobs* jobs, FolderJob* job, LastMove last = notLast) {
  CabinetContext* c = jobs->cabinet;
  const WriterIo& io = c->io;
  if (job->threadStarted) {
    reinterpret_cast<std::thread*>(job->threadStorage)->join();
    reinterpret_cast<std::thread*>(job->threadStorage)->~thread();
    job->threadStarted = false;
  }
  bool ok = true;
  for (;;) {
    if (!job->ok) {
      *io.error = job->error;
      ok = false;
      break;
    }
    FolderContext* f = job->folder;
    if (static_cast<uint64_t>(c->fileCount) + f->fileRecordCount > maxCabinetFiles ||
        c->folderIndex >= maxCabinetFolders) {
      setError(io, errFormatLimit, 0);
      ok = false;
      break;
    }
    bool lastFolder = job->firstUnstaged >= job->count;
    LastMove move = lastFolder ? last : notLast;
    ok = moveFolder(c, f, move.forceEnd, move.finalMove, lockedNext, lockedStatus);
    if (!ok || lastFolder) break;
    stageJob(job, c->current.folderThreshold);
  }
  if (jobs->oldest == job) jobs->oldest = job->next;
  if (jobs->newest == job) jobs->newest = nullptr;
  if (jobs->running) jobs->running--;
  bool released = true;
  releaseJob(io, job, &released);
  return ok && released;
}

FolderJob* newJob(FolderJobs* jobs, CompressionType type, CabinetStatusFn statusFn, CabinetOpenInfoFn openInfoFn) {
  const WriterIo& io = jobs->cabinet->io;
  auto* job = static_cast<FolderJob*>(io.allocFn(sizeof(FolderJob)));
  if (!job) {
    setError(io, errOutOfMemory, 0);
    return nullptr;
  }
  std::memset(static_cast<void*>(job), 0, sizeof *job);
  new (&job->io) LockedIo(jobs->io);
  job->io.statusFn = statusFn;
  job->io.openInfoFn = openInfoFn;
  job->type = type;
  return job;
}

// Starts the collected job: its folder context and compressor are set up
// here, the staging runs on a thread of its own (or here, when no thread
// can be started).
bool startJob(FolderJobs* jobs, FolderJob* job) {
  const WriterIo& io = jobs->cabinet->io;
  WriterIo jobIo = lockedWriterIo(job->io, &job->error);
  job->folder = createFolderContext(jobIo, jobs->cabinet->dataReserve, jobs->cabinet->current.failOnIncompressible);
  // Each job's compressor takes the finder threads the writer was given; by
  // default the jobs share the CPUs: N compressors each starting one
  // thread per further CPU would only make the threads wait on each other.
  if (job->folder) {
    const int32_t given = jobs->folder->lzxThreads;
    job->folder->lzxThreads = given == lzxDefaultThreads ? lzxSharedThreads(static_cast<int>(jobs->jobs)) : given;
  }
  bool ok = job->folder && setCompressionType(job->folder, job->type);
  if (!ok) {
    *io.error = job->error;
    bool ignored = true;
    releaseJob(io, job, &ignored);
    return false;
  }
  if (jobs->newest) jobs->newest->next = job;
  else jobs->oldest = job;
  jobs->newest = job;
  jobs->running++;
  uint32_t threshold = jobs->cabinet->current.folderThreshold;
  try {
    new (job->threadStorage) std::thread(stageJob, job, threshold);
    job->threadStarted = true;
  } catch (...) {
    stageJob(job, threshold);
  }
  return true;
}

}  // namespace

FolderJobs* createFolderJobs(CabinetContext* cabinet, FolderContext* folder, uint32_t jobCount) {
  const WriterIo& io = cabinet->io;
  auto* jobs = static_cast<FolderJobs*>(io.allocFn(sizeof(FolderJobs)));
  if (!jobs) {
    setError(io, errOutOfMemory, 0);
    return nullptr;
  }
  new (jobs) FolderJobs();
  jobs->cabinet = cabinet;
  jobs->folder = folder;
  jobs->jobs = jobCount;
  jobs->io.caller = io;
  jobs->io.lock = &jobs->lock;
  jobs->io.stopping = &jobs->stopping;
  jobs->io.filePlacedFn = cabinet->filePlacedFn;
  WriterIo lockedIo = lockedWriterIo(jobs->io, io.error);
  cabinet->io = lockedIo;
  folder->io = lockedIo;
  cabinet->filePlacedFn = lockedPlaced;
  return jobs;
}

bool destroyFolderJobs(FolderJobs* jobs) {
  const WriterIo& io = jobs->io.caller;
  bool ok = true;
  {
    std::lock_guard<std::mutex> guard(jobs->lock);
    jobs->stopping = true;
  }
  if (jobs->collecting) releaseJob(io, jobs->collecting, &ok);
  for (FolderJob* job = jobs->oldest; job;) {
    FolderJob* next = job->next;
    releaseJob(io, job, &ok);
    job = next;
  }
  // The contexts go on with the caller's own callbacks.
  jobs->cabinet->io = io;
  jobs->folder->io = io;
  jobs->cabinet->filePlacedFn = jobs->io.filePlacedFn;
  FreeFn freeFn = io.freeFn;
  jobs->~FolderJobs();
  freeFn(jobs);
  return ok;
}

void lockCallbacks(FolderJobs* jobs, CabinetNextFn* nextCabinetFn, CabinetStatusFn* statusFn) {
  std::lock_guard<std::mutex> guard(jobs->lock);
  jobs->io.nextCabinetFn = *nextCabinetFn;
  jobs->io.statusFn = *statusFn;
  *nextCabinetFn = lockedNext;
  *statusFn = lockedStatus;
}

bool listJobFile(FolderJobs* jobs, const char* sourcePath, const char* nameInCabinet, int execute,
                 CabinetStatusFn statusFn, CabinetOpenInfoFn openInfoFn, CompressionType type) {
  const WriterIo& io = jobs->cabinet->io;
  if (jobs->collecting && jobs->collecting->type != type && !endJobFolder(jobs)) return false;
  if (!jobs->collecting) {
    jobs->collecting = newJob(jobs, type, statusFn, openInfoFn);
    if (!jobs->collecting) return false;
  }
  FolderJob* job = jobs->collecting;
  {
    std::lock_guard<std::mutex> guard(jobs->lock);
    job->io.statusFn = statusFn;
    job->io.openInfoFn = openInfoFn;
  }
  if (job->count == job->capacity) {
    uint32_t capacity = job->capacity ? job->capacity * 2 : 16;
    auto* files = static_cast<ListedFile*>(io.allocFn(capacity * sizeof(ListedFile)));
    if (!files) {
      setError(io, errOutOfMemory, 0);
      return false;
    }
    if (job->count) std::memcpy(files, job->files, job->count * sizeof(ListedFile));
    if (job->files) io.freeFn(job->files);
    job->files = files;
    job->capacity = capacity;
  }
  ListedFile& file = job->files[job->count];
  file.sourcePath = copyText(io, sourcePath);
  file.nameInCabinet = file.sourcePath ? copyText(io, nameInCabinet) : nullptr;
  file.execute = execute;
  if (!file.nameInCabinet) {
    if (file.sourcePath) io.freeFn(file.sourcePath);
    setError(io, errOutOfMemory, 0);
    return false;
  }
  job->count++;
  return true;
}

bool endJobFolder(FolderJobs* jobs) {
  FolderJob* job = jobs->collecting;
  if (!job) return true;
  jobs->collecting = nullptr;
  if (jobs->running >= jobs->jobs && !placeJob(jobs, jobs->oldest)) {
    bool ignored = true;
    releaseJob(jobs->cabinet->io, job, &ignored);
    return false;
  }
  return startJob(jobs, job);
}

bool placeAllJobs(FolderJobs* jobs, int forceEnd, bool finalMove) {
  if (!endJobFolder(jobs)) return false;
  while (jobs->oldest) {
    FolderJob* job = jobs->oldest;
    LastMove move = job->next ? notLast : LastMove{forceEnd, finalMove};
    if (!placeJob(jobs, job, move)) return false;
  }
  return true;
}
