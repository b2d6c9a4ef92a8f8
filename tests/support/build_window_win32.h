// A stand-in for the wizard while the build thread runs: a frame window that
// records the wizard-button requests, a Summary page carrying the controls
// the build talks to (recording the state texts and progress messages), and
// a Files page with the list view whose rows own FileEntry records. The test
// thread pumps messages as the real user-interface thread does, answers the
// build's message boxes and writes down what they said.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builder/app_state.h"
#include "builder/res/resource.h"
#include "package/build_pipeline_win32.h"

namespace testbuild {

struct MessageBoxSeen {
  std::string caption;
  std::string text;
  bool yesNo = false;
};

class BuildWindow {
 public:
  BuildWindow() {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    WNDCLASSA frameClass{};
    frameClass.lpfnWndProc = frameProc;
    frameClass.hInstance = GetModuleHandleA(nullptr);
    frameClass.lpszClassName = "TolvexTestWizard";
    RegisterClassA(&frameClass);  // a second registration fails harmlessly

    frame_ = CreateWindowA("TolvexTestWizard", "wizard", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                           nullptr, nullptr, nullptr);
    SetWindowLongPtrA(frame_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    summary_ = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 200, frame_, nullptr, nullptr, nullptr);
    files_ = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 200, 600, 200, frame_, nullptr, nullptr, nullptr);
    child(summary_, "BUTTON", BS_AUTOCHECKBOX | WS_VISIBLE, IDC_SUMMARY_ADD_TO_HISTORY);
    child(summary_, "STATIC", WS_VISIBLE, IDC_SUMMARY_JOB_NAME_LABEL);
    child(summary_, "EDIT", WS_VISIBLE, IDC_SUMMARY_JOB_NAME);
    HWND stateText = child(summary_, "STATIC", 0, IDC_SUMMARY_STATE);
    HWND bar = child(summary_, PROGRESS_CLASSA, 0, IDC_SUMMARY_PROGRESS);
    list_ = child(files_, WC_LISTVIEWA, LVS_REPORT | WS_VISIBLE, IDC_FILES_LIST);
    for (HWND recorded : {stateText, bar}) {
      SetWindowLongPtrA(recorded, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      WNDPROC old = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(recorded, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordingProc)));
      (recorded == bar ? barProc_ : stateProc_) = old;
    }
    bar_ = bar;
    state_ = std::make_unique<AppState>();
    std::memset(state_.get(), 0, sizeof(AppState));
    state_->summaryPage = summary_;
    state_->filesPage = files_;
  }

  ~BuildWindow() {
    SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
    DestroyWindow(frame_);
    for (FileEntry* entry : entries_) delete entry;
  }

  AppState& state() { return *state_; }
  const AppState& state() const { return *state_; }

  // A row as addFileToList makes it (only the fields the build reads).
  void addRow(const std::string& path, uint32_t size) {
    FileEntry* entry = new FileEntry{};
    lstrcpynA(entry->path, path.c_str(), pathWidth);
    entry->size = size;
    entries_.push_back(entry);
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(entries_.size());
    item.pszText = const_cast<char*>("row");
    item.lParam = reinterpret_cast<LPARAM>(entry);
    SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }

  // A row without an entry, which the build passes over.
  void addEmptyRow() {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = 1000;
    item.pszText = const_cast<char*>("empty");
    SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }

  // Called on every progress-bar position the build sets (before it lands).
  std::function<void(size_t index, WPARAM position)> onPosition;
  // The answer to a Yes/No box (IDYES or IDNO).
  int yesNoAnswer = IDYES;

  // Runs the build thread the way the Summary page starts it and pumps
  // messages until it has ended. False when it did not end within a minute.
  bool run() {
    state_->cancelRequested = 0;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 8192, runBuild, state_.get(), CREATE_SUSPENDED, &id);
    if (!thread) return false;
    HANDLE mine = nullptr;
    DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &mine, SYNCHRONIZE, FALSE, 0);
    state_->buildThread = thread;
    ResumeThread(thread);
    bool ended = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      answerMessageBoxes(id);
      if (MsgWaitForMultipleObjects(1, &mine, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0) {
        ended = true;
        break;
      }
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    CloseHandle(mine);
    // After a stop the handle is the user-interface side's to close.
    if (state_->cancelRequested && state_->buildThread) {
      CloseHandle(state_->buildThread);
      state_->buildThread = nullptr;
    }
    return ended;
  }

  // The control's own visibility (the stand-in frame itself is never shown).
  bool visible(int id) const { return (GetWindowLongA(GetDlgItem(summary_, id), GWL_STYLE) & WS_VISIBLE) != 0; }

  std::vector<std::string> stateTexts;
  std::vector<LPARAM> ranges;  // upper ends of PBM_SETRANGE32
  std::vector<WPARAM> positions;
  std::vector<LPARAM> buttons;  // PSM_SETWIZBUTTONS requests
  std::vector<MessageBoxSeen> boxes;

 private:
  HWND child(HWND parent, const char* windowClass, DWORD style, int id) {
    return CreateWindowA(windowClass, "", WS_CHILD | style, 0, 0, 200, 20, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }

  static LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BuildWindow* self = reinterpret_cast<BuildWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == PSM_SETWIZBUTTONS) {
      self->buttons.push_back(lParam);
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  static LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BuildWindow* self = reinterpret_cast<BuildWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    bool isBar = window == self->bar_;
    if (!isBar && message == WM_SETTEXT && lParam) self->stateTexts.push_back(reinterpret_cast<const char*>(lParam));
    if (isBar && message == PBM_SETRANGE32) self->ranges.push_back(lParam);
    if (isBar && message == PBM_SETPOS) {
      self->positions.push_back(wParam);
      if (self->onPosition) self->onPosition(self->positions.size() - 1, wParam);
    }
    return CallWindowProcA(isBar ? self->barProc_ : self->stateProc_, window, message, wParam, lParam);
  }

  struct BoxSearch {
    HWND box = nullptr;
  };

  static BOOL CALLBACK findBox(HWND window, LPARAM argument) {
    char name[32];
    if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) && std::strcmp(name, "#32770") == 0) {
      reinterpret_cast<BoxSearch*>(argument)->box = window;
      return FALSE;
    }
    return TRUE;
  }

  static BOOL CALLBACK collectText(HWND window, LPARAM argument) {
    char name[32], text[1024];
    if (GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, "Static") == 0 &&
        GetWindowTextA(window, text, sizeof text) > 0) {
      std::string& all = *reinterpret_cast<std::string*>(argument);
      if (!all.empty()) all += "\n";
      all += text;
    }
    return TRUE;
  }

  void answerMessageBoxes(DWORD threadId) {
    BoxSearch search;
    EnumThreadWindows(threadId, findBox, reinterpret_cast<LPARAM>(&search));
    if (!search.box || search.box == answered_) return;
    MessageBoxSeen seen;
    char caption[256] = "";
    GetWindowTextA(search.box, caption, sizeof caption);
    seen.caption = caption;
    EnumChildWindows(search.box, collectText, reinterpret_cast<LPARAM>(&seen.text));
    seen.yesNo = GetDlgItem(search.box, IDYES) != nullptr;
    boxes.push_back(seen);
    answered_ = search.box;
    PostMessageA(search.box, WM_COMMAND, seen.yesNo ? yesNoAnswer : IDOK, 0);
  }

  HWND frame_ = nullptr, summary_ = nullptr, files_ = nullptr, list_ = nullptr, bar_ = nullptr;
  WNDPROC stateProc_ = nullptr, barProc_ = nullptr;
  HWND answered_ = nullptr;
  std::unique_ptr<AppState> state_;
  std::vector<FileEntry*> entries_;
};

}  // namespace testbuild
