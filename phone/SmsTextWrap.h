#pragma once
// Line breaks for the chat bubbles of the message view: the wrapped text in
// the multi-font cell's mark-up ("&" starts a line), and the message's line
// count appended to lineCounts.
#include <string>
#include <vector>

std::wstring WrapSmsText(const std::wstring& text, int whoSaid, std::vector<int>& lineCounts);
