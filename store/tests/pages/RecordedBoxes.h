#pragma once
// Message boxes the store controls show, recorded instead of shown.
#include <windows.h>

#include <string>
#include <vector>

struct RecordedBox {
    HWND owner;
    std::wstring text, caption;
    UINT type;
};

inline std::vector<RecordedBox> g_boxes;
inline int g_boxAnswer = IDOK;

inline int WINAPI RecordBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    g_boxes.push_back({owner, text, caption, type});
    return g_boxAnswer;
}
