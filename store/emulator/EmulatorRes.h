// Resource ids of the emulator install dialog and the my-games page.
#pragma once

#define IDD_MY_GAMES_PAGE        109
#define IDD_EMU_INSTALL          111

// Emulator install dialog
#define IDC_EMU_STATUS           1005
#define IDC_EMU_PROGRESS         1187
#define IDC_EMU_CLOSE            1188
#define IDC_EMU_HINT             1191

// My-games page
#define IDC_MY_GAMES_INSTALL     1159
#define IDC_MY_GAMES_LIST        1183
#define IDC_MY_GAMES_EMPTY       1184
