// Tolvex.exe start-up and shut-down: settings in, wizard, settings out.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "builder/app_state.h"
#include "builder/box_placement.h"
#include "builder/control_keys.h"
#include "builder/pages.h"
#include "builder/res/resource.h"
#include "builder/settings_registry.h"
#include "builder/shell_rules.h"
#include "builder/wizard_frame.h"
#include "common/report_error_win32.h"

// A const at namespace scope is private to its file by default; extern lets the pages link to this
// title.
extern const char programTitle[] = "Tolvex 1.10";

namespace {

void runWizard(AppState* app) {
  // Clamp the stored corner to the primary screen.
  StartupSettings* settings = app->settings;
  settings->windowLeft = clampWindowCoordinate(settings->windowLeft, GetSystemMetrics(SM_CXSCREEN));
  settings->windowTop = clampWindowCoordinate(settings->windowTop, GetSystemMetrics(SM_CYSCREEN));

  InitCommonControls();

  struct PageKind {
    int templateId;
    DLGPROC proc;
  } const kinds[4] = {{IDD_WELCOME_PAGE, welcomePageProc},
                      {IDD_FILES_PAGE, filesPageProc},
                      {IDD_OPTIONS_PAGE, optionsPageProc},
                      {IDD_SUMMARY_PAGE, summaryPageProc}};
  PROPSHEETPAGEA pages[4] = {};
  for (int i = 0; i < 4; ++i) {
    pages[i].dwSize = sizeof pages[i];
    pages[i].dwFlags = PSP_USETITLE | PSP_HASHELP;
    pages[i].hInstance = GetModuleHandleA(nullptr);
    pages[i].pszTemplate = MAKEINTRESOURCEA(kinds[i].templateId);
    pages[i].pfnDlgProc = kinds[i].proc;
    pages[i].pszTitle = programTitle;
    pages[i].lParam = reinterpret_cast<LPARAM>(app);
  }
  PROPSHEETHEADERA header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_USEICONID;
  header.hwndParent = nullptr;
  header.hInstance = GetModuleHandleA(nullptr);
  header.pszIcon = MAKEINTRESOURCEA(IDI_TOLVEX);
  header.nPages = 4;
  header.nStartPage = settings->skipWelcome ? 1 : 0;
  header.ppsp = pages;

  app->welcomePage = app->filesPage = app->optionsPage = app->summaryPage = nullptr;

  const char* argument = commandLineArgument(GetCommandLineA());
  setCommandLinePath(argument);
  if (argument) header.nStartPage = 1;

  HHOOK boxPlacement = placeBoxesOverWizard(GetCurrentThreadId());
  HHOOK helpKey = pressHelpOnF1(GetCurrentThreadId());
  PropertySheetA(&header);
  stopPressingHelp(helpKey);
  stopPlacingBoxes(boxPlacement);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  StartupSettings* settings = static_cast<StartupSettings*>(LocalAlloc(LPTR, sizeof(StartupSettings)));
  AppState* app = static_cast<AppState*>(LocalAlloc(LPTR, sizeof(AppState)));
  if (!settings || !app) ExitProcess(0);
  app->settings = settings;

  loadCryptoApi(app->crypto);

  // The library registers the rich-text window class, so it must be loaded before a page is
  // created and freed after the wizard is gone. If loading fails, the stored settings are neither
  // read nor written.
  HMODULE richEdit = LoadLibraryA("RICHED32.DLL");
  if (!richEdit) {
    reportError(nullptr, "Unable to load the Rich Edit control !");
  } else {
    readStartupSettings(settings);
    runWizard(app);
    FreeLibrary(richEdit);
    writeStartupSettings(*settings);
  }

  releaseCryptoApi(app->crypto);
  ExitProcess(0);
}
