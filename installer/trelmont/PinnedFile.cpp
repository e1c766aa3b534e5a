/*
 * Checks that a file's bytes match an expected SHA-256 digest and keeps the file open with
 * read-only sharing while the handle is held. Open opens the file, hashes it with Sha256Hex,
 * compares the result with the expected hex text, and on any failure records a reason in error_
 * and closes the handle. Sha256Hex rewinds the handle itself, so the file position on entry does
 * not matter.
 */
#include "PinnedFile.h"

#include <wincrypt.h>

#include <vector>

// XP SP3's AES provider computes SHA-256; the headers show the id only for newer targets.
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)
#endif

std::string Sha256Hex(HANDLE file) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string hex;
    // CRYPT_VERIFYCONTEXT needs no key container; if this fails the empty result makes Open report
    // the file as unreadable.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return hex;
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        std::vector<BYTE> buffer(64 * 1024);
        DWORD read = 0;
        bool ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
        // The loop ends when ReadFile returns zero bytes at end of file, or when a rewind or hash
        // step fails and sets ok to false.
        while (ok && ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0)
            ok = CryptHashData(hash, buffer.data(), read, 0);
        BYTE digest[32];
        DWORD size = sizeof digest;
        // The size check accepts only a full 32-byte digest, so hex is either empty or exactly 64
        // digits.
        if (ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == sizeof digest) {
            const char* digits = "0123456789abcdef";
            // Each byte becomes two digits, high nibble first; for example 0xA7 gives "a7".
            for (BYTE b : digest) {
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
        }
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return hex;
}

bool PinnedFile::Open(const std::wstring& path, const char* expectedHex) {
    // A handle left from an earlier Open is released first, so the object never leaks a handle
    // when it is reused.
    Close();
    error_.clear();
    // Read sharing only: the file cannot change between the check and its use.
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        error_ = L"cannot open " + path;
        return false;
    }
    std::string digest = Sha256Hex(file_);
    if (digest.empty()) {
        error_ = L"cannot read " + path;
    } else if (lstrcmpiA(digest.c_str(), expectedHex) != 0) {
        error_ = path + L" is not the file this program was built with";
    } else {
        return true;
    }
    // A rejected file is not kept open; Error() keeps the reason.
    Close();
    return false;
}

void PinnedFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}
