#include "HtmlCtrl.h"

CHtmlCtrl g_windowlessHtmlCtrl;

bool CHtmlCtrl::HttpDownloadFile(const std::wstring&, const std::wstring&, const std::wstring&,
                                 const std::wstring&, const std::wstring&, const std::wstring&) {
    return false;   // the download manager is not built yet
}

void CHtmlCtrl::keydemo(const std::wstring&) {}
