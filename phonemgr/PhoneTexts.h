#pragma once
// The texts and figures of the phone windows, apart from the windows so
// that their rules can be tested alone.
#include <windows.h>
#include <string>
#include <vector>

// Storage line of a gauge: sizes in MB; the G forms divide by 1000. A total
// above 1000 MB selects G for the total, then a free space above 1000 MB
// selects G for the free space too. A card of no size is no card.
enum class StorageKind { Phone, Card };
std::wstring StorageText(StorageKind kind, double totalMb, double usedMb);
// The text shown when no phone is linked.
std::wstring NoStorageText(StorageKind kind);
// The text shown while a linked phone's facts are still on their way.
extern const wchar_t kReadingFactsText[];   // "  正在读取手机信息……"
// The text shown when the linked phone's facts could not be read.
extern const wchar_t kFactsUnreadableText[];   // "  未能读取手机信息"
// Filled part of a gauge of `upper` pixels: used / total of it, truncated;
// 0 without a total, never beyond the gauge.
int GaugePosition(double totalMb, double usedMb, int upper);
// A gauge turns green when more than this much is free (MB).
double GreenThresholdMb(StorageKind kind);

// Said when an action needs the phone and none is linked.
extern const wchar_t kNoPhoneText[];   // "手机未连接，请先确保手机连接。"
// Said by the upgrade of the ticked apps when it has nothing to upgrade.
extern const wchar_t kNothingTickedToUpgradeText[];   // "请先勾选要升级的应用。"
extern const wchar_t kNothingToUpgradeText[];         // "当前没有可升级的应用。"
// Shown over an app page while no phone is linked.
extern const wchar_t kNoPhoneListText[];

// The file name a saved screen capture is offered under.
std::wstring CaptureFileName(const SYSTEMTIME& time);

// Number of text messages an input of n characters takes: 70 characters fit
// in one message, so 70 is one message and 71 two; no input is none.
int SmsMessageCount(size_t characters);
// "你已经输入了%d个字符，%d条短信".
std::wstring SmsCounterText(size_t characters);

// Mark-up of one message bubble for the multi-font cell: a header (the
// contact's name, or "我" for the phone's owner, and the time) above the
// wrapped message text. whoSaid: 1 the other party, 0 the owner.
std::wstring SmsBubbleMarkup(const std::wstring& contactName, const std::wstring& time, int whoSaid,
                             const std::wstring& wrappedText);
// Mark-up of a contact row: the name in bold, below it the numbers.
std::wstring ContactMarkup(const std::wstring& name, const std::vector<std::wstring>& numbers);
