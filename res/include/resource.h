#pragma once

// Resource and command IDs of the program's own resources. The class library's
// standard IDs (ID_FILE_NEW, AFX_IDS_APP_TITLE, ...) come from the platform.

// Dialogs
#define IDD_ABOUTBOX 100
#define IDD_BACKUP 102
#define IDD_COMPACT_REPAIR 109
#define IDD_ADOX_LOGIN 113
#define IDD_ADO_CHANGEPW 114
#define IDD_ACCOUNTS 140
#define IDD_OBJECT_PERMISSIONS 141

// Frame, document template, notification area
#define IDR_MAINFRAME 128
#define IDR_TARNEXTYPE 129
#define IDR_TRAYMENU 135
#define IDI_TRAY 135

// Notification-area states: each ID names an icon and its tooltip string
#define IDI_RUNNING 2
#define IDI_NOTLOGGEDIN 130
#define IDS_RUNNING 2
#define IDS_NOTLOGGEDIN 130

// Commands of the notification-area menu
#define ID_TRAY_HIDE 32771
#define ID_TRAY_EXIT 32774
#define ID_TRAY_OPEN 32775
#define ID_PAGE_LOGIN 32776
#define ID_PAGE_PASSWORDS 32777
#define ID_PAGE_COMPACT 32778
#define ID_PAGE_BACKUP 32779
#define ID_PAGE_PERMISSIONS 32780

// Controls of the Login page (113)
#define IDC_DATASOURCE 1002
#define IDC_LOGIN_PASSWORD 10381
#define IDC_LOGIN_USERID 10382

// Controls of the Change Password page (114); its button is IDOK
#define IDC_OLD_PASSWORD 10383
#define IDC_NEW_PASSWORD 10385
#define IDC_NEW_PASSWORD_AGAIN 10386

// Controls of the Compact / Repair page (109)
#define IDC_COMPACT_REPAIR 1007
#define IDC_COMPACT_STATUS 1008

// Controls of the Make Backup page (102)
#define IDC_BACKUP_FILE 1009
#define IDC_BROWSE_BACKUP 1010
#define IDC_CREATE_BACKUP 1011

// Controls of the Accounts page of the Accounts and Permissions window (140)
#define IDC_USER_LIST 1020
#define IDC_REMOVE_USER 1021
#define IDC_GROUP_LIST 1022
#define IDC_REMOVE_GROUP 1023
#define IDC_MEMBER_OF_LIST 1024
#define IDC_ADD_TO_GROUP 1025
#define IDC_REMOVE_FROM_GROUP 1026
#define IDC_ACCOUNT_NAME 1027
#define IDC_ACCOUNT_PASSWORD 1028
#define IDC_ACCOUNT_PASSWORD_AGAIN 1029
#define IDC_ADD_USER 1030
#define IDC_ADD_GROUP 1031
#define IDC_RESET_PASSWORD 1032
#define IDC_ACCOUNTS_NOTE 1033

// Controls of the Permissions page of the Accounts and Permissions window (141):
// one check box for each permission an object can have, IDC_PERMISSION_FIRST on
#define IDC_PERMISSION_ACCOUNT 1040
#define IDC_PERMISSION_OBJECT 1041
#define IDC_PERMISSION_FIRST 1042
#define IDC_PERMISSION_LAST 1049
#define IDC_OBJECT_OWNER 1050
#define IDC_NEW_OWNER 1051
#define IDC_CHANGE_OWNER 1052
#define IDC_PERMISSIONS_NOTE 1053
