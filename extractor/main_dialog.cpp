// The extractor's window: caption, information text, target folder,
// Extract / Cancel and a progress bar; and the masked password prompt.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "extractor/exit_codes.h"
#include "extractor/messages.h"
#include "extractor/paths.h"
#include "extractor/resource.h"
#include "extractor/session.h"
#include "unpack/package_key.h"

namespace {

INT_PTR CALLBACK passwordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SendDlgItemMessageW(dialog, IDC_PASSWORD, EM_LIMITTEXT, packagePasswordLimit, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        wchar_t* out = reinterpret_cast<wchar_t*>(GetWindowLongPtrW(dialog, DWLP_USER));
        GetDlgItemTextW(dialog, IDC_PASSWORD, out, 64);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Opens the cabinet, asking for the password of an encrypted package until
// it is right or the user gives up (then exitPassword).
int openWithPassword(Session* s) {
  if (!s->unpacker.info.encrypted) return openPackageCabinet(&s->unpacker, nullptr, 0);
  for (;;) {
    wchar_t typed[64];
    typed[0] = 0;
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PASSWORD), s->dialog, passwordProc,
                        reinterpret_cast<LPARAM>(typed)) != IDOK)
      return exitPassword;
    char bytes[256];
    int length = passwordBytes(typed, bytes, sizeof bytes);
    SecureZeroMemory(typed, sizeof typed);
    int code = openPackageCabinet(&s->unpacker, bytes, length);
    SecureZeroMemory(bytes, sizeof bytes);
    if (code != exitPassword) return code;
    showMessage(s->dialog, s->caption, MB_ICONWARNING, "The password is not correct. Please try again.");
  }
}

// Moves the bar and keeps the window answering (Cancel included) while
// the files are written on this thread.
bool onProgress(void* context, uint32_t done, uint32_t total) {
  Session* s = static_cast<Session*>(context);
  if (s->progressBar) {
    while (total > 0x7FFFFF) {
      total >>= 8;
      done >>= 8;
    }
    int position = total ? MulDiv(static_cast<int>(done), 1000, static_cast<int>(total)) : 1000;
    SendMessageW(s->progressBar, PBM_SETPOS, position, 0);
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageW(s->dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return !s->cancelRequested;
}

// Asks once before files that are there already are replaced; false
// when the user would rather not.
bool replaceConfirmed(Session* s) {
  int existing = existingFileCount(&s->unpacker);
  if (existing == 0) return true;
  static wchar_t text[pathCapacity + 128];
  text[0] = 0;
  wideAppendNumber(text, pathCapacity + 128, static_cast<unsigned>(existing));
  wideAppend(text, pathCapacity + 128, existing == 1 ? L" file in " : L" files in ");
  wideAppend(text, pathCapacity + 128, s->unpacker.target);
  wideAppend(text, pathCapacity + 128, L" will be replaced.\n\nReplace them?");
  return MessageBoxW(s->dialog, text, s->caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void onExtract(Session* s) {
  wchar_t typed[pathCapacity];
  GetDlgItemTextW(s->dialog, IDC_FOLDER, typed, pathCapacity);
  if (!resolveTargetFolder(typed, false, s->unpacker.target, pathCapacity)) {
    showMessage(s->dialog, s->caption, MB_ICONWARNING, "Please enter a valid folder.");
    return;
  }
  int code = openWithPassword(s);
  if (code == exitPassword) return;  // the user gave up the prompt: back to the window
  if (code == exitOk && !replaceConfirmed(s)) {
    closePackageCabinet(&s->unpacker);
    return;
  }
  if (code == exitOk) {
    s->busy = true;
    EnableWindow(GetDlgItem(s->dialog, IDOK), FALSE);
    EnableWindow(GetDlgItem(s->dialog, IDC_FOLDER), FALSE);
    EnableWindow(GetDlgItem(s->dialog, IDC_BROWSE), FALSE);
    s->unpacker.progress = onProgress;
    s->unpacker.progressContext = s;
    code = unpackFiles(&s->unpacker);
    s->busy = false;
  }
  if (code != exitOk && code != exitCancelled) {
    DWORD error = code == exitWriteFailed ? s->unpacker.error : 0;
    const wchar_t* detail = code == exitWriteFailed || code == exitUnsafeName ? s->unpacker.detail : nullptr;
    showMessage(s->dialog, s->caption, MB_ICONERROR, failureText(code), detail, error);
  }
  EndDialog(s->dialog, code);
}

// Asked again once the picker has filled its tree: some pickers are still
// filling it when they say they are ready.
int CALLBACK startPickerAt(HWND picker, UINT message, LPARAM, LPARAM folder) {
  if (message == BFFM_INITIALIZED) {
    SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, folder);
    PostMessageW(picker, BFFM_SETSELECTIONW, TRUE, folder);
  }
  return 0;
}

// The system's folder picker, opened at the field's folder (placeholders
// resolved); the folder chosen goes into the field. shell32 and ole32 are
// loaded here, from the system folder only, never imported.
void onBrowse(Session* s) {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  HMODULE ole = LoadLibraryW(L"ole32.dll");
  if (!shell || !ole) return;
  typedef PIDLIST_ABSOLUTE(WINAPI * BrowseFn)(BROWSEINFOW*);
  typedef BOOL(WINAPI * PathFn)(PCIDLIST_ABSOLUTE, wchar_t*);
  typedef HRESULT(WINAPI * InitFn)(void*, DWORD);
  typedef void(WINAPI * FreeFn)(void*);
  BrowseFn browse = reinterpret_cast<BrowseFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHBrowseForFolderW")));
  PathFn pathOf = reinterpret_cast<PathFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetPathFromIDListW")));
  InitFn init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(ole, "CoInitializeEx")));
  FreeFn release = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(ole, "CoTaskMemFree")));
  if (!browse || !pathOf || !init || !release) return;
  init(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t typed[pathCapacity];
  static wchar_t start[pathCapacity];
  GetDlgItemTextW(s->dialog, IDC_FOLDER, typed, pathCapacity);
  if (!resolveTargetFolder(typed, true, start, pathCapacity)) start[0] = 0;
  BROWSEINFOW picker = {};
  picker.hwndOwner = s->dialog;
  picker.lpszTitle = L"Choose the folder to unpack into:";
  picker.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  picker.lpfn = startPickerAt;
  picker.lParam = reinterpret_cast<LPARAM>(start);
  PIDLIST_ABSOLUTE chosen = browse(&picker);
  if (!chosen) return;
  wchar_t folder[MAX_PATH];
  if (pathOf(chosen, folder)) SetDlgItemTextW(s->dialog, IDC_FOLDER, folder);
  release(chosen);
}

