// The rich-text box sends Tab to its own parent, the page, which moves the
// focus only among the page's controls; told that the box does not want
// Tab, the wizard's dialog manager handles it across page and buttons.
// The Enter rule keeps the key from the wizard's default button, which is
// Back while Next is off.
#include "builder/control_keys.h"

#include <prsht.h>

namespace {

const char originalProcProperty[] = "TolvexOriginalProc";
const char enterRuleProperty[] = "TolvexEnterRule";
const char leftKeysProperty[] = "TolvexLeftKeys";

// Keys a control leaves to the wizard's dialog manager.
constexpr UINT_PTR leavesTab = 1;
constexpr UINT_PTR leavesEnter = 2;
constexpr UINT_PTR leavesEscape = 4;

WNDPROC originalProc(HWND control) {
  return reinterpret_cast<WNDPROC>(GetPropA(control, originalProcProperty));
}

bool isKey(LPARAM message, WPARAM key) {
  const MSG* pending = reinterpret_cast<const MSG*>(message);
  return pending && pending->message == WM_KEYDOWN && pending->wParam == key;
}

void subclass(HWND control, WNDPROC proc) {
  LONG_PTR old = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  SetPropA(control, originalProcProperty, reinterpret_cast<HANDLE>(old));
}

LRESULT CALLBACK leftKeysProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = originalProc(control);
  if (message == WM_GETDLGCODE) {
    UINT_PTR left = reinterpret_cast<UINT_PTR>(GetPropA(control, leftKeysProperty));
    LRESULT code = CallWindowProcA(original, control, message, wParam, lParam);
    if (left & leavesTab) code &= ~(DLGC_WANTTAB | DLGC_HASSETSEL);
    if (((left & leavesTab) && isKey(lParam, VK_TAB)) || ((left & leavesEnter) && isKey(lParam, VK_RETURN)) ||
        ((left & leavesEscape) && isKey(lParam, VK_ESCAPE)))
      code &= ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    return code;
  }
  if (message == WM_NCDESTROY) {
    RemovePropA(control, leftKeysProperty);
    RemovePropA(control, originalProcProperty);
  }
  return CallWindowProcA(original, control, message, wParam, lParam);
}

void leaveKeys(HWND control, UINT_PTR keys) {
  if (!control) return;
  SetPropA(control, leftKeysProperty, reinterpret_cast<HANDLE>(keys));
  subclass(control, leftKeysProc);
}

LRESULT CALLBACK enterFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = originalProc(field);
  auto refused = [field] {
    auto allowed = reinterpret_cast<bool (*)(HWND)>(GetPropA(field, enterRuleProperty));
    return allowed && !allowed(field);
  };
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = CallWindowProcA(original, field, message, wParam, lParam);
      // Claimed, so the dialog manager does not press the default button.
      if (isKey(lParam, VK_RETURN) && refused()) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (wParam == VK_RETURN && refused()) return 0;
      break;
    case WM_CHAR:
      if (wParam == '\r' && refused()) return 0;
      break;
    case WM_NCDESTROY:
      RemovePropA(field, enterRuleProperty);
      RemovePropA(field, originalProcProperty);
      break;
  }
  return CallWindowProcA(original, field, message, wParam, lParam);
}

}  // namespace

void leaveTabToWizard(HWND richBox) {
  leaveKeys(richBox, leavesTab | leavesEnter | leavesEscape);
}

void leaveEscapeToWizard(HWND field) {
  leaveKeys(field, leavesEscape);
}

void takeEnterUnless(HWND field, bool (*enterAllowed)(HWND field)) {
  if (!field) return;
  SetPropA(field, enterRuleProperty, reinterpret_cast<HANDLE>(enterAllowed));
  subclass(field, enterFieldProc);
}

namespace {

// The dialog manager of the wizard and of the dialogs over it runs this
// filter on every message it takes. F1 within the wizard window (the only
// window of the program that answers PSM_GETCURRENTPAGEHWND) presses Help;
// in a message box or a file dialog over it the key stays theirs.
LRESULT CALLBACK helpKeyFilter(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && message && message->message == WM_KEYDOWN && message->wParam == VK_F1 &&
      GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
    HWND wizard = GetAncestor(message->hwnd, GA_ROOT);
    if (wizard && SendMessageA(wizard, PSM_GETCURRENTPAGEHWND, 0, 0)) {
      PostMessageA(wizard, PSM_PRESSBUTTON, PSBTN_HELP, 0);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

HHOOK pressHelpOnF1(DWORD threadId) {
  return SetWindowsHookExA(WH_MSGFILTER, helpKeyFilter, nullptr, threadId);
}

void stopPressingHelp(HHOOK hook) {
  if (hook) UnhookWindowsHookEx(hook);
}
