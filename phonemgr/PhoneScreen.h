#pragma once
// The my-phone panel's picture: its background with the phone frame and the
// facts panel drawn in and, on the frame's glass, what the panel says of the
// phone's screen: the default picture without a phone, a line of text while
// the capture is on its way or when it could not be read, or the capture
// itself. Composing a capture (a phone's full-size PNG, decoded and scaled)
// takes long, so the panel composes on a worker, which also renders the
// picture for painting (the panel's paints, and its children's over it, then
// only copy it); Compose may run on any thread, one at a time over the
// program.
#include <memory>
#include <string>
#include "GdiPlus.h"

namespace phonescreen {

enum class Screen {
    NoPhone,      // the default picture: no phone linked
    Fetching,     // a phone is linked, its capture is on its way
    Unreadable,   // a phone is linked, its capture could not be taken or read
    Capture,      // the capture file
};

// The pictures a composition draws from; the caller never draws them itself
// while a composition may run.
struct Sources {
    std::shared_ptr<Gdiplus::Bitmap> background, frame, defaultScreen, factsPanel;
};

// The panel's size, which its picture is painted at.
constexpr int kPanelWidth = 990, kPanelHeight = 610;

struct Picture {
    // The panel's whole picture, rendered for PaintPicture at the panel's
    // size; null when there is no background.
    std::shared_ptr<Gdiplus::Bitmap> composed;
    std::unique_ptr<Gdiplus::Bitmap> capture;    // the capture at its own size (Capture, when it was read)
};

// The texts of the screens that are no picture: a title and a note.
struct ScreenText {
    const wchar_t* title;
    const wchar_t* note;
};
ScreenText TextOf(Screen screen);

// Composes the panel's picture. Capture reads captureFile; one that cannot
// be read is composed as Unreadable, with no capture.
Picture Compose(const Sources& sources, Screen screen, const std::wstring& captureFile);

} // namespace phonescreen
