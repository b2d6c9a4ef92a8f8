// Puts the builder's message boxes over the wizard window instead of the
// middle of the screen, for the boxes of one thread (the user-interface
// thread, or a build thread while it runs).
#pragma once

#include <windows.h>

// Null when the system refuses the hook; the boxes then come up where the
// system puts them.
HHOOK placeBoxesOverWizard(DWORD threadId);
void stopPlacingBoxes(HHOOK hook);
