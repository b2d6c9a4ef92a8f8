// Resource ids of the extractor's dialogs.
#pragma once

#define IDD_MAIN 100
#define IDD_PASSWORD 101

#define IDC_INFO 1001
#define IDC_FOLDER 1002
#define IDC_PROGRESS 1003
#define IDC_PASSWORD 1004
#define IDC_FOLDER_LABEL 1005
#define IDC_BROWSE 1006
