#include "PhoneLinkState.h"

std::atomic<int> ConnectionState{kNoPhone};
std::atomic<int> LinkedOverWifi{0};
