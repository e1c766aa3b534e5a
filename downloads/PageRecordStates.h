#pragma once
// What a store page learns about the download records: the state message
// handed to its "appUpdateCallback", and the reads behind it. Every read
// holds the record lock until its rows are read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "PhoneSession.h"   // how the phone is linked decides which records a page sees

struct PageRecordState {
    std::wstring package;      // apkpkname
    int64_t versionNumber = 0; // versionnum
    int state = 0;             // DownloadState
};

// {"list":[{"pn":..,"st":..,"vn":..},..],"status":"init"} (or "list":null
// when empty), compact, members in name order, ending in a line feed.
std::string PageStateMessage(const std::vector<PageRecordState>& records);

// Every record, newest first; installed ones only while a phone is connected.
// Errors arrive as CppSQLite3Exception.
std::vector<PageRecordState> ReadPageRecordStates(bool phoneConnected);
// The record of one task, installed or not.
std::optional<PageRecordState> ReadTaskRecordState(uint16_t taskId);
// True when no record has this file name and version, or that record is
// installed: the page may offer the download.
bool IsPackageOffered(const std::wstring& apkFileName, const std::wstring& version);
