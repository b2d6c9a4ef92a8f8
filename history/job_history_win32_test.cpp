// The wizard's history glue on real windows and files: a Files page made of
// the controls the glue talks to, the History folder beside this test
// program, and the file bytes read back by the test's own code.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/app_state.h"
#include "builder/file_list.h"
#include "builder/res/resource.h"
#include "history/job_history_win32.h"

// A const at namespace scope is local to its file in C++; `extern` lets the code linked with the
// test refer to this title. BoxAnswerer looks for the same text in the title bar of the error
// boxes.
extern const char programTitle[] = "Tolvex 1.10";

namespace {

std::string historyDir() {
  char folder[MAX_PATH];
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and so work only in
  // functions returning void.
  EXPECT_TRUE(historyFolder(folder));
  return folder;
}

// Goes one level deep: a subfolder is removed only if it is empty, since RemoveDirectoryA refuses
// others. A missing folder is simply left, so this can run before anything has been created.
void clearFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
    else if (found.cFileName[0] != '.') RemoveDirectoryA((folder + "\\" + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Binary mode keeps Windows from translating line ends, which would shift the offsets the tests
// check. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The top byte is cast before the shift, because 0xFF << 24 does not fit a signed int. Bytes 03 00
// 00 00 give 3.
uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Scrambling and unscrambling are the same XOR stream.
void rescramble(std::vector<uint8_t>& bytes) {
  // The seed is stored in the clear in bytes 4 to 7 and the loop starts at 8, so it survives the
  // XOR and a second call restores the bytes. With seed 0 the first state is 12345 (0x3039), so
  // byte 8 is XORed with 0x39. The records from 1768 on are not scrambled.
  uint32_t state = le32(&bytes[4]);
  for (size_t i = 8; i < 1768; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] ^= static_cast<uint8_t>(state);
  }
}

// Answers the error boxes this process shows (reportError is modal, on the
// test's own thread) from a thread of its own, and keeps what they said.
class BoxAnswerer {
 public:
  // Must be built on the thread that will show the boxes, since its id selects the windows to
  // search. The lock and the list have initializers of their own and are ready before the body
  // starts the thread that uses them.
  BoxAnswerer() : owner_(GetCurrentThreadId()) {
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
  }
  ~BoxAnswerer() {
    SetEvent(stop_);
    // Reading a box's text sends a message to this thread: keep taking them.
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    CloseHandle(thread_);
    CloseHandle(stop_);
  }
  // Returns a copy, because the answering thread may still append. A text is stored before its box
  // is told to close, so once a modal call has returned, the texts of the boxes answered during it
  // are here.
  std::vector<std::string> texts() {
    EnterCriticalSection(&lock_);
    std::vector<std::string> copy = texts_;
    LeaveCriticalSection(&lock_);
    return copy;
  }

 private:
  static BOOL CALLBACK answer(HWND window, LPARAM parameter) {
    BoxAnswerer* self = reinterpret_cast<BoxAnswerer*>(parameter);
    char title[64] = "", kind[16] = "";
    GetWindowTextA(window, title, sizeof title);
    GetClassNameA(window, kind, sizeof kind);
    HWND text = GetDlgItem(window, 0xFFFF);
    // Accepts a visible dialog ("#32770" is the system's dialog class) with the program's title
    // and a text control. Returning TRUE goes on to the next window; one that is not ready yet is
    // looked at again on the next pass.
    if (!IsWindowVisible(window) || std::strcmp(kind, "#32770") != 0 || std::strcmp(title, "Tolvex 1.10") != 0 || !text)
      return TRUE;
    char said[1024] = "";
    GetWindowTextA(text, said, sizeof said);
    // A box can still be there on the next pass, before it has handled its OK. The property marks
    // it, so its text is not recorded twice.
    if (!said[0] || GetPropA(window, "answered")) return TRUE;
    SetPropA(window, "answered", reinterpret_cast<HANDLE>(1));
    EnterCriticalSection(&self->lock_);
    self->texts_.push_back(said);
    LeaveCriticalSection(&self->lock_);
    // Posted, not sent, so this thread does not wait while the box closes.
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  static DWORD WINAPI run(void* parameter) {
    BoxAnswerer* self = static_cast<BoxAnswerer*>(parameter);
    // The wait is both the pause between two searches, 20 ms, and the check for the end: once
    // stop_ is set it no longer times out.
    while (WaitForSingleObject(self->stop_, 20) == WAIT_TIMEOUT)
      EnumThreadWindows(self->owner_, answer, reinterpret_cast<LPARAM>(self));
    return 0;
  }

  DWORD owner_;
  HANDLE stop_;
  HANDLE thread_;
  CRITICAL_SECTION lock_ = initLock();
  // Filled by the answering thread and read by the test's thread, in both cases under lock_.
  std::vector<std::string> texts_;
  static CRITICAL_SECTION initLock() {
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    return lock;
  }
};

class JobHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    page_ = CreateWindowA("STATIC", "files page", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                          nullptr);
    CreateWindowA(WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_SORTASCENDING, 0, 0, 300, 200, page_,
                  reinterpret_cast<HMENU>(IDC_FILES_LIST), nullptr, nullptr);
    HWND list = GetDlgItem(page_, IDC_FILES_LIST);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    for (int i = 0; i < 3; ++i) SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    CreateWindowA("EDIT", "", WS_CHILD, 0, 0, 10, 10, page_, reinterpret_cast<HMENU>(IDC_FILES_PACKAGE_NAME), nullptr,
                  nullptr);
    CreateWindowA("BUTTON", "", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, page_,
                  reinterpret_cast<HMENU>(IDC_FILES_ENCRYPT), nullptr, nullptr);
    CreateWindowA("EDIT", "", WS_CHILD | WS_DISABLED, 0, 0, 10, 10, page_, reinterpret_cast<HMENU>(IDC_FILES_PASSWORD),
                  nullptr, nullptr);
    app_.settings = &settings_;
    app_.filesPage = page_;
    app_.crypto.available = 1;

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    sources_ = std::string(temp) + "tolvex-history-test";
    CreateDirectoryA(sources_.c_str(), nullptr);
    clearFolder(sources_);
    CreateDirectoryA(historyDir().c_str(), nullptr);
    clearFolder(historyDir());
    // The per-user folder of these tests, never the user's own.
    userData_ = std::string(temp) + "tolvex-history-test-user";
    removeUserData();
    ASSERT_TRUE(CreateDirectoryA(userData_.c_str(), nullptr));
    setUserDataFolder(userData_.c_str());
  }

  void removeUserData() {
    clearFolder(userData_ + "\\Tolvex\\History");
    RemoveDirectoryA((userData_ + "\\Tolvex\\History").c_str());
    RemoveDirectoryA((userData_ + "\\Tolvex").c_str());
    RemoveDirectoryA(userData_.c_str());
  }

  void TearDown() override {
    DestroyWindow(page_);  // the list frees its entries as its rows go
    clearFolder(historyDir());
    RemoveDirectoryA(historyDir().c_str());
    clearFolder(sources_);
    RemoveDirectoryA(sources_.c_str());
    setHistoryFileCreator(nullptr);
    setUserDataFolder(nullptr);
    removeUserData();
  }

  std::string source(const std::string& name) {
    std::string path = sources_ + "\\" + name;
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before its path is handed to the list.
    std::ofstream(path) << "data of " << name;
    return path;
  }

  std::vector<std::string> listedPaths() {
    std::vector<std::string> paths;
    for (int row = 0; row < fileListCount(page_); ++row) paths.push_back(fileListEntry(page_, row)->path);
    return paths;
  }

  std::string text(int id) {
    char buffer[300];
    GetDlgItemTextA(page_, id, buffer, sizeof buffer);
    return buffer;
  }

  // Saves a job with files a, b and c under `name` in the history folder.
  std::string saveSample(const std::string& name) {
    // Added out of order on purpose, so that a file with a, b, c shows the sorting of the list and
    // not the order of adding.
    for (const char* file : {"c.txt", "a.txt", "b.txt"}) addFileToList(page_, source(file).c_str());
    std::strcpy(app_.job.packageFile, "C:\\Out\\kit.exe");
    std::strcpy(app_.job.caption, "Kit");
    std::strcpy(app_.job.password, "secret");
    app_.job.encrypt = 1;
    std::string path = historyDir() + "\\" + name;
    EXPECT_EQ(saveJobHistory(&app_, path.c_str()), 1);
    return path;
  }

  HWND page_ = nullptr;
  StartupSettings settings_ = {};
  AppState app_ = {};
  std::string sources_;
  std::string userData_;
};

TEST_F(JobHistory, SaveThenLoadGivesTheJobAndListWithThePasswordZeroed) {
  std::string path = saveSample("Nightly.tlh");
  std::vector<uint8_t> bytes = readAll(path);
  // 1768 bytes of header and three records of 276 make 2596.
  ASSERT_EQ(bytes.size(), 1768u + 3 * 276u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TLVH");
  // Records follow the list's (sorted) order.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1768 + 16])), sources_ + "\\a.txt");
  // The third record starts at 1768 + 552 = 2320 and its path 16 bytes further, at 2336.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1768 + 2 * 276 + 16])), sources_ + "\\c.txt");
  rescramble(bytes);
  // The 64 bytes from 788 hold the password. They can be checked only after unscrambling, since
  // the zeros are XORed like the rest of the header.
  for (size_t i = 788; i < 852; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(le32(&bytes[1764]), 3u);

  PackageJob saved = app_.job;
  // The job is wiped and a stray row added, so what is found after the load can only have come
  // from the file, and the load must replace the list instead of adding to it.
  std::memset(&app_.job, 0, sizeof app_.job);
  SendDlgItemMessageA(page_, IDC_FILES_LIST, LVM_DELETEALLITEMS, 0, 0);
  addFileToList(page_, source("stray.txt").c_str());
  ASSERT_EQ(loadJobHistory(&app_, path.c_str()), 1);
  EXPECT_EQ(listedPaths(), (std::vector<std::string>{sources_ + "\\a.txt", sources_ + "\\b.txt", sources_ + "\\c.txt"}));
  EXPECT_STREQ(app_.job.packageFile, saved.packageFile);
  EXPECT_STREQ(app_.job.caption, "Kit");
  EXPECT_STREQ(app_.job.password, "");
  EXPECT_EQ(app_.job.encrypt, 1);
  EXPECT_EQ(text(IDC_FILES_PACKAGE_NAME), "C:\\Out\\kit.exe");
  EXPECT_EQ(IsDlgButtonChecked(page_, IDC_FILES_ENCRYPT), BST_CHECKED);
  // The password is gone but the encrypt flag was kept, so the field is enabled and empty, ready
  // for it to be typed again.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, IDC_FILES_PASSWORD)));
}

TEST_F(JobHistory, PasswordOfAnOlderFileFillsTheFieldOnlyWithEncryptionAvailable) {
  std::string path = saveSample("Old.tlh");
  std::vector<uint8_t> bytes = readAll(path);
  rescramble(bytes);
  // Ten bytes: the nine characters and their terminator. The header is unscrambled around this
  // change and scrambled again with the same seed.
  std::memcpy(&bytes[788], "kept-pass", 10);
  rescramble(bytes);
  writeAll(path, bytes);
  ASSERT_EQ(loadJobHistory(&app_, path.c_str()), 1);
  EXPECT_EQ(text(IDC_FILES_PASSWORD), "kept-pass");
  EXPECT_STREQ(app_.job.password, "kept-pass");

  // Undoes what the first load put into the controls; otherwise the second load could seem to have
  // filled them.
  SetDlgItemTextA(page_, IDC_FILES_PASSWORD, "");
  CheckDlgButton(page_, IDC_FILES_ENCRYPT, BST_UNCHECKED);
  EnableWindow(GetDlgItem(page_, IDC_FILES_PASSWORD), FALSE);
  app_.crypto.available = 0;
  ASSERT_EQ(loadJobHistory(&app_, path.c_str()), 1);
  EXPECT_EQ(text(IDC_FILES_PASSWORD), "");
  EXPECT_EQ(IsDlgButtonChecked(page_, IDC_FILES_ENCRYPT), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, IDC_FILES_PASSWORD)));
}

// Damaged files: what each does to the list and the job.
TEST_F(JobHistory, DamagedFilesFailAndLeaveTheJob) {
  std::string path = saveSample("Good.tlh");
  std::vector<uint8_t> good = readAll(path);
  std::vector<uint8_t> hugeCount = good;
  rescramble(hugeCount);
  // Makes the count 4294967295. The three records are read, the fourth read fails, and the rows
  // added so far are cleared.
  std::memset(&hugeCount[1764], 0xFF, 4);
  rescramble(hugeCount);
  std::vector<uint8_t> badMagic = good;
  badMagic[0] = 'X';
  // `rowsAfter` shows how far the load came: 1 means the header was refused before the list was
  // touched, 0 that the list had been cleared by then.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int loads;
    size_t rowsAfter;  // the list held one row before
  } cases[] = {
      {"last record one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), 0, 0},
      {"count 2^32-1 with three records", hugeCount, 0, 0},
      {"bad magic", badMagic, 0, 1},
      {"header one byte short", std::vector<uint8_t>(good.begin(), good.begin() + 1767), 0, 1},
      {"header only, count 0", {}, 1, 0},
  };
  // "header only, count 0": a job saved with an empty list.
  SendDlgItemMessageA(page_, IDC_FILES_LIST, LVM_DELETEALLITEMS, 0, 0);
  ASSERT_EQ(saveJobHistory(&app_, (historyDir() + "\\Empty.tlh").c_str()), 1);
  // Filled in here because the bytes come from a real save; the index 4 is tied to the order of
  // the table above.
  cases[4].bytes = readAll(historyDir() + "\\Empty.tlh");
  ASSERT_EQ(cases[4].bytes.size(), 1768u);

  for (const Case& c : cases) {
    SendDlgItemMessageA(page_, IDC_FILES_LIST, LVM_DELETEALLITEMS, 0, 0);
    addFileToList(page_, source("before.txt").c_str());
    std::memset(&app_.job, 0, sizeof app_.job);
    std::strcpy(app_.job.caption, "previous");
    std::string damaged = historyDir() + "\\Damaged.tlh";
    writeAll(damaged, c.bytes);
    EXPECT_EQ(loadJobHistory(&app_, damaged.c_str()), c.loads) << c.what;
    EXPECT_EQ(static_cast<size_t>(fileListCount(page_)), c.rowsAfter) << c.what;
    // Checked for failures only: the load that succeeds takes its caption from the file.
    if (!c.loads) EXPECT_STREQ(app_.job.caption, "previous") << c.what;
  }
  EXPECT_EQ(loadJobHistory(&app_, (historyDir() + "\\missing.tlh").c_str()), 0);
}

TEST_F(JobHistory, MenuListsHistoryNamesWithoutTheirExtension) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, IDM_NEW_PACKAGE, "New...");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_GRAYED, IDM_FIRST_HISTORY, "No History");
  // Gives each item as its command and text, so one comparison covers order, ids and titles. The
  // separator has command 0 and no text, hence "0 ".
  auto items = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[300] = "";
      GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
      texts.push_back(std::to_string(GetMenuItemID(menu, i)) + " " + text);
    }
    return texts;
  };

  // Nothing qualifies: the placeholder stays.
  writeAll(historyDir() + "\\.tlh", {1});
  // A folder matches the search pattern too, and must be left out by its directory attribute.
  CreateDirectoryA((historyDir() + "\\Folder.tlh").c_str(), nullptr);
  EXPECT_EQ(historyMenuEntries(menu), 0);
  EXPECT_EQ(items(), (std::vector<std::string>{"4010 New...", "0 ", "4200 No History"}));

  // One byte is no valid history file, yet it is listed: the menu goes by names and does not open
  // the files.
  writeAll(historyDir() + "\\x.tlh", {1});
  EXPECT_EQ(historyMenuEntries(menu), 1);
  EXPECT_EQ(items(), (std::vector<std::string>{"4010 New...", "0 ", "4200 x"}));
  char path[MAX_PATH];
  ASSERT_TRUE(historyEntryPath(0, path));
  EXPECT_EQ(std::string(path), historyDir() + "\\x.tlh");
  EXPECT_FALSE(historyEntryPath(1, path));
  DestroyMenu(menu);
}

