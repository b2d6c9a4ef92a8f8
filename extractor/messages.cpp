#include "extractor/messages.h"

#include "extractor/exit_codes.h"
#include "extractor/wide_text.h"

const wchar_t usageText[] =
    L"Usage: package.exe [/Q] [/D:folder] [/X]\n\n"
    L"/Q\tQuiet: no window; the outcome is the exit code. An encrypted package takes its password from "
    L"the environment variable TOLVEX_PASSWORD.\n"
    L"/D:folder\tExtract to this folder (spaces allowed) instead of the package's own.\n"
    L"/X\tExtract only: do not run the command and do not remove the files.\n"
    L"/?\tShow this text.\n\n"
    L"Exit codes: the command's own exit code when it ran, otherwise\n"
    L"0\tfiles unpacked\n"
    L"80\tbad command line\n"
    L"81\tthe package is damaged\n"
    L"82\twrong or missing password\n"
    L"83\tcancelled\n"
    L"84\ta folder or file could not be written\n"
    L"85\ta file name would leave the target folder\n"
    L"86\tthe command could not be started\n"
    L"87\tnot enough memory";

const wchar_t elevationRefusedText[] =
    L"The command of this package needs administrator rights, which were not given.";

void showMessage(HWND owner, const wchar_t* caption, UINT icon, const wchar_t* text, const wchar_t* detail,
                 DWORD error) {
  static wchar_t message[4096];
  wideCopy(message, 4096, text);
  if (detail && detail[0]) {
    wideAppend(message, 4096, L"\n\n");
    wideAppend(message, 4096, detail);
  }
  if (error) {
    wchar_t system[512];
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, system, 512,
                       nullptr)) {
      wideAppend(message, 4096, L"\n\n");
      wideAppend(message, 4096, system);
    }
  }
  MessageBoxW(owner, message, caption, MB_OK | icon);
}

const wchar_t* failureText(int code) {
  switch (code) {
    case exitDamaged: return L"This package is damaged and cannot be unpacked. Please download it again.";
    case exitPassword: return L"The password is not correct.";
    case exitWriteFailed:
      return L"A file or folder could not be written, so the unpacking was stopped and the files written so far "
             L"were removed.";
    case exitUnsafeName:
      return L"This package holds a file name that would leave the target folder. Nothing was unpacked.";
    case exitCommandFailed: return L"The command of this package could not be started.";
    case exitOutOfMemory: return L"There is not enough memory to unpack this package.";
  }
  return L"The package could not be unpacked.";
}
