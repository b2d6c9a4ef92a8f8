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

// Icons and the side picture of every page.
#define IDI_TOLVEX 101
#define IDI_HISTORY_DOCUMENT 102
#define IDI_MENU_ARROW 103
#define IDB_SIDE_PICTURE 104

// Stored resources: the packed extractor and the scrambled welcome document.
#define IDR_EXTRACTOR 110
#define IDR_WELCOME_DOCUMENT 111

// Pop-up menus of the small arrow buttons.
#define IDM_EXTRACT_PATH_MENU 114
#define IDM_COMMAND_MENU 115
#define IDM_HISTORY_MENU 116

// Welcome page (template 105).
#define IDC_WELCOME_SKIP 1020
#define IDC_WELCOME_TEXT 1018
#define IDC_WELCOME_WEB_LINK 1022
#define IDC_WELCOME_MAIL_LINK 1023

// Options page (template 107).
#define IDC_OPTIONS_CAPTION 1019
#define IDC_OPTIONS_INFO_TEXT 1020
#define IDC_OPTIONS_EXTRACT_PATH 1030
#define IDC_OPTIONS_EXTRACT_MENU_BUTTON 1024
#define IDC_OPTIONS_COMMAND 1005
#define IDC_OPTIONS_COMMAND_MENU_BUTTON 1025
#define IDC_OPTIONS_REMOVE_AFTER_RUN 1021

// Commands of the extract-path menu (114) and the command menu (115).
#define IDM_INSERT_TEMP_DIR 4000
#define IDM_INSERT_WIN_DISK 4001
#define IDM_INSERT_WIN_DIR 4002
#define IDM_INSERT_START_DIR 4003
#define IDM_APPEND_EXTRACT_DIR 4004
#define IDM_APPEND_START_DIR 4005
#define IDM_APPEND_TEMP_DIR 4006
#define IDM_APPEND_WIN_DIR 4007
#define IDM_APPEND_WIN_DISK 4008
#define IDM_RUN_SETUPAPI 4009
#define IDM_FIRST_FILE 4100  // "No Files" placeholder, then one command per file

// Commands of the history menu (116).
#define IDM_NEW_PACKAGE 4010
#define IDM_FIRST_HISTORY 4200  // "No History" placeholder, then one command per file

// The link controls' own pop-up menu.
#define IDM_LINK_GOTO 101
#define IDM_LINK_COPY 102

// Help contexts of the pages.
#define HELP_CONTEXT_WELCOME 2
#define HELP_CONTEXT_FILES 3
#define HELP_CONTEXT_OPTIONS 4
#define HELP_CONTEXT_SUMMARY 5
