#pragma once
// Reading the numbers of an HTTP answer's headers. Servers are outside
// input: a malformed or impossible value reads as absent, never as a
// number the caller would trust.
#include <cstdint>
#include <optional>
#include <string>

// "Content-Range": "bytes <first>-<last>/<total>", with total "*" when the
// server does not know it, or "bytes */<total>" (the answer to a range past
// the end). -1 stands for what the header leaves out.
struct ContentRange {
    int64_t first = -1, last = -1, total = -1;
};
// Empty when the text is not such a header: another unit, first after last,
// last not below a known total, a number too large, or anything left over.
std::optional<ContentRange> ParseContentRange(const std::wstring& text);

// A byte count such as "Content-Length": digits only (blanks around them
// allowed); -1 for anything else or a number too large.
int64_t ParseByteCount(const std::wstring& text);
