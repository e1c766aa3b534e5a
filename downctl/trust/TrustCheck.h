#pragma once
// Code found on the machine or fetched from the network runs only when its
// Authenticode signature verifies and its signer is the one expected.
#include <windows.h>
#include <wincrypt.h>
#include <string>

// A file opened so that it cannot be changed, renamed or deleted while the
// handle is held: verify it, load or start it, then close the handle.
class VerifiedFile {
public:
    VerifiedFile() = default;
    ~VerifiedFile() { Close(); }
    VerifiedFile(const VerifiedFile&) = delete;
    VerifiedFile& operator=(const VerifiedFile&) = delete;

    // Opens the file and checks its signature and signer. False, with the
    // reason in Error(), when any step fails; the file is then closed.
    bool Open(const std::wstring& path, const std::wstring& expectedSigner);
    void Close();
    const std::wstring& Error() const { return error_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring error_;
};

// The signer's display name (the certificate subject's common name).
std::wstring CertificateSubjectName(PCCERT_CONTEXT certificate);
// Exact, case-sensitive comparison; an empty expectation matches nothing.
bool SignerMatches(PCCERT_CONTEXT certificate, const std::wstring& expectedSigner);

// Loads a library only after Open succeeded on the same path, keeping the
// file locked across the load. Its imports come from the program's and the
// system's folders, never from beside it. Null when either step fails.
HMODULE LoadVerifiedLibrary(const std::wstring& path, const std::wstring& expectedSigner, std::wstring* error);
