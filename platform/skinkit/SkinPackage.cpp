/*
 * Loads every stream of a compound-file skin package into memory. Open walks four fixed storages,
 * and ReadStream checks each stream's size, count and closing zero bytes. The file bytes are kept
 * in files_ under "storage/name". Find then serves lookups without touching the file again,
 * falling back to a case-insensitive search.
 */
#include "SkinPackage.h"

#include "HresultText.h"

#include <windows.h>
#include <objbase.h>

#include <cstring>

namespace {

// The upper bound of a stream's size, 32 MiB; anything larger is refused before memory is
// allocated.
constexpr ULONG kMaxStreamBytes = 32u << 20;

template <typename T>
struct Released {
    // Releases the held interface when it leaves scope, so every early return frees what was
    // opened.
    T* p = nullptr;
    ~Released() { if (p) p->Release(); }
};

bool ReadStream(IStorage* storage, const wchar_t* storageName, const STATSTG& stat, std::string* out,
                std::wstring* error) {
    std::wstring where = std::wstring(storageName) + L"/" + stat.pwcsName;
    // Six bytes is the least a valid stream can hold: the 4-byte count and the two zero bytes.
    if (stat.cbSize.QuadPart < 6 || stat.cbSize.QuadPart > kMaxStreamBytes) {
        *error = L"stream " + where + L" has an impossible size";
        return false;
    }
    Released<IStream> stream;
    HRESULT hr = storage->OpenStream(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p);
    if (FAILED(hr)) {
        *error = L"cannot open stream " + where + L" (" + HresultText(hr) + L")";
        return false;
    }
    std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    ULONG read = 0;
    hr = stream.p->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    uint32_t count = 0;
    if (FAILED(hr) || read != bytes.size()) {
        *error = L"cannot read stream " + where;
        return false;
    }
    // The count is copied rather than cast because the bytes may be unaligned; it is read in the
    // machine's byte order.
    memcpy(&count, bytes.data(), 4);
    // The count must cover exactly the rest of the stream, which must end in two zero bytes, e.g.
    // a 10-byte stream needs count 6 and yields 4 file bytes.
    if (count != bytes.size() - 4 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0) {
        *error = L"stream " + where + L" is damaged (its count does not match its size)";
        return false;
    }
    *out = bytes.substr(4, count - 2);
    return true;
}

}  // namespace

bool SkinPackage::Open(const std::wstring& path, std::wstring* error) {
    files_.clear();
    Released<IStorage> root;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root.p);
    if (FAILED(hr)) {
        *error = L"cannot open the skin package " + path + L" (" + HresultText(hr) + L")";
        return false;
    }
    const wchar_t* storages[] = {L"xlut_xml", L"xlut_script", L"xlut_image", L"xlut_icon"};
    for (const wchar_t* storageName : storages) {
        Released<IStorage> storage;
        hr = root.p->OpenStorage(storageName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage.p);
        if (FAILED(hr)) {
            if (hr == STG_E_FILENOTFOUND) continue;   // an empty part
            *error = L"cannot open storage " + std::wstring(storageName) + L" (" + HresultText(hr) + L")";
            return false;
        }
        Released<IEnumSTATSTG> entries;
        if (FAILED(storage.p->EnumElements(0, nullptr, 0, &entries.p))) {
            *error = L"cannot list storage " + std::wstring(storageName);
            return false;
        }
        STATSTG stat;
        // Each entry's name is freed with CoTaskMemFree before any failure returns. Entries that
        // are not streams are passed over.
        while (entries.p->Next(1, &stat, nullptr) == S_OK) {
            bool ok = true;
            if (stat.type == STGTY_STREAM) {
                std::string bytes;
                ok = ReadStream(storage.p, storageName, stat, &bytes, error);
                if (ok) files_[std::wstring(storageName) + L"/" + stat.pwcsName] = std::move(bytes);
            }
            CoTaskMemFree(stat.pwcsName);
            if (!ok) return false;
        }
    }
    // A package with none of the four storages, or only empty ones, is refused.
    if (files_.empty()) {
        *error = L"the skin package " + path + L" holds no files";
        return false;
    }
    return true;
}

const std::string* SkinPackage::Find(const std::wstring& storage, const std::wstring& name) const {
    // Tries an exact match first; only on a miss are all keys scanned with lstrcmpiW.
    auto it = files_.find(storage + L"/" + name);
    if (it == files_.end()) {
        // Stream names are compared without regard to case, as the package does.
        for (auto i = files_.begin(); i != files_.end(); ++i)
            if (lstrcmpiW(i->first.c_str(), (storage + L"/" + name).c_str()) == 0) return &i->second;
        return nullptr;
    }
    return &it->second;
}

std::wstring SkinPackage::ImageStreamName(const std::wstring& resourcePath) {
    std::wstring name = resourcePath;
    // Both separators become "|", e.g. "skin\bg.png" gives "skin|bg.png".
    for (wchar_t& c : name)
        if (c == L'\\' || c == L'/') c = L'|';
    return name;
}
