/*
 * Builds, per test, a phone manager that talks to a local fake phone and to fake adb and aapt
 * tools. SetUp scripts the tools, points the global phone agent at the fake phone's port and
 * publishes the phone's facts under a unique tag. It then replaces the manager's services with
 * lambdas that record boxes, downloads and save prompts into fixture fields the tests set and
 * read. TearDown undoes the services, the link and the facts before stopping the phone. The static
 * helpers build the reply frames the fake phone is scripted with.
 */
#include "MobileFixture.h"

#include "CxImage.h"
#include "FileUtil.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "PhoneLock.h"
#include "PhoneSession.h"
#include "TextConvert.h"

void MobileFixture::SetUp() {
    static int run = 0;
    // The process id plus a per-process run counter keeps each test's IMEI and cache folder apart;
    // process 4242's second test gets "m4242_2".
    tag = L"m" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++run);
    ::CreateDirectoryW(ProgramPath(L"Cache").c_str(), nullptr);
    // The port the fake phone ends up on is read back with Port() when the agent is configured
    // below.
    ASSERT_TRUE(phone.Listen(0));
    tools = std::make_unique<FakeTools>(tag);
    tools->File(L"success.txt", "\tpkg: /data/app/x.apk\r\nSuccess\r\n");
    tools->File(L"devices.txt", "List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n");
    // The devices rule makes adb see the phone, and an uninstall is answered with the success
    // output written above.
    tools->Script(std::string(kPhoneOnUsb) + "when uninstall\noutput success.txt\nwhen *\n");
    adb = std::make_unique<CAdbTool>(tools->aaptPath, tools->adbPath, L"");
    g_phoneAgent.Close();
    // The link is marked as linked before the facts are published, so pages opened by a test find
    // a phone with a known IMEI.
    ProgramPhone().link.Set(kPhoneLinked, false);
    PhoneKnown(tag);
    g_phoneAgent.SetUsbPort(phone.Port());
    g_phoneAgent.SetTimeout(3000);
    g_phoneAgent.SetUiThread(::GetCurrentThreadId());
    g_phoneAgent.SetMarketBaseUrl(L"http://m.example");
    CPhoneAgent::Hooks hooks;
    hooks.connectService = [] { return true; };
    hooks.disconnected = [] {};
    hooks.showBox = [](const std::wstring&) {};
    g_phoneAgent.SetHooks(hooks);

    MobileServices& services = PhoneManagerServices();
    // Reset first, so no lambda from an earlier test, which captured that fixture's this, survives
    // into this one.
    services = {};
    services.adb = adb.get();
    services.linkedOverWifi = [this] { return overWifi; };
    services.messageBox = [this](HWND, const std::wstring& text, UINT type) {
        boxes.push_back(text);
        // Only yes/no boxes take the test's answer; every other box is answered IDOK.
        return (type & MB_YESNO) ? boxAnswer : IDOK;
    };
    services.startDownload = [this](const std::wstring& icon, const std::wstring& url, const std::wstring& file,
                                    const std::wstring& name, const std::wstring& version,
                                    const std::wstring& package) {
        downloads.push_back({icon, url, file, name, version, package});
        // The call is refused once the count passes downloadsAccepted; with it set to 1, the first
        // download is accepted and the second refused.
        return static_cast<int>(downloads.size()) <= downloadsAccepted;
    };
    services.chooseSaveFile = [this](HWND, const std::wstring& name) {
        saveAsked.push_back(name);
        return saveChoice;
    };
}

void MobileFixture::TearDown() {
    // Cleared before anything else, since these lambdas capture this and the fixture is about to
    // go.
    PhoneManagerServices() = {};
    ProgramPhone().link.Set(kNoPhone, false);
    ProgramPhone().facts.Forget();
    phone.Stop();
    g_phoneAgent.Close();
}

void MobileFixture::PhoneKnown(const std::wstring& imei) {
    // The lock is held across the whole rewrite, so g_phoneDevice is never seen half reset.
    PhoneLockGuard hold;
    g_phoneDevice = PhoneDeviceInfo();
    g_phoneDevice.imei = imei;
    LinkedPhoneFacts& facts = ProgramPhone().facts;
    facts.Publish(facts.Forget(), g_phoneDevice);
}

bool MobileFixture::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (!done()) {
        // Unsigned subtraction keeps the elapsed time right even if the tick count wraps between
        // reads.
        if (::GetTickCount() - start > timeoutMs) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    }
    return true;
}

int MobileFixture::Requests(const std::string& code) {
    int count = 0;
    for (const FakePhone::Request& request : phone.Requests()) count += request.code == code ? 1 : 0;
    return count;
}

std::vector<std::wstring> MobileFixture::AdbLines(const wchar_t* containing) {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : tools->Log())
        if (line.find(containing) != std::wstring::npos) lines.push_back(line);
    return lines;
}

std::string MobileFixture::Png(int size, COLORREF color) {
    CxImage picture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.SetPixelColor(x, y, RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 255});
    std::vector<uint8_t> bytes;
    picture.Encode(bytes, CXIMAGE_FORMAT_PNG);
    return std::string(bytes.begin(), bytes.end());
}

std::string MobileFixture::InstalledReply(const std::vector<std::string>& names, const std::string& prefix) {
    std::string replies;
    int left = static_cast<int>(names.size());
    for (const std::string& name : names) {
        // With three names, the icons' red parts are 120, 80 and 40 and num counts 3, 2, 1; leng
        // carries the icon's byte count.
        std::string icon = Png(48, RGB(40 * left % 255, 120, 200));
        replies += FakePhone::Frame("{\"appname\":\"" + prefix + name + "\",\"num\":" + std::to_string(left--) +
                                        ",\"leng\":\"" + std::to_string(icon.size()) +
                                        "\",\"apksize\":\"12MB\",\"location\":\"phone\",\"packagename\":\"com." +
                                        name + "\",\"version\":\"1.0\"}",
                                    icon);
    }
    return replies;
}

std::string MobileFixture::UpdatableReply(const std::vector<std::string>& names, const std::string& prefix) {
    std::string items;
    for (const std::string& name : names) {
        if (!items.empty()) items += ",";
        // The token is "t" plus the name, so "two" yields token=ttwo in the download URL the page
        // builds.
        items += "{\"iconPath\":\"http://i.example/" + name + ".png\",\"name\":\"" + prefix + name +
                 "\",\"version1\":\"1.0\",\"version2\":\"2.0\",\"size\":\"8MB\",\"token\":\"t" + name +
                 "\",\"id\":\"7\",\"imageUrl\":\"http://i.example/" + name + "-big.png\",\"packagename\":\"com." +
                 name + "\"}";
    }
    return FakePhone::Frame("[" + items + "]");
}

std::string MobileFixture::PictureList(const std::vector<std::string>& titles) {
    std::string items;
    for (const std::string& title : titles) {
        if (!items.empty()) items += ",";
        items += "{\"url\":\"/sdcard/DCIM/" + title + "\",\"title\":\"" + title + "\",\"count\":1}";
    }
    return FakePhone::Frame("[" + items + "]");
}

std::string MobileFixture::PicturePage(const std::string& title, int status, COLORREF color) {
    std::string picture = Png(64, color);
    // The page's status rides in "leng" (2 when more pages follow, 1 for the last), and "picsize"
    // is the PNG's byte count.
    return FakePhone::Frame("{\"leng\":" + std::to_string(status) + ",\"title\":\"" + title + "\",\"picsize\":\"" +
                                std::to_string(picture.size()) + "\"}",
                            picture);
}
