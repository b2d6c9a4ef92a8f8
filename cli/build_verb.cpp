// tolvex-cli build: the wizard's build from a terminal. The files go into
// one LZX:21 cabinet beside the package; the package is then written beside
// its final name too (the cabinet encrypted on the way when asked) and
// renamed into place only when complete. Both are staged files of fresh
// names (staged_files.h), removed on any failure or signal.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cabinet/cabinet_writer.h"
#include "cli/build_job.h"
#include "cli/cab_output.h"
#include "cli/file_callbacks.h"
#include "cli/output_path.h"
#include "cli/signal_cleanup.h"
#include "cli/source_watch.h"
#include "cli/staged_files.h"
#include "cli/text_convert.h"
#include "cli/folder_deal.h"
#include "cli/folder_listing.h"
#include "cli/stored_names.h"
#include "cli/package_cipher.h"
#include "cli/printable_text.h"
#include "cli/source_names.h"
#include "cli/verbs.h"
#include "common/path.h"
#include "package/package_assembly.h"
#include "package/package_config.h"

// The packed extractor ("BIN" 110 form), embedded at build time.
extern const uint8_t tolvexExtractorResource[];
extern const size_t tolvexExtractorResource_size;

namespace {

// Largest signed 32-bit value. It caps the cabinet itself and, in checkSources, the sum of the
// source sizes, so that sum can later be cast to uint32_t without loss.
constexpr uint32_t sizeLimit = 0x7FFFFFFF;

// What the source callbacks need of each file, by its path: its time and
// whether its stored name is marked as UTF-8.
struct SourceFacts {
  int64_t modified = 0;
  bool nameIsUtf8 = false;
};

struct BuildRun {
  explicit BuildRun(ProgressChoice choice) : progress("build", choice) {}
  SourceNames sources;
  SourceWatch watch;
  CabOutput cabinet;  // the temporary cabinet, beside the package
  std::unordered_map<std::string, SourceFacts> facts;
  int64_t sourceDateEpoch = -1;  // BuildRequest.sourceDateEpoch
  bool tooLarge = false;
  ProgressLine progress;
};

int placedCallback(const CabinetParameters*, const char*, uint32_t, int, void*) { return 0; }

// One package holds one cabinet: a cabinet that would need a successor is
// too large for it.
int nextCabinetCallback(CabinetParameters*, uint32_t, void* context) {
  // Refusing the next cabinet reaches the caller as errUserAbort, the same code an interrupt
  // gives. This flag is what tells the two apart in the message.
  static_cast<BuildRun*>(context)->tooLarge = true;
  return -1;
}

int32_t statusCallback(int type, uint32_t, uint32_t count2, void* context) {
  if (type == statusFileData) static_cast<BuildRun*>(context)->progress.advance(count2);
  return 0;
}

CabinetHandle openSourceCallback(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes, int* detail,
                                 void* context) {
  auto* run = static_cast<BuildRun*>(context);
  CabinetHandle handle = cliOpenInfoFn(path, date, time, attributes, detail, nullptr);
  const SourceFacts& facts = run->facts[path];
  // With SOURCE_DATE_EPOCH the times are taken in UTC, so that the time
  // zone of the build changes nothing, and none later than the epoch.
  if (handle != -1 && run->sourceDateEpoch >= 0) {
    uint32_t stamp = dosStampUtc(facts.modified < run->sourceDateEpoch ? facts.modified : run->sourceDateEpoch);
    *date = static_cast<uint16_t>(stamp >> 16);
    *time = static_cast<uint16_t>(stamp);
  }
  if (facts.nameIsUtf8) *attributes |= attributeNameIsUtf;
  run->sources.opened(handle, path);
  run->watch.opened(handle, path);
  return handle;
}

int readCallback(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void* context) {
  auto* run = static_cast<BuildRun*>(context);
  int got = cliReadFn(handle, buffer, count, detail, nullptr);
  if (got >= 0 && !run->watch.read(handle, got, count)) got = -1;
  if (got < 0) run->sources.readFailed(handle);
  return got;
}

int closeCallback(CabinetHandle handle, int* detail, void* context) {
  auto* run = static_cast<BuildRun*>(context);
  run->sources.closed(handle);
  run->watch.closed(handle);
  return cliCloseFn(handle, detail, nullptr);
}

CabinetHandle openCallback(const char* path, int flags, int permission, int* detail, void* context) {
  return cabOutputOpen(path, flags, permission, detail, &static_cast<BuildRun*>(context)->cabinet);
}

int deleteCallback(const char* path, int* detail, void* context) {
  return cabOutputDelete(path, detail, &static_cast<BuildRun*>(context)->cabinet);
}

// A request for 0 bytes still gets one, so a null result means that memory ran out and nothing
// else. Blocks are released by the std::free passed next to this function.
void* allocate(uint32_t size) { return std::calloc(1, size ? size : 1); }

// Returns the separator along with the text, or nothing at all, so callers can append the result
// to a message without a dangling colon.
std::string withReason(int detail) {
  std::string why = cliErrorText(detail);
  return why.empty() ? std::string() : ": " + why;
}

void reportCabinetFailure(const CabinetError& error, const BuildRun& run) {
  std::string culprit = shownPath(run.sources.culprit());
  const char* file = culprit.c_str();
  std::string why = withReason(error.detail);
  switch (error.code) {
    case errOpenSource:
      std::fprintf(stderr, "tolvex-cli build: cannot open %s%s\n", file, why.c_str());
      break;
    case errReadSource:
      if (!run.watch.changed().empty()) {
        std::fprintf(stderr, "tolvex-cli build: %s changed while it was read\n",
                     printableText(run.watch.changed()).c_str());
      } else {
        std::fprintf(stderr, "tolvex-cli build: cannot read %s%s\n", file, why.c_str());
      }
      break;
    case errOutOfMemory:
      std::fprintf(stderr, "tolvex-cli build: out of memory\n");
      break;
    case errUserAbort:
      if (run.tooLarge) {
        std::fprintf(stderr, "tolvex-cli build: the compressed files exceed the 2 GB a package can hold\n");
      } else {
        std::fprintf(stderr, "tolvex-cli build: interrupted\n");
      }
      break;
    case errCompressor:
      std::fprintf(stderr, "tolvex-cli build: the LZX compressor failed\n");
      break;
    case errFormatLimit:
      std::fprintf(stderr,
                   "tolvex-cli build: %s does not fit the cabinet format: a file holds at most %lu bytes "
                   "(one folder of 65534 blocks of 32 KB) and a cabinet lists at most 65535 files\n",
                   file, static_cast<unsigned long>(maxFolderBytes));
      break;
    default:
      std::fprintf(stderr, "tolvex-cli build: cannot write the temporary cabinet%s\n", why.c_str());
      break;
  }
}

// Every file must be a readable regular file with a safe cabinet name
// before anything is written. Sums their sizes into *total.
bool checkSources(BuildRequest& request, BuildRun& run, uint64_t* total) {
  *total = 0;
  if (request.files.size() > maxCabinetFiles) {
    std::fprintf(stderr, "tolvex-cli build: more than %u files, more than a cabinet can list\n", maxCabinetFiles);
    return false;
  }
  if (request.fromJob) {
    // A job keeps the wizard's rule: bare names, equal ones all stored.
    for (SourceFile& file : request.files) {
      PathInfo info = pathInfo(file.path, true);
      if (info.kind == entryMissing) {
        std::fprintf(stderr, "tolvex-cli build: cannot open %s: no such file\n", shownPath(file.path).c_str());
        return false;
      }
      if (info.kind != entryFile) {
        std::fprintf(stderr, "tolvex-cli build: %s is not a regular file\n", shownPath(file.path).c_str());
        return false;
      }
      file.size = info.size;
      file.modified = info.modified;
    }
  }
  if (!checkStoredNames(request.files, request.codePage, "build", request.fromJob)) return false;
  for (const SourceFile& file : request.files) {
    int detail = 0;
    if (!cliCanRead(file.path.c_str(), &detail)) {
      std::fprintf(stderr, "tolvex-cli build: cannot read %s%s\n", shownPath(file.path).c_str(),
                   withReason(detail).c_str());
      return false;
    }
    SourceFacts& facts = run.facts[file.path];
    facts.modified = file.modified;
    facts.nameIsUtf8 = facts.nameIsUtf8 || (file.storedIsUtf8 && !isPlainAscii(file.stored));
    *total += file.size;
  }
  if (*total >= sizeLimit) {
    std::fprintf(stderr, "tolvex-cli build: the files hold 2 GB or more, more than a package can hold\n");
    return false;
  }
  return true;
}

bool compress(const BuildRequest& request, BuildRun& run) {
  CabinetParameters parameters;
  std::memset(&parameters, 0, sizeof parameters);
  parameters.maxCabinetSize = sizeLimit;
  parameters.folderThreshold = sizeLimit;
  // The name is the writer's only: the cabinet goes to a staged file
  // beside the package (openCallback), and one cabinet stores no names.
  std::snprintf(parameters.cabinetName, sizeof parameters.cabinetName, "package.cab");

  CabinetError error{};
  CabinetWriter* writer = cabinetCreate(&error, placedCallback, allocate, std::free, openCallback, readCallback,
                                        cliWriteFn, closeCallback, cliSeekFn, deleteCallback, cliTempNameFn,
                                        &parameters, &run);
  if (writer) cabinetSetLzxThreads(writer, request.threads);
  std::vector<uint64_t> sizes;
  for (const SourceFile& file : request.files) sizes.push_back(file.size);
  std::vector<bool> folderEnds = folderEndsAfter(sizes, request.jobs);
  const unsigned jobs = jobsForFolders(folderEnds, request.jobs);
  bool ok = writer != nullptr && (jobs == 1 || cabinetSetJobs(writer, static_cast<int>(jobs)) != 0);
  for (size_t i = 0; ok && i < request.files.size(); ++i) {
    const SourceFile& file = request.files[i];
    ok = cabinetAddFile(writer, file.path.c_str(), cabinetName(file).c_str(), 0, nextCabinetCallback, statusCallback,
                        openSourceCallback, lzxCompression(21)) != 0;
    if (ok && folderEnds[i]) ok = cabinetEndFolder(writer, nextCabinetCallback, statusCallback) != 0;
  }
  if (ok) ok = cabinetFlush(writer, 0, nextCabinetCallback, statusCallback) != 0;
  if (writer && !cabinetDestroy(writer) && ok) {
    std::fprintf(stderr, "tolvex-cli build: warning: a temporary file could not be removed\n");
  }
  if (!ok) {
    run.progress.end(false);
    reportCabinetFailure(error, run);
  }
  return ok;
}

// What readCabinet needs between calls, and the reason it stopped: `detail` for a failed read,
// `cipherFailed` for the cipher. writePackageFile picks its message from these.
struct CabinetSource {
  CabinetHandle file;
  PackageCipher* cipher;  // null when not encrypting
  uint64_t left;          // bytes of the cabinet not yet read
  BuildRun* run;
  int detail = 0;
  bool cipherFailed = false;
};

// Reads the cabinet for the package, encrypting each piece on the way.
long readCabinet(void* context, void* buffer, uint32_t count) {
  CabinetSource& source = *static_cast<CabinetSource*>(context);
  uint32_t got = 0;
  while (got < count) {
    int n = cliReadFn(source.file, static_cast<uint8_t*>(buffer) + got, count - got, &source.detail, nullptr);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  source.left -= got <= source.left ? got : source.left;
  if (source.cipher && got > 0 &&
      !source.cipher->crypt(static_cast<uint8_t*>(buffer), got, source.left == 0)) {
    source.cipherFailed = true;
    return -1;
  }
  source.run->progress.advance(got);
  return static_cast<long>(got);
}

struct PackageSink {
  CabinetHandle file;
  int detail = 0;
};

// A partial write, as on a full disk, counts as failure just like an error does.
int writePackageBytes(void* context, const void* data, uint32_t count) {
  PackageSink& sink = *static_cast<PackageSink*>(context);
  return cliWriteFn(sink.file, data, count, &sink.detail, nullptr) == static_cast<int>(count);
}

// The seed as the wizard takes it: milliseconds of a monotonic clock.
uint32_t tickCount() {
  // The cast keeps the low 32 bits, so the value starts again from 0 about every 49.7 days.
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Writes the package as a staged file beside the output; its name in
// *partial.
bool writePackageFile(const BuildRequest& request, BuildRun& run, std::string* partial) {
  PackageCipher cipher;
  std::string why;
  if (request.encrypt && !cipher.start(request.password, &why)) {
    std::fprintf(stderr, "tolvex-cli build: cannot encrypt the package: %s\n", why.c_str());
    return false;
  }
  std::string cabinet = run.cabinet.written.empty() ? std::string() : run.cabinet.written.back().temporaryPath;
  uint64_t cabinetSize = 0;
  cliFileKind(cabinet.c_str(), &cabinetSize);
  int detail = 0;
  CabinetHandle in = cliOpenFn(cabinet.c_str(), openUntranslated, permissionReadWrite, &detail, nullptr);
  if (in == -1) {
    std::fprintf(stderr, "tolvex-cli build: cannot read the temporary cabinet%s\n", withReason(detail).c_str());
    return false;
  }
  CabinetHandle out = createStagedFileIn(run.cabinet.folder, false, partial, &detail);
  if (out == -1) {
    cliCloseFn(in, &detail, nullptr);
    std::fprintf(stderr, "tolvex-cli build: cannot create a file beside '%s'%s\n", request.output.c_str(),
                 withReason(detail).c_str());
    return false;
  }
  CabinetSource source{in, request.encrypt ? &cipher : nullptr, cabinetSize, &run};
  PackageSink sink{out};
  std::vector<uint8_t> buffer(extractorResourceSize);
  uint32_t seed = request.seedGiven ? request.seed : tickCount();
  std::vector<uint8_t> image;
  if (!packageImageFor(request.resources, tolvexExtractorResource, &image)) {
    cliCloseFn(in, &detail, nullptr);
    cliCloseFn(out, &detail, nullptr);
    return false;
  }
  run.progress.start(request.encrypt ? "encrypting" : "writing", cabinetSize);
  // The total the package states is what the cabinet stores.
  uint32_t total = static_cast<uint32_t>(run.watch.storedBytes());
  uint64_t size = image.empty() ? assemblePackage(tolvexExtractorResource, request.job, total, seed, readCabinet,
                                                  &source, writePackageBytes, &sink, buffer.data())
                                : assemblePackageWithImage(image.data(), static_cast<uint32_t>(image.size()),
                                                           request.job, total, seed, readCabinet, &source,
                                                           writePackageBytes, &sink, buffer.data());
  int closeDetail = 0;
  cliCloseFn(in, &closeDetail, nullptr);
  bool closed = cliCloseFn(out, &closeDetail, nullptr) == 0;
  if (size != 0 && closed) return true;
  run.progress.end(false);
  if (source.cipherFailed) {
    std::fprintf(stderr, "tolvex-cli build: encrypting the package failed\n");
  } else if (source.detail) {
    std::fprintf(stderr, "tolvex-cli build: cannot read the temporary cabinet%s\n", withReason(source.detail).c_str());
  } else {
    int reason = sink.detail ? sink.detail : closeDetail;
    std::fprintf(stderr, "tolvex-cli build: cannot write '%s'%s\n", partial->c_str(), withReason(reason).c_str());
  }
  return false;
}

// Writing through a volatile pointer keeps the compiler from dropping stores to memory that is not
// read again. The loop needs the old length, so clear() comes last.
void wipe(std::string& secret) {
  volatile char* p = &secret[0];
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

int build(BuildRequest& request) {
  if (tolvexExtractorResource_size != extractorResourceSize) {
    std::fprintf(stderr, "tolvex-cli build: this program carries no extractor\n");
    return 1;
  }
  const char* output = request.output.c_str();
  if (!outputMayBeWritten("build", output, request.force)) return 1;
  BuildRun run(request.progress);
  run.sourceDateEpoch = request.sourceDateEpoch;
  uint64_t total = 0;
  if (!checkSources(request, run, &total)) return 1;

  // The temporary cabinet lies beside the package, where the user's data
  // is going anyway.
  setUpCabOutput(run.cabinet, request.output);
  run.cabinet.privateCabinets = true;
  SignalCleanup cleanup("build");
  run.progress.start("compressing", total);
  std::string partial;
  bool ok = compress(request, run) && writePackageFile(request, run, &partial);
  wipe(request.password);
  discardCabOutput(run.cabinet);
  if (ok) {
    run.progress.end(true);
    // Checked again: the path may have changed while the package was built.
    size_t failed = 0;
    int detail = 0;
    ok = outputMayBeWritten("build", output, request.force) &&
         renameStagedFiles({StagedMove{partial, request.output}}, &failed, &detail);
    if (!ok && detail)
      std::fprintf(stderr, "tolvex-cli build: cannot create '%s'%s\n", output, withReason(detail).c_str());
  }
  if (!ok) {
    int detail = 0;
    if (!partial.empty()) removeStagedFile(partial.c_str(), &detail);
    return 1;
  }
  return 0;
}

}  // namespace

int runBuildVerb(int argc, char** argv) {
  BuildRequest request;
  int exitCode = parseBuildRequest(argc, argv, request);
  if (exitCode >= 0) {
    // Parsing may have read the password before it found the error, so it is wiped on this way out
    // too; build() wipes it on the other.
    wipe(request.password);
    return exitCode;
  }
  return build(request);
}
