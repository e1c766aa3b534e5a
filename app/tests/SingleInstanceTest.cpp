// The single-instance rule between real processes: the program file started
// a second time finds the first instance's window, restores it, forwards its
// argument and exits.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <string>
#include <vector>
#include "FileUtil.h"
#include "ProductName.h"
#include "ProgramUnderTest.h"
#include "SingleInstance.h"
#include "StartArgument.h"
#include "TestHttpServer.h"
#include "TestProcess.h"
#include "resource.h"
#include "Wnd.h"

namespace {

// A name of this run's own: other test runs may share the Wine session.
std::wstring UniqueName(const wchar_t* base) {
    return base + std::to_wstring(::GetCurrentProcessId());
}

// The program under a name of this test's own: the mutex and the window
// property are named after the file, so nothing else collides with it.
std::wstring ProgramCopy(const std::wstring& name) {
    std::wstring source = GetModuleDir() + L"..\\korvessa\\korvessa.exe";
    std::wstring copy = GetModuleDir() + name + L".exe";
    EXPECT_TRUE(::CopyFileW(source.c_str(), copy.c_str(), FALSE)) << "no program at ..\\korvessa";
    return copy;
}

HANDLE Start(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info))
        return nullptr;
    ::CloseHandle(info.hThread);
    return info.hProcess;
}

void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// Waits for the process while this thread keeps handling messages; its exit code, or -1.
long WaitPumping(HANDLE process, DWORD timeoutMs = 60000) {
    DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        DWORD r = ::MsgWaitForMultipleObjects(1, &process, FALSE, 200, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            DWORD code = 0;
            ::GetExitCodeProcess(process, &code);
            return static_cast<long>(code);
        }
        Pump();
    }
    return -1;
}

// Stands in for a first instance: owns the mutex and has a window with the
// property, or (marked false) one without it yet, as while it starts.
class FirstInstance : public CWnd {
public:
    explicit FirstInstance(const std::wstring& name, bool marked = true) : name_(name) {
        mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
        CreateEx(0, nullptr, L"first instance", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0);
        if (marked) Mark();
    }
    void Mark() { ::SetPropW(m_hWnd, name_.c_str(), reinterpret_cast<HANDLE>(1)); }
    ~FirstInstance() override {
        DestroyWindow();
        ::CloseHandle(mutex);
    }
    std::vector<std::wstring> received;
    std::vector<DWORD> sizes;
    HANDLE mutex = nullptr;

private:
    std::wstring name_;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COPYDATA) {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            EXPECT_EQ(data->dwData, 0u);
            sizes.push_back(data->cbData);
            received.push_back(CopyDataText(data).value_or(L"<refused>"));
            return TRUE;
        }
        return Default();
    }
};

struct ForwardCase { const wchar_t* arguments; const wchar_t* text; };

struct RemoveFile {
    std::wstring path;
    ~RemoveFile() { ::DeleteFileW(path.c_str()); }
};


TEST(SingleInstance, SecondStartForwardsItsArgumentAndExits) {
    const std::wstring name = UniqueName(L"si_forward");
    std::wstring program = ProgramCopy(name);
    FirstInstance first(name);
    struct Cleanup { std::wstring path; ~Cleanup() { ::DeleteFileW(path.c_str()); } } cleanup{program};
    const ForwardCase cases[] = {
        {L"vqapp://A&B&C&D&E&F/", L"vqapp://A&B&C&D&E&F/"},
        {L"vqapp://&https://d/x.apk&x.apk&n&1&p", L"vqapp://&https://d/x.apk&x.apk&n&1&p"},
        {L"-vqemu \"C:\\a b.apk\"", L"-vqemuC:\\a b.apk"},
        {L"\"C:\\games\\x y.apk\" second", L"C:\\games\\x y.apk"},
        {L"vqapp://http%3A%2F%2Fi&http://d/x.apk&x.apk&%E4%B8%AD&1.0&com.x", L"vqapp://http%3A%2F%2Fi&http://d/x.apk&x.apk&%E4%B8%AD&1.0&com.x"},
    };
    for (const auto& c : cases) {
        first.received.clear();
        first.sizes.clear();
        ::ShowWindow(first, SW_MINIMIZE);
        Pump();
        HANDLE second = Start(program, c.arguments);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(WaitPumping(second), 0) << "the second instance did not end";
        ::CloseHandle(second);
        ASSERT_EQ(first.received.size(), 1u) << c.arguments;
        EXPECT_EQ(first.received[0], c.text);
        EXPECT_EQ(first.sizes[0], (wcslen(c.text) + 1) * 2) << "text and its NUL, UTF-16";
        EXPECT_FALSE(::IsIconic(first)) << "restored";
    }
}

