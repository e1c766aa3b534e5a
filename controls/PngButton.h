#pragma once
// Picture buttons drawn from a four-frame strip (PngStrip): the frame follows
// hover and press. The owning dialog creates the control owner-drawn, binds
// it with SubclassDlgItem, places it and then gives it its strip.
#include "Controls.h"
#include "PngStrip.h"

class CPngButton : public CButton {
public:
    CPngButton();
    // Copies the strip and sizes the button to one frame, keeping its top-left corner.
    void SetImage(Gdiplus::Bitmap* bitmap);
    // The same with a shared strip that nobody changes (SharedPicture): no copy.
    void ShareImage(std::shared_ptr<Gdiplus::Bitmap> bitmap);
    // While *flag is 1 the button draws its pressed frame (the flag belongs to the parent).
    void SetSelectionFlag(int* flag) { m_selection = flag; }
    bool IsHovered() const { return m_hover; }
    // From now on the parent draws the button in its own paint (PaintOnParent),
    // for buttons that no sibling overlaps: one paint of the parent costs much
    // less than a paint of each button. The button stays a window of its own
    // for clicks, keys and its id; what would repaint it repaints the parent
    // under it.
    void DrawOnParent();
    // Draws the button as it looks now into the parent's device context
    // (parent client coordinates); nothing when it is hidden or drawn by itself.
    void PaintOnParent(HDC parentDc) const;
    // The parent is about to paint (its WM_PAINT): the part of its update
    // region over this button needs no paint of the button's own.
    void LeavePaintToParent() const;
    // Ends GDI+ for the program's controls (application exit).
    static void StopGdiPlus();

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual void DrawItem(const DRAWITEMSTRUCT& item);
    virtual int FrameFor(UINT itemState) const;
    // Asks for hover and leave notices; the request's result.
    bool TrackMouse();
    // Sizes the button to one frame of its strip, keeping its top-left corner.
    void FitToStrip();
    // Repaints the parent under the button, one pixel wider on each side.
    void RepaintParentUnder() const;

    int* m_selection = nullptr;
    bool m_tracking = false;
    bool m_hover = false;
    PngStrip m_strip;
    bool m_onParent = false;
    RECT m_rect{};   // in the parent's client coordinates, as fixed by SetImage
};

// A navigation button: it also stays lit (hover frame) while its page is shown.
class CPngNavButton : public CPngButton {
public:
    void SetActive() { m_active = true; }
    void ClearActive() { m_active = false; }
    bool IsActive() const { return m_active; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int FrameFor(UINT itemState) const override;

private:
    bool m_active = false;
};

// A picture button of the phone panels: leaving it repaints only itself.
class PngPhoneButton : public CPngButton {
protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};
