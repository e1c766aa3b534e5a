#pragma once
// Whether a phone is linked and how; written by the link threads, read by the
// main window's timer and the install after download.
#include <atomic>

enum PhoneLink { kNoPhone = 0, kPhoneLinked = 1, kConnectBeginning = 2 };
// The store pages' copy is the same variable (g_phoneConnectionState).
extern std::atomic<int>& ConnectionState;
// 1 while the phone is linked over WiFi rather than USB.
extern std::atomic<int> LinkedOverWifi;
