// The Summary page (template 108): the job at a glance, "Add To History",
// and Finish, which starts the build thread and keeps the wizard open
// while it runs.
#include <windows.h>
#include <richedit.h>

#include <cstring>

#include "builder/box_placement.h"
#include "builder/control_keys.h"
#include "builder/pages.h"
#include "builder/res/resource.h"
#include "builder/wizard_frame.h"
#include "common/path.h"
#include "common/report_error_win32.h"
#include "history/history_file.h"
#include "history/job_history_win32.h"
#include "package/build_pipeline_win32.h"

namespace {

constexpr DWORD buildThreadStack = 8192;

void appendText(HWND box, const CHARFORMATA& format, const char* text) {
  SendMessageA(box, EM_SETSEL, -1, -1);
  SendMessageA(box, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  SendMessageA(box, EM_SETSEL, -1, -1);
  SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}

// A label (bold, underlined, navy) on one line and its value on the next.
void appendSummaryItem(HWND box, const char* label, const char* value) {
  CHARFORMATA labelFormat = {};
  labelFormat.cbSize = sizeof labelFormat;
  labelFormat.dwMask = CFM_COLOR | CFM_UNDERLINE | CFM_BOLD;
  labelFormat.dwEffects = CFE_BOLD | CFE_UNDERLINE;
  labelFormat.crTextColor = RGB(0, 0, 128);
  CHARFORMATA valueFormat = {};
  valueFormat.cbSize = sizeof valueFormat;
  valueFormat.dwMask = CFM_COLOR | CFM_UNDERLINE | CFM_BOLD;
  valueFormat.dwEffects = CFE_AUTOCOLOR;
  appendText(box, labelFormat, label);
  appendText(box, valueFormat, value);
}

void fillSummary(HWND page, const PackageJob& job) {
  HWND box = GetDlgItem(page, IDC_SUMMARY_TEXT);
  SetWindowTextA(box, "");
  appendSummaryItem(box, "File Name", job.packageFile);
  if (job.encrypt) {
    char stars[passwordWidth];
    size_t length = strnlen(job.password, sizeof job.password - 1);
    std::memset(stars, '*', length);
    stars[length] = '\0';
    appendSummaryItem(box, "Encoding Password", stars);
  }
  appendSummaryItem(box, "Window Name", job.caption);
  appendSummaryItem(box, "Info Text", job.infoText);
  appendSummaryItem(box, "Extract To", job.extractPath[0] ? job.extractPath : "<Current directory>");
  if (job.command[0]) appendSummaryItem(box, "Command to Run", job.command);
  if (job.removeAfterRun) appendSummaryItem(box, "Options", "Remove extracted files after install.");
}

void onSetActive(HWND page, AppState* app) {
  postWizardButtons(page, buttonsBackFinish);
  char name[pathWidth];
  if (jobNameFromHistoryFile(app->settings->historyFile, name, sizeof name))
    SetDlgItemTextA(page, IDC_SUMMARY_JOB_NAME, name);
  fillSummary(page, app->job);
}

// Saves the job under the name in the field. False after a failed save,
// which the user has been told about.
bool addToHistory(HWND page, AppState* app) {
  char name[pathWidth];
  GetDlgItemTextA(page, IDC_SUMMARY_JOB_NAME, name, sizeof name);
  if (!name[0]) return true;
  char tried[pathWidth];
  if (saveJobHistoryNamed(app, name, tried)) return true;
  reportError(page, "Unable to save job history to file %s !", tried[0] ? tried : name);
  return false;
}

INT_PTR onWizardFinish(HWND page, AppState* app) {
  if (IsDlgButtonChecked(page, IDC_SUMMARY_ADD_TO_HISTORY) == BST_CHECKED && !addToHistory(page, app))
    return notifyResult(page, 1);
  app->cancelRequested = 0;
  // Started only once its handle is stored and the buttons are asked for:
  // a build that ends at once takes the handle and posts its own buttons,
  // which must come after these.
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, buildThreadStack, runBuild, app, CREATE_SUSPENDED, &threadId);
  if (!thread) {
    reportError(page, "Unable to create thread !");
    return notifyResult(page, 0);
  }
  app->buildThread = thread;
  app->buildBoxPlacement = placeBoxesOverWizard(threadId);
  // Finish goes off and must not keep the focus, or the keyboard would
  // reach nothing while the build runs: the summary box, which stays,
  // takes it, and Esc there asks to stop the build.
  SendMessageA(GetParent(page), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_SUMMARY_TEXT)), TRUE);
  postWizardButtons(page, buttonsDisabledFinish);
  ResumeThread(thread);
  return notifyResult(page, 1);
}

