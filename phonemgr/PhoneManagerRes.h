// Resource ids of the phone manager windows.
#pragma once

#define IDD_MOBILE                  402
#define IDD_WAIT                    216

// Page list (created hidden; only 4024 and 4025 stay enabled).
#define IDC_MOBILE_GAMES_HEADER     4023
#define IDC_MOBILE_INSTALLED        4024
#define IDC_MOBILE_UPDATABLE        4025
#define IDC_MOBILE_PREINSTALLED     4026
#define IDC_MOBILE_MEDIA_HEADER     4027
#define IDC_MOBILE_ALBUM            4028
#define IDC_MOBILE_OTHER_PICTURES   4029
#define IDC_MOBILE_VIDEOS           4030
#define IDC_MOBILE_MUSIC            4031
#define IDC_MOBILE_RINGTONES        4032
#define IDC_MOBILE_EBOOKS           4033
#define IDC_MOBILE_SMS_HEADER       4034
#define IDC_MOBILE_SMS              4035
#define IDC_MOBILE_CONTACTS         4036
#define IDC_MOBILE_OVERVIEW         4037
#define IDC_MOBILE_MANAGER          4038
#define IDC_MOBILE_FILES            4039

// Toolbar of the installed apps (page 0).
#define IDC_MOBILE_INSTALL_LOCAL    1206
#define IDC_MOBILE_UNINSTALL        1242
#define IDC_MOBILE_MOVE_TO_SD       1243
#define IDC_MOBILE_EXPORT_APPS      1244
#define IDC_MOBILE_REFRESH_APPS     1245
#define IDC_MOBILE_ESSENTIALS       1246
#define IDC_MOBILE_TICK_INSTALLED   1071
// Toolbar of the updatable apps (page 1).
#define IDC_MOBILE_UPGRADE_TICKED   1041
#define IDC_MOBILE_REFRESH_UPDATES  1120
#define IDC_MOBILE_TICK_UPDATABLE   1017
#define IDC_MOBILE_TICK_BOTH        1137
#define IDC_MOBILE_SPARE_STATIC     1170
#define IDC_MOBILE_INSTALLED_PLACE  1207
#define IDC_MOBILE_UPDATABLE_PLACE  1102

// Media toolbars (created hidden and disabled).
#define IDC_OTHER_TICK_ALL          1072
#define IDC_OTHER_EXPORT            1073
#define IDC_OTHER_DELETE            1074
#define IDC_OTHER_PUSH              1076
#define IDC_OTHER_REFRESH           1077
#define IDC_EBOOK_REFRESH           1078
#define IDC_EBOOK_PUSH              1079
#define IDC_EBOOK_PULL              1080
#define IDC_EBOOK_DELETE            1081
#define IDC_VIDEO_PUSH              1082
#define IDC_VIDEO_PULL              1083
#define IDC_VIDEO_REFRESH           1086
#define IDC_ALBUM_TICK_ALL          1087
#define IDC_ALBUM_EXPORT            1088
#define IDC_ALBUM_DELETE            1089
#define IDC_ALBUM_PUSH              1090
#define IDC_ALBUM_REFRESH           1091
#define IDC_MUSIC_PUSH              1092
#define IDC_MUSIC_PULL              1093
#define IDC_MUSIC_SET_RING          1094
#define IDC_MUSIC_DELETE            1095
#define IDC_MUSIC_REFRESH           1096
#define IDC_RING_DELETE             1097
#define IDC_RING_PUSH               1098
#define IDC_RING_PULL               1099
#define IDC_RING_SET_RING           1100
#define IDC_RING_REFRESH            1101

// Our own: the notice shown in place of a list the phone did not send.
#define IDC_MOBILE_LOAD_FAILED      31200
// The app grids, on the places of 1207 and 1102.
#define IDC_MOBILE_INSTALLED_GRID   31201
#define IDC_MOBILE_UPDATABLE_GRID   31202
