#pragma once
// What the fake adb and the fake phone answer for the one phone of the
// program tests: its serial in the device list, its packages with the
// phone assistant, and the assistant's reply with the phone's facts.
#include <string>
#include "FakePhone.h"

namespace phonefixture {

// "adb devices": the phone authorised, waiting for consent, or none.
inline constexpr char kDevices[] = "List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n";
inline constexpr char kUnauthorized[] = "List of devices attached\r\nHT4A1JT00042\tunauthorized\r\n\r\n";
inline constexpr char kNoDevices[] = "List of devices attached\r\n\r\n";
// "pm list packages": the phone assistant is installed.
inline constexpr char kPackages[] = "package:com.android.settings\r\npackage:cn.tesselar.phoneassist\r\n";
// ... and a phone without it (every phone lists some packages).
inline constexpr char kPackagesWithoutAssistant[] = "package:com.android.settings\r\n";

// The fake adb's answer files that the phone view tests' scripts name:
// devices.txt, none.txt, packages.txt and success.txt.
template <class Tools>
void WriteAdbAnswers(Tools& tools) {
    tools.File(L"devices.txt", kDevices);
    tools.File(L"none.txt", kNoDevices);
    tools.File(L"packages.txt", kPackages);
    tools.File(L"success.txt", "Success\r\n");
}

// The assistant's answer to the device facts request for a model.
inline std::string Facts(const std::string& model) {
    return FakePhone::Frame(R"({"model":")" + model + R"(","imei":"8600","romAll":1073741824})");
}

} // namespace phonefixture
