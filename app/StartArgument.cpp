/*
 * Reads the program's start argument, or a text forwarded by a second start, into a StartRequest.
 * A store link is cut into six '&'-separated fields with the app name percent-decoded, "-vqemu"
 * takes its item from the next argument, and any other non-empty text is an .apk path.
 * ForwardedText builds the text a second start sends, and ReadForwardedText splits it back by the
 * same rules. CopyDataText takes that text out of a WM_COPYDATA message, within length bounds.
 */
#include "StartArgument.h"
#include "TextConvert.h"

namespace {

// -1 marks a character that is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The app name arrives percent-encoded UTF-8. Decoding straight to UTF-16
// keeps every character (a detour through the ANSI code page would lose those
// it lacks).
std::wstring DecodeAppName(const std::wstring& field) {
    if (field.find(L'%') == std::wstring::npos) return field;   // '+' stays '+' then
    // For example, L"a%20b" becomes the UTF-8 "a%20b", then "a b", then the wide L"a b".
    return Utf8ToWide(PercentDecode(WideToUtf8(field)));
}

} // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // "%4A" gives 4*16 + 10 = 74. Skipping two characters moves past both digits; the
            // loop's ++i then steps past the next one.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// substr clips a shorter text, so "vq" is compared whole and is not a link.
bool IsStoreLink(std::wstring_view arg) { return arg.substr(0, 5) == L"vqapp"; }

bool IsEmulatorSwitch(std::wstring_view arg) { return arg.substr(0, 6) == L"-vqemu"; }

std::wstring LinkRemainder(std::wstring_view link) {
    // The three characters after the scheme are not looked at.
    std::wstring rest(link.size() > 8 ? link.substr(8) : std::wstring_view{});
    // Drops only one '/'; "a//" keeps "a/".
    if (!rest.empty() && rest.back() == L'/') rest.pop_back();
    return rest;
}

LinkFields SplitLinkFields(std::wstring_view remainder) {
    LinkFields fields;
    size_t start = 0;
    // Allowing start == size lets a trailing '&' yield an empty last field. "a&b" fills fields 0
    // and 1 and leaves 2 to 5 empty. Text after a sixth '&' is dropped.
    for (size_t n = 0; n < fields.size() && start <= remainder.size(); ++n) {
        size_t end = remainder.find(L'&', start);
        if (end == std::wstring_view::npos) end = remainder.size();
        fields[n] = remainder.substr(start, end - start);
        start = end + 1;
    }
    // Only field 3 is decoded; the other fields keep their '%' and '+' as they are.
    fields[3] = DecodeAppName(fields[3]);
    return fields;
}

std::wstring ForwardedText(std::wstring_view arg1, std::wstring_view arg2) {
    // Joined with no separator, for example "-vqemu" + "x" gives "-vqemux"; ReadForwardedText cuts
    // it again after six characters.
    if (IsEmulatorSwitch(arg1)) return std::wstring(arg1) + std::wstring(arg2);
    return std::wstring(arg1);
}

StartRequest ReadStartArgument(std::wstring_view arg1, std::wstring_view arg2) {
    StartRequest request;
    // An empty argument keeps the mode Normal.
    if (arg1.empty()) return request;
    if (IsStoreLink(arg1)) {
        request.mode = StartMode::Link;
        request.fields = SplitLinkFields(LinkRemainder(arg1));
    } else if (IsEmulatorSwitch(arg1)) {
        request.mode = StartMode::Emulator;
        // Only the "-vqemu" prefix is checked, so "-vqemuX" also counts as the switch; the item is
        // always arg2.
        request.item = arg2;
    } else {
        request.mode = StartMode::Apk;
        request.item = arg1;
    }
    return request;
}

StartRequest ReadForwardedText(std::wstring_view text) {
    if (IsEmulatorSwitch(text)) return ReadStartArgument(text.substr(0, 6), text.substr(6));
    // No scheme is cut here: the whole text, "http" included, is split into the fields.
    if (text.substr(0, 4) == L"http") {
        StartRequest request;
        request.mode = StartMode::Link;
        request.fields = SplitLinkFields(text);
        return request;
    }
    return ReadStartArgument(text, {});
}

std::optional<std::wstring> CopyDataText(const COPYDATASTRUCT* data) {
    // A null message or an odd byte count cannot hold UTF-16.
    if (!data || data->cbData % sizeof(wchar_t) != 0) return std::nullopt;
    size_t units = data->cbData / sizeof(wchar_t);
    // Zero bytes give an empty text even when lpData is null.
    if (units == 0) return std::wstring();
    if (!data->lpData) return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(data->lpData);
    size_t length = 0;
    // Scans at most kMaxForwardedChars + 1 units. A text that fills that many units without a NUL
    // is rejected below. A shorter message needs no NUL: the scan stops at its end.
    size_t limit = units < kMaxForwardedChars + 1 ? units : kMaxForwardedChars + 1;
    while (length < limit && text[length] != L'\0') ++length;
    if (length > kMaxForwardedChars) return std::nullopt;
    return std::wstring(text, length);
}
