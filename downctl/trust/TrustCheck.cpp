#include "TrustCheck.h"

#include <softpub.h>
#include <wintrust.h>

namespace {

std::wstring ErrorText(const wchar_t* what, LONG code) {
    wchar_t text[64];
    swprintf(text, 64, L"%ls (0x%08lX)", what, static_cast<unsigned long>(code));
    return text;
}

}  // namespace

std::wstring CertificateSubjectName(PCCERT_CONTEXT certificate) {
    if (!certificate) return L"";
    wchar_t name[256] = {};
    DWORD n = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    return n > 1 ? std::wstring(name, n - 1) : L"";
}

bool SignerMatches(PCCERT_CONTEXT certificate, const std::wstring& expectedSigner) {
    return !expectedSigner.empty() && CertificateSubjectName(certificate) == expectedSigner;
}

bool VerifiedFile::Open(const std::wstring& path, const std::wstring& expectedSigner) {
    Close();
    error_.clear();
    // Read sharing only: nobody may swap the file between the check and its use.
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        error_ = ErrorText(L"cannot open", static_cast<LONG>(GetLastError()));
        return false;
    }
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file_;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    bool ok = status == ERROR_SUCCESS;
    if (!ok) {
        error_ = ErrorText(L"signature not trusted", status);
    } else {
        // The platform's check says the signature is intact; who signed it is ours to check.
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        PCCERT_CONTEXT certificate = signer && signer->csCertChain ? signer->pasCertChain[0].pCert : nullptr;
        ok = SignerMatches(certificate, expectedSigner);
        if (!ok) error_ = L"unexpected signer \"" + CertificateSubjectName(certificate) + L"\"";
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (!ok) Close();
    return ok;
}

void VerifiedFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

HMODULE LoadVerifiedLibrary(const std::wstring& path, const std::wstring& expectedSigner, std::wstring* error) {
    VerifiedFile file;
    if (!file.Open(path, expectedSigner)) {
        if (error) *error = file.Error();
        return nullptr;
    }
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module && error) *error = ErrorText(L"cannot load", static_cast<LONG>(GetLastError()));
    return module;
}
