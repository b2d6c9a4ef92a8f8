// Helpers of the Windows end-to-end tests: UTF-16 paths, whole-file reads
// and writes, folder trees, starting programs, and the CryptoAPI RC4 the
// builder encrypts cabinets with.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>


inline std::wstring widen(const std::string& s) {
  std::wstring w;
  for (char c : s) w += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return w;
}

inline std::string narrow(const std::wstring& w) {
  char buffer[2048];
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
  return n > 0 ? std::string(buffer) : std::string();
}

// A Unix path of the build tree as Wine sees it.
inline std::wstring fromUnix(const char* path) {
  std::wstring w = L"Z:" + widen(path);
  for (wchar_t& c : w) {
    if (c == '/') c = '\\';
  }
  return w;
}

inline bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string readAll(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string data;
  char buffer[65536];
  DWORD got;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) data.append(buffer, got);
  CloseHandle(h);
  return data;
}

inline bool writeAll(const std::wstring& path, const std::string& data) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
  return CloseHandle(h) && ok;
}

// Files and folders below `folder`, as relative names ("" when it does not exist).
inline std::vector<std::wstring> listTree(const std::wstring& folder, const std::wstring& prefix = L"") {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(prefix + name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      std::vector<std::wstring> inner = listTree(folder + L"\\" + name, prefix + name + L"\\");
      names.insert(names.end(), inner.begin(), inner.end());
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

inline void removeTree(const std::wstring& folder) {
  for (const std::wstring& name : listTree(folder)) SetFileAttributesW((folder + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
  std::vector<std::wstring> names = listTree(folder);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    std::wstring path = folder + L"\\" + *it;
    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

// Runs a program and returns its exit code (-1 when it could not start
// or did not end within two minutes).
inline int runProgram(const std::wstring& commandLine, const std::wstring& folder = L"") {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return -1;
  DWORD exitCode = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

// RC4 under the MD5-derived key, through the platform's provider, as the
// builder encrypts the cabinet.
inline bool encryptWithCryptoApi(std::string* data, const std::string& password) {
  HCRYPTPROV provider;
  if (!CryptAcquireContextA(&provider, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
  HCRYPTHASH hash;
  HCRYPTKEY key;
  bool ok = CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
  ok = ok && CryptHashData(hash, reinterpret_cast<const BYTE*>(password.data()), static_cast<DWORD>(password.size()), 0);
  ok = ok && CryptDeriveKey(provider, CALG_RC4, hash, 0, &key);
  if (ok) {
    DWORD length = static_cast<DWORD>(data->size());
    ok = CryptEncrypt(key, 0, TRUE, 0, reinterpret_cast<BYTE*>(&(*data)[0]), &length, length);
    CryptDestroyKey(key);
  }
  CryptReleaseContext(provider, 0);
  return ok;
}

