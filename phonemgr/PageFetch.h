#pragma once
// The lists of the phone manager's pages, fetched on the page worker. Every
// fetch runs its request inside PhoneLock and copies the program-wide list
// before letting go, so the window reads its own copy on the user-interface
// thread and never a list that a request is refilling.
#include <string>
#include <vector>
#include "PhoneRecords.h"

enum MobilePageId {
    kMobileInstalled = 0,
    kMobileUpdatable = 1,
    kMobilePreinstalled = 2,
    kMobileAlbum = 3,
    kMobileOtherPictures = 4,
    kMobileVideos = 5,
    kMobileMusic = 6,
    kMobileRingtones = 7,
    kMobileEBooks = 8,
    kMobileSms = 9,
    kMobileContacts = 10,
    kMobileManager = 11,   // marks itself shown, loads nothing
    kMobilePageCount = 12,
};

// What the phone manager keys the linked phone's own data by (its cached
// lists, its thumbnail folders): the IMEI of its facts. Until they come the
// key is being read; a phone whose facts cannot be read, or that names no
// IMEI, has none, as nothing would tell its data from another phone's.
struct LinkedPhoneKey {
    enum State { Known, Reading, Unreadable };
    State state = Reading;
    std::wstring imei;   // Known only
};
LinkedPhoneKey CurrentPhoneKey();
// The pages whose data is kept per phone (3, 4, 6, 7, 8).
bool IsKeyedPage(int page);

// What one load of a page brought.
struct PageData {
    int page = -1;
    int phone = 0;            // which link's phone it came from (the window's count of links)
    bool ok = false;          // the phone answered (a cached list: the cache had one)
    bool fromCache = false;
    // A keyed page loaded nothing: its phone's key was not Known.
    LinkedPhoneKey::State key = LinkedPhoneKey::Known;
    bool folderFailed = false;  // the thumbnail folder could not be made
    std::vector<PhoneAppInfo> installed;
    std::vector<UpdatableAppInfo> updatable;
    std::vector<PhoneFileInfo> files;          // pre-installed apps, videos, e-books
    std::vector<PhoneMediaInfo> media;         // music, ringtones
    std::vector<PhonePictureInfo> pictures;    // album, other pictures
    std::vector<SmsConversation> conversations;
    std::vector<ContactInfo> contacts;
};

// Asks the phone for the page's list. ok is false when the request failed
// or the link dropped during it, so a failure never reads as an empty list.
// A keyed page is asked only of the phone whose IMEI is given (the agent's
// facts must be that phone's).
PageData FetchPage(int page, const std::wstring& imei = std::wstring());
// The list last cached for the phone of that IMEI (keyed pages); ok is
// false when there is none, it does not parse, or the agent's facts are
// another phone's.
PageData LoadCachedPage(int page, const std::wstring& imei);

// The thumbnail folder of a picture page for the phone of that IMEI:
// "Cache\pictures\" or "Cache\otherPic\" + IMEI (a safe name).
std::wstring ThumbnailFolder(int page, const std::wstring& imei);
// Phone-cache table of a media page; null for others.
const char* CacheTableOf(int page);
