#include "TrustCheck.h"

#include <softpub.h>
#include <wintrust.h>

namespace {

std::wstring ErrorText(const wchar_t* what, LONG code) {
    wchar_t text[64];
    swprintf(text, 64, L"%ls (0x%08lX)", what, static_cast<unsigned long>(code));
    return text;
}

#ifndef LOAD_LIBRARY_SEARCH_APPLICATION_DIR
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// Loads the library so that what it imports is looked for in the program's
// and the system's folders only, never beside the library: a file planted
// there has not been checked.
HMODULE LoadWithoutNeighbours(const std::wstring& path) {
    // The search flags work where AddDllDirectory exists (Windows 7 with its
    // update, and later); XP rejects them.
    if (GetProcAddress(GetModuleHandleW(L"kernel32"), "AddDllDirectory"))
        return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A plain load of a full path searches the program's folder, the system
    // folders and PATH, not the library's own folder; an empty DLL directory
    // also drops the current folder. The setting is the process's: put it back.
    wchar_t previous[MAX_PATH] = {};
    DWORD n = GetDllDirectoryW(MAX_PATH, previous);
    SetDllDirectoryW(L"");
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, 0);
    DWORD error = GetLastError();
    SetDllDirectoryW(n > 0 && n < MAX_PATH ? previous : nullptr);
    SetLastError(error);
    return module;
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
    HMODULE module = LoadWithoutNeighbours(path);
    if (!module && error) *error = ErrorText(L"cannot load", static_cast<LONG>(GetLastError()));
    return module;
}
