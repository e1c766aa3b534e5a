#pragma once
// The icons of the download lists: one bitmap per icon file, however many
// rows show it, and one placeholder for every row whose icon cannot be read.
// Icons are read when a row is first drawn, so a long list holds only the
// icons it has shown; past a limit they are all let go and read again as
// needed (a list never nears the system's limit of drawing objects).
#include <windows.h>

#include <map>
#include <string>

class ListIcons {
public:
    static constexpr size_t kMaxIcons = 256;

    ListIcons() = default;
    ~ListIcons();
    ListIcons(const ListIcons&) = delete;
    ListIcons& operator=(const ListIcons&) = delete;

    // The icon of a task's recorded icon path (relative to the program
    // folder, without its "png" ending); the placeholder when it has none or
    // it cannot be read. Owned by the cache: valid until the next call.
    HBITMAP ForTask(const std::wstring& recordedPath);
    size_t Count() const { return m_icons.size(); }

private:
    HBITMAP Placeholder();
    void Clear();

    std::map<std::wstring, HBITMAP> m_icons;   // null: unreadable, the placeholder stands in
    HBITMAP m_placeholder = nullptr;
    bool m_placeholderRead = false;
};

// A PNG file as a bitmap over white; null when it cannot be read.
HBITMAP LoadPngBitmap(const std::wstring& path);