// Stops a running build: raises the flag, then waits for the thread while
// still taking messages off the queue, so the thread's calls into this
// page's controls go through; the user's input meanwhile is dropped.
void stopBuild(HWND page, AppState* app) {
  app->cancelRequested = 1;
  SetDlgItemTextA(page, IDC_SUMMARY_STATE, "Terminating...");
  UpdateWindow(page);
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // The thread may be ending by itself at this moment: if it took its handle
  // first, it closes it and there is nothing left to wait for.
  HANDLE thread = takeBuildThread(app);
  if (thread) {
    DWORD code;
    while (GetExitCodeThread(thread, &code) && code == STILL_ACTIVE) {
      MSG message;
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Sleep(0);
    }
    CloseHandle(thread);
  }
  stopPlacingBoxes(app->buildBoxPlacement);
  app->buildBoxPlacement = nullptr;
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// The build has ended by itself and Finish has gone off: if the focus was
// on it (it pressed Finish), the keyboard would reach nothing until a click.
void onBuildEnded(HWND page, AppState* app) {
  stopPlacingBoxes(app->buildBoxPlacement);
  app->buildBoxPlacement = nullptr;
  HWND wizard = GetParent(page);
  HWND focus = GetFocus();
  if (!focus || !IsWindowEnabled(focus) || !IsWindowVisible(focus)) {
    HWND back = GetDlgItem(wizard, wizardBackButton);
    if (back && IsWindowEnabled(back)) SendMessageA(wizard, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(back), TRUE);
  }
}

INT_PTR onQueryCancel(HWND page, AppState* app) {
  if (!app->buildThread) return notifyResult(page, 0);
  if (MessageBoxA(page, "Do you really want to stop packing ?", programTitle, MB_ICONWARNING | MB_YESNO) == IDYES) {
    // The thread may have ended by itself meanwhile and released its handle.
    if (app->buildThread) stopBuild(page, app);
    postWizardButtons(page, buttonsBackFinish);
  }
  return notifyResult(page, 1);
}

BOOL onInitDialog(HWND page, LPARAM lParam) {
  AppState* app = attachPageState(page, lParam);
  app->summaryPage = page;
  app->buildThread = nullptr;
  CheckDlgButton(page, IDC_SUMMARY_ADD_TO_HISTORY, BST_CHECKED);
  SendDlgItemMessageA(page, IDC_SUMMARY_JOB_NAME, EM_LIMITTEXT, pathWidth - 1, 0);
  leaveTabToWizard(GetDlgItem(page, IDC_SUMMARY_TEXT));
  return TRUE;
}

INT_PTR onCommand(HWND page, WORD id, WORD code) {
  switch (id) {
    case IDC_SUMMARY_ADD_TO_HISTORY:
      if (code == BN_CLICKED)
        EnableWindow(GetDlgItem(page, IDC_SUMMARY_JOB_NAME),
                     IsDlgButtonChecked(page, IDC_SUMMARY_ADD_TO_HISTORY) == BST_CHECKED);
      return TRUE;
    case IDC_SUMMARY_TEXT:
      if (code == EN_SETFOCUS) SendDlgItemMessageA(page, IDC_SUMMARY_TEXT, EM_SETSEL, 0, 0);
      return TRUE;
  }
  return FALSE;
}

INT_PTR onNotify(HWND page, const NMHDR* header) {
  AppState* app = pageState(page);
  switch (header->code) {
    case PSN_SETACTIVE:
      onSetActive(page, app);
      return notifyResult(page, 0);
    case PSN_HELP:
      showHelp(GetParent(page), helpSummary);
      return notifyResult(page, 0);
    case PSN_WIZFINISH:
      return onWizardFinish(page, app);
    case PSN_QUERYCANCEL:
      return onQueryCancel(page, app);
  }
  return FALSE;
}

void onDestroy(HWND page) {
  AppState* app = pageState(page);
  if (app && app->buildThread) stopBuild(page, app);
}

}  // namespace

INT_PTR CALLBACK summaryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return onInitDialog(page, lParam);
    case WM_COMMAND:
      return onCommand(page, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      return onNotify(page, reinterpret_cast<const NMHDR*>(lParam));
    case WM_DESTROY:
      onDestroy(page);
      return FALSE;
    case buildEndedMessage:
      if (AppState* app = pageState(page)) onBuildEnded(page, app);
      return TRUE;
  }
  return FALSE;
}
