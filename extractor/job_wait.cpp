// The command's job and its completion port: the wait wakes when a process
// of the job starts or ends and then looks at who is left.
#include "extractor/job_wait.h"

#include "extractor/wide_text.h"

namespace {

// How long to wait for a message from the job before looking at its
// processes again: covers a process whose image could not be named yet
// (one just being created) and a system that drops the job's messages.
constexpr DWORD recheckMilliseconds = 250;

typedef BOOL(WINAPI* ImageNameFn)(HANDLE, DWORD, wchar_t*, DWORD*);

// The system's own programs that join a job when one of its processes
// needs them and then outlive it: the console host made for a console
// program without a console, and the shell, which Wine starts as the
// desktop's process for the first program that uses the desktop. Neither
// is the command's work, and neither ends when the command's work does.
enum { consoleHostImage, systemShellImage, windowsShellImage, helperImages };

struct JobWatch {
  HANDLE job;
  HANDLE port;  // the job's completion port; null when it has none
  ImageNameFn imageName;  // null before Windows Vista, where no console host exists
  wchar_t helpers[helperImages][MAX_PATH];  // full image paths; empty when unknown
};

bool sameNoCase(const wchar_t* a, const wchar_t* b) {
  return wideLength(a) == wideLength(b) && wideStartsWithNoCase(a, b);
}

// A process that cannot be named (yet) is taken as a real one.
bool isSystemHelper(const JobWatch& watch, HANDLE process) {
  if (!watch.imageName) return false;
  wchar_t image[MAX_PATH];
  DWORD length = MAX_PATH;
  if (!watch.imageName(process, 0, image, &length)) return false;
  for (const wchar_t* helper : watch.helpers) {
    if (helper[0] && sameNoCase(image, helper)) return true;
  }
  return false;
}

// True while a process of the job is running that is not a system helper.
bool jobStillWorking(const JobWatch& watch) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[63];
  } ids;
  if (!QueryInformationJobObject(watch.job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
    return QueryInformationJobObject(watch.job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr) &&
           accounting.ActiveProcesses != 0;
  }
  if (ids.list.NumberOfAssignedProcesses > ids.list.NumberOfProcessIdsInList) return true;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id);
    if (!process) {
      if (GetLastError() == ERROR_INVALID_PARAMETER) continue;  // already gone
      return true;
    }
    // A listed process that has ended, or whose number now belongs to a
    // process outside the job, is not waited for.
    BOOL inJob = TRUE;
    if (!IsProcessInJob(process, watch.job, &inJob)) inJob = TRUE;
    bool working = inJob && WaitForSingleObject(process, 0) == WAIT_TIMEOUT && !isSystemHelper(watch, process);
    CloseHandle(process);
    if (working) return true;
  }
  return false;
}

// Sleeps until the job reports something (a process started or ended) or
// the re-check interval is over. True when the job says it has no process left.
bool awaitJobNews(const JobWatch& watch) {
  if (!watch.port) {
    Sleep(recheckMilliseconds);
    return false;
  }
  DWORD message = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* detail = nullptr;
  return GetQueuedCompletionStatus(watch.port, &message, &key, &detail, recheckMilliseconds) &&
         message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO;
}

// `path` holds a folder of `length` characters; the program's name follows.
void nameHelper(wchar_t* path, UINT length, const wchar_t* name) {
  if (length == 0 || length >= MAX_PATH || !wideAppend(path, MAX_PATH, name)) path[0] = 0;
}

void openJob(JobWatch* watch) {
  watch->job = CreateJobObjectW(nullptr, nullptr);
  if (!watch->job) return;
  watch->port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT link;
  link.CompletionKey = watch->job;
  link.CompletionPort = watch->port;
  if (watch->port &&
      !SetInformationJobObject(watch->job, JobObjectAssociateCompletionPortInformation, &link, sizeof link)) {
    CloseHandle(watch->port);
    watch->port = nullptr;
  }
  watch->imageName = reinterpret_cast<ImageNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW")));
  nameHelper(watch->helpers[consoleHostImage], GetSystemDirectoryW(watch->helpers[consoleHostImage], MAX_PATH),
             L"\\conhost.exe");
  nameHelper(watch->helpers[systemShellImage], GetSystemDirectoryW(watch->helpers[systemShellImage], MAX_PATH),
             L"\\explorer.exe");
  nameHelper(watch->helpers[windowsShellImage], GetWindowsDirectoryW(watch->helpers[windowsShellImage], MAX_PATH),
             L"\\explorer.exe");
}

void closeJob(JobWatch* watch) {
  if (watch->port) CloseHandle(watch->port);
  if (watch->job) CloseHandle(watch->job);
}

// Waits for `process` and, when it is in `watch`'s job, for the rest of the
// job; then closes the job and the process.
void waitAndClose(JobWatch* watch, HANDLE process, DWORD* exitCode) {
  WaitForSingleObject(process, INFINITE);
  if (watch->job) {
    while (jobStillWorking(*watch)) {
      if (awaitJobNews(*watch)) break;
    }
  }
  GetExitCodeProcess(process, exitCode);
  CloseHandle(process);
  closeJob(watch);
}

// The port is linked before the process joins, so that no message of its
// processes is missed. Without a job only the process is waited for.
void joinJob(JobWatch* watch, HANDLE process) {
  openJob(watch);
  if (watch->job && !AssignProcessToJobObject(watch->job, process)) {
    closeJob(watch);
    *watch = JobWatch{};
  }
}

}  // namespace

bool runAndWait(CreateProcessFn createProcess, const wchar_t* application, wchar_t* line, const wchar_t* folder,
                DWORD* exitCode) {
  STARTUPINFOW startup;
  for (unsigned i = 0; i < sizeof startup; ++i) reinterpret_cast<char*>(&startup)[i] = 0;
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!createProcess(application, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder, &startup,
                     &process))
    return false;
  JobWatch watch{};
  joinJob(&watch, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  waitAndClose(&watch, process.hProcess, exitCode);
  return true;
}

void waitForStarted(HANDLE process, DWORD* exitCode) {
  JobWatch watch{};
  joinJob(&watch, process);
  waitAndClose(&watch, process, exitCode);
}
