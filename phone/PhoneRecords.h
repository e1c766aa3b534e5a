#pragma once
// Records of the phone assistant's replies and the program-wide lists the
// requests fill. The lists and device fields are written only while
// PhoneLock is held; readers read them on the thread that loaded them or
// after the load.
#include <string>
#include <vector>

// One installed app.
struct PhoneAppInfo {
    std::wstring iconPath;      // "Cache\icons\" + app name + ".png"
    std::wstring appName;
    std::wstring packageSize;
    std::wstring location;
    std::wstring packageName;
    std::wstring version;
};

// One app the store has a newer version of.
struct UpdatableAppInfo {
    std::wstring iconUrl;
    std::wstring appName;
    std::wstring installedVersion;
    std::wstring storeVersion;
    std::wstring size;
    std::wstring downloadUrl;
    std::wstring imageUrl;
    std::wstring packageFileName;  // token + ".APK"
    std::wstring packageName;
};

// Five texts whose meaning depends on the list:
//  pre-installed apps: icon path, app name, (empty), package size, package name;
//  videos: file name, thumbnail path, time, size, phone path;
//  e-books: name, path, type, size, time.
struct PhoneFileInfo {
    std::wstring field[5];
};

// One album or other picture.
struct PhonePictureInfo {
    int flag = 0;                   // 0 album, 1 other pictures
    std::wstring url;
    std::wstring thumbnailPath;
    unsigned count = 0;
    std::wstring thumbnailFileName;
};

// Seven texts. Music: title, time, artist, album, size, added, phone path.
// Ringtones: title, location, type, time, size, added, phone path.
struct PhoneMediaInfo {
    std::wstring field[7];
};

// One conversation with one correspondent.
struct SmsConversation {
    std::wstring name;
    std::wstring phoneNumber;
    std::vector<std::wstring> times;
    int messageCount = 0;
    std::vector<int> whoSaid;          // 1 the other party, 0 the phone's owner
    std::vector<std::wstring> texts;
    std::vector<std::wstring> wrappedTexts;
    std::vector<int> lineCounts;
};

// One contact; its group lists always end with "未分组" and flag 0.
struct ContactInfo {
    std::wstring name;
    std::vector<std::wstring> phoneNumbers;
    int position = 0;
    std::vector<std::wstring> groupNames;
    std::vector<std::wstring> groups;
    std::vector<int> groupFlags;
};

// Facts of the connected phone (the last reply's, kept after a disconnect).
struct PhoneDeviceInfo {
    float romUse = 0, romAll = 0, sdUse = 0, sdAll = 0;  // MB
    std::wstring model, cpu, system_version, ram, root, battery;
    std::wstring imei, market_version, help_version;
};

extern PhoneDeviceInfo g_phoneDevice;

extern std::vector<PhoneAppInfo> g_installedApps;
extern std::vector<UpdatableAppInfo> g_updatableApps;
extern std::vector<PhoneFileInfo> g_preinstalledApps;
extern int installedAppReplies;
extern int preinstalledAppReplies;

extern std::vector<PhonePictureInfo> g_albumPictures;
extern std::vector<PhonePictureInfo> g_otherPictures;
extern std::vector<PhoneMediaInfo> g_musicList;
extern std::vector<PhoneMediaInfo> g_ringtoneList;
extern std::vector<PhoneFileInfo> g_ebookList;
extern std::vector<PhoneFileInfo> g_videoList;
extern std::vector<SmsConversation> g_smsConversations;
extern std::vector<ContactInfo> g_contacts;
extern int videoReplies;
extern int albumStatus;
extern int otherStatus;
