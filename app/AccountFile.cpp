/*
 * Keeps a remembered account, its password and an automatic-login flag in an INI file through the
 * Windows profile-string calls. Remember protects the password with CryptProtectData for the
 * current user and stores it as one line of Base64, and Password reverses both steps. Each read
 * goes through Read, which gives an empty string for a missing key, so a missing or unreadable
 * password comes back empty.
 */
#include "AccountFile.h"
#include <windows.h>
#include <wincrypt.h>
#include <vector>

namespace {

// Ties the protected password to this program's use of it.
const wchar_t kPurpose[] = L"korvessa account";

std::wstring ToBase64(const BYTE* bytes, DWORD size) {
    DWORD chars = 0;
    // The first call has no buffer and only asks for the length. The second fills a string of that
    // length and reports the count without the terminating NUL, so the resize trims it.
    if (!::CryptBinaryToStringW(bytes, size, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &chars)) return {};
    std::wstring text(chars, L'\0');
    if (!::CryptBinaryToStringW(bytes, size, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text.data(), &chars)) return {};
    text.resize(chars);
    // Older systems ignore NOCRLF: a value of an INI file is one line.
    std::wstring line;
    for (wchar_t c : text)
        if (c != L'\r' && c != L'\n') line += c;
    return line;
}

std::vector<BYTE> FromBase64(const std::wstring& text) {
    DWORD size = 0;
    // A length of 0 marks the text as NUL-terminated. Empty or malformed text makes either call
    // fail and yields an empty vector, which UnprotectPassword treats as no password.
    if (!::CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) return {};
    std::vector<BYTE> bytes(size);
    if (!::CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

} // namespace

std::wstring ProtectPassword(const std::wstring& password) {
    if (password.empty()) return {};
    // The blob covers the UTF-16 characters without their terminator, at two bytes each, so a
    // 5-character password goes in as 10 bytes.
    DATA_BLOB in{static_cast<DWORD>(password.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()))};
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, kPurpose, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
    std::wstring text = ToBase64(out.pbData, out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return text;
}

std::wstring UnprotectPassword(const std::wstring& protectedText) {
    std::vector<BYTE> bytes = FromBase64(protectedText);
    if (bytes.empty()) return {};
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
    // Dividing the byte count by two undoes the two bytes per character used in ProtectPassword,
    // since the blob holds no terminator.
    std::wstring password(reinterpret_cast<const wchar_t*>(out.pbData), out.cbData / sizeof(wchar_t));
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return password;
}

AccountFile::AccountFile(std::wstring path) : path_(std::move(path)) {}

std::wstring AccountFile::Read(const wchar_t* section, const wchar_t* key, unsigned maxChars) const {
    // The extra slot holds the terminator, so up to maxChars characters come back. A longer value
    // is cut short, and a missing key gives the empty default.
    std::vector<wchar_t> buffer(maxChars + 1);
    ::GetPrivateProfileStringW(section, key, L"", buffer.data(), maxChars + 1, path_.c_str());
    return buffer.data();
}

std::wstring AccountFile::Account() const { return Read(L"user", L"zhanghao", 260); }

std::wstring AccountFile::Password() const {
    // A protected password is longer than the 260 characters of a clear one.
    return UnprotectPassword(Read(L"user", L"mima", 4096));
}

bool AccountFile::AutoLogin() const { return Read(L"autologin", L"value", 20) == L"true"; }

bool AccountFile::Remember(const std::wstring& account, const std::wstring& password) {
    // An empty account writes both keys empty, so the password is forgotten along with the
    // account.
    std::wstring protectedPassword = account.empty() ? L"" : ProtectPassword(password);
    // Without protection the password is not kept at all.
    if (!password.empty() && !account.empty() && protectedPassword.empty()) return false;
    return ::WritePrivateProfileStringW(L"user", L"zhanghao", account.c_str(), path_.c_str()) &&
           ::WritePrivateProfileStringW(L"user", L"mima", protectedPassword.c_str(), path_.c_str());
}

bool AccountFile::SetAutoLogin(bool on) {
    return ::WritePrivateProfileStringW(L"autologin", L"value", on ? L"true" : L"false", path_.c_str()) != FALSE;
}
