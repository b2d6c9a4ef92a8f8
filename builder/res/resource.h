// Resource ids of Tolvex.exe, shared by the .rc files and the code. The
// numbers are those of the dialog templates; a control id is only unique
// within its page, so the names carry the page.
#pragma once

// Dialog templates of the four wizard pages.
#define IDD_WELCOME_PAGE 105
#define IDD_FILES_PAGE 106
#define IDD_OPTIONS_PAGE 107
#define IDD_SUMMARY_PAGE 108

// Files page (template 106).
#define IDC_FILES_PACKAGE_NAME 1015
#define IDC_FILES_HISTORY_BUTTON 1054
#define IDC_FILES_LIST 1012
#define IDC_FILES_ADD 1013
#define IDC_FILES_REMOVE 1014
#define IDC_FILES_ENCRYPT 1018
#define IDC_FILES_PASSWORD_LABEL 1044
#define IDC_FILES_PASSWORD 1017

// Summary page (template 108). The state label and the progress bar take the
// place of the history group while a package is built.
#define IDC_SUMMARY_TEXT 1018
#define IDC_SUMMARY_ADD_TO_HISTORY 1055
#define IDC_SUMMARY_JOB_NAME_LABEL 1057
#define IDC_SUMMARY_JOB_NAME 1015
#define IDC_SUMMARY_STATE 1029
#define IDC_SUMMARY_PROGRESS 1028
