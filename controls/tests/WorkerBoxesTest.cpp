// The boxes workers raise over a window take one road: questions, words and
// the window's own boxes come one at a time in the order they were raised,
// never over an open dialog; a dialog waits for the box that is up.
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include "UiProbe.h"
#include "WindowMessages.h"
#include "WindowPlace.h"
#include "WorkerBoxes.h"

namespace {

LRESULT CALLBACK HomeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_WORKER_BOX) {
        WorkerBoxes::OnPosted(window, lParam);
        return 0;
    }
    if (msg == WM_APP) {   // a box of the window's own, not a worker's
        CentredMessageBox(window, L"own box up", L"box", MB_OK);
        return 0;
    }
    if (msg == WM_DESTROY) WorkerBoxes::Forget(window);
    return ::DefWindowProcW(window, msg, wParam, lParam);
}

// The window the boxes belong to, as the main window takes them.
HWND OpenHome() {
    static ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HomeProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"WorkerBoxesHome";
        return ::RegisterClassW(&wc);
    }();
    if (!atom) return nullptr;
    return ::CreateWindowExW(0, L"WorkerBoxesHome", L"home", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// A dialog of its own open beside the window.
HWND OpenDialog() {
    return ::CreateWindowExW(0, L"#32770", L"dialog", WS_POPUP | WS_VISIBLE, 60, 60, 200, 100, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// The boxes over `owner` (message boxes and the window's own), visible now.
std::vector<HWND> BoxesOver(HWND owner) {
    std::vector<HWND> boxes;
    for (HWND w : uiprobe::TopWindows(::GetCurrentProcessId(), L"#32770"))
        if (::GetWindow(w, GW_OWNER) == owner) boxes.push_back(w);
    return boxes;
}

// A user beside the window's thread: reads each box as it comes (noting how
// many were up at once) and presses its first button after `readMs`.
class User {
public:
    User(HWND owner, size_t expected, DWORD readMs = 300)
        : thread_([=, this] {
              for (int i = 0; i < 1200 && Seen().size() < expected; ++i, ::Sleep(50)) {
                  std::vector<HWND> boxes = BoxesOver(owner);
                  most_ = std::max(most_.load(), boxes.size());
                  if (boxes.size() != 1) continue;
                  std::wstring text = uiprobe::MessageText(boxes[0]);
                  if (text.empty()) continue;
                  ::Sleep(readMs);   // time for a box stacked wrongly to show
                  most_ = std::max(most_.load(), BoxesOver(owner).size());
                  {
                      std::lock_guard<std::mutex> hold(lock_);
                      seen_.push_back(text);
                  }
                  uiprobe::PressId(boxes[0], ::GetDlgItem(boxes[0], IDYES) ? IDYES : IDOK);
              }
              done_ = true;
          }) {}
    ~User() { thread_.join(); }
    bool Done() const { return done_; }
    size_t MostAtOnce() const { return most_; }
    std::vector<std::wstring> Seen() const {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> seen_;
    std::atomic<size_t> most_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace

// Words told while a dialog was open come before a question asked just after
// it closed, the same words twice show once, and the window's own box takes
// its turn after them; never two at once.
TEST(WorkerBoxes, EveryKindComesInTheOrderRaisedOneAtATime) {
    HWND home = OpenHome();
    ASSERT_TRUE(home);
    HWND dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    WorkerBoxes::Tell(home, L"first words");
    WorkerBoxes::Tell(home, L"first words");
    uiprobe::WaitUntil([] { return false; }, 500);   // they wait for the dialog
    EXPECT_TRUE(BoxesOver(home).empty()) << "a box came over the open dialog";
    ::DestroyWindow(dialog);

    WorkerBoxes::Raise(home, [] { return true; }, [](HWND owner) { CentredMessageBox(owner, L"own box", L"box", MB_OK); });
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = WorkerBoxes::Ask(home, L"a question", MB_YESNO | MB_ICONQUESTION); });
    User user(home, 3);
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return user.Done() && answer != -1; }, 90000));
    worker.join();
    EXPECT_EQ(user.Seen(), (std::vector<std::wstring>{L"first words", L"own box", L"a question"}));
    EXPECT_EQ(user.MostAtOnce(), 1u);
    EXPECT_EQ(answer.load(), IDYES);
    ::DestroyWindow(home);
}

// A dialog the window would open while a box is up waits until the box has
// been answered, whether the box is a worker's or the window's own; with no
// box up it opens at once.
std::function<void()> s_whileBoxUp;

void CALLBACK AskForDialog(HWND window, UINT, UINT_PTR id, DWORD) {
    if (!WorkerBoxes::BoxUp()) return;
    ::KillTimer(window, id);
    s_whileBoxUp();
}

TEST(WorkerBoxes, ADialogWaitsForTheBoxUp) {
    HWND home = OpenHome();
    ASSERT_TRUE(home);
    int opened = 0;
    EXPECT_TRUE(WorkerBoxes::OpenAfterBoxes(home, [&] { ++opened; }));
    EXPECT_EQ(opened, 1);

    struct Case {
        const char* name;
        std::function<void()> raise;
    } cases[] = {
        {"a worker's words", [home] { WorkerBoxes::Tell(home, L"words up"); }},
        {"the window's own box", [home] { ::PostMessageW(home, WM_APP, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<HWND> box{nullptr};
        bool ranNow = true, dialogOpened = false, boxGoneFirst = false;
        // The dialog is asked for from inside the box's loop, as a posted message would be.
        s_whileBoxUp = [&] {
            ranNow = WorkerBoxes::OpenAfterBoxes(home, [&] {
                boxGoneFirst = box.load() && !::IsWindow(box.load());
                dialogOpened = true;
            });
        };
        ::SetTimer(home, 7, 100, AskForDialog);
        std::thread user([&] {
            HWND up = nullptr;
            for (int i = 0; i < 600 && !up; ++i, ::Sleep(50))
                if (std::vector<HWND> boxes = BoxesOver(home); !boxes.empty()) up = boxes[0];
            box = up;
            ::Sleep(1000);   // the dialog has been asked for meanwhile
            if (up) uiprobe::PressId(up, IDOK);
        });
        c.raise();
        EXPECT_TRUE(uiprobe::WaitUntil([&] { return dialogOpened; }, 60000));
        user.join();
        ::KillTimer(home, 7);
        EXPECT_FALSE(ranNow) << "the dialog opened over the box";
        EXPECT_TRUE(boxGoneFirst);
    }
    ::DestroyWindow(home);
}

// A worker waiting for its answer is let go when the window goes.
TEST(WorkerBoxes, AQuestionEndsWithItsWindow) {
    HWND home = OpenHome();
    ASSERT_TRUE(home);
    HWND dialog = OpenDialog();   // the question waits for it
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = WorkerBoxes::Ask(home, L"never asked", MB_OKCANCEL); });
    uiprobe::WaitUntil([] { return false; }, 500);
    EXPECT_EQ(answer.load(), -1);
    ::DestroyWindow(home);
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return answer != -1; }, 10000));
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    ::DestroyWindow(dialog);
}
