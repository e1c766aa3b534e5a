#include "MsgGrid.h"
#include <algorithm>
#include "ContactsPictures.h"
#include "PhoneTexts.h"

MSGGrid::MSGGrid(const SmsConversation& conversation) : m_conversation(conversation) {
    m_bubbles.LoadBubbleImages(ContactsPictureDir());
}

void MSGGrid::OnSetup() {
    const SmsConversation& c = m_conversation;
    // A reply may carry fewer flags, times or counts than texts: the rows
    // only use what is there.
    long rows = static_cast<long>(c.texts.size());
    m_bubbles.m_whoSays = c.whoSaid;
    m_bubbles.m_whoSays.resize(rows, 1);
    int type = AddCellType(&m_bubbles);
    SetUniformRowHeight(false);   // each message is as tall as its lines
    SetNumberCols(1);
    SetColWidth(0, kWidth);
    SetTH_Height(0);
    SetSH_Width(0);
    SetNumberRows(rows);
    for (long i = 0; i < rows; ++i) {
        size_t k = static_cast<size_t>(i);
        std::wstring wrapped = k < c.wrappedTexts.size() ? c.wrappedTexts[k] : c.texts[k];
        std::wstring time = k < c.times.size() ? c.times[k] : L"";
        QuickSetText(0, i, SmsBubbleMarkup(c.name, time, m_bubbles.m_whoSays[k], wrapped));
        QuickSetCellType(0, i, type);
        int lines = k < c.lineCounts.size() ? c.lineCounts[k] : 6;
        SetRowHeight(i, std::max(lines, 1) * kLineHeight);
    }
}