// Without an information text the window closes up around what it shows:
// the controls below the text move up into its place.
void closeUpEmptyInfo(HWND dialog) {
  HWND info = GetDlgItem(dialog, IDC_INFO);
  RECT infoArea, labelArea;
  GetWindowRect(info, &infoArea);
  GetWindowRect(GetDlgItem(dialog, IDC_FOLDER_LABEL), &labelArea);
  int shift = labelArea.top - infoArea.top;
  ShowWindow(info, SW_HIDE);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT area;
    GetWindowRect(child, &area);
    if (area.top < labelArea.top) continue;
    POINT corner = {area.left, area.top - shift};
    ScreenToClient(dialog, &corner);
    SetWindowPos(child, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame;
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, frame.left, frame.top + shift / 2, frame.right - frame.left,
               frame.bottom - frame.top - shift, SWP_NOZORDER | SWP_NOACTIVATE);
}

void onInitDialog(Session* s, HWND dialog) {
  s->dialog = dialog;
  SetWindowTextW(dialog, s->caption);
  SetDlgItemTextW(dialog, IDC_INFO, s->infoText);
  SetDlgItemTextW(dialog, IDC_FOLDER, s->unpacker.target);
  // The bar is made here rather than in the template, so that the window
  // still opens when the common controls are missing.
  RECT area;  // filled field by field: an initialiser would be a copy kept in writable data
  area.left = 8;
  area.top = 110;
  area.right = 278;
  area.bottom = 120;
  MapDialogRect(dialog, &area);
  s->progressBar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, area.left, area.top,
                                   area.right - area.left, area.bottom - area.top, dialog,
                                   reinterpret_cast<HMENU>(IDC_PROGRESS), GetModuleHandleW(nullptr), nullptr);
  if (s->progressBar) SendMessageW(s->progressBar, PBM_SETRANGE32, 0, 1000);
  if (!s->infoText[0]) closeUpEmptyInfo(dialog);
}

INT_PTR CALLBACK mainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Session* s = reinterpret_cast<Session*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      onInitDialog(reinterpret_cast<Session*>(lParam), dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && !s->busy) {
        onExtract(s);
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_BROWSE && !s->busy) {
        onBrowse(s);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        if (s->busy) {
          s->cancelRequested = true;
        } else {
          EndDialog(dialog, exitCancelled);
        }
        return TRUE;
      }
      break;
    case WM_CLOSE:
      SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return TRUE;
  }
  return FALSE;
}

// Registers the progress bar's class from the system's common controls,
// loaded at run time so that the program imports nothing but kernel32 and
// user32.
void loadCommonControls() {
  HMODULE library = LoadLibraryW(L"comctl32.dll");
  if (!library) return;
  typedef BOOL(WINAPI * InitFn)(const INITCOMMONCONTROLSEX*);
  InitFn init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  if (init) init(&controls);
}

}  // namespace

int runWindow(Session* s) {
  loadCommonControls();
  INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, mainProc,
                                   reinterpret_cast<LPARAM>(s));
  return result < 0 ? exitOutOfMemory : static_cast<int>(result);
}
