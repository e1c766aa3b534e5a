#include "AskInTurn.h"
#include "WindowMessages.h"

namespace {
// How often the question is offered again while a dialog is open over the owner.
constexpr DWORD kAskAgainMs = 300;
} // namespace

int AskInTurn(const std::function<HWND()>& owner, const std::wstring& text, UINT type) {
    for (;;) {
        HWND window = owner ? owner() : nullptr;
        if (!window || !::IsWindow(window)) return 0;
        LRESULT answer = ::SendMessageW(window, WM_ASK_IN_TURN, type, reinterpret_cast<LPARAM>(text.c_str()));
        if (answer != 0) return static_cast<int>(answer);
        ::Sleep(kAskAgainMs);
    }
}
