#pragma once
// The boxes workers raise over a window: a question the worker waits on,
// words it only tells, or a box of the window's own making. Each comes on
// the window's thread in its turn: one at a time, in the order they were
// raised, once the messages posted ahead of it are handled, and never while
// a dialog or box is open over its owner (over a dialog a box would hide its
// controls while that still takes clicks; under one the user would not see
// it). The other way round, a dialog the window would open while a box is
// up waits until the box has been answered (OpenAfterBoxes). While anything
// waits, the window looks again every 300 ms.
//
// The window hands WM_WORKER_BOX to OnPosted and calls Forget as it is
// destroyed.
#include <windows.h>
#include <functional>
#include <string>

namespace WorkerBoxes {

// A worker: asks in a box over owner() (over the window when there is no
// owner() or it names no window) and waits for the button pressed; 0,
// unasked, once the window is gone. (On the window's own thread it asks at
// once: waiting there would hold the turn it waits for.)
int Ask(HWND window, const std::wstring& text, UINT type, std::function<HWND()> owner = {});
// Any thread: words in a box over the window, not waited for. Words that
// are up or waiting already are not told again.
void Tell(HWND window, const std::wstring& text, UINT type = MB_OK | MB_ICONWARNING);
// Any thread: a box of the window's own making. `arrives` runs on the
// window's thread when the request reaches it and returns false when the box
// needs no turn of its own (what it tells joined a box up or waiting);
// `show` shows the box over the window in its turn, returning once it closed.
void Raise(HWND window, std::function<bool()> arrives, std::function<void(HWND window)> show);

// The window's thread: takes a request posted as WM_WORKER_BOX.
void OnPosted(HWND window, LPARAM posted);
// The window's thread: runs open now, unless a box is up on this thread (or
// a dialog waits for one already): then once the box has been answered.
// True when it ran now.
bool OpenAfterBoxes(HWND window, std::function<void()> open);
// True while a box is up on this thread: a CentredMessageBox or a box of
// this queue.
bool BoxUp();
// The window's thread, as the window goes: waiting questions are answered 0.
void Forget(HWND window);

} // namespace WorkerBoxes
