#pragma once
// Work that runs on its own, never waited for (a reader that may be given up
// while it still waits on the network, a follower that ends when it is
// done), on one of the system's pooled threads: making a thread for each
// piece of work costs milliseconds under Wine, a pooled thread is ready.
#include <functional>

// False when the work could not be queued (it then never runs).
bool RunDetached(std::function<void()> work);
