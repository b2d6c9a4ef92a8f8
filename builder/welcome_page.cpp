// The Welcome page (template 105): the welcome document, the two links and
// "Do not show this page at start".
#include <windows.h>
#include <richedit.h>

#include <cstring>

#include "builder/control_keys.h"
#include "builder/link_control.h"
#include "builder/pages.h"
#include "builder/res/resource.h"
#include "builder/wizard_frame.h"
#include "package/scrambler.h"

#ifndef TOLVEX_WELCOME_LENGTH
#error "TOLVEX_WELCOME_LENGTH (the welcome document's length) comes from the build"
#endif
#ifndef TOLVEX_WEB_LINK
#define TOLVEX_WEB_LINK "http://www.tolvex.test/"
#endif
#ifndef TOLVEX_MAIL_LINK
#define TOLVEX_MAIL_LINK "mailto:info@tolvex.test"
#endif

namespace {

constexpr DWORD welcomeLength = TOLVEX_WELCOME_LENGTH;

// The rich-text box calls this repeatedly, so the position lives in AppState between calls. With
// 10000 bytes and a 4096-byte buffer the calls copy 4096, 4096 and 1808 bytes, and the next
// returns 1 to end the reading.
DWORD CALLBACK streamWelcomeText(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* copied) {
  AppState* app = reinterpret_cast<AppState*>(cookie);
  if (app->welcomeLeft <= 0) return 1;
  LONG count = size < app->welcomeLeft ? size : app->welcomeLeft;
  std::memcpy(buffer, app->welcomeNext, count);
  app->welcomeNext += count;
  app->welcomeLeft -= count;
  *copied = count;
  return 0;
}

// Unscrambles the stored document (its bytes, then the seed) and streams it
// into the rich-text box. Without the resource the box stays empty.
void showWelcomeDocument(HWND page, AppState* app) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(IDR_WELCOME_DOCUMENT), "RTF");
  // The four extra bytes are the seed; without this test a shorter resource would be read past its
  // end.
  if (!resource || SizeofResource(module, resource) < welcomeLength + 4) return;
  HGLOBAL loaded = LoadResource(module, resource);
  const uint8_t* stored = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!stored) return;
  // Resource memory is read-only and scramble works in place, so it gets a copy. GPTR memory is
  // fixed, which lets the handle serve as the pointer.
  uint8_t* document = static_cast<uint8_t*>(GlobalAlloc(GPTR, welcomeLength));
  if (!document) return;
  std::memcpy(document, stored, welcomeLength);
  const uint8_t* seedBytes = stored + welcomeLength;
  // Lowest byte first: 78 56 34 12 becomes 0x12345678. The last byte is made unsigned before its
  // shift, since 0x80 or more would otherwise reach the sign bit of an int.
  uint32_t seed = seedBytes[0] | (seedBytes[1] << 8) | (seedBytes[2] << 16) | (static_cast<uint32_t>(seedBytes[3]) << 24);
  scramble(document, welcomeLength, seed);

  app->welcomeNext = document;
  app->welcomeLeft = static_cast<int32_t>(welcomeLength);
  EDITSTREAM stream = {};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(app);
  stream.pfnCallback = streamWelcomeText;
  // The send returns only after the streaming has ended, so the buffer can be released right after
  // it.
  SendDlgItemMessageA(page, IDC_WELCOME_TEXT, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  app->welcomeNext = nullptr;
  app->welcomeLeft = 0;
  GlobalFree(document);
}

BOOL onInitDialog(HWND page, LPARAM lParam) {
  AppState* app = attachPageState(page, lParam);
  app->welcomePage = page;
  // Has to follow attachPageState, because adjustWizardFrame finds the AppState through the page.
  if (!app->filesPage) adjustWizardFrame(page);
  postWizardButtons(page, buttonsNext);
  CheckDlgButton(page, IDC_WELCOME_SKIP, app->settings->skipWelcome ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextA(page, IDC_WELCOME_WEB_LINK, TOLVEX_WEB_LINK);
  SetDlgItemTextA(page, IDC_WELCOME_MAIL_LINK, TOLVEX_MAIL_LINK);
  attachLinkControl(&app->webLink, GetDlgItem(page, IDC_WELCOME_WEB_LINK));
  attachLinkControl(&app->mailLink, GetDlgItem(page, IDC_WELCOME_MAIL_LINK));
  showWelcomeDocument(page, app);
  leaveTabToWizard(GetDlgItem(page, IDC_WELCOME_TEXT));
  return TRUE;
}

INT_PTR onNotify(HWND page, const NMHDR* header) {
  switch (header->code) {
    case PSN_SETACTIVE:
      // Repeated on activation, since coming back from a later page would leave that page's
      // buttons set.
      postWizardButtons(page, buttonsNext);
      return notifyResult(page, 0);
    case PSN_HELP:
      showHelp(GetParent(page), helpWelcome);
      return notifyResult(page, 0);
  }
  return FALSE;
}

void onDestroy(HWND page) {
  AppState* app = pageState(page);
  // The check box still exists here, as child windows are destroyed after their parent gets
  // WM_DESTROY. The pointer is null if the page goes before WM_INITDIALOG has attached it.
  if (app) app->settings->skipWelcome = IsDlgButtonChecked(page, IDC_WELCOME_SKIP) == BST_CHECKED ? 1 : 0;
}

}  // namespace

INT_PTR CALLBACK welcomePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return onInitDialog(page, lParam);
    case WM_NOTIFY:
      return onNotify(page, reinterpret_cast<const NMHDR*>(lParam));
    case WM_DESTROY:
      onDestroy(page);
      return FALSE;
  }
  return FALSE;
}
