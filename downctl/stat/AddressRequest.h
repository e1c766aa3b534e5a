#pragma once
// The request that asks the statistics server where the emulator's
// installer lies: "mg_stat.fcg?u=2102&..." posted to the statistics host.
#include <string>

class CStatReporter;

// The object path of the request: product version, adapter address,
// channel, processor name, the virtualisation result and the module label
// (UTF-8, URL-encoded).
std::string DownloadAddressQuery(const CStatReporter& settings, int virtualisation, const std::wstring& label);
// Posts the request and returns the answer (at most 1024 bytes, ANSI code
// page); empty when the server cannot be reached or answers with an error.
std::wstring RequestDownloadAddress(const CStatReporter& settings, int virtualisation, const std::wstring& label);
