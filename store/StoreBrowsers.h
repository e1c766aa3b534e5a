#pragma once
// The program-wide browser controls of the store. They exist from start to
// exit; a control gets its window when a store page creates it.
#include "HtmlCtrl.h"

extern CHtmlCtrl g_phoneManagerCtrl;    // never given a window
extern CHtmlCtrl g_appDetailCtrl;       // navigated by AppDetail
extern CHtmlCtrl g_hotPicksCtrl;
extern CHtmlCtrl g_tencentGamesCtrl;
extern CHtmlCtrl g_onlineGamesCtrl;
extern CHtmlCtrl g_singlePlayerCtrl;
extern CHtmlCtrl g_commonSoftwareCtrl;
extern CHtmlCtrl g_myGiftsCtrl;
extern CHtmlCtrl g_giftPackCtrl;
extern CHtmlCtrl g_searchCtrl;
