/*
 * Defines the program-wide reply lists, device facts and counters that PhoneRecords.h declares,
 * all starting empty or zero.
 */
#include "PhoneRecords.h"

PhoneDeviceInfo g_phoneDevice;

std::vector<PhoneAppInfo> g_installedApps;
std::vector<UpdatableAppInfo> g_updatableApps;
std::vector<PhoneFileInfo> g_preinstalledApps;
int installedAppReplies = 0;
int preinstalledAppReplies = 0;

std::vector<PhonePictureInfo> g_albumPictures;
std::vector<PhonePictureInfo> g_otherPictures;
std::vector<PhoneMediaInfo> g_musicList;
std::vector<PhoneMediaInfo> g_ringtoneList;
std::vector<PhoneFileInfo> g_ebookList;
std::vector<PhoneFileInfo> g_videoList;
std::vector<SmsConversation> g_smsConversations;
std::vector<ContactInfo> g_contacts;
int videoReplies = 0;
// The two picture statuses start at -1, unlike the reply counters.
int albumStatus = -1;
int otherStatus = -1;
