/*
 * Sets up and tears down each phone test. SetUp creates a numbered temporary folder, makes it
 * current and the program folder, adds an empty Cache folder, clears the global lists, and sets
 * the agent's time-out, port and hooks. The hooks count connect calls and disconnects and collect
 * box texts under boxMutex_, which Boxes copies out for the test thread. ExpectFault runs one
 * request against its own fake phone and checks the result, the box, the link state and the
 * elapsed time.
 */
#include "PhoneFixture.h"
#include "FileUtil.h"
#include <shellapi.h>
#include "ModulePath.h"

void PhoneFixture::ClearLists()
{
    g_phoneDevice = PhoneDeviceInfo();
    g_installedApps.clear();
    g_updatableApps.clear();
    g_preinstalledApps.clear();
    g_albumPictures.clear();
    g_otherPictures.clear();
    g_musicList.clear();
    g_ringtoneList.clear();
    g_ebookList.clear();
    g_videoList.clear();
    g_smsConversations.clear();
    g_contacts.clear();
    // Reset together with the lists so no count or status from an earlier test in the same process
    // carries over.
    installedAppReplies = preinstalledAppReplies = videoReplies = 0;
    albumStatus = otherStatus = -1;
}

void PhoneFixture::SetUp()
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    startFolder_ = current;
    // The static counter gives each SetUp in one process its own folder, and the process id keeps
    // processes apart: process 42's third test uses phonetest_42_3.
    static int run = 0;
    folder = GetTempDir() + L"\\phonetest_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++run);
    CreateDirectoryW(folder.c_str(), nullptr);
    SetCurrentDirectoryW(folder.c_str());   // the tests read the cache files by relative paths
    SetProgramFolder(folder);
    CreateDirectoryW(L"Cache", nullptr);
    ClearLists();
    agent.SetTimeout(kTestTimeoutMs);
    agent.SetUsbPort(FakePhone::FreePort());
    agent.SetMarketBaseUrl(L"http://m.example");
    CPhoneAgent::Hooks hooks;
    // Returns whatever forwardWorks holds, so a test makes the port forward fail by storing false.
    hooks.connectService = [this] {
        ++connectCalls;
        return forwardWorks.load();
    };
    hooks.disconnected = [this] { ++disconnects; };
    // Counts a box shown while this thread holds PhoneLock, or shown before any disconnect notice;
    // ExpectFault requires both counts to stay zero.
    hooks.showBox = [this](const std::wstring& text) {
        if (PhoneLock.HeldByCurrentThread())
            ++boxesUnderLock;
        if (disconnects == 0)
            ++boxesBeforeDisconnect;
        std::lock_guard<std::mutex> hold(boxMutex_);
        boxes_.push_back(text);
    };
    agent.SetHooks(hooks);
}

void PhoneFixture::TearDown()
{
    phone.Stop();
    agent.Close();
    SetCurrentDirectoryW(startFolder_.c_str());
    SetProgramFolder(L"");
    // SHFileOperation wants a double-zero-terminated list.
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW remove{};
    remove.wFunc = FO_DELETE;
    remove.pFrom = from.c_str();
    remove.fFlags = FOF_NO_UI;
    SHFileOperationW(&remove);
}

std::vector<std::wstring> PhoneFixture::Boxes()
{
    std::lock_guard<std::mutex> hold(boxMutex_);
    return boxes_;
}

std::string PhoneFixture::ReadFile(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing file reads as the text <missing>, which tests compare against to show nothing was
    // written.
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void PhoneFixture::ExpectFault(const char* code, const FakePhone::Answer& answer, const std::function<int()>& request,
                               int result, const wchar_t* box, bool linkDropped)
{
    FakePhone fake;
    ASSERT_TRUE(fake.Listen(0));
    agent.SetUsbPort(fake.Port());
    fake.Script(code, answer);
    int disconnectsBefore = disconnects;
    size_t boxesBefore = Boxes().size();
    DWORD start = GetTickCount();
    EXPECT_EQ(request(), result);
    // The difference is taken in unsigned DWORD, so a tick-count wrap-around still gives the
    // elapsed milliseconds.
    EXPECT_LT(GetTickCount() - start, 2 * kTestTimeoutMs);  // one time-out, never two
    std::vector<std::wstring> boxes = Boxes();
    if (box) {
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back(), box);
    } else {
        EXPECT_EQ(boxes.size(), boxesBefore);
    }
    EXPECT_EQ(agent.IsConnected(), !linkDropped);
    EXPECT_EQ(disconnects - disconnectsBefore, linkDropped ? 1 : 0);
    EXPECT_EQ(boxesUnderLock, 0);
    EXPECT_EQ(boxesBeforeDisconnect, 0) << "a box came before the link's end was told";
    agent.Close();
    fake.Stop();
}
