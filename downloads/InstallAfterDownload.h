#pragma once
// Installs finished packages on the phone, one at a time, on a thread of
// their own: over USB through adb, over WiFi by handing the request to the
// phone assistant. The record goes 2 (or 3, 5 again) -> 4 installing ->
// 3 installed or 5 install failed.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>
#include "DownloadRecords.h"

class CAdbTool;

// What the install needs from the rest of the program. The download list
// and the phone link fill these in. Left empty, reloadFinishedList goes to
// the finished list window (g_finishedListWnd), messageBox shows a plain
// message box, installFailed a message box with InstallFailedText, and the
// others do nothing. Each state is a step of the task model too, which the
// finished list reads.
struct InstallHooks {
    CAdbTool* adb = nullptr;
    // True while the phone is linked over WiFi rather than USB.
    std::function<bool()> linkedOverWifi;
    // Hands the install to the phone assistant; true when the request went
    // out. Its answer arrives later as OnWifiInstallDone or OnWifiInstallFailed.
    std::function<bool(const std::wstring& fileName, int64_t sizeBytes)> wifiInstall;
    // The task's record changed to `state` (after its step in the task model).
    std::function<void(uint16_t taskId, DownloadState state)> note;
    std::function<void(const std::wstring& appName, const std::wstring& text)> toast;
    std::function<void(const std::wstring& text)> messageBox;
    // An install over USB ended without success (no phone, or the phone
    // refused it): the game's name and the reason in the user's words.
    std::function<void(const std::wstring& appName, const std::wstring& reason)> installFailed;
    std::function<void()> reloadFinishedList;
    std::function<void()> showDisconnected;
    // adb found no phone for an install over USB: a USB link shows as gone.
    std::function<void()> usbPhoneGone;
};
void SetInstallHooks(const InstallHooks& hooks);
// Changes some hooks and keeps the others (each owner fills its own).
void UpdateInstallHooks(const std::function<void(InstallHooks&)>& change);

// Starts installing the task's recorded package unless an install runs.
// False when one runs (the task keeps its state) or the task has no record.
bool StartInstall(uint16_t taskId);
// The same with the package path known to the caller (a finished download,
// the list's reinstall and retry buttons).
bool StartInstallFile(uint16_t taskId, const std::wstring& packagePath);

// A download has completed (its package at its final path, its record in
// state 2): installs it, or tells the user to install it from the list
// later when another install runs. User-interface thread.
void InstallFinishedDownload(uint16_t taskId, const std::wstring& packagePath);
// Makes every finished download install (the finished-download handler);
// the program does so at start.
void InstallEachFinishedDownload();

// The phone assistant's answer to a WiFi install. Each WiFi install waits
// for its own answer; answers come in the order the requests went out, so
// each one settles the oldest install still waiting.
void OnWifiInstallDone();
void OnWifiInstallFailed();
// The WiFi link was found dead: every install still waiting for the
// phone's answer has failed, as OnWifiInstallFailed settles one. False when
// none was waiting.
bool FailWaitingWifiInstalls();

// Waits until the last started install thread has ended; false on time-out.
bool WaitForInstallThread(DWORD timeoutMs);

// The texts the user sees (besides the states' own, DownloadStates.h).
extern const wchar_t kNoDeviceText[];            // "安装失败，设备未连接"
extern const wchar_t kNoDeviceReason[];          // "设备未连接"
// "安装失败，" followed by the reason (kNoDeviceText for kNoDeviceReason).
std::wstring InstallFailedText(const std::wstring& reason);
extern const wchar_t kWifiSentText[];            // "已发送"
extern const wchar_t kWifiSendFailedText[];      // "发送失败"
extern const wchar_t kWifiLostText[];            // "WIFI连接已断开，发送失败。请重新扫描二维码建立连接。"
extern const wchar_t kInstallBusyText[];         // "下载已完成，但目前有应用正在安装，请您稍后去下载列表中点击安装。"
