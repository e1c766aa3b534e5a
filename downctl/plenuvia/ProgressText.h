#pragma once
// The progress texts DownCore sends: the window's "speed|done|total" and the
// plug-in's whole percentage, which stays within 0..100 for any total
// (small totals, and a total the engine does not know yet, included).
#include <algorithm>
#include <cstdint>
#include <string>

inline int ProgressPercent(int64_t done, int64_t total) {
    if (total <= 0 || done <= 0) return 0;
    return static_cast<int>(std::min<int64_t>(done * 100 / total, 100));
}

inline std::wstring ProgressTriple(float kibPerSecond, int done, int total) {
    return std::to_wstring(static_cast<int>(kibPerSecond)) + L"|" + std::to_wstring(done) + L"|" +
           std::to_wstring(total);
}
