#include "ListIcons.h"

#include "FileUtil.h"
#include "GdiPlus.h"
#include "PictureCache.h"

// Decoded from the file's bytes by the program's own PNG reader: a picture
// GDI+ opens by its path starts GDI+'s codec service, which costs the window
// tens of milliseconds at a list's first rows. The program's pictures come
// from their shared cache; an icon (rewritten by its download) is read afresh.
HBITMAP LoadPngBitmap(const std::wstring& path) {
    std::shared_ptr<Gdiplus::Bitmap> picture = IsProgramPicture(path) ? SharedPicture(path) : LoadPicture(path);
    HBITMAP bitmap = nullptr;
    if (!picture || picture->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &bitmap) != Gdiplus::Ok) return nullptr;
    return bitmap;
}

ListIcons::~ListIcons() {
    Clear();
    if (m_placeholder) ::DeleteObject(m_placeholder);
}

void ListIcons::Clear() {
    for (auto& entry : m_icons)
        if (entry.second) ::DeleteObject(entry.second);
    m_icons.clear();
}

HBITMAP ListIcons::Placeholder() {
    if (!m_placeholderRead) {
        m_placeholderRead = true;
        m_placeholder = LoadPngBitmap(GetModuleDir() + L"tools\\icon\\default.png");
        if (!m_placeholder) m_placeholder = LoadPngBitmap(L"res\\download\\default_icon.png");
    }
    return m_placeholder;
}

HBITMAP ListIcons::ForTask(const std::wstring& recordedPath) {
    if (recordedPath.empty()) return Placeholder();
    auto found = m_icons.find(recordedPath);
    if (found == m_icons.end()) {
        if (m_icons.size() >= kMaxIcons) Clear();
        std::wstring file = GetModuleDir() + recordedPath + L"png";
        found = m_icons.emplace(recordedPath, FileExists(file) ? LoadPngBitmap(file) : nullptr).first;
    }
    return found->second ? found->second : Placeholder();
}
