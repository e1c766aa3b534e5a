#pragma once
// One conversation as chat bubbles: one row per message, the bubble on the
// side of whoever wrote it.
#include "CUGMultiFontType.h"
#include "PhoneRecords.h"
#include "UGCtrl.h"

class MSGGrid : public CUGCtrl {
public:
    static constexpr int kWidth = 638;
    static constexpr int kLineHeight = 14;

    // The conversation shown; copied, so a later reload of the program's
    // list does not change the grid under it.
    explicit MSGGrid(const SmsConversation& conversation);
    long Messages() const { return static_cast<long>(m_conversation.texts.size()); }

    void OnSetup() override;

private:
    SmsConversation m_conversation;
    CUGMultiFontType m_bubbles;
};
