/*
 * Checks the tag kept beside a partial download. WriteResumeTag stores an ETag and Last-Modified
 * pair, ReadResumeTag gives it back, IfRange picks the value to send, and SameVersion decides
 * whether a ranged answer continues the kept file. Tag files holding one bare value in the
 * single-value form are also read, compared and written back in that form.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ResumeTag.h"
#include "TestFiles.h"

// What a partial file's tag says about a ranged answer: every validator the
// answer carries must be the kept one. A tag written by an earlier version
// holds only its If-Range value, and is compared on that.
TEST(ResumeTag, AnAnswerContinuesOnlyTheVersionItsValidatorsName) {
    ScratchFolder folder;
    const std::wstring part = folder / L"game.apk.df!";
    const std::wstring monday = L"Mon, 14 Dec 2026 08:00:00 GMT", tuesday = L"Tue, 15 Dec 2026 08:00:00 GMT";
    // The ifRange column shows that a strong ETag is sent as itself. A weak one gives way to the
    // date, and a weak ETag with no date leaves nothing to send.
    const struct {
        const char* what;
        ResumeTag kept, answer;
        const wchar_t* ifRange;
        bool same;
    } cases[] = {
        {"the same strong ETag", {L"\"a1\"", monday}, {L"\"a1\"", monday}, L"\"a1\"", true},
        {"another strong ETag", {L"\"a1\"", monday}, {L"\"b1\"", monday}, L"\"a1\"", false},
        {"the same weak ETag and date", {L"W/\"a1\"", monday}, {L"W/\"a1\"", monday}, monday.c_str(), true},
        {"another weak ETag, the same date", {L"W/\"a1\"", monday}, {L"W/\"b1\"", monday}, monday.c_str(), false},
        {"the same ETag, another date", {L"\"a1\"", monday}, {L"\"a1\"", tuesday}, L"\"a1\"", false},
        {"a date that goes", {L"\"a1\"", monday}, {L"\"a1\"", L""}, L"\"a1\"", false},
        {"a weak ETag alone", {L"W/\"a1\"", L""}, {L"W/\"a1\"", L""}, L"", true},
    };
    for (const auto& c : cases) {
        WriteResumeTag(part, c.kept);
        ResumeTag read = ReadResumeTag(part);
        EXPECT_EQ(read.etag, c.kept.etag) << c.what;
        EXPECT_EQ(read.lastModified, c.kept.lastModified) << c.what;
        EXPECT_EQ(read.IfRange(), c.ifRange) << c.what;
        // A date present when kept but missing from the answer counts as a change, like a
        // different date.
        EXPECT_EQ(read.SameVersion(c.answer), c.same) << c.what;
    }

    const struct {
        std::wstring earlier;
        ResumeTag sameAnswer, otherAnswer;
    } earlierFiles[] = {
        {L"\"a1\"", {L"\"a1\"", tuesday}, {L"\"b1\"", monday}},
        {monday, {L"W/\"x\"", monday}, {L"W/\"x\"", tuesday}},
    };
    for (const auto& c : earlierFiles) {
        // Writes the bare value straight into the tag file. Narrowing each wchar_t to char keeps
        // it only because these values are plain ASCII.
        std::ofstream(ResumeTagPath(part).c_str(), std::ios::binary | std::ios::trunc)
            << std::string(c.earlier.begin(), c.earlier.end());
        ResumeTag read = ReadResumeTag(part);
        EXPECT_EQ(read.IfRange(), c.earlier);
        // An ETag-only file compares just the ETag, so a new date still matches. A date-only file
        // compares just the date, whatever the ETags.
        EXPECT_TRUE(read.SameVersion(c.sameAnswer));
        EXPECT_FALSE(read.SameVersion(c.otherAnswer));
        WriteResumeTag(part, read);   // written back as it was read
        EXPECT_EQ(ReadResumeTag(part).IfRange(), c.earlier);
        // The flag survives the rewrite, so a single-value file stays in that form.
        EXPECT_TRUE(ReadResumeTag(part).onlyIfRange);
    }

    WriteResumeTag(part, {L"\"a1\"\r\nX-Injected: 1", L""});   // no header smuggled in
    // An ETag holding CR LF is not kept: the tag reads back empty.
    EXPECT_TRUE(ReadResumeTag(part).Empty());
    // Two empty tags never count as the same version, so a download with no validators cannot be
    // continued on them.
    EXPECT_FALSE(ResumeTag{}.SameVersion({}));
}
