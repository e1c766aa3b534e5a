#pragma once
// A progress bar drawn into a track picture: the fill colour covers the
// picture from the left up to the position (in pixels: owners set the range
// to the bar's width); optionally a percentage or a text in the middle.
// A click on it reaches the parent as a command with the bar's id.
#include <memory>
#include <string>
#include "Controls.h"
#include "GdiPlus.h"

class CGradientProgressCtrl : public CProgressCtrl {
public:
    CGradientProgressCtrl();
    void SetRange(int low, int high);
    void SetPos(int position);
    int GetPos() const { return m_position; }
    // Keeps a copy of the track picture; without one nothing is drawn.
    void SetFillImage(Gdiplus::Bitmap* bitmap);
    void SetFillColor(COLORREF color) { m_fillColor = color; }
    COLORREF FillColor() const { return m_fillColor; }
    void SetTextColor(COLORREF color) { m_textColor = color; }
    void SetShowPercent(bool show) { m_showPercent = show; }
    void SetShowText(bool show) { m_showText = show; }
    void SetText(const std::wstring& text) { m_text = text; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(HDC dc, const RECT& client);
    void DrawCentredText(Gdiplus::Graphics& g, const std::wstring& text, const wchar_t* face,
                         const Gdiplus::RectF& box, bool vertical);

    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
    COLORREF m_fillColor = RGB(255, 0, 0);
    COLORREF m_textColor = RGB(60, 60, 60);
    bool m_showPercent = false;
    bool m_showText = false;
    std::unique_ptr<Gdiplus::Bitmap> m_fillImage;
    std::wstring m_text;
};
