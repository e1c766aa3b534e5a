#include "WorkerBoxes.h"
#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include "ProductName.h"
#include "WindowMessages.h"
#include "WindowPlace.h"

namespace WorkerBoxes {
namespace {

// The one pace at which a window looks again at what waits.
constexpr UINT kLookAgainMs = 300;
constexpr UINT_PTR kTurnTimer = 0x4B42;
// How often a waiting worker checks that the window is still there.
constexpr DWORD kStillThereMs = 500;

struct Turn {
    enum Kind { kQuestion, kWords, kOwnBox, kDialog } kind;
    std::wstring text;
    UINT type = 0;
    std::function<HWND()> owner;
    std::function<bool()> arrives;
    std::function<void(HWND)> show;
    std::function<void()> open;
    // A question's answer and the event its worker waits on.
    std::atomic<int> answer{0};
    HANDLE answered = nullptr;

    explicit Turn(Kind k) : kind(k) {}
    ~Turn() {
        if (answered) ::CloseHandle(answered);
    }
    bool IsBox() const { return kind != kDialog; }
    void Answer(int button) {
        answer = button;
        if (answered) ::SetEvent(answered);
    }
};
using TurnPtr = std::shared_ptr<Turn>;

struct Queue {
    std::deque<TurnPtr> turns;
    bool running = false;   // a turn runs (a box up, or a dialog that waited)
    std::wstring wordsUp;   // the words of the box up, not told twice
};
// Each window's queue lives on its own thread.
thread_local std::map<HWND, Queue> t_queues;
// A box of this queue that is no CentredMessageBox (a box of a window's own making).
thread_local int t_ownBoxesUp = 0;

bool Post(HWND window, TurnPtr turn) {
    auto* posted = new TurnPtr(std::move(turn));
    if (window && ::PostMessageW(window, WM_WORKER_BOX, 0, reinterpret_cast<LPARAM>(posted))) return true;
    delete posted;
    return false;
}

HWND OwnerOf(const Turn& turn, HWND window) {
    HWND owner = turn.owner ? turn.owner() : nullptr;
    return owner && ::IsWindow(owner) ? owner : window;
}

// A box waits while a dialog or box is open over its owner; a dialog while a box is up.
bool MayRun(const Turn& turn, HWND window) {
    return turn.IsBox() ? !DialogOpenOver(OwnerOf(turn, window)) : !BoxUp();
}

void Run(Queue& queue, Turn& turn, HWND window) {
    switch (turn.kind) {
    case Turn::kQuestion:
        turn.Answer(CentredMessageBox(OwnerOf(turn, window), turn.text.c_str(), kProductName, turn.type));
        break;
    case Turn::kWords:
        queue.wordsUp = turn.text;
        CentredMessageBox(window, turn.text.c_str(), kProductName, turn.type);
        queue.wordsUp.clear();
        break;
    case Turn::kOwnBox:
        ++t_ownBoxesUp;
        turn.show(window);
        --t_ownBoxesUp;
        break;
    case Turn::kDialog:
        turn.open();
        break;
    }
}

void Pump(HWND window);

void CALLBACK LookAgain(HWND window, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(window, id);
    Pump(window);
}

// A timer's turn follows the messages posted ahead and the painting: words
// about a lost link come over views that already show it lost.
void TakeTurn(HWND window, const Queue& queue) {
    if (!queue.running) ::SetTimer(window, kTurnTimer, USER_TIMER_MINIMUM, LookAgain);
}

// Runs what may run, in order: boxes keep their order among themselves and
// so do dialogs, but a dialog need not wait for a box that waits for another
// dialog. A turn that runs holds the queue: what comes meanwhile follows it.
void Pump(HWND window) {
    auto found = t_queues.find(window);
    if (found == t_queues.end() || found->second.running) return;
    Queue& queue = found->second;   // map nodes stay where they are
    queue.running = true;
    for (;;) {
        bool boxesWait = false, dialogsWait = false;
        auto next = queue.turns.end();
        for (auto it = queue.turns.begin(); it != queue.turns.end(); ++it) {
            bool& kindWaits = (*it)->IsBox() ? boxesWait : dialogsWait;
            if (kindWaits) continue;
            if (MayRun(**it, window)) {
                next = it;
                break;
            }
            kindWaits = true;
        }
        if (next == queue.turns.end()) break;
        TurnPtr turn = *next;
        queue.turns.erase(next);
        Run(queue, *turn, window);
    }
    queue.running = false;
    if (queue.turns.empty()) {
        t_queues.erase(window);
    } else if (::IsWindow(window)) {
        ::SetTimer(window, kTurnTimer, kLookAgainMs, LookAgain);
    }
}

} // namespace

int Ask(HWND window, const std::wstring& text, UINT type, std::function<HWND()> owner) {
    if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {   // it would wait for itself
        HWND over = owner ? owner() : nullptr;
        return CentredMessageBox(over && ::IsWindow(over) ? over : window, text.c_str(), kProductName, type);
    }
    auto turn = std::make_shared<Turn>(Turn::kQuestion);
    turn->text = text;
    turn->type = type;
    turn->owner = std::move(owner);
    turn->answered = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!turn->answered || !Post(window, turn)) return 0;
    while (::WaitForSingleObject(turn->answered, kStillThereMs) == WAIT_TIMEOUT)
        if (!::IsWindow(window)) return 0;
    return turn->answer;
}

