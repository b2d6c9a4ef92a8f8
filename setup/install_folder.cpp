// The target folder of the install.
#include "setup/setup_state.h"

char installFolder[MAX_PATH] = "C:\\Program Files\\Tolvex 1.10";
