// A static text control turned into a link: coloured, underlined, a hand
// cursor, a click opens its text through the shell, a right-click offers
// Goto and Copy. The LinkControl record (in AppState) is its state.
#pragma once

#include <windows.h>

#include "builder/app_state.h"

// Takes over `control`; returns 1.
int attachLinkControl(LinkControl* record, HWND control);
