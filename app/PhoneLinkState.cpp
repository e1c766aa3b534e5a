/*
 * Defines the shared link state; ConnectionState aliases the store pages' variable.
 */
#include "PhoneLinkState.h"
#include "PageRecordStates.h"

std::atomic<int>& ConnectionState = g_phoneConnectionState;
std::atomic<int> LinkedOverWifi{0};
