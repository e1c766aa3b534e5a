#pragma once
// MMData.db: the last JSON list reply of each kind, per phone (IMEI).
#include <string>
#include "CppSQLite3.h"
#include "Lock.h"

extern CppSQLite3DB PhoneCacheDb;
extern CriticalSection PhoneCacheLock;
// music, ring, video, book, photo, other, installed, updateApp, mannerApp
extern const char* const PhoneCacheTableNames[9];

void PhoneCacheOpen(const std::wstring& path);
// Opens the file (created when missing) and creates the nine tables; any
// thread.
void PhoneCacheInit(const std::wstring& path);
// name must be one of PhoneCacheTableNames.
void PhoneCacheCreateTable(const char* name);
void PhoneCacheStore(const char* name, const std::string& imei, const std::string& json);
std::string PhoneCacheLoad(const char* name, const std::string& imei);
