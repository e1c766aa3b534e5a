/*
 * Stores a cell's value: a number also gets a text, and GetNumber reads either the stored number
 * or the leading number of a text.
 */
#include "UGCell.h"

#include <cwchar>

void CUGCell::SetText(const std::wstring& text) {
    m_text = text;
    m_dataType = kText;
    m_flags |= kTextSet;
}

void CUGCell::SetNumber(double number) {
    m_number = number;
    m_dataType = kNumber;
    m_flags |= kTextSet;
    wchar_t buffer[64];
    // %.15g keeps up to 15 significant digits: 0.5 gives "0.5" and 1e20 gives "1e+20".
    swprintf(buffer, 64, L"%.15g", number);
    m_text = buffer;
}

bool CUGCell::GetNumber(double* number) const {
    if (m_dataType == kNumber) {
        *number = m_number;
        return true;
    }
    if (m_dataType != kText || m_text.empty()) return false;
    wchar_t* end = nullptr;
    // wcstod reads the leading number: "12abc" gives 12, while "abc" gives none and returns false.
    double value = wcstod(m_text.c_str(), &end);
    if (end == m_text.c_str()) return false;
    *number = value;
    return true;
}

void CUGCell::ClearData() {
    m_text.clear();
    m_number = 0;
    m_dataType = kEmpty;
    m_flags &= ~kTextSet;
}
