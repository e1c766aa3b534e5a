#pragma once
// The message boxes of the download lists: what they say and which icon and
// buttons they show, apart from the windows, so the words can be read whole.
#include <windows.h>

#include <cstddef>
#include <string>

struct ListBox {
    std::wstring text;
    UINT type;   // MessageBox buttons and icon
};

extern const wchar_t kTenDownloadsText[];
extern const wchar_t kInstallRunningText[];

// Deleting `ticked` rows of which `running` are being downloaded or
// installed (those are kept): the question, or the refusal when nothing
// could be deleted. `name` is the app of a lone ticked row.
ListBox DeleteBox(size_t ticked, size_t running, const std::wstring& name);
