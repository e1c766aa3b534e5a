/*
 * Wraps one message by adding a width estimate per character and starting a new indented line once
 * the sum passes 29.5, then appends a line count computed from the text's length alone.
 */
#include "SmsTextWrap.h"

std::wstring WrapSmsText(const std::wstring& text, int whoSaid, std::vector<int>& lineCounts)
{
    // The other party's bubble sits at the left, the owner's at the right.
    const std::wstring lineStart = whoSaid == 1 ? L"&    " : L"&" + std::wstring(59, L' ');
    std::wstring result = lineStart;
    float width = 0;
    for (wchar_t c : text) {
        if (c > 255)
            width += 1.0f;
        else if ((c & 0xFF) >= 0x20 && (c & 0xFF) <= 0x2F)
            width += whoSaid == 1 ? 0.125f : 0.3f;
        else if ((c & 0xFF) >= 'A' && (c & 0xFF) <= 'Z')
            width += 1.0f;
        else
            width += 0.5f;
        result += c;
        if (width > 29.5f) {
            result += lineStart;
            width = 0;
        }
    }
    // The count ignores the actual breaks: a 65-character text gives 65 / 30 + 6 = 8.
    lineCounts.push_back(static_cast<int>(text.size() / 30 + 6));
    return result;
}