TEST(SingleInstance, SecondStartWithoutArgumentRestoresAHiddenFirstAndSendsNothing) {
    const std::wstring name = UniqueName(L"si_restore");
    std::wstring program = ProgramCopy(name);
    struct Cleanup { std::wstring path; ~Cleanup() { ::DeleteFileW(path.c_str()); } } cleanup{program};
    FirstInstance first(name);
    ASSERT_FALSE(::IsWindowVisible(first));
    HANDLE second = Start(program, L"");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitPumping(second), 0);
    ::CloseHandle(second);
    EXPECT_TRUE(::IsWindowVisible(first));
    EXPECT_TRUE(first.received.empty());
}

// Two starts of the real program: the first shows its main window and takes
// forwarded arguments, malformed messages included, without harm.
TEST(SingleInstance, RealFirstInstanceTakesForwardedArguments) {
    const std::wstring name = UniqueName(L"si_pair");
    std::wstring program = ProgramCopy(name);
    HANDLE firstProcess = Start(program, L"");
    ASSERT_NE(firstProcess, nullptr);
    // Ends the first instance and removes the copy whatever the outcome.
    struct Cleanup {
        HANDLE process; std::wstring path;
        ~Cleanup() {
            ::TerminateProcess(process, 0);
            ::WaitForSingleObject(process, 10000);
            ::CloseHandle(process);
            ::DeleteFileW(path.c_str());
        }
    } cleanup{firstProcess, program};
    HWND window = nullptr;
    // The property comes before the rest of the window's set-up: wait until it is shown.
    uiprobe::WaitUntil([&] { return (window = FindInstanceWindow(name)) != nullptr && ::IsWindowVisible(window); },
                       60000);
    ASSERT_NE(window, nullptr) << "the first instance shows no main window";
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title).rfind(L"tesselar手游助手", 0), 0u);

    ::ShowWindow(window, SW_MINIMIZE);
    HANDLE second = Start(program, L"vqapp://a&b&c&d&e&f/");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitPumping(second), 0);
    ::CloseHandle(second);
    EXPECT_FALSE(::IsIconic(window));

    // Short, odd-sized, unterminated and huge messages do no harm: the
    // first instance keeps running.
    std::vector<wchar_t> huge(2 * 1024 * 1024, L'x');
    const wchar_t odd[] = L"-vqemuC:\\x.apk";
    struct { const void* data; DWORD size; } messages[] = {
        {nullptr, 0}, {odd, 1}, {odd, 7}, {odd, 12}, {nullptr, 16},
        {huge.data(), static_cast<DWORD>(huge.size() * 2)},
    };
    for (auto& m : messages) {
        COPYDATASTRUCT data{0, m.size, const_cast<void*>(m.data)};
        DWORD_PTR result = 0;
        LRESULT sent = ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_NORMAL, 20000, &result);
        // The system may refuse to carry a huge message; when it is carried, it is answered.
        if (m.size < 65536) {
            EXPECT_NE(sent, 0) << "message of " << m.size << " bytes";
        }
    }
    EXPECT_EQ(::WaitForSingleObject(firstProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(::IsWindow(window));
}

// A later start ends once the first instance has its argument, whatever the
// first then shows: here a box nobody answers while the later start runs.
TEST(SingleInstance, ALaterStartEndsWhileTheFirstShowsABox) {
    ProgramUnderTest program(L"si_box");
    // A file where the download folder belongs: a link cannot be downloaded.
    WriteFileBytes(program.Dir() + L"download", "");
    ASSERT_TRUE(program.Start());
    struct Case { const wchar_t* argument; std::wstring item; const wchar_t* text; };
    const Case cases[] = {
        {L"-vqemu", program.Dir() + L"missing.apk", L"这不是商店的游戏，也不是本机磁盘上的游戏文件"},
        {L"vqapp://&http://127.0.0.1:9/x.apk&x.apk&X&1.0&com.example.x/", L"", L"下载目录无法写入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(program.StartSecond(c.argument, c.item)) << "the later start waited";
        HWND box = uiprobe::WaitForDialog(program.ProcessId(), 60000, [&](HWND d) {
            return uiprobe::MessageText(d).find(c.text) != std::wstring::npos;
        });
        ASSERT_TRUE(box);
        wchar_t caption[64] = {};
        ::GetWindowTextW(box, caption, 64);
        EXPECT_STREQ(caption, kProductName);
        uiprobe::PressId(box, IDOK);
        EXPECT_TRUE(uiprobe::WaitUntil([&] { return !::IsWindow(box); }, 20000));
    }
}

// A later start that finds the first instance still starting (the mutex
// owned, no window yet) waits for its window and hands its link over.
TEST(SingleInstance, ALaterStartWaitsForTheWindowOfAFirstStillStarting) {
    const std::wstring name = UniqueName(L"si_early");
    std::wstring program = ProgramCopy(name);
    RemoveFile cleanup{program};
    FirstInstance first(name, false);
    HANDLE second = Start(program, L"vqapp://A&B&C&D&E&F/");
    ASSERT_NE(second, nullptr);
    Process end{second};
    // A start takes a few seconds here; it used to end at once, its link lost.
    EXPECT_EQ(WaitPumping(second, 15000), -1) << "the later start ended while the first had no window";
    first.Mark();
    EXPECT_EQ(WaitPumping(second), 0);
    EXPECT_EQ(first.received, std::vector<std::wstring>{L"vqapp://A&B&C&D&E&F/"});
}

// A window that never comes: after a long wait the later start says so and
// asks; told to retry, it waits on and hands its link over once the window
// is there.
TEST(SingleInstance, ALaterStartAsksAfterALongWaitForTheWindowAndWaitsOnWhenTold) {
    const std::wstring name = UniqueName(L"si_nowindow");
    std::wstring program = ProgramCopy(name);
    RemoveFile cleanup{program};
    FirstInstance first(name, false);
    DWORD secondId = 0;
    HANDLE second = StartProcess(program, L"vqapp://A&B/", 0, &secondId);
    ASSERT_NE(second, nullptr);
    Process end{second};
    HWND box = uiprobe::WaitForDialog(secondId, kInstanceWindowWaitMs + 60000, [](HWND d) {
        return uiprobe::MessageText(d).find(L"未见到它的窗口") != std::wstring::npos;
    });
    ASSERT_TRUE(box) << "no word after the wait";
    wchar_t caption[64] = {};
    ::GetWindowTextW(box, caption, 64);
    EXPECT_STREQ(caption, kProductName);
    EXPECT_TRUE(first.received.empty());
    ASSERT_TRUE(uiprobe::PressId(box, IDRETRY));
    first.Mark();
    EXPECT_EQ(WaitPumping(second), 0);
    EXPECT_EQ(first.received, std::vector<std::wstring>{L"vqapp://A&B/"});
}

namespace {

// The instance mutex's and the window property's name: the program file's.
std::wstring InstanceName(const ProgramUnderTest& program) {
    std::wstring file = program.Exe().substr(program.Exe().find_last_of(L'\\') + 1);
    return file.substr(0, file.size() - 4);
}

std::wstring LinkTo(const TestHttpServer& server, const std::string& file, const std::wstring& package) {
    std::wstring name(file.begin(), file.end());
    return L"vqapp://&" + server.Url("/" + file) + L"&" + name + L"&Game&1.0&" + package + L"/";
}

bool Requested(TestHttpServer& server, const std::string& file) { return !server.RequestsFor("/" + file).empty(); }

// Holds up or lets go every thread of a process, as a loaded machine may
// hold a start up at any step.
void SetThreadsRunning(DWORD processId, bool running) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{sizeof(entry)};
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        if (HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            running ? ::ResumeThread(thread) : ::SuspendThread(thread);
            ::CloseHandle(thread);
        }
    }
    ::CloseHandle(snapshot);
}

bool MutexExists(const std::wstring& name) {
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex) ::CloseHandle(mutex);
    return mutex != nullptr;
}

} // namespace

