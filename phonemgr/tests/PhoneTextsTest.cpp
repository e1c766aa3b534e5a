// The panel's storage lines and gauges, the capture's file name, the
// message counter and the bubble mark-up.
#include <gtest/gtest.h>
#include "PhoneTexts.h"

namespace {

// One row: the storage kind, total and used in MB, and the line expected.
struct StorageCase {
    StorageKind kind;
    double total, used;
    const wchar_t* text;
};

} // namespace

TEST(PhoneTexts, StorageLinePicksItsUnitsByTotalThenFree) {
    // The total's unit depends only on the total: above 1000 MB it is shown in G, divided by 1000
    // (16000 → 16.00G, 65536 → 65.54G), and 1000 or less in M. Free, total − used, picks its own
    // unit the same way: 500 → M, 15000 → 15.00G. A total of 0 means no card, whatever used says.
    const StorageCase cases[] = {
        {StorageKind::Phone, 999, 500, L"   手机：999.00M                       剩余：499.00M"},
        {StorageKind::Phone, 1000, 0, L"   手机：1000.00M                       剩余：1000.00M"},   // exactly 1000 stays M
        {StorageKind::Phone, 16000, 15500, L"   手机：16.00G                      剩余：500.00M"},
        {StorageKind::Phone, 16000, 1000, L"   手机：16.00G                      剩余：15.00G"},
        {StorageKind::Card, 800, 100, L"   存储卡：800.00M             剩余：700.00M"},
        {StorageKind::Card, 65536, 2048, L"   存储卡：65.54G             剩余：63.49G"},    // 64 GiB card
        {StorageKind::Card, 0, 0, L"  未检测到存储卡"},      // a phone without a card reports a size of 0
        {StorageKind::Card, 0, 12, L"  未检测到存储卡"},
    };
    for (const StorageCase& c : cases) EXPECT_EQ(StorageText(c.kind, c.total, c.used), c.text) << c.total;
    EXPECT_EQ(NoStorageText(StorageKind::Phone), L"  未检测到手机");
    EXPECT_EQ(NoStorageText(StorageKind::Card), L"  未检测到存储卡");
}

TEST(PhoneTexts, GaugeNeverDividesByZeroNorOverflows) {
    // The position is used / total × width, truncated and kept within 0 to width: 500 of 1000
    // gives 114, 15950 of 16000 gives 227.43 → 227, 250 of 100 gives 228, and a total or used of 0
    // or less gives 0.
    EXPECT_EQ(GaugePosition(0, 0, 228), 0);
    EXPECT_EQ(GaugePosition(0, 500, 228), 0);          // a phone that reports no total
    EXPECT_EQ(GaugePosition(1000, 500, 228), 114);
    EXPECT_EQ(GaugePosition(16000, 15950, 228), 227);  // truncated
    EXPECT_EQ(GaugePosition(100, 250, 228), 228);      // never beyond the bar
    // 3145728 / 4194304 is 0.75, and 0.75 × 228 = 171; values this large must not overflow.
    EXPECT_EQ(GaugePosition(4194304, 3145728, 228), 171);   // 4 TiB in MB
    EXPECT_EQ(GaugePosition(1000, -5, 228), 0);
    // The free MB at or below which the gauge stops being green: 100 for the phone, 300 for the
    // card.
    EXPECT_EQ(GreenThresholdMb(StorageKind::Phone), 100);
    EXPECT_EQ(GreenThresholdMb(StorageKind::Card), 300);
}

TEST(PhoneTexts, CaptureFileNameFromTheLocalTime) {
    SYSTEMTIME t{};
    t.wYear = 2015, t.wMonth = 3, t.wDay = 7, t.wHour = 9, t.wMinute = 5, t.wSecond = 3;
    // The name is a fixed prefix, then year, month, day, hour, minute and second, zero-padded to
    // 14 digits.
    EXPECT_EQ(CaptureFileName(t), L"tesselar手机截图 20150307090503.png");
}

// 70 characters fill exactly one message; the 71st starts a second.
TEST(PhoneTexts, MessageCounterCountsWholeMessages) {
    // The count is n / 70 rounded up: 70 → 1, 71 → 2, 141 → 3, and 0 characters → 0 messages.
    struct { size_t n; int messages; } cases[] = {{0, 0}, {1, 1}, {69, 1}, {70, 1}, {71, 2}, {140, 2}, {141, 3}};
    for (auto c : cases) EXPECT_EQ(SmsMessageCount(c.n), c.messages) << c.n;
    EXPECT_EQ(SmsCounterText(0), L"你已经输入了0个字符，0条短信");
    EXPECT_EQ(SmsCounterText(71), L"你已经输入了71个字符，2条短信");
}

TEST(PhoneTexts, BubbleHeaderBySender) {
    // A sender flag of 1 makes a header with the contact's name and the time in grey; 0 makes one
    // with 57 spaces and the self mark in a darker colour, without the contact's name.
    std::wstring theirs = SmsBubbleMarkup(L"张三", L"10:00", 1, L"&    hi");
    EXPECT_EQ(theirs.rfind(L"<:C,20,20,20> <:F,宋体,14,700>  张三\t\t\t\t<:C,140,140,140> <:F,宋体,14,400>10:00", 0), 0u);
    EXPECT_NE(theirs.find(L"<:C,0,0,0> <:F,宋体,13,200>&    hi"), std::wstring::npos);
    std::wstring mine = SmsBubbleMarkup(L"张三", L"10:01", 0, L"&x");
    EXPECT_EQ(mine.rfind(L"<:C,10,10,10> <:F,宋体,14,700>" + std::wstring(57, L' ') + L"我\t\t\t\t", 0), 0u);
    EXPECT_EQ(mine.find(L"张三"), std::wstring::npos);
    // ContactMarkup puts the name in bold, then each number in regular weight, each followed by a
    // space.
    EXPECT_EQ(ContactMarkup(L"A", {L"1", L"2"}), L"<:C,20,20,20> <:F,宋体,14,700>A& <:C,20,20,20> <:F,宋体,14,200>1 2 ");
}
