#pragma once
// A text cell with inline tags, optionally drawn over a speech bubble.
// Tags: "<:F,face,size,weight>" selects a font, "<:C,red,green,blue>" a text
// colour; the character right after a tag's ">" is always text. In drawing,
// "&" starts a new line. The conversation grid gives one who-says flag per
// row: 0 draws the right-hand bubble, 1 the left-hand one.
#include <memory>
#include <string>
#include <vector>

#include "GdiPlus.h"
#include "UGCellType.h"

class CUGMultiFontType : public CUGCellType {
public:
    CUGMultiFontType() = default;
    ~CUGMultiFontType() override;
    CUGMultiFontType(const CUGMultiFontType&) = delete;
    CUGMultiFontType& operator=(const CUGMultiFontType&) = delete;

    const wchar_t* GetName() override { return L"Multi-Font"; }
    // The two bubble pictures from folder (default: the program's "res\").
    void LoadBubbleImages(const std::wstring& folder = L"");
    void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    void GetBestSize(HDC dc, SIZE* size, CUGCell* cell) override;
    // Applies one tag's content (the text between "<:" and ">") to dc.
    void ApplyTag(HDC dc, const std::wstring& tag);

    std::vector<int> m_whoSays;
    float m_xScale = 1.0f, m_yScale = 1.0f;

private:
    // Walks the text, applying tags and handing each other character to visit.
    template <class Visit> void Walk(HDC dc, const std::wstring& text, Visit visit);
    void RestoreFont(HDC dc);

    HFONT m_createdFont = nullptr;
    HFONT m_previousFont = nullptr;
    std::shared_ptr<Gdiplus::Bitmap> m_bubbleRight;   // "vq_mp_yousay.png", flag 0
    std::shared_ptr<Gdiplus::Bitmap> m_bubbleLeft;    // "vq_mp_isay.png", flag 1
};
