/*
 * Builds the phone windows' texts, using swprintf into fixed buffers for the formatted lines and
 * string joining for the multi-font cell mark-up. It also computes the gauge and text-message
 * figures. StorageText picks a row of kStorageFormats by kind and a column by size. It sends a
 * card with no positive size to NoStorageText.
 */
#include "PhoneTexts.h"

const wchar_t kNoPhoneText[] = L"手机未连接，请先确保手机连接。";
const wchar_t kNothingTickedToUpgradeText[] = L"请先勾选要升级的应用。";
const wchar_t kNothingToUpgradeText[] = L"当前没有可升级的应用。";
const wchar_t kNoPhoneListText[] = L"未连接手机：连接手机后，这里列出手机上的应用。";
#include <cstdio>

namespace {

// Format of each unit pair (M/M, G/M, G/G), phone then card.
const wchar_t* const kStorageFormats[2][3] = {
    {L"   手机：%0.2fM                       剩余：%0.2fM",
     L"   手机：%0.2fG                      剩余：%0.2fM",
     L"   手机：%0.2fG                      剩余：%0.2fG"},
    {L"   存储卡：%0.2fM             剩余：%0.2fM",
     L"   存储卡：%0.2fG             剩余：%0.2fM",
     L"   存储卡：%0.2fG             剩余：%0.2fG"},
};

std::wstring Format(const wchar_t* format, double a, double b) {
    wchar_t text[128];
    std::swprintf(text, 128, format, a, b);
    return text;
}

} // namespace

std::wstring StorageText(StorageKind kind, double totalMb, double usedMb) {
    // A phone without a card reports one of size 0.
    if (kind == StorageKind::Card && !(totalMb > 0)) return NoStorageText(kind);
    const auto& formats = kStorageFormats[kind == StorageKind::Phone ? 0 : 1];
    double freeMb = totalMb - usedMb;
    // Column 0 whenever the total is at most 1000 MB. For example, total 800 and used 300 print
    // 800.00M and 500.00M.
    if (totalMb <= 1000) return Format(formats[0], totalMb, freeMb);
    // Total 2000 and used 1500 leave 500 free, which prints 2.00G and 500.00M.
    if (freeMb <= 1000) return Format(formats[1], totalMb / 1000, freeMb);
    // Total 16000 and used 12500 print 16.00G and 3.50G.
    return Format(formats[2], totalMb / 1000, freeMb / 1000);
}

const wchar_t kReadingFactsText[] = L"  正在读取手机信息……";
const wchar_t kFactsUnreadableText[] = L"  未能读取手机信息";

std::wstring NoStorageText(StorageKind kind) {
    return kind == StorageKind::Phone ? L"  未检测到手机" : L"  未检测到存储卡";
}

int GaugePosition(double totalMb, double usedMb, int upper) {
    if (!(totalMb > 0) || !(usedMb > 0)) return 0;   // also catches NaN from a broken reply
    // A used figure at or above the total fills exactly upper pixels.
    if (usedMb >= totalMb) return upper;
    // Truncates toward zero: total 1000, used 333 and upper 200 give 66.6, drawn as 66.
    return static_cast<int>(usedMb / totalMb * upper);
}

double GreenThresholdMb(StorageKind kind) { return kind == StorageKind::Phone ? 100 : 300; }

std::wstring CaptureFileName(const SYSTEMTIME& t) {
    wchar_t name[MAX_PATH];
    // Month through second are padded to two digits, so the names sort in the order the captures
    // were taken.
    std::swprintf(name, MAX_PATH, L"tesselar手机截图 %d%02d%02d%02d%02d%02d.png", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return name;
}

// Rounds up by adding 69 before the integer division: 140 characters give 209/70 = 2, and 141 give
// 210/70 = 3.
int SmsMessageCount(size_t characters) { return static_cast<int>((characters + 69) / 70); }

std::wstring SmsCounterText(size_t characters) {
    wchar_t text[64];
    std::swprintf(text, 64, L"你已经输入了%d个字符，%d条短信", static_cast<int>(characters),
                  SmsMessageCount(characters));
    return text;
}

std::wstring SmsBubbleMarkup(const std::wstring& contactName, const std::wstring& time, int whoSaid,
                             const std::wstring& wrappedText) {
    const std::wstring tabs = L"\t\t\t\t";
    // Any whoSaid other than 1 gets the owner's header, which is pushed right by 57 spaces.
    std::wstring header = whoSaid == 1
        ? L"<:C,20,20,20> <:F,宋体,14,700>  " + contactName
        : L"<:C,10,10,10> <:F,宋体,14,700>" + std::wstring(57, L' ') + L"我";
    return header + tabs + L"<:C,140,140,140> <:F,宋体,14,400>" + time + tabs +
           L"<:C,140,140,140> <:F,宋体,4,100> & " + tabs + L"<:C,0,0,0> <:F,宋体,13,200>" + wrappedText;
}

std::wstring ContactMarkup(const std::wstring& name, const std::vector<std::wstring>& numbers) {
    // The "& " piece separates the bold name from the numbers that follow. Each number ends with a
    // space, and an empty list leaves only the name part.
    std::wstring text = L"<:C,20,20,20> <:F,宋体,14,700>" + name + L"& " + L"<:C,20,20,20> <:F,宋体,14,200>";
    for (const std::wstring& number : numbers) text += number + L" ";
    return text;
}
