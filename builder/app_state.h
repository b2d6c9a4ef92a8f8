// The builder's one application record and its per-user settings. AppState
// lives for the whole process; every page keeps a pointer to it in its
// window's user data, and the build thread gets it as its argument.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "package/crypto_api_win32.h"
#include "package/package_job.h"

// The registry value "Startup": 280 bytes, little-endian.
struct StartupSettings {
  int32_t windowLeft;
  int32_t windowTop;
  int32_t windowRight;
  int32_t windowBottom;
  int32_t skipWelcome;
  char historyFile[pathWidth];
};

static_assert(sizeof(StartupSettings) == 280, "StartupSettings is the 280-byte registry value");
static_assert(offsetof(StartupSettings, skipWelcome) == 16, "StartupSettings layout");
static_assert(offsetof(StartupSettings, historyFile) == 20, "StartupSettings layout");

// State of one link on the Welcome page.
struct LinkControl {
  COLORREF normalColor;
  COLORREF visitedColor;
  COLORREF hoverColor;
  int32_t hovering;
  int32_t visited;
  HFONT underlineFont;
  HCURSOR handCursor;
  WNDPROC originalProc;
};

struct AppState {
  StartupSettings* settings;
  PackageJob job;
  HWND welcomePage;
  HWND filesPage;  // holds the file list the build reads
  HWND optionsPage;
  HWND summaryPage;  // the build reports into its controls
  const uint8_t* welcomeNext;
  int32_t welcomeLeft;
  // The running build, or null. Whichever thread takes it out of here
  // (takeBuildThread) closes it: the build thread when it ends without a
  // stop request, the user-interface thread after a confirmed stop.
  HANDLE volatile buildThread;
  // Set by the user-interface thread when the user confirms stopping a
  // build; read by the build thread in every progress call. A plain flag:
  // one writer, one reader, and only the transition 0 -> 1 while it runs.
  volatile int32_t cancelRequested;
  LinkControl webLink;
  LinkControl mailLink;
  CryptoApi crypto;
  // Places the build thread's message boxes over the wizard while it runs.
  HHOOK buildBoxPlacement;
};

// Posted by the build thread to the Summary page when it has ended by itself
// and handed the buttons back.
constexpr UINT buildEndedMessage = WM_APP + 1;

// Takes the build thread's handle out of the record, atomically, so that of
// two threads reaching for it at the same moment only one gets it (and
// closes it); null when it has gone already. The take reads the handle and
// then clears it only if it is still the one read; `afterRead` (a test's
// pause) runs between the two.
inline HANDLE takeBuildThread(AppState* app, void (*afterRead)(void* context) = nullptr, void* context = nullptr) {
  for (;;) {
    HANDLE seen = app->buildThread;
    if (!seen) return nullptr;
    if (afterRead) afterRead(context);
    if (InterlockedCompareExchangePointer(&app->buildThread, nullptr, seen) == seen) return seen;
  }
}
