// Resource ids of the setup program, shared by setup.rc and the code.
#pragma once

// Icons, bitmap and dialog templates.
#define IDI_PROGRAM 101
#define IDI_DONE_MARK 102
#define IDB_PICTURE 104
#define IDD_INSTALL 102
#define IDD_SELECT_DIRECTORY 105

// Install dialog.
#define IDC_INSTALL 1
#define IDC_EXIT 2
#define IDC_LICENSE 1000
#define IDC_TITLE 1001
#define IDC_STEP_COPY 1002
#define IDC_STEP_REGISTRY 1003
#define IDC_STEP_START_MENU 1004
#define IDC_STEP_COMPONENTS 1005
#define IDC_DONE_COPY 1006
#define IDC_DONE_REGISTRY 1007
#define IDC_DONE_START_MENU 1008
#define IDC_DONE_COMPONENTS 1009
#define IDC_DIRECTORY 1024

// Directory chooser: 1120, 1121, 1137 and 1091 are the ids the classic file
// dialog gives its file list, folder list, drive list and drive label.
#define IDC_FOLDER_PATH 1002
#define IDC_FILE_LIST 1120
#define IDC_FOLDER_LIST 1121
#define IDC_DRIVE_LIST 1137
#define IDC_DRIVE_LABEL 1091
#define IDC_SAVE 1
#define IDC_CANCEL 2
