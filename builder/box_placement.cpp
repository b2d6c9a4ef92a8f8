// A computer-based-training hook sees each window of the thread just before
// it is activated, with its final size: a message box (a dialog with the
// text control 0xFFFF and no file-name field) is then centred on the
// top-level window that owns it, kept inside the screen's work area.
#include "builder/box_placement.h"

namespace {

const char placedProperty[] = "TolvexBoxPlaced";

bool isMessageBox(HWND window) {
  char kind[16] = "";
  GetClassNameA(window, kind, sizeof kind);
  return lstrcmpA(kind, "#32770") == 0 && GetDlgItem(window, 0xFFFF) && !GetDlgItem(window, 0x47c) &&
         !GetDlgItem(window, 0x480);
}

void centreOnOwner(HWND box) {
  HWND owner = GetWindow(box, GW_OWNER);
  if (!owner) return;
  HWND frame = GetAncestor(owner, GA_ROOT);
  RECT frameArea, boxArea, work;
  if (!frame || !GetWindowRect(frame, &frameArea) || !GetWindowRect(box, &boxArea)) return;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return;
  LONG width = boxArea.right - boxArea.left, height = boxArea.bottom - boxArea.top;
  LONG x = (frameArea.left + frameArea.right - width) / 2;
  LONG y = (frameArea.top + frameArea.bottom - height) / 2;
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK placementHook(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && !GetPropA(window, placedProperty) && isMessageBox(window)) {
    // Once only: a box the user has moved stays where it is.
    SetPropA(window, placedProperty, reinterpret_cast<HANDLE>(1));
    centreOnOwner(window);
  } else if (code == HCBT_DESTROYWND) {
    RemovePropA(window, placedProperty);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

HHOOK placeBoxesOverWizard(DWORD threadId) {
  return SetWindowsHookExA(WH_CBT, placementHook, nullptr, threadId);
}

void stopPlacingBoxes(HHOOK hook) {
  if (hook) UnhookWindowsHookEx(hook);
}
