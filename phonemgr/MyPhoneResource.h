// Resource ids of the my-phone panel, the APK installer and the contacts
// and messages window.
#pragma once

// My-phone panel
#define IDD_MY_PHONE                394
#define IDC_MP_CONNECT              3000
#define IDC_MP_TITLE                3001
#define IDC_MP_NOTE                 3002
#define IDC_MP_NOTE2                3003
#define IDC_MP_APP_MANAGEMENT       3004
#define IDC_MP_UPDATABLE_APPS       3005
#define IDC_MP_MEDIA_FIRST          3006
#define IDC_MP_MEDIA_LAST           3013
#define IDC_MP_PHONE_GAUGE          3015
#define IDC_MP_CARD_GAUGE           3016
#define IDC_MP_PHONE_TEXT           3017
#define IDC_MP_CARD_TEXT            3018
#define IDC_MP_SMALL_NOTE           3020
#define IDC_MP_SAVE_CAPTURE         3021
#define IDC_MP_SPARE_BUTTON         3022
#define IDC_MP_SPARE_SPLIT          3023
#define IDC_MP_RECAPTURE            1113
#define IDC_MP_ONLINE_GAMES         1041
#define IDC_MP_SINGLE_PLAYER        1120
#define IDC_MP_GIFT_PACKS           1045
#define IDC_MP_SOFTWARE             1066
#define IDC_MP_THEMES               1052
#define IDC_MP_MODEL                1059
#define IDC_MP_SYSTEM               1060
#define IDC_MP_ROOT                 1061
#define IDC_MP_CPU                  1062
#define IDC_MP_MEMORY               1063
#define IDC_MP_BATTERY              1064

// APK installer
#define IDD_APK_INSTALLER           176
#define IDR_APK_BACKGROUND          242
#define IDR_APK_CLOSE_STRIP         243
#define IDR_APK_INSTALL_STRIP       244
#define IDC_APK_CLOSE               1001
#define IDC_APK_INSTALL             1006
#define IDC_APK_LABEL               1033
#define IDC_APK_SIZE                1037
#define IDC_APK_VERSION             1038
#define IDC_APK_SYSTEM              1039
#define IDC_APK_ICON                1040
#define IDC_APK_STATUS              1042

// Contacts and messages
#define IDD_MSG_PHONE_NUM           201
#define IDC_MSG_CONTACTS_TAB        1050
#define IDC_MSG_MINIMISE            1051
#define IDC_MSG_CLOSE               1052
#define IDC_MSG_NEW_SMS             1053
#define IDC_MSG_SMS_IMPORT          1054
#define IDC_MSG_SMS_DELETE          1055
#define IDC_MSG_SMS_REFRESH         1056
#define IDC_MSG_CONVERSATIONS       1057
#define IDC_MSG_INPUT               1059
#define IDC_MSG_SEND                1060
#define IDC_MSG_ICON                1062
#define IDC_MSG_SMS_TAB             1063
#define IDC_MSG_GRID_PLACE          1064
#define IDC_MSG_CONTACT_IMPORT      1065
#define IDC_MSG_CONTACT_REFRESH     1066
#define IDC_MSG_NEW_CONTACT         1067
#define IDC_MSG_CONTACT_GRID_PLACE  1068
#define IDC_MSG_COUNTER             1069
#define IDC_MSG_GROUP_TREE          1070
#define IDC_MSG_NAME_LABEL          1072
#define IDC_MSG_ACCOUNT_LABEL       1073
#define IDC_MSG_GROUP_LABEL         1074
#define IDC_MSG_NUMBER_LABEL        1075
#define IDC_MSG_HOME_LABEL          1076
#define IDC_MSG_NAME                1077
#define IDC_MSG_ACCOUNT             1078
#define IDC_MSG_GROUP               1079
#define IDC_MSG_SECOND_NUMBER       1080
#define IDC_MSG_FIRST_NUMBER        1081
#define IDC_MSG_AVATAR              1084
#define IDC_MSG_CONTACT_DELETE      1045
// Our own: the window's two grids.
#define IDC_MSG_SMS_GRID            31400
#define IDC_MSG_CONTACT_GRID        31401
#define IDC_MSG_GRID_HOST           12344
