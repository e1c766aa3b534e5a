/*
 * Splits a progress text at its first bar into a numeric code and the data after it.
 */
#include "SetupProgress.h"

#include <cwchar>

SetupProgress ParseSetupProgress(const std::wstring& text) {
    SetupProgress progress;
    size_t bar = text.find(L'|');
    if (bar == std::wstring::npos) {
        progress.data = text;
        return progress;
    }
    progress.code = _wtoi(text.substr(0, bar).c_str());
    // "2|a|b" gives code 2 and data "a|b".
    progress.data = text.substr(bar + 1);
    return progress;
}
