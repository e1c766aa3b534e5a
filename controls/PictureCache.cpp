#include "PictureCache.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "ModulePath.h"
#include "PictureHelpers.h"
#include "WindowBackground.h"

namespace {

constexpr unsigned kPrefetchWorkers = 3;

using Decoded = std::shared_future<std::shared_ptr<Gdiplus::Bitmap>>;

std::mutex g_cacheLock;
std::map<std::wstring, Decoded> g_cache;   // by lower-case full path; ready once decoded
std::map<std::wstring, std::pair<int, int>> g_paintedSizes;   // of the backgrounds decoded ahead, by key
// Joined before the cache goes, and at the latest when the program ends.
struct Prefetcher {
    std::vector<std::thread> threads;
    void Join() {
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
        threads.clear();
    }
    ~Prefetcher() { Join(); }
} g_prefetcher;

// The full path of a picture: a relative one starts at the program folder.
std::wstring FullPath(const std::wstring& relative) {
    std::wstring path = ProgramPath(relative);
    DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return std::wstring();
    full.resize(length);
    return full;
}

std::wstring Lower(std::wstring text) {
    if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The cache key of a program picture; empty for any other file.
std::wstring CacheKey(const std::wstring& path) {
    const std::wstring root = Lower(FullPath(L"res\\"));
    std::wstring full = Lower(FullPath(path));
    bool inside = full.size() > root.size() && full.compare(0, root.size(), root) == 0;   // ".." resolved
    return inside ? full : std::wstring();
}

// Decoded from the file's bytes: a picture made from the file itself would
// keep the file open for as long as the cache holds it.
std::unique_ptr<Gdiplus::Bitmap> DecodeFile(const std::wstring& relative) {
    std::wstring path = ProgramPath(relative);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    std::string bytes;
    DWORD read = 0;
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        ok = ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    }
    ::CloseHandle(file);
    if (!ok) return nullptr;
    return DecodeBitmap(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
}

// The cached picture of a key, decoded here unless another thread decodes or
// has decoded it; only the threads wanting that picture wait for its decoding.
// A background announced at its own size is kept as its rendering alone,
// whoever decodes it, before anybody gets it: its pixels are kept once.
std::shared_ptr<Gdiplus::Bitmap> CachedPicture(const std::wstring& key, const std::wstring& path) {
    std::promise<std::shared_ptr<Gdiplus::Bitmap>> decoding;
    Decoded entry;
    std::pair<int, int> paintedSize;
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        if (auto size = g_paintedSizes.find(key); size != g_paintedSizes.end()) paintedSize = size->second;
        auto found = g_cache.find(key);
        if (found != g_cache.end()) {
            entry = found->second;
        } else {
            g_cache.emplace(key, decoding.get_future().share());
        }
    }
    if (entry.valid()) return entry.get();
    std::shared_ptr<Gdiplus::Bitmap> bitmap;
    try {
        bitmap = DecodeFile(path);
        if (bitmap && static_cast<int>(bitmap->GetWidth()) == paintedSize.first &&
            static_cast<int>(bitmap->GetHeight()) == paintedSize.second)
            bitmap = RenderedInPlace(bitmap);
    } catch (const std::bad_alloc&) {
        // no picture, as for a file that cannot be read; whoever waits must not wait for ever
    }
    decoding.set_value(bitmap);
    if (!bitmap) {   // a missing file is looked for again next time
        std::lock_guard<std::mutex> guard(g_cacheLock);
        g_cache.erase(key);
    }
    return bitmap;
}

} // namespace

bool IsProgramPicture(const std::wstring& path) { return !CacheKey(path).empty(); }

std::shared_ptr<Gdiplus::Bitmap> SharedPicture(const std::wstring& path) {
    std::wstring key = CacheKey(path);
    if (key.empty()) return LoadPicture(path);
    return CachedPicture(key, path);
}

std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const std::wstring& path) {
    if (!GdiPlus::Start()) return nullptr;
    try {
        return DecodeFile(path);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PrefetchSharedPictures(const std::vector<PictureAhead>& pictures) {
    if (!g_prefetcher.threads.empty() || !GdiPlus::Start()) return;
    auto keyed = std::make_shared<std::vector<PictureAhead>>();   // by cache key
    for (const PictureAhead& picture : pictures) {
        std::wstring key = CacheKey(picture.path);
        if (key.empty()) continue;
        keyed->emplace_back(key, picture.width, picture.height);
        if (picture.width > 0 && picture.height > 0) {
            std::lock_guard<std::mutex> guard(g_cacheLock);
            g_paintedSizes[key] = {picture.width, picture.height};
        }
    }
    // A few workers take the pictures in order, so that the first ones wanted
    // are ready first while the large ones decode beside the small ones.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    unsigned workers = std::min<unsigned>(kPrefetchWorkers, static_cast<unsigned>(keyed->size()));
    for (unsigned i = 0; i < workers; ++i) {
        try {
            g_prefetcher.threads.emplace_back([keyed, next] {
                for (size_t at; (at = (*next)++) < keyed->size();) {
                    const PictureAhead& ahead = (*keyed)[at];
                    std::shared_ptr<Gdiplus::Bitmap> picture = CachedPicture(ahead.path, ahead.path);
                    if (picture && ahead.width > 0 && ahead.height > 0)
                        PrepareRenderedPicture(picture, ahead.width, ahead.height);
                }
            });
        } catch (const std::system_error&) {
            break;   // the pictures left are decoded by the workers running, or when first asked for
        }
    }
}

void ReleaseSharedPictures() {
    g_prefetcher.Join();
    std::lock_guard<std::mutex> guard(g_cacheLock);
    g_cache.clear();
    g_paintedSizes.clear();
}
