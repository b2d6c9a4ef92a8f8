// Keyboard behaviour the dialog manager does not give some controls of the
// pages by itself: Tab out of a read-only rich-text box into the rest of
// the wizard, and an Enter that presses no button where none may be pressed.
#pragma once

#include <windows.h>

// The rich-text box leaves Tab and Shift+Tab to the wizard, so that they
// move on through the page and the wizard's buttons, and tabbing into it
// selects nothing.
void leaveTabToWizard(HWND richBox);

// Enter in the edit field presses the default button only while
// `enterAllowed(field)` holds; otherwise the key does nothing.
void takeEnterUnless(HWND field, bool (*enterAllowed)(HWND field));
