#pragma once
// Files carried as resources of type "FILE" (named after the file, looked up
// without regard to case), written out and started by the installer shell and
// by the plug-in that carries the shell.
#include <windows.h>
#include <string>
#include <string_view>

// The bytes of the resource, or an empty view when the module has none.
std::string_view FileResource(HMODULE module, const std::wstring& name);

// Writes the resource to target, replacing a file there (a link at target is
// removed, never followed). False when the resource is missing or the file
// could not be written whole; a partly written file is removed.
bool ExtractFileResource(HMODULE module, const std::wstring& name, const std::wstring& target);

// A file opened so that nobody can change, rename or delete it while this
// object lives, and checked to hold exactly the expected bytes: what is then
// started is what was written.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool OpenMatching(const std::wstring& path, std::string_view expected);

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
