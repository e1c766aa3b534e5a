/*
 * Defines the store's ten program-wide browser controls; only the phone-manager control is
 * constructed with false.
 */
#include "StoreBrowsers.h"

CHtmlCtrl g_phoneManagerCtrl(false);
CHtmlCtrl g_appDetailCtrl;
CHtmlCtrl g_hotPicksCtrl;
CHtmlCtrl g_tencentGamesCtrl;
CHtmlCtrl g_onlineGamesCtrl;
CHtmlCtrl g_singlePlayerCtrl;
CHtmlCtrl g_commonSoftwareCtrl;
CHtmlCtrl g_myGiftsCtrl;
CHtmlCtrl g_giftPackCtrl;
CHtmlCtrl g_searchCtrl;