// addFileToList, which loading relies on: the row's columns, and the paths
// it refuses without a word.
TEST_F(JobHistory, AddedRowsShowSizeAndTimeAndRefuseFoldersAndDuplicates) {
  std::string big = sources_ + "\\Big.bin";
  // Seven digits, so the size column has to show two separators.
  writeAll(big, std::vector<uint8_t>(1234567, 7));
  addFileToList(page_, big.c_str());
  ASSERT_EQ(fileListCount(page_), 1);
  HWND list = GetDlgItem(page_, IDC_FILES_LIST);
  auto cell = [&](int column) {
    char text[64] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item));
    return std::string(text);
  };
  EXPECT_EQ(cell(0), "Big.bin");
  EXPECT_EQ(cell(1), "1,234,567");
  EXPECT_EQ(fileListEntry(page_, 0)->size, 1234567u);
  // "%02d/%02d/%02d %02d:%02d": month/day/year hour:minute, local time.
  std::string when = cell(2);
  // Five fields of two digits and four separators make 14 characters, with the slashes at 2 and 5,
  // the space at 8 and the colon at 11.
  ASSERT_EQ(when.size(), 14u) << when;
  EXPECT_EQ(when[2], '/');
  EXPECT_EQ(when[5], '/');
  EXPECT_EQ(when[11], ':');

  std::string upper = big;
  // The cast keeps characters above 127 from reaching toupper as negative values, for which it is
  // undefined. The result names the same file in other letters, so the list must compare paths
  // without regard to case.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const std::string refused[] = {upper, sources_};
  for (const std::string& path : refused) addFileToList(page_, path.c_str());
  EXPECT_EQ(fileListCount(page_), 1);
}

