#pragma once
// Values the emulator downloader sends to the statistics server, and the
// URL encoding of its query texts.
#include <windows.h>
#include <string>

// "QelConfig.ini" beside the module that holds this code / beside the program.
std::wstring LibraryConfigPath();
std::wstring ProgramConfigPath();
std::wstring ReadConfigText(const std::wstring& path, const wchar_t* key, const wchar_t* defaultValue, DWORD maxChars);

// First network adapter's address as "00-1A-2B-3C-4D-5E"; "00-00-00-00-00-00" without one.
std::wstring GetAdapterAddress();
// "Channel" of the program's settings file, "(null)" when missing.
std::wstring GetChannel(const std::wstring& programConfig = ProgramConfigPath());
// The processor's name from the registry; empty when unknown.
std::wstring GetProcessorName();
// Applied to UTF-8 bytes (WideToUtf8). Letters and digits stay, "=" and "&" stay, white space becomes "+",
// every other byte "%XX".
std::string UrlEncode(const std::string& bytes);

// The statistics host ("host" or "host:port"), setting "StatHost".
std::wstring GetStatHost(const std::wstring& libraryConfig = LibraryConfigPath());
