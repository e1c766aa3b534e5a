#pragma once
// vq.ini in the program folder: the remembered account (section "user",
// keys "zhanghao" and "mima") and the automatic-login choice (section
// "autologin", key "value"). The password is kept protected for the current
// Windows user, never in clear.
#include <string>

class AccountFile {
public:
    explicit AccountFile(std::wstring path);
    const std::wstring& Path() const { return path_; }

    std::wstring Account() const;
    // The remembered password in clear; empty when none is remembered or
    // when it cannot be unprotected (another user, a damaged file).
    std::wstring Password() const;
    bool AutoLogin() const;

    // Remembers both, or forgets both when `account` is empty.
    bool Remember(const std::wstring& account, const std::wstring& password);
    bool Forget() { return Remember(L"", L""); }
    bool SetAutoLogin(bool on);

private:
    std::wstring Read(const wchar_t* section, const wchar_t* key, unsigned maxChars) const;
    std::wstring path_;
};

// The password protected for the current user as Base64 text, and back.
// Empty results when the platform refuses.
std::wstring ProtectPassword(const std::wstring& password);
std::wstring UnprotectPassword(const std::wstring& protectedText);