// A job whose files were deleted since it was saved loads with the files
// that are left, after one message for each file that is gone.
TEST_F(JobHistory, LoadReportsEachListedFileThatIsGone) {
  std::string path = saveSample("Gone.tlh");
  DeleteFileA((sources_ + "\\a.txt").c_str());
  DeleteFileA((sources_ + "\\c.txt").c_str());
  SendDlgItemMessageA(page_, IDC_FILES_LIST, LVM_DELETEALLITEMS, 0, 0);
  std::vector<std::string> said;
  {
    // Has to exist before the load: the boxes are modal and would hold this thread until someone
    // answered them.
    BoxAnswerer answerer;
    ASSERT_EQ(loadJobHistory(&app_, path.c_str()), 1);
    said = answerer.texts();
  }
  EXPECT_EQ(listedPaths(), std::vector<std::string>{sources_ + "\\b.txt"});
  ASSERT_EQ(said.size(), 2u);
  for (size_t i = 0; i < said.size(); ++i) {
    // Messages follow the order of the records, so a.txt comes before c.txt. The comparison stops
    // after "Error: ", where the reason begins.
    std::string expected = "Error opening file " + sources_ + (i == 0 ? "\\a.txt" : "\\c.txt") + "\nError: ";
    EXPECT_EQ(said[i].substr(0, expected.size()), expected) << said[i];
  }
}

