// The mode decision by the program's own file name (portable).
#include "setup/setup_mode.h"

#include "common/path.h"
#include "setup/install_tables.h"
#include "setup/text_compare.h"

bool isUninstallerPath(const char* programPath) {
  return equalsIgnoringCase(fileNamePart(programPath), uninstallerName);
}
