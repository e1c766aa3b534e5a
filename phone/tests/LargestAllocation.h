#pragma once
// The largest single allocation of the test program since it was last reset:
// shows that a request refused a size without taking memory for it.
#include <atomic>
#include <cstddef>

extern std::atomic<size_t> g_largestAllocation;
