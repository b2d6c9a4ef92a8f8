// Which of its two jobs the setup program does: started under the file name
// "uninst.exe" (any case) it uninstalls, under any other name it installs.
#pragma once

bool isUninstallerPath(const char* programPath);
