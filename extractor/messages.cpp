#include "extractor/messages.h"

#include "extractor/exit_codes.h"
#include "extractor/wide_text.h"

namespace {

// After "Usage: " and the package's own file name.
const char usageText[] =
    " [/Q] [/D:folder] [/X]\n\n"
    "/Q\tQuiet: no window; the outcome is the exit code. An encrypted package takes its password from "
    "the environment variable TOLVEX_PASSWORD.\n"
    "/D:folder\tExtract to this folder (spaces allowed) instead of the package's own.\n"
    "/X\tExtract only: do not run the command and do not remove the files.\n"
    "/?\tShow this text.\n\n"
    "Exit codes: the command's own exit code when it ran, otherwise\n"
    "0\tfiles unpacked\n"
    "80\tbad command line\n"
    "81\tthe package is damaged\n"
    "82\twrong or missing password\n"
    "83\tcancelled\n"
    "84\ta folder or file could not be written\n"
    "85\ta file name would leave the target folder or names a device\n"
    "86\tthe command could not be started\n"
    "87\tnot enough memory";

}  // namespace

void showUsage(const wchar_t* caption, const wchar_t* badArgument) {
  static wchar_t text[2048];
  text[0] = 0;
  if (badArgument[0]) {
    if (wideStartsWithNoCase(badArgument, L"/D:")) {
      wideAppend(text, 2048, L"The switch /D: needs a folder.");
    } else {
      wideAppend(text, 2048, L"Unknown switch ");
      wideAppend(text, 2048, badArgument);
    }
    wideAppend(text, 2048, L"\n\n");
  }
  wchar_t self[pathCapacity];
  DWORD n = GetModuleFileNameW(nullptr, self, pathCapacity);
  const wchar_t* name = L"package.exe";
  if (n > 0 && n < static_cast<DWORD>(pathCapacity)) {
    name = self;
    for (const wchar_t* p = self; *p; ++p) {
      if (*p == '\\' || *p == '/') name = p + 1;
    }
  }
  wideAppend(text, 2048, L"Usage: ");
  wideAppend(text, 2048, name);
  int length = wideLength(text);
  for (const char* p = usageText; *p && length < 2047; ++p) text[length++] = static_cast<unsigned char>(*p);
  text[length] = 0;
  MessageBoxW(nullptr, text, caption, MB_OK | (badArgument[0] ? MB_ICONWARNING : MB_ICONINFORMATION));
}

const char elevationRefusedText[] = "The command of this package needs administrator rights, which were not given.";

void showMessage(HWND owner, const wchar_t* caption, UINT icon, const char* text, const wchar_t* detail,
                 DWORD error) {
  static wchar_t message[4096];
  // The texts are plain ASCII, kept narrow to keep the stub small.
  int n = 0;
  for (; text[n] && n < 4095; ++n) message[n] = static_cast<unsigned char>(text[n]);
  message[n] = 0;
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

const char* failureText(int code) {
  switch (code) {
    case exitDamaged: return "This package is damaged and cannot be unpacked. Please download it again.";
    case exitPassword: return "The password is not correct.";
    case exitWriteFailed:
      return "A file or folder could not be written, so the unpacking was stopped and the files written so far "
             "were removed.";
    case exitUnsafeName:
      return "This package holds a file name that would leave the target folder or that names a device. Nothing "
             "was unpacked.";
    case exitCommandFailed: return "The command of this package could not be started.";
    case exitOutOfMemory: return "There is not enough memory to unpack this package.";
  }
  return "The package could not be unpacked.";
}
