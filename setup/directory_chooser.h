// The "Select Directory" dialog (template 105): the classic file dialog
// showing folders and drives, with a path field that becomes installFolder
// when the user presses Save.
#pragma once

#include <windows.h>

void chooseInstallFolder(HWND owner);
