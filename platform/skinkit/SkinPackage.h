#pragma once
// Reads a skin package: a compound file whose storages hold one stream per
// file, each a 4-byte little-endian count N and N bytes (the file and two
// zero bytes). Everything is read and checked at Open, so a damaged package
// is refused before any window is built.
#include <map>
#include <string>

class SkinPackage {
public:
    // False, with the reason in *error, when the file is missing, is no
    // compound file, or a stream's count does not fit its size.
    bool Open(const std::wstring& path, std::wstring* error);
    // The file's bytes (without the two closing zero bytes); null when absent.
    const std::string* Find(const std::wstring& storage, const std::wstring& name) const;
    // A picture's stream name: its resource path with "|" for "\".
    static std::wstring ImageStreamName(const std::wstring& resourcePath);

private:
    std::map<std::wstring, std::string> files_;   // "storage/name" -> bytes
};