TEST_F(JobHistory, OnlyHistoryFilesInTheHistoryFolderAreDeleted) {
  std::string outside = sources_ + "\\notes.tlh";
  std::string wrongName = historyDir() + "\\notes.txt";
  std::string inside = historyDir() + "\\Broken.tlh";
  // One file has the right name in the wrong folder, one the wrong name in the right folder, and
  // only the third meets both conditions.
  for (const std::string& path : {outside, wrongName, inside}) writeAll(path, {0});
  deleteHistoryFile(outside.c_str());
  deleteHistoryFile(wrongName.c_str());
  deleteHistoryFile(inside.c_str());
  deleteHistoryFile("");
  EXPECT_NE(GetFileAttributesA(outside.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(wrongName.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(inside.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Stands in for a program folder the user may not write (Program Files
// without elevation): history files cannot be created in its History folder.
HANDLE refuseInProgramFolder(const char* path) {
  char folder[MAX_PATH];
  if (historyFolder(folder) && _strnicmp(path, folder, std::strlen(folder)) == 0) {
    // Set as a real refusal would set it, because the save reports its failure through the last
    // error.
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE refuseReadOnlyFiles(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE refuseEverywhere(const char*) {
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

TEST_F(JobHistory, WithTheProgramFolderUnwritableTheJobIsSavedForTheUserAndBothFoldersListed) {
  char user[MAX_PATH];
  ASSERT_TRUE(userHistoryFolder(user));
  const std::string userDir = user;
  EXPECT_EQ(userDir, userData_ + "\\Tolvex\\History");

  std::string old = saveSample("Old.tlh");  // written while the folder still could be
  setHistoryFileCreator(refuseInProgramFolder);
  char tried[260];
  ASSERT_EQ(saveJobHistoryNamed(&app_, "Nightly", tried), 1);
  EXPECT_EQ(std::string(tried), userDir + "\\Nightly.tlh");
  EXPECT_STREQ(settings_.historyFile, tried);
  EXPECT_EQ(readAll(tried).size(), 1768u + 3 * 276u);
  EXPECT_EQ(GetFileAttributesA((historyDir() + "\\Nightly.tlh").c_str()), INVALID_FILE_ATTRIBUTES);

  // The menu lists both folders, the program's first; each entry loads.
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING | MF_GRAYED, IDM_FIRST_HISTORY, "No History");
  EXPECT_EQ(historyMenuEntries(menu), 2);
  char text[64] = "";
  GetMenuStringA(menu, IDM_FIRST_HISTORY + 1, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Nightly");
  DestroyMenu(menu);
  char path[MAX_PATH];
  ASSERT_TRUE(historyEntryPath(0, path));
  EXPECT_EQ(std::string(path), old);
  ASSERT_TRUE(historyEntryPath(1, path));
  EXPECT_EQ(std::string(path), userDir + "\\Nightly.tlh");
  SendDlgItemMessageA(page_, IDC_FILES_LIST, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(loadJobHistory(&app_, path), 1);
  EXPECT_EQ(fileListCount(page_), 3);
  // A damaged one there is deleted as one in the program's folder would be.
  deleteHistoryFile(path);
  EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);

  // Neither folder can be written: the save fails on the user's folder.
  setHistoryFileCreator(refuseEverywhere);
  EXPECT_EQ(saveJobHistoryNamed(&app_, "Nightly", tried), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(std::string(tried), userDir + "\\Nightly.tlh");
  EXPECT_STREQ(settings_.historyFile, tried);
}

// The History folder takes files, but not this one: the failure is the
// save's, reported for the program folder's path, and no second "Nightly"
// goes to the per-user folder.
TEST_F(JobHistory, ASaveThatFailsOnTheFileItselfDoesNotMoveToTheUsersFolder) {
  struct Case {
    const char* what;
    bool readOnly;  // else: held open without sharing
    DWORD error;
  } cases[] = {{"read-only", true, ERROR_ACCESS_DENIED}, {"held open", false, ERROR_SHARING_VIOLATION}};
  addFileToList(page_, source("a.txt").c_str());
  const std::string nightly = historyDir() + "\\Nightly.tlh";
  for (const Case& c : cases) {
    writeAll(nightly, {'o', 'l', 'd'});
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.readOnly) {
      // Wine lets root replace a read-only file: the refusal Windows gives
      // is played for that one file.
      ASSERT_TRUE(SetFileAttributesA(nightly.c_str(), FILE_ATTRIBUTE_READONLY));
      setHistoryFileCreator(refuseReadOnlyFiles);
    } else {
      holder = CreateFileA(nightly.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }
    char tried[260];
    SetLastError(0);
    EXPECT_EQ(saveJobHistoryNamed(&app_, "Nightly", tried), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_EQ(std::string(tried), nightly) << c.what;
    EXPECT_STREQ(settings_.historyFile, nightly.c_str()) << c.what;
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    setHistoryFileCreator(nullptr);
    SetFileAttributesA(nightly.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readAll(nightly), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.what;
    char user[MAX_PATH];
    ASSERT_TRUE(userHistoryFolder(user));
    EXPECT_EQ(GetFileAttributesA((std::string(user) + "\\Nightly.tlh").c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    // Nothing of the check is left in the folder: the menu lists the one job.
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING | MF_GRAYED, IDM_FIRST_HISTORY, "No History");
    EXPECT_EQ(historyMenuEntries(menu), 1) << c.what;
    DestroyMenu(menu);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((historyDir() + "\\*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << c.what << ": " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
}

TEST_F(JobHistory, FailedSaveLeavesNoFile) {
  addFileToList(page_, source("a.txt").c_str());
  std::string path = historyDir() + "\\Locked.tlh";
  // Held open without sharing by someone else: the save cannot create it.
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Creating fails here, before anything is written, so the save returns without deleting and the
  // holder's file stays.
  EXPECT_EQ(saveJobHistory(&app_, path.c_str()), 0);
  // Closed so that TearDown can delete the file and then remove the folder.
  CloseHandle(holder);
  // Here the parent folder is missing; saveJobHistory does not create folders, that is left to the
  // save by name.
  EXPECT_EQ(saveJobHistory(&app_, (historyDir() + "\\no such folder\\x.tlh").c_str()), 0);
  EXPECT_EQ(GetFileAttributesA((historyDir() + "\\no such folder\\x.tlh").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
