#include "builder/link_control.h"

#include <shellapi.h>

#include <cstring>

#include "builder/res/resource.h"

namespace {

constexpr int linkTextSize = 260;

LinkControl* linkRecord(HWND control) {
  return reinterpret_cast<LinkControl*>(GetWindowLongPtrA(control, GWLP_USERDATA));
}

// UpdateWindow paints at once instead of waiting for an empty message queue, so the colour follows
// the mouse.
void repaint(HWND control) {
  InvalidateRect(control, nullptr, FALSE);
  UpdateWindow(control);
}

void onPaint(HWND control, LinkControl* link) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(control, &paint);
  RECT client;
  GetClientRect(control, &client);
  // The page's own background first, so that a focus rectangle that has
  // gone does not stay drawn.
  HBRUSH background = reinterpret_cast<HBRUSH>(
      SendMessageA(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  FillRect(dc, &client, background ? background : GetSysColorBrush(COLOR_BTNFACE));
  SetTextColor(dc, link->hovering ? link->hoverColor : link->visited ? link->visitedColor : link->normalColor);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, link->underlineFont);
  char text[linkTextSize];
  GetWindowTextA(control, text, sizeof text);
  DrawTextA(dc, text, -1, &client, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
  SelectObject(dc, oldFont);
  if (GetFocus() == control) DrawFocusRect(dc, &client);
  EndPaint(control, &paint);
}

// Capturing the mouse on entry is what makes leaving noticeable: moves outside the control still
// arrive here, and the first one ends the hover. If the capture was lost meanwhile, the next move
// takes it again.
void onMouseMove(HWND control, LinkControl* link, LPARAM lParam) {
  if (link->hovering && GetCapture() == control) {
    RECT client;
    GetClientRect(control, &client);
    // Captured moves can lie left of or above the control, so the words are read as signed: 0xFFFF
    // is -1, not 65535.
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (PtInRect(&client, point)) return;
    link->hovering = 0;
    ReleaseCapture();
    repaint(control);
    return;
  }
  link->hovering = 1;
  repaint(control);
  SetCapture(control);
}

void gotoLink(HWND control, LinkControl* link) {
  char text[linkTextSize];
  GetWindowTextA(control, text, sizeof text);
  INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(control, "open", text, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success by a value above 32; a failed attempt also clears an earlier
  // visited mark.
  link->visited = result > 32;
  if (link->visited) {
    link->hovering = 0;
    ReleaseCapture();
    repaint(control);
  } else {
    MessageBeep(MB_ICONWARNING);
  }
}

void copyLink(HWND control) {
  if (!OpenClipboard(control)) return;
  if (!EmptyClipboard()) {
    CloseClipboard();
    return;
  }
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, linkTextSize);
  if (memory) {
    char* text = static_cast<char*>(GlobalLock(memory));
    if (text) {
      GetWindowTextA(control, text, linkTextSize);
      GlobalUnlock(memory);
      // On success the system owns the block, so it is freed here only when the hand-over fails.
      if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

void showLinkMenu(HWND control) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuA(menu, MF_STRING, IDM_LINK_GOTO, "Goto");
  AppendMenuA(menu, MF_STRING, IDM_LINK_COPY, "Copy");
  SetMenuDefaultItem(menu, IDM_LINK_GOTO, FALSE);
  POINT cursor;
  GetCursorPos(&cursor);
  // The choice comes back as WM_COMMAND to the control itself, where linkProc handles it.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, 0, control, nullptr);
  DestroyMenu(menu);
}

LRESULT CALLBACK linkProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  LinkControl* link = linkRecord(control);
  switch (message) {
    case WM_PAINT:
      onPaint(control, link);
      return 0;
    case WM_SETCURSOR:
      if (link->handCursor) {
        SetCursor(link->handCursor);
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      CallWindowProcA(link->originalProc, control, message, wParam, lParam);
      onMouseMove(control, link, lParam);
      return 0;
    case WM_GETDLGCODE:
      // A tab stop like a button: Enter and Space come to the link (and
      // follow it) rather than to the wizard's default button.
      if (lParam) {
        const MSG* pending = reinterpret_cast<const MSG*>(lParam);
        if (pending->message == WM_KEYDOWN && (pending->wParam == VK_RETURN || pending->wParam == VK_SPACE))
          return DLGC_WANTMESSAGE;
      }
      return 0;
    case WM_KEYDOWN:
      if ((wParam == VK_RETURN || wParam == VK_SPACE) && !(lParam & (1 << 30))) {
        gotoLink(control, link);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == '\r' || wParam == ' ') return 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(control, nullptr, FALSE);
      break;
    case WM_LBUTTONDOWN:
      CallWindowProcA(link->originalProc, control, message, wParam, lParam);
      gotoLink(control, link);
      return 0;
    case WM_RBUTTONDOWN:
      CallWindowProcA(link->originalProc, control, message, wParam, lParam);
      showLinkMenu(control);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDM_LINK_GOTO) {
        gotoLink(control, link);
        return 0;
      }
      if (LOWORD(wParam) == IDM_LINK_COPY) {
        copyLink(control);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (link->underlineFont) DeleteObject(link->underlineFont);
      link->underlineFont = nullptr;
      break;
  }
  return CallWindowProcA(link->originalProc, control, message, wParam, lParam);
}

// The hand cursor of the system's help viewer, copied so the module can
// go; where the viewer has none, the system's own hand.
HCURSOR loadHandCursor() {
  HCURSOR copy = nullptr;
  HMODULE help = LoadLibraryExA("winhlp32.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (help) {
    HCURSOR hand = LoadCursorA(help, MAKEINTRESOURCEA(106));
    if (hand) copy = reinterpret_cast<HCURSOR>(CopyIcon(reinterpret_cast<HICON>(hand)));
    FreeLibrary(help);
  }
  if (!copy) copy = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));  // IDC_HAND
  return copy;
}

}  // namespace

int attachLinkControl(LinkControl* record, HWND control) {
  record->normalColor = RGB(0, 0, 128);
  record->visitedColor = RGB(128, 0, 128);
  record->hoverColor = RGB(0, 0, 255);
  record->hovering = 0;
  record->visited = 0;
  record->handCursor = nullptr;

  SetWindowLongA(control, GWL_STYLE, GetWindowLongA(control, GWL_STYLE) | SS_NOTIFY | WS_TABSTOP);
  SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  record->originalProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(linkProc)));

  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  LOGFONTA logFont;
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (GetObjectA(font, sizeof logFont, &logFont)) {
    logFont.lfUnderline = TRUE;
    record->underlineFont = CreateFontIndirectA(&logFont);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(record->underlineFont), TRUE);
  }
  record->handCursor = loadHandCursor();
  return 1;
}
