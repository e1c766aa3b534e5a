// Resource ids of the main program.
#pragma once

// Main window
#define IDD_KORVESSA_DIALOG         102
// Menu items and controls send WM_COMMAND with their id in LOWORD(wParam), so every id here must
// fit in 16 bits.
#define IDR_TRAY_MENU               159
#define IDR_MAINFRAME               162
// Main window control ids: GetDlgItem finds a control by its value, so two controls of the same
// dialog must not share a number.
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
// Tray menu command ids sit in their own range, far above the control ids, so a command cannot be
// mistaken for a control's notification.
#define ID_TRAY_ABOUT               32772
#define ID_TRAY_SETTINGS            32773
#define ID_TRAY_EXIT                32774

// Settings dialog
#define IDD_SETTINGS                141
// Settings dialog ids; the values need not run in order, but within this dialog each must stay
// unique.
#define IDC_SETTING_OK              1011
#define IDC_SETTING_CLOSE           1012
#define IDC_SETTING_CANCEL          1013
#define IDC_SETTING_AUTOSTART       1014
#define IDC_SETTING_INSTALL_PHONE   1015
#define IDC_SETTING_INSTALL_SDCARD  1016
#define IDC_SETTING_AUTOLINK        1017
#define IDC_SETTING_ALWAYS_CHECK    1018
#define IDC_SETTING_INSTALL_AUTO    1043
#define IDC_SETTING_CLOSE_LABEL     1117
#define IDC_SETTING_CLOSE_TRAY      1118
#define IDC_SETTING_CLOSE_EXIT      1119
#define IDC_SETTING_SYSTEM_LABEL    1138
#define IDC_SETTING_LINK_LABEL      1139
#define IDC_SETTING_INSTALL_LABEL   1140
#define IDC_SETTING_CLOSE_ASK       1141

// Close reminder
#define IDD_CLOSE_REMIND            218
// The close reminder's ids, also unique within their dialog; 1071 stands apart from the others.
#define IDC_REMIND_NOT_AGAIN        1071
#define IDC_REMIND_TO_TRAY          1108
#define IDC_REMIND_EXIT             1109
#define IDC_REMIND_TO_TRAY_LABEL    1114
#define IDC_REMIND_EXIT_LABEL       1115

// Phone link: connection guide, link progress, assistant installer
#define IDD_LINK_PROGRESS           217
#define IDD_ASSISTANT_INSTALLER     219
#define IDD_CONNECTION_GUIDE        4102
// Ids for the three phone-link dialogs. IDC_PSUITE_CLOSE (1045) is lower than its neighbours,
// which is allowed because only uniqueness within a dialog matters.
#define IDC_LINK_COUNTDOWN          1105
#define IDC_LINK_HIDE               1106
#define IDC_PSUITE_PERCENT          1110
#define IDC_PSUITE_CANCEL           1112
#define IDC_PSUITE_CLOSE            1045
#define IDC_GUIDE_STATUS            1121
#define IDC_GUIDE_DISCONNECT        1122
#define IDC_GUIDE_CONNECT           4105
#define IDC_GUIDE_USB_TAB           4107
#define IDC_GUIDE_WIFI_TAB          4108
// The phone picture's id lies far outside the other control ranges.
#define IDC_PHONE_PICTURE           31000
