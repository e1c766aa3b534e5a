/*
 * Table-driven checks of two header parsers. ParseContentRange must accept a full range, a range
 * with an unknown total, and a bare total, giving -1 for each part the text leaves out. It must
 * refuse every other shape. ParseByteCount must take only decimal digits, with blanks allowed
 * around them, and give -1 for anything else.
 */
#include <gtest/gtest.h>

#include "HttpHeaders.h"

TEST(HttpHeaders, ContentRangeReadsTheThreeFormsAndRefusesTheRest) {
    struct Row {
        const wchar_t* text;
        bool valid;
        int64_t first, last, total;
    };
    // The last position must lie below the total, so "bytes 0-10/10" is refused while "bytes
    // 7-7/8" passes. The rows beyond 2^32 show that the values are read as 64-bit.
    const Row rows[] = {
        {L"bytes 0-2999/3000", true, 0, 2999, 3000},
        {L"bytes 1000-2999/3000", true, 1000, 2999, 3000},
        {L"bytes 5-9/*", true, 5, 9, -1},
        {L"bytes */3000", true, -1, -1, 3000},
        {L"bytes 7-7/8", true, 7, 7, 8},
        {L"bytes 4294967296-4294967299/8589934592", true, 4294967296LL, 4294967299LL, 8589934592LL},
        {L"bytes  4-9/10 ", true, 4, 9, 10},
        {L"", false},
        {L"bytes", false},
        {L"bytes ", false},
        {L"items 0-9/10", false},
        {L"Bytes 0-9/10x", false},
        {L"bytes 9-4/10", false},        // last before first
        {L"bytes 0-10/10", false},       // past the end the total names
        {L"bytes 5-/10", false},
        {L"bytes -9/10", false},
        {L"bytes 0-9", false},
        {L"bytes 0-9/", false},
        {L"bytes */*", false},
        {L"bytes 0-9/10 extra", false},
        {L"bytes -1-9/10", false},
        {L"bytes 99999999999999999999-99999999999999999999/99999999999999999999", false},   // overflow
    };
    for (const Row& row : rows) {
        std::optional<ContentRange> range = ParseContentRange(row.text);
        // This is ASSERT and not EXPECT so that a wrongly accepted or refused row stops the test
        // before an empty optional's fields are read.
        ASSERT_EQ(range.has_value(), row.valid) << row.text;
        if (!range) continue;
        EXPECT_EQ(range->first, row.first) << row.text;
        EXPECT_EQ(range->last, row.last) << row.text;
        EXPECT_EQ(range->total, row.total) << row.text;
    }
}

TEST(HttpHeaders, ByteCountIsDigitsOnly) {
    // INT64_MAX is the largest count accepted. One more overflows and gives -1, the same answer as
    // any malformed text, so -1 never stands for a real count.
    const std::pair<const wchar_t*, int64_t> rows[] = {
        {L"0", 0}, {L"3000", 3000}, {L" 12 ", 12}, {L"8589934592", 8589934592LL},
        {L"9223372036854775807", INT64_MAX}, {L"9223372036854775808", -1},
        {L"", -1}, {L"-5", -1}, {L"+5", -1}, {L"12abc", -1}, {L"1 2", -1}, {L"0x10", -1},
    };
    for (const auto& [text, count] : rows) EXPECT_EQ(ParseByteCount(text), count) << text;
}