// Two starts with links on a loaded machine: the one started first is held
// up before it takes the mutex, the other after it has taken it and before
// its window shows. The first start then finds the mutex taken and no
// window: it waits for the window, and both links are downloaded.
TEST(SingleInstance, AStartThatFindsTheMutexTakenAndNoWindowHandsItsLinkOverOnceTheWindowShows) {
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    server.AddFile("/own.apk", ZipPackage(64 * 1024, 1));
    server.AddFile("/other.apk", ZipPackage(64 * 1024, 2));
    ProgramUnderTest program(L"si_twostarts");
    const std::wstring name = InstanceName(program);
    auto start = [&](const char* file, DWORD flags, DWORD* id) {
        std::wstring package = L"com.si." + std::wstring(file, file + 3);
        return StartProcess(program.Exe(), L"\"" + LinkTo(server, file, package) + L"\"", flags, id);
    };
    DWORD startedFirst = 0, other = 0;
    Process held{start("own.apk", CREATE_SUSPENDED, &startedFirst)};
    ASSERT_NE(held.handle, nullptr);
    Process taking{start("other.apk", 0, &other)};
    ASSERT_NE(taking.handle, nullptr);
    DWORD since = ::GetTickCount();
    while (!MutexExists(name) && ::GetTickCount() - since < 60000) ::Sleep(1);
    SetThreadsRunning(other, false);
    ASSERT_TRUE(MutexExists(name));
    ASSERT_FALSE(FindInstanceWindow(name)) << "its window came before it was held up";

    SetThreadsRunning(startedFirst, true);
    // It used to end at once, its link lost.
    EXPECT_EQ(::WaitForSingleObject(held.handle, 10000), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the start ended while the first had no window";
    SetThreadsRunning(other, true);
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return Requested(server, "other.apk"); }, 60000));
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return Requested(server, "own.apk"); }, 60000)) << "its link was lost";
    EXPECT_EQ(::WaitForSingleObject(held.handle, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
}

// The tray's exit, and a start a moment later while the program closes (its
// adb takes seconds to stop): the start waits for the end and runs as the
// first, with its own window and its link downloading.
TEST(SingleInstance, AStartWhileTheProgramClosesRunsAsTheFirstOnceItHasEnded) {
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    server.AddFile("/after.apk", ZipPackage(64 * 1024));
    ProgramUnderTest program(L"si_closing");
    const std::wstring name = InstanceName(program);
    program.Tools().File(L"none.txt", "List of devices attached\r\n\r\n");
    program.Tools().Script("when hold\ndelay 120000\nwhen kill-server\ndelay 6000\nwhen devices\noutput none.txt\n");
    ASSERT_TRUE(program.Start());
    // An adb of the program's that the exit ends (kill-server first).
    Process adb{StartProcess(program.Tools().adbPath, L"hold")};
    ASSERT_NE(adb.handle, nullptr);
    ASSERT_TRUE(::PostMessageW(program.Main(), WM_COMMAND, ID_TRAY_EXIT, 0));
    DWORD laterId = 0;
    Process later{StartProcess(program.Exe(), L"\"" + LinkTo(server, "after.apk", L"com.si.after") + L"\"", 0,
                                       &laterId)};
    ASSERT_NE(later.handle, nullptr);
    EXPECT_EQ(program.WaitForExit(60000), 0) << "the first instance did not end";
    HWND window = nullptr;
    EXPECT_TRUE(uiprobe::WaitUntil(
        [&] {
            window = FindInstanceWindow(name);
            DWORD owner = 0;
            if (window) ::GetWindowThreadProcessId(window, &owner);
            return owner == laterId && ::IsWindowVisible(window);
        },
        60000))
        << "the later start shows no window of its own";
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return Requested(server, "after.apk"); }, 60000)) << "the link was lost";
}

} // namespace
