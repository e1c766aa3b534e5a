/*
 * Builds compound-file skin packages for the tests, and reads back the calls the download object
 * logged. WriteTestPackage creates the file, frames each entry and hands it to WriteStream.
 * WriteStream opens or creates the storage named before the "/" and writes the stream named after
 * it. Raw streams are written after the framed ones, so a key present in both maps ends up holding
 * the raw bytes.
 */
#include "TestPackage.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ModulePath.h"

namespace {

// A key without "/" has no separate storage name; every key used here has one.
bool WriteStream(IStorage* root, const std::wstring& key, const std::string& bytes) {
    size_t slash = key.find(L'/');
    std::wstring storageName = key.substr(0, slash), name = key.substr(slash + 1);
    IStorage* storage = nullptr;
    HRESULT hr = root->OpenStorage(storageName.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                   &storage);
    if (FAILED(hr))
        hr = root->CreateStorage(storageName.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                 &storage);
    if (FAILED(hr)) return false;
    IStream* stream = nullptr;
    hr = storage->CreateStream(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream);
    if (SUCCEEDED(hr)) {
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        stream->Release();
    }
    storage->Release();
    return SUCCEEDED(hr);
}

}  // namespace

bool WriteTestPackage(const std::wstring& path, const std::map<std::wstring, std::string>& files,
                      const std::map<std::wstring, std::string>& rawStreams) {
    IStorage* root = nullptr;
    if (FAILED(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &root)))
        return false;
    bool ok = true;
    for (const auto& [key, bytes] : files) {
        // The count covers the bytes plus the two trailing zeros, and is copied in the machine's
        // byte order. The file "<a/>" gets the count 6, then its 4 bytes and 2 zeros: 10 bytes in
        // all.
        uint32_t n = static_cast<uint32_t>(bytes.size() + 2);
        ok &= WriteStream(root, key, std::string(reinterpret_cast<const char*>(&n), 4) + bytes + std::string(2, '\0'));
    }
    for (const auto& [key, bytes] : rawStreams) ok &= WriteStream(root, key, bytes);
    root->Release();
    return ok;
}

std::wstring TestFolder() { return ModuleFolder(nullptr); }

std::string TakeDownCoreLog() {
    std::wstring path = TestFolder() + L"downcore-calls.txt";
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // Deleting the log after reading makes the next call return only newer lines; a missing log
    // reads as an empty string.
    DeleteFileW(path.c_str());
    return text.str();
}
