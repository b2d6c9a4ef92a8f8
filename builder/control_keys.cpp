// The rich-text box sends Tab to its own parent, the page, which moves the
// focus only among the page's controls; told that the box does not want
// Tab, the wizard's dialog manager handles it across page and buttons.
// The Enter rule keeps the key from the wizard's default button, which is
// Back while Next is off.
#include "builder/control_keys.h"

namespace {

const char originalProcProperty[] = "TolvexOriginalProc";
const char enterRuleProperty[] = "TolvexEnterRule";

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

LRESULT CALLBACK richBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = originalProc(box);
  if (message == WM_GETDLGCODE) {
    LRESULT code = CallWindowProcA(original, box, message, wParam, lParam) & ~(DLGC_WANTTAB | DLGC_HASSETSEL);
    if (isKey(lParam, VK_TAB)) code &= ~DLGC_WANTALLKEYS;
    return code;
  }
  if (message == WM_NCDESTROY) RemovePropA(box, originalProcProperty);
  return CallWindowProcA(original, box, message, wParam, lParam);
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
  if (richBox) subclass(richBox, richBoxProc);
}

void takeEnterUnless(HWND field, bool (*enterAllowed)(HWND field)) {
  if (!field) return;
  SetPropA(field, enterRuleProperty, reinterpret_cast<HANDLE>(enterAllowed));
  subclass(field, enterFieldProc);
}
