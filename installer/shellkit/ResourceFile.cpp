/*
 * Reads files embedded as "FILE" resources and writes them to disk without writing through links.
 * HeldFile then holds a written file open so its bytes cannot change before it is started.
 * HeldFile owns one handle at a time, which is closed by a new OpenMatching or by the destructor.
 */
#include "ResourceFile.h"

#include <vector>

std::string_view FileResource(HMODULE module, const std::wstring& name) {
    HRSRC found = FindResourceW(module, name.c_str(), L"FILE");
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    // The view points into the loaded module's resource data and stays valid only while the module
    // stays loaded.
    return {static_cast<const char*>(data), SizeofResource(module, found)};
}

bool ExtractFileResource(HMODULE module, const std::wstring& name, const std::wstring& target) {
    HRSRC found = FindResourceW(module, name.c_str(), L"FILE");
    if (!found) return false;
    std::string_view bytes = FileResource(module, name);
    // A resource that was found but could not be locked yields an empty view, and the size
    // mismatch rejects it. An empty resource still writes an empty file.
    if (bytes.size() != SizeofResource(module, found)) return false;
    // Deleting first removes a link itself; CREATE_NEW then refuses anything
    // that appeared at the name meanwhile instead of writing through it.
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A directory link goes with RemoveDirectoryW; anything else is tried as a file. A real
        // folder therefore stays, and the create below fails.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            RemoveDirectoryW(target.c_str());
        else
            DeleteFileW(target.c_str());
    }
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    ok = CloseHandle(file) && ok;
    if (!ok) DeleteFileW(target.c_str());
    return ok;
}

HeldFile::~HeldFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool HeldFile::OpenMatching(const std::wstring& path, std::string_view expected) {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    // Read sharing only: the program can still be started from it.
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so its reparse attribute shows here and
    // the link is refused instead of followed. The size must match exactly, with no high part.
    bool ok = GetFileInformationByHandle(file_, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
              info.nFileSizeHigh == 0 && info.nFileSizeLow == expected.size();
    std::vector<char> content(expected.size());
    DWORD read = 0;
    // An empty expectation skips the read; otherwise the whole content is read and compared byte
    // for byte.
    ok = ok && (expected.empty() || (ReadFile(file_, content.data(), static_cast<DWORD>(content.size()), &read, nullptr) &&
                                     read == expected.size() &&
                                     std::string_view(content.data(), content.size()) == expected));
    if (!ok) {
        // On any mismatch the handle is closed and the object holds nothing. Any file held before
        // this call was already closed.
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    return ok;
}
