#pragma once
// The single-instance rule: the first instance owns a mutex named after the
// program file and marks its main window with a property of that name; a
// later start finds that window, restores it and hands it its argument.
#include <windows.h>
#include <functional>
#include <optional>
#include <string>

// The first top-level window, in z-order, that carries the property; null when none.
HWND FindInstanceWindow(const std::wstring& propertyName);
// Shows a minimised or hidden window again (it is not brought to the front otherwise).
void RestoreInstanceWindow(HWND window);
// Sends the text as a forwarded argument (WM_COPYDATA, UTF-16 with its NUL)
// and waits until the receiver has taken it; false when it did not (gone,
// closing, or no answer in time).
bool SendForwardedText(HWND window, const std::wstring& text);

// How long a later start waits for the first instance's window before it
// asks whether to wait on.
constexpr DWORD kInstanceWindowWaitMs = 60 * 1000;

enum class HandOverEnd {
    Delivered,   // the first instance's window was shown and took the text
    BecameFirst, // the first instance ended meanwhile: this start owns the mutex now
    GivenUp,     // the user chose to stop waiting
};

// A later start's hand-over. `mutex` is its handle to the instance mutex,
// which the first instance owns while it runs. The first's window may not be
// up yet (it is starting) or gone already (it is closing): the start waits
// for either its window or its end, and sends `text` again while the window
// does not take it. Without a text it only shows the window. After each
// `waitMs` without success, `keepWaiting` decides.
HandOverEnd HandOver(HANDLE mutex, const std::wstring& propertyName, const std::optional<std::wstring>& text,
                     const std::function<bool()>& keepWaiting, DWORD waitMs = kInstanceWindowWaitMs);
