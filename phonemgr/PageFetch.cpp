/*
 * Fetches the list behind one phone-manager page, either fresh from the phone agent (FetchPage) or
 * from the local cache (LoadCachedPage), and hands it back as a PageData copy. Both hold PhoneLock
 * for the whole exchange because the agent fills program-wide lists: the page's list is cleared,
 * the agent is asked or fed the cached JSON, and CopyList then copies the list out. Pages with a
 * cache table (album, other pictures, music, ringtones, e-books) are keyed by IMEI, and both paths
 * refuse the work unless the caller's IMEI matches the agent's current device. CurrentPhoneKey
 * reads that IMEI from the linked phone's published facts.
 */
#include "PageFetch.h"

#include "PhoneAgent.h"
#include "PhoneCache.h"
#include "PhoneJson.h"
#include "PhoneLock.h"
#include "PhoneSession.h"
#include "SafeFileName.h"
#include "TextConvert.h"

namespace {

// Thumbnail cache roots, relative to the working folder; each ends with a backslash, so
// ThumbnailFolder can append the phone's safe name directly to get a per-phone subfolder.
const wchar_t kAlbumCache[] = L"Cache\\pictures\\";
const wchar_t kOtherCache[] = L"Cache\\otherPic\\";

// Copies the page's program-wide list; the caller holds PhoneLock.
void CopyList(PageData& data) {
    // Pages with their own list share PageData fields by kind: album and other pictures go to
    // pictures; preinstalled apps, videos and e-books go to files; music and ringtones go to
    // media. Any other page leaves data as it was.
    switch (data.page) {
    case kMobileInstalled: data.installed = g_installedApps; break;
    case kMobileUpdatable: data.updatable = g_updatableApps; break;
    case kMobilePreinstalled: data.files = g_preinstalledApps; break;
    case kMobileAlbum: data.pictures = g_albumPictures; break;
    case kMobileOtherPictures: data.pictures = g_otherPictures; break;
    case kMobileVideos: data.files = g_videoList; break;
    case kMobileMusic: data.media = g_musicList; break;
    case kMobileRingtones: data.media = g_ringtoneList; break;
    case kMobileEBooks: data.files = g_ebookList; break;
    case kMobileSms: data.conversations = g_smsConversations; break;
    case kMobileContacts: data.contacts = g_contacts; break;
    default: break;
    }
}

// Emptied before each request or cache load, so the copy taken afterwards holds only what that
// call put there, not an earlier phone's or page's entries.
void ClearList(int page) {
    switch (page) {
    case kMobileInstalled: g_installedApps.clear(); break;
    case kMobileUpdatable: g_updatableApps.clear(); break;
    case kMobilePreinstalled: g_preinstalledApps.clear(); break;
    case kMobileAlbum: g_albumPictures.clear(); break;
    case kMobileOtherPictures: g_otherPictures.clear(); break;
    case kMobileVideos: g_videoList.clear(); break;
    case kMobileMusic: g_musicList.clear(); break;
    case kMobileRingtones: g_ringtoneList.clear(); break;
    case kMobileEBooks: g_ebookList.clear(); break;
    case kMobileSms: g_smsConversations.clear(); break;
    case kMobileContacts: g_contacts.clear(); break;
    default: break;
    }
}

// The agent's result counts as success only when above zero; unknown pages give 0.
int Request(int page) {
    CPhoneAgent& agent = g_phoneAgent;
    switch (page) {
    case kMobileInstalled: return agent.GetInstalledApps();
    case kMobileUpdatable: return agent.GetUpdatableApps();
    case kMobilePreinstalled: return agent.GetPreinstalledApps();
    case kMobileVideos: return agent.GetVideos();
    case kMobileMusic: return agent.GetMusic();
    case kMobileRingtones: return agent.GetRingtones();
    case kMobileEBooks: return agent.GetEbooks();
    case kMobileSms: return agent.GetSmsConversations();
    case kMobileContacts: return agent.GetContacts();
    case kMobileAlbum:
    case kMobileOtherPictures: {
        bool other = page == kMobileOtherPictures;
        // A fresh list starts its thumbnails from the first page again.
        (other ? agent.otherPage : agent.albumPage) = 1;
        (other ? agent.otherDone : agent.albumDone) = 0;
        // For the two picture pages a positive value is the picture count; zero, a negative
        // result, or a link that dropped is returned as it is.
        int got = other ? agent.GetOtherPictureCount() : agent.GetAlbumCount();
        if (got <= 0 || !agent.IsConnected()) return got;
        // Which thumbnails the PC holds already; nothing to report is no failure.
        int reported = other ? agent.ReportCachedOtherFiles(kOtherCache) : agent.ReportCachedAlbumFiles(kAlbumCache);
        // Any non-negative report result becomes 1, so a count of 40 with nothing cached yet still
        // counts as success; only a negative report turns into 0.
        return reported < 0 ? 0 : 1;
    }
    default: return 0;
    }
}

} // namespace

