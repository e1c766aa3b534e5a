/*
 * Shows the contacts in a four-column grid with no headings: column 1 holds the tick, column 2 the
 * shared avatar, column 3 the name and numbers, and column 0 stays empty. SetContacts copies the
 * list but refills only once the window exists, because OnSetup fills it at creation. A row change
 * paints the old row white and the new one grey. A click may flip the tick and then passes the
 * contact on.
 */
#include "PhoneNumGrid.h"
#include "ContactsPictures.h"
#include "PhoneTexts.h"
#include "PictureHelpers.h"

PhoneNumGrid::PhoneNumGrid() {
    // One bitmap owned by the grid and freed in the destructor; every row's avatar cell points at
    // it. If loading fails it stays null.
    if (auto avatar = LoadPicture(ContactsPicture(L"xiaotouxiang.png")))
        avatar->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &m_avatar);
}

PhoneNumGrid::~PhoneNumGrid() {
    if (m_avatar) ::DeleteObject(m_avatar);
}

void PhoneNumGrid::OnSetup() {
    m_textType = AddCellType(&m_text);
    m_avatarTypeIndex = AddCellType(&m_avatarType);
    SetNumberCols(4);
    const int widths[] = {20, 30, 50, 213};
    for (int col = 0; col < 4; ++col) SetColWidth(col, widths[col]);
    SetTH_Height(0);
    SetSH_Width(0);
    SetDefRowHeight(kRowHeight);
    Fill();
}

void PhoneNumGrid::SetContacts(const std::vector<ContactInfo>& contacts) {
    m_contacts = contacts;
    if (m_hWnd) Fill();
}

void PhoneNumGrid::Fill() {
    long rows = Contacts();
    SetNumberRows(rows);
    for (long row = 0; row < rows; ++row) {
        const ContactInfo& contact = m_contacts[static_cast<size_t>(row)];
        SetRowHeight(row, kRowHeight);
        QuickSetCellType(1, row, UGCT_CHECKBOX);
        // Each refill clears every tick, so ticks never carry over to a new list.
        QuickSetNumber(1, row, 0);
        QuickSetCellType(2, row, m_avatarTypeIndex);
        if (CUGCell* cell = GetCellPtr(2, row)) cell->m_bitmap = m_avatar;
        QuickSetCellType(3, row, m_textType);
        QuickSetText(3, row, ContactMarkup(contact.name, contact.phoneNumbers));
    }
    RedrawAll();
}

void PhoneNumGrid::PaintRow(long row, COLORREF color) {
    // Rows outside the current list are ignored, so a stale row number does nothing.
    if (row < 0 || row >= Contacts()) return;
    for (int col = 0; col < 4; ++col) QuickSetBackColor(col, row, color);
}

void PhoneNumGrid::OnRowChange(long oldRow, long newRow) {
    PaintRow(oldRow, RGB(255, 255, 255));
    PaintRow(newRow, kCurrentRowColor);
    RedrawAll();
}

void PhoneNumGrid::OnLClicked(int col, long row, int updn, RECT* rect, POINT* point, int processed) {
    if (row < 0 || row >= Contacts()) return;   // an empty list has no row to click
    // Only the call with updn 0 flips the tick, and only outside column 1: 0 becomes 1 and 1
    // becomes 0.
    if (!updn && col != 1) {
        QuickSetNumber(1, row, IsTicked(row) ? 0 : 1);
        RedrawCell(1, row);
    }
    // Runs on every call that passes the range check, press and release alike, in any column.
    if (onContactClicked) onContactClicked(m_contacts[static_cast<size_t>(row)]);
}
