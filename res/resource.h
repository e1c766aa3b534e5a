// Resource ids of the main program.
#pragma once

// Main window
#define IDD_KORVESSA_DIALOG         102
#define IDR_TRAY_MENU               159
#define IDR_MAINFRAME               162
#define IDC_MIN_BUTTON              1000
#define IDC_CLOSE_BUTTON            1001
#define IDC_SETTINGS_BUTTON         1002
#define IDC_DOWNLOAD_MANAGER        1019
#define IDC_CONNECTION_GUIDE        1023
#define IDC_CHECK_UPDATE            1057
#define IDC_SUBMIT_APP              1058
#define IDC_HEADER_MY_COMPUTER      1124
#define IDC_HEADER_PERSONAL         1126
#define IDC_HEADER_PHONE            1127
#define IDC_NAV_HOT_PICKS           1128
#define IDC_NAV_TENCENT_GAMES       1129
#define IDC_NAV_ONLINE_GAMES        1130
#define IDC_NAV_SINGLE_PLAYER       1131
#define IDC_NAV_COMMON_SOFTWARE     1132
#define IDC_NAV_MY_GAMES            1133
#define IDC_NAV_MY_GIFT_PACKS       1134
#define IDC_NAV_GIFT_PACKS          1142
#define IDC_NAV_APP_MANAGEMENT      1149
#define IDC_NAV_UPDATABLE_APPS      1150
#define IDC_USER_NAME               1166
#define IDC_PHONE_SECTION           1173
#define IDC_AVATAR                  1174
#define IDC_CONTENT_HOST            1190
#define IDC_MY_PHONE_VIEW           1191
#define ID_TRAY_ABOUT               32772
#define ID_TRAY_SETTINGS            32773
#define ID_TRAY_EXIT                32774

// Close reminder
#define IDD_CLOSE_REMIND            218
#define IDC_REMIND_NOT_AGAIN        1071
#define IDC_REMIND_TO_TRAY          1108
#define IDC_REMIND_EXIT             1109
#define IDC_REMIND_TO_TRAY_LABEL    1114
#define IDC_REMIND_EXIT_LABEL       1115
