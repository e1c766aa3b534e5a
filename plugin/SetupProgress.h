#pragma once
// The emulator downloader's and installer's progress texts: "<code>|<data>".
#include <string>

struct SetupProgress {
    int code = 0;
    std::wstring data;
};

// Code before the first bar (0 when it is no number), data after it; a text
// without a bar is all data with code 0.
SetupProgress ParseSetupProgress(const std::wstring& text);