void Tell(HWND window, const std::wstring& text, UINT type) {
    auto turn = std::make_shared<Turn>(Turn::kWords);
    turn->text = text;
    turn->type = type;
    Post(window, std::move(turn));
}

void Raise(HWND window, std::function<bool()> arrives, std::function<void(HWND)> show) {
    auto turn = std::make_shared<Turn>(Turn::kOwnBox);
    turn->arrives = std::move(arrives);
    turn->show = std::move(show);
    Post(window, std::move(turn));
}

void OnPosted(HWND window, LPARAM posted) {
    std::unique_ptr<TurnPtr> taken(reinterpret_cast<TurnPtr*>(posted));
    if (!taken || !*taken) return;
    TurnPtr turn = std::move(*taken);
    Queue& queue = t_queues[window];
    if (turn->kind == Turn::kWords) {
        auto same = [&](const TurnPtr& t) { return t->kind == Turn::kWords && t->text == turn->text; };
        if (turn->text == queue.wordsUp || std::any_of(queue.turns.begin(), queue.turns.end(), same)) return;
    }
    if (turn->kind == Turn::kOwnBox && turn->arrives && !turn->arrives()) return;
    queue.turns.push_back(std::move(turn));
    TakeTurn(window, queue);
}

bool OpenAfterBoxes(HWND window, std::function<void()> open) {
    auto found = t_queues.find(window);
    auto isDialog = [](const TurnPtr& t) { return t->kind == Turn::kDialog; };
    bool dialogWaits =
        found != t_queues.end() && std::any_of(found->second.turns.begin(), found->second.turns.end(), isDialog);
    if (!BoxUp() && !dialogWaits) {
        open();
        return true;
    }
    auto turn = std::make_shared<Turn>(Turn::kDialog);
    turn->open = std::move(open);
    Queue& queue = t_queues[window];
    queue.turns.push_back(std::move(turn));
    TakeTurn(window, queue);
    return false;
}

bool BoxUp() { return MessageBoxOpen() || t_ownBoxesUp > 0; }

void Forget(HWND window) {
    auto found = t_queues.find(window);
    if (found == t_queues.end()) return;
    ::KillTimer(window, kTurnTimer);
    for (const TurnPtr& turn : found->second.turns) turn->Answer(0);
    found->second.turns.clear();
    if (!found->second.running) t_queues.erase(found);
}

} // namespace WorkerBoxes
