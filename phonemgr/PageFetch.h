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

// What one load of a page brought.
struct PageData {
    int page = -1;
    int phone = 0;            // which link's phone it came from (the window's count of links)
    bool ok = false;          // the phone answered (a cached list: the cache had one)
    bool fromCache = false;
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
PageData FetchPage(int page);
// The list last cached for the connected phone (media pages 3, 4, 6, 7, 8);
// ok is false when there is none or it does not parse.
PageData LoadCachedPage(int page);

// The thumbnail folder of a picture page for the connected phone:
// "Cache\pictures\" or "Cache\otherPic\" + IMEI (a safe name).
std::wstring ThumbnailFolder(int page);
// Phone-cache table of a media page; null for others.
const char* CacheTableOf(int page);
