#pragma once
// The start argument of the program and of a forwarded second start: a store
// link ("vqapp://f0&f1&f2&f3&f4&f5", field 3 percent-encoded), "-vqemu" with
// an emulator item, or the path of an .apk file.
#include <windows.h>
#include <array>
#include <optional>
#include <string>
#include <string_view>

using LinkFields = std::array<std::wstring, 6>;

// '+' becomes a blank, "%hh" the byte hh; anything else, a lone '%' included, is kept.
std::string PercentDecode(std::string_view text);

// True when the text starts with the link scheme "vqapp" (case-sensitive).
bool IsStoreLink(std::wstring_view arg);
// True when the text starts with the emulator switch "-vqemu".
bool IsEmulatorSwitch(std::wstring_view arg);
// A link without its first eight characters ("vqapp://"), one trailing '/' dropped.
std::wstring LinkRemainder(std::wstring_view link);
// The six '&'-separated fields of a link remainder; field 3 (the app name) decoded.
LinkFields SplitLinkFields(std::wstring_view remainder);
// What a second instance forwards for its first argument (and the second):
// the argument as given (a link keeps its scheme, so the receiver reads it
// by the same rule as a start argument), "-vqemu" joined to its item.
std::wstring ForwardedText(std::wstring_view arg1, std::wstring_view arg2);

// What a start argument asks for.
enum class StartMode { Normal, Link, Emulator, Apk };
struct StartRequest {
    StartMode mode = StartMode::Normal;
    LinkFields fields;   // a link's fields
    std::wstring item;   // the emulator item or the .apk path
};
// One rule for the program's own arguments and for a forwarded text: a
// store link, "-vqemu" and its item, or any other non-empty text as an .apk
// path. An empty argument asks for nothing.
StartRequest ReadStartArgument(std::wstring_view arg1, std::wstring_view arg2);
// A forwarded text read by that rule ("-vqemu" with its item joined). A text
// that begins with "http" is a link without its scheme, as earlier versions
// forward one.
StartRequest ReadForwardedText(std::wstring_view text);

// A forwarded argument longer than any command line is not one.
constexpr size_t kMaxForwardedChars = 32767;
// The text of a forwarded-argument message: UTF-16 up to the first NUL or the
// end of the data. Nothing for a message that cannot be one (no data, an odd
// number of bytes, too long).
std::optional<std::wstring> CopyDataText(const COPYDATASTRUCT* data);
