#pragma once
// The phone's contacts: a check box, a small avatar and the name with the
// numbers, one row each. A click fills the window's detail panel.
#include <functional>
#include <vector>
#include "CUGMultiFontType.h"
#include "PhoneRecords.h"
#include "UGCtrl.h"

class PhoneNumGrid : public CUGCtrl {
public:
    static constexpr int kRowHeight = 50;
    static constexpr COLORREF kCurrentRowColor = RGB(228, 228, 228);

    PhoneNumGrid();
    ~PhoneNumGrid() override;

    // The contacts shown (copied); sets the grid up again.
    void SetContacts(const std::vector<ContactInfo>& contacts);
    long Contacts() const { return static_cast<long>(m_contacts.size()); }
    bool IsTicked(long row) const { return QuickGetNumber(1, row) != 0; }
    // Called with the contact clicked.
    std::function<void(const ContactInfo&)> onContactClicked;

    void OnSetup() override;
    void OnLClicked(int col, long row, int updn, RECT* rect, POINT* point, int processed) override;
    void OnRowChange(long oldRow, long newRow) override;

private:
    void Fill();
    void PaintRow(long row, COLORREF color);

    std::vector<ContactInfo> m_contacts;
    CUGMultiFontType m_text;
    CUGTransparentBMPType m_avatarType;
    int m_textType = 0, m_avatarTypeIndex = 0;
    HBITMAP m_avatar = nullptr;
};
