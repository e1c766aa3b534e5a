/*
 * Prepares each phone window test and puts the process back afterwards. SetUp saves the current
 * folder, then points both the current folder and ProgramPath at a folder beside the test module.
 * It builds the tools and a CAdbTool from their aapt and adb paths, and marks the phone as linked.
 * TearDown stops the phone, closes g_phoneAgent and clears the shared device, SMS and contact
 * globals, so no test sees another's state. StartPhone runs after SetUp, before a window talks to
 * the phone; Pump, Shot and ScreenPicture are static helpers.
 */
#include "PhoneWindowFixture.h"
#include "FileUtil.h"
#include "PhoneAgent.h"
#include "PhoneSession.h"
#include "PictureHelpers.h"
#include "ModulePath.h"

void PhoneWindowFixture::SetUp() {
    wchar_t current[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, current);
    // Kept so TearDown can restore the current folder for the next test.
    startFolder = current;
    ::SetCurrentDirectoryW((GetModuleDir() + L"..\\korvessa\\").c_str());   // for the tests' own relative paths
    SetProgramFolder(GetModuleDir() + L"..\\korvessa\\");
    tools = std::make_unique<FakeTools>(L"phonewin");
    adb = std::make_unique<CAdbTool>(tools->aaptPath, tools->adbPath, L"");
    adb->SetTimeouts(20000, 20000);
    // The window sees a phone linked over USB, not over Wi-Fi, until a test changes these two
    // fields.
    ProgramPhone().link.connectionState = kPhoneLinked;
    ProgramPhone().link.linkedOverWifi = 0;
}

void PhoneWindowFixture::TearDown() {
    phone.Stop();
    g_phoneAgent.Close();
    // Reset so the next test's SetUp starts from no phone, no device facts and empty lists.
    ProgramPhone().link.connectionState = kNoPhone;
    g_phoneDevice = PhoneDeviceInfo();
    ProgramPhone().facts.Forget();
    g_smsConversations.clear();
    g_contacts.clear();
    ::SetCurrentDirectoryW(startFolder.c_str());
    // An empty folder sends ProgramPath back to the module's own folder.
    SetProgramFolder(L"");
}

void PhoneWindowFixture::StartPhone() {
    // Listen is given 0, and the port actually used is read back from Port() for the agent.
    ASSERT_TRUE(phone.Listen(0));
    g_phoneAgent.SetTimeout(5000);
    g_phoneAgent.SetUsbPort(phone.Port());
}

bool PhoneWindowFixture::Pump(DWORD ms, const std::function<bool()>& done) {
    DWORD start = ::GetTickCount();
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count.
    while (::GetTickCount() - start < ms) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // done is checked after each drain of the queue, so a window that reaches its state early
        // ends the wait early; without done the loop runs the full ms.
        if (done && done()) return true;
        ::Sleep(10);
    }
    // On timeout done gets one last check; with no done the wait counts as success.
    return done ? done() : true;
}

void PhoneWindowFixture::Shot(HWND window, const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    // Without the variable nothing is captured, so ordinary runs pay no extra wait.
    if (!::GetEnvironmentVariableW(L"KORVESSA_SHOT_DIR", dir, MAX_PATH)) return;
    // Lets pending paints finish before the screen is copied.
    Pump(300);
    RECT r;
    ::GetWindowRect(window, &r);
    // The window's rectangle is copied from the screen, so anything lying over the window is
    // captured too.
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory, old);
    {
        // The bitmap is deselected before GDI+ wraps it, and this scope ends the GDI+ object
        // before DeleteObject frees the handle.
        Gdiplus::Bitmap picture(bitmap, nullptr);
        SavePng(&picture, std::wstring(dir) + L"\\" + name + L".png");
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

std::string PhoneWindowFixture::ScreenPicture(int width, int height) {
    // The process id in the name keeps separate test processes from writing the same temp file.
    std::wstring path = GetTempDir() + L"korvessa-screen-" + std::to_wstring(::GetCurrentProcessId()) + L".png";
    {
        Gdiplus::Bitmap picture(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&picture);
        Gdiplus::LinearGradientBrush sky(Gdiplus::Point(0, 0), Gdiplus::Point(0, height), Gdiplus::Color(255, 40, 90, 160),
                                         Gdiplus::Color(255, 250, 160, 80));
        g.FillRectangle(&sky, 0, 0, width, height);
        Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
        // A 4 by 4 grid of 40-pixel white squares: for width 480 the columns start at x 20, 130,
        // 240 and 350, the rows at y 60, 150, 240 and 330.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) g.FillRectangle(&white, 20 + j * (width - 40) / 4, 60 + i * 90, 40, 40);
        SavePng(&picture, path);
    }
    // Read only after the scope has closed the Graphics and Bitmap; the file is then deleted and
    // just its bytes returned.
    std::string bytes = ReadFileBytes(path);
    ::DeleteFileW(path.c_str());
    return bytes;
}