// The cache table for each cached page; null for the rest, which IsKeyedPage and LoadCachedPage
// use to tell that a page has no cache.
const char* CacheTableOf(int page) {
    switch (page) {
    case kMobileAlbum: return "photo";
    case kMobileOtherPictures: return "other";
    case kMobileMusic: return "music";
    case kMobileRingtones: return "ring";
    case kMobileEBooks: return "book";
    default: return nullptr;
    }
}

// When facts are known but carry an empty IMEI, they count as unreadable, the same as facts that
// could not be read. When facts are neither known nor unreadable (still on their way), the key
// stays as default-constructed.
LinkedPhoneKey CurrentPhoneKey() {
    LinkedPhoneKey key;
    LinkedPhoneFacts& facts = ProgramPhone().facts;
    if (std::optional<PhoneDeviceInfo> known = facts.Get()) {
        key.state = known->imei.empty() ? LinkedPhoneKey::Unreadable : LinkedPhoneKey::Known;
        if (key.state == LinkedPhoneKey::Known) key.imei = known->imei;
    } else if (facts.IsUnreadable()) {
        key.state = LinkedPhoneKey::Unreadable;
    }
    return key;
}

bool IsKeyedPage(int page) { return CacheTableOf(page) != nullptr; }

// Every page other than other pictures gets the album root.
std::wstring ThumbnailFolder(int page, const std::wstring& imei) {
    return (page == kMobileOtherPictures ? kOtherCache : kAlbumCache) + SafeFileName(imei);
}

PageData FetchPage(int page, const std::wstring& imei) {
    PageData data;
    data.page = page;
    // Out-of-range pages return the PageData as made, with only page set, without taking the lock.
    if (page < 0 || page > kMobileContacts) return data;
    PhoneLockGuard hold;
    // The agent keys what it stores by its own facts: they must be this phone's.
    if (IsKeyedPage(page) && (imei.empty() || g_phoneDevice.imei != imei)) return data;
    ClearList(page);
    int got = Request(page);
    // The link is checked after the request, so a phone that went away during it marks the result
    // not ok.
    data.ok = got > 0 && g_phoneAgent.IsConnected();
    // Copied whether or not ok, so a failed fetch can still carry whatever the agent had listed.
    CopyList(data);
    return data;
}

PageData LoadCachedPage(int page, const std::wstring& imei) {
    PageData data;
    data.page = page;
    data.fromCache = true;
    const char* table = CacheTableOf(page);
    // Without a cache table or an IMEI, the result is returned with only page and fromCache set.
    if (!table || imei.empty()) return data;
    PhoneLockGuard hold;
    // The thumbnails' paths are built from the agent's facts: the same phone's.
    if (g_phoneDevice.imei != imei) return data;
    std::string text;
    try {
        // Cache rows are keyed by the IMEI in ANSI form; an SQLite failure is written to the
        // debugger output and yields an empty result.
        text = PhoneCacheLoad(table, WideToAnsi(imei));
    } catch (const CppSQLite3Exception& e) {
        OutputDebugStringA(e.errorMessage());
        return data;
    }
    Json::Value cached;
    if (text.empty() || !PhoneJson::Parse(text, cached)) return data;
    CPhoneAgent& agent = g_phoneAgent;
    // The list is cleared only after the cached text parsed, so empty or malformed cache text
    // leaves the current list alone.
    ClearList(page);
    int got = 0;
    switch (page) {
    case kMobileAlbum: got = agent.LoadCachedAlbumList(cached); break;
    case kMobileOtherPictures: got = agent.LoadCachedOtherPictureList(cached); break;
    case kMobileMusic: got = agent.LoadCachedMusicList(cached); break;
    case kMobileRingtones: got = agent.LoadCachedRingtoneList(cached); break;
    case kMobileEBooks: got = agent.LoadCachedEbookList(cached); break;
    default: break;
    }
    data.ok = got > 0;
    // The list is copied only on success, unlike FetchPage, so an empty cache load returns no
    // entries.
    if (data.ok) CopyList(data);
    return data;
}
