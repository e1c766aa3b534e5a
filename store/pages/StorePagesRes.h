// Resource ids of the page host and the store page dialogs.
#pragma once

#define IDD_RMJX_PAGE        104
#define IDD_TXYX_PAGE        105
#define IDD_WLYX_PAGE        106
#define IDD_DJYX_PAGE        107
#define IDD_CYRJ_PAGE        108
#define IDD_PAGE_HOST        235
#define IDD_YXLB_PAGE        245
#define IDD_SEARCH_PAGE      251
// A blank page where a window of another area is attached later.
#define IDD_BLANK_PAGE       252

// Page host
#define IDC_TAB_STRIP        3001
// The tab strip's pictures: tab images, selected tab images, system images; its cursor.
#define IDB_TAB_IMAGES       236
#define IDB_TAB_IMAGES_SELECTED 142
#define IDB_TAB_SYSTEM       145
#define IDC_TAB_HAND         239
#define IDC_ONLINE_TYPES     1057
#define IDC_SINGLE_TYPES     1061
#define IDC_SEARCH_BUTTON    1184
#define IDC_SEARCH_FIELD     1185
#define IDC_SEARCH_PICTURE   1196
#define IDC_SEARCH_SEPARATOR 1197

// Hot picks
#define IDC_RMJX_BACK        1041
#define IDC_RMJX_FORWARD     1120
#define IDC_RMJX_REFRESH     1045
#define IDC_RMJX_HOME        1066
#define IDC_RMJX_TOPICS      1052
// Tencent games
#define IDC_TXYX_BACK        1158
#define IDC_TXYX_FORWARD     1159
#define IDC_TXYX_REFRESH     1160
#define IDC_TXYX_HOME        1161
// Online games
#define IDC_WLYX_BACK        1162
#define IDC_WLYX_FORWARD     1163
#define IDC_WLYX_REFRESH     1164
#define IDC_WLYX_HOME        1165
#define IDC_WLYX_TEMP_ALL    1190
#define IDC_WLYX_ALL         1181
// Single-player games
#define IDC_DJYX_BACK        1170
#define IDC_DJYX_FORWARD     1173
#define IDC_DJYX_REFRESH     1174
#define IDC_DJYX_HOME        1175
#define IDC_DJYX_TEMP_ALL    1189
#define IDC_DJYX_ALL         1182
// Common software
#define IDC_CYRJ_BACK        1176
#define IDC_CYRJ_FORWARD     1177
#define IDC_CYRJ_REFRESH     1178
#define IDC_CYRJ_HOME        1179
// Gift packs
#define IDC_YXLB_PIC_BACK    1142
#define IDC_YXLB_PIC_FORWARD 1143
#define IDC_YXLB_PIC_REFRESH 1144
#define IDC_YXLB_PIC_MAIN    1145
#define IDC_YXLB_PIC_KIND1   1146
#define IDC_YXLB_PIC_KIND2   1147
#define IDC_YXLB_BACK        1148
#define IDC_YXLB_FORWARD     1153
#define IDC_YXLB_REFRESH     1154
#define IDC_YXLB_HOME        1155
#define IDC_YXLB_FIRST_TAB   1156
#define IDC_YXLB_SECOND_TAB  1157
// Search results
#define IDC_SEARCH_REFRESH   1186
