// One Start-menu shortcut, written through the shell's link object.
#include <objbase.h>
#include <shlobj.h>

#include "setup/install_steps.h"

// Writes one shortcut file by filling a shell link object and saving it through its IPersistFile
// interface. COM is started and ended within each call, so both interfaces must be released before
// CoUninitialize.
int createShortcut(const char* target, const char* linkPath, const char* description) {
  HRESULT result = CoInitialize(nullptr);
  if (FAILED(result)) {
    SetLastError(static_cast<DWORD>(result));
    return 0;
  }
  IShellLinkA* link = nullptr;
  result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                            reinterpret_cast<void**>(&link));
  if (FAILED(result)) {
    CoUninitialize();
    // Set after CoUninitialize, which might otherwise overwrite the error the caller reads.
    SetLastError(static_cast<DWORD>(result));
    return 0;
  }
  link->SetPath(target);
  link->SetDescription(description);

  bool saved = false;
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result)) {
    WCHAR widePath[520] = {};
    // IPersistFile::Save takes only a wide path; the length -1 makes the conversion include the
    // terminating zero.
    if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, 520) > 0) {
      result = file->Save(widePath, TRUE);
      saved = SUCCEEDED(result);
    }
    file->Release();
  }
  link->Release();
  CoUninitialize();
  if (!saved) {
    SetLastError(static_cast<DWORD>(result));
    return 0;
  }
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, linkPath, nullptr);
  return 1;
}
