#pragma once
// Private messages of the phone manager window.
#include <windows.h>

constexpr UINT WM_MOBILE_SMS_READY = WM_USER + 155;
constexpr UINT WM_MOBILE_CONTACTS_READY = WM_USER + 156;
constexpr UINT WM_MOBILE_MUSIC_READY = WM_USER + 157;
constexpr UINT WM_MOBILE_RING_READY = WM_USER + 158;
constexpr UINT WM_MOBILE_EBOOK_READY = WM_USER + 159;
constexpr UINT WM_MOBILE_ALBUM_READY = WM_USER + 160;
constexpr UINT WM_MOBILE_OTHERPIC_READY = WM_USER + 161;
// The page worker has results waiting (the window takes them itself).
constexpr UINT WM_MOBILE_PAGE_LOADED = WM_USER + 162;
// A thumbnail file has arrived; wParam the page (3 album, 4 other pictures).
constexpr UINT WM_MOBILE_THUMBNAIL = WM_USER + 163;
// The package the user picked to install has been read (aapt, on a worker).
constexpr UINT WM_MOBILE_LOCAL_APK_READ = WM_USER + 164;
