// Keyboard behaviour the dialog manager does not give some controls of the
// pages by itself: Tab, Enter and Esc out of a read-only rich-text box into
// the rest of the wizard, Esc out of a multi-line field, an Enter that
// presses no button where none may be pressed, and F1 for the page's help.
#pragma once

#include <windows.h>

// The rich-text box leaves Tab and Shift+Tab to the wizard, so that they
// move on through the page and the wizard's buttons, and tabbing into it
// selects nothing; Enter presses the wizard's default button and Esc
// cancels, as from any other control of the page.
void leaveTabToWizard(HWND richBox);

// A multi-line field keeps Enter (a new line) but leaves Esc to the
// wizard, which cancels.
void leaveEscapeToWizard(HWND field);

// Enter in the edit field presses the default button only while
// `enterAllowed(field)` holds; otherwise the key does nothing.
void takeEnterUnless(HWND field, bool (*enterAllowed)(HWND field));

// F1 anywhere in the wizard window of this thread presses its Help button.
// Null when the system refuses the hook (F1 then does nothing).
HHOOK pressHelpOnF1(DWORD threadId);
void stopPressingHelp(HHOOK hook);
