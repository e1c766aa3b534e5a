/*
 * Keeps each item's text and its two background colours in its own vector, while the list box
 * itself holds only empty placeholder strings. Items are drawn from the vector when the parent
 * reflects WM_DRAWITEM. Box index i matches vector index i because adding and clearing touch both
 * together.
 */
#include "MultiLineListBox.h"

void CMultiLineListBox::AddItem(const std::wstring& text, COLORREF selectedBack, COLORREF normalBack) {
    m_items.push_back({text, selectedBack, normalBack});
    auto index = SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
    if (index >= 0) SendMessage(LB_SETITEMHEIGHT, index, kItemHeight);
}

void CMultiLineListBox::ResetContent() {
    SendMessage(LB_RESETCONTENT);
    m_items.clear();
}

std::wstring CMultiLineListBox::ItemText(int index) const {
    return index >= 0 && index < Count() ? m_items[index].text : L"";
}

void CMultiLineListBox::Draw(const DRAWITEMSTRUCT& item) const {
    // An itemID past the items, such as the unsigned -1 of an empty box, draws nothing.
    if (item.itemID >= m_items.size()) return;
    const Item& data = m_items[item.itemID];
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    HBRUSH brush = ::CreateSolidBrush(selected ? data.selectedBack : data.normalBack);
    ::FillRect(item.hDC, &item.rcItem, brush);
    ::DeleteObject(brush);
    RECT text = item.rcItem;
    // The text is inset 10 pixels from the row's left and top edges and wraps within the rest.
    text.left += 10;
    text.top += 10;
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, m_textColor);
    HGDIOBJ old = m_font ? ::SelectObject(item.hDC, m_font) : nullptr;
    ::DrawTextW(item.hDC, data.text.c_str(), static_cast<int>(data.text.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
    // The earlier font is put back only when one was selected.
    if (old) ::SelectObject(item.hDC, old);
}

bool CMultiLineListBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg != WM_DRAWITEM) return false;
    Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return true;
}
