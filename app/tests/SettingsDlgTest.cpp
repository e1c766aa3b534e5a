// The settings dialog driven through its controls and keys.
#include <thread>
#include "FileAssociation.h"
#include "FileUtil.h"
#include "GdiPlus.h"
#include "SettingsDlg.h"
#include "SettingsFixture.h"
#include "resource.h"
#include "ModulePath.h"

namespace {

// Handles what is queued, through the program's pre-translate chain as the
// dialog's own loop does.
void Pump() {
    // Loops until the queue is empty, so what a handler posts during dispatch is handled before
    // Pump returns. Messages that WalkPreTranslate consumes are not translated or dispatched
    // again.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (CWnd::WalkPreTranslate(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

class SettingsDlgTest : public SettingsFixture {
protected:
    // Base setup runs first and the program folder is set second; TearDown undoes them in the
    // reverse order.
    void SetUp() override {
        SettingsFixture::SetUp();
        // The dialog reads its pictures from the program folder.
        SetProgramFolder(GetModuleDir() + L"..\\korvessa");
    }
    void TearDown() override {
        // Reset so that later tests do not read pictures from this folder.
        SetProgramFolder(L"");
        SettingsFixture::TearDown();
    }
    // A dialog that runs in this test's loop (EndDialog destroys it).
    std::unique_ptr<settingDlg> Open() {
        // Create makes a modeless dialog, and Pump runs its first queued messages so the controls
        // are set before the test reads them.
        auto dialog = std::make_unique<settingDlg>(nullptr, places);
        EXPECT_TRUE(dialog->Create(IDD_SETTINGS));
        Pump();
        return dialog;
    }
    static bool Checked(const settingDlg& dialog, int id) {
        return ::IsDlgButtonChecked(dialog.m_hWnd, id) == BST_CHECKED;
    }
    static void Click(const settingDlg& dialog, int id) {
        ::SendMessageW(dialog.GetDlgItem(id), BM_CLICK, 0, 0);
        Pump();
    }
    static void Key(const settingDlg& dialog, int focusId, WPARAM key) {
        ::PostMessageW(dialog.GetDlgItem(focusId), WM_KEYDOWN, key, 0);
        Pump();
    }
};

TEST_F(SettingsDlgTest, ShowsTheDefaultsAndItsLayout) {
    auto dialog = Open();
    struct Case { int id; bool checked; };
    for (Case c : {Case{IDC_SETTING_AUTOSTART, false}, Case{IDC_SETTING_AUTOLINK, false},
                   Case{IDC_SETTING_ALWAYS_CHECK, false}, Case{IDC_SETTING_INSTALL_AUTO, false},
                   Case{IDC_SETTING_INSTALL_PHONE, false}, Case{IDC_SETTING_INSTALL_SDCARD, true},
                   Case{IDC_SETTING_CLOSE_TRAY, false}, Case{IDC_SETTING_CLOSE_EXIT, true},
                   Case{IDC_SETTING_CLOSE_ASK, false}})
        EXPECT_EQ(Checked(*dialog, c.id), c.checked) << c.id;

    RECT window;
    ::GetWindowRect(dialog->m_hWnd, &window);
    EXPECT_EQ(window.right - window.left, 561);
    EXPECT_EQ(window.bottom - window.top, 361);
    EXPECT_EQ(::GetWindowLongPtrW(dialog->m_hWnd, GWL_STYLE) & WS_CAPTION, 0);
    // Maps both corners of the control's screen rectangle into dialog coordinates, so positions
    // can be compared with each other.
    auto rect = [&](int id) {
        RECT r{};
        ::GetWindowRect(dialog->GetDlgItem(id), &r);
        ::MapWindowPoints(HWND_DESKTOP, dialog->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // The picture buttons take their strips' frame size.
    RECT ok = rect(IDC_SETTING_OK), cancel = rect(IDC_SETTING_CANCEL);
    // 80 by 25 is reached only when the button strips were loaded from the folder set in SetUp.
    EXPECT_EQ(ok.right - ok.left, 80) << "no strip under ..\\korvessa\\res\\setting?";
    EXPECT_EQ(ok.bottom - ok.top, 25);
    // The choices stand in columns, each row on its label's line.
    const int rows[][4] = {
        {IDC_SETTING_SYSTEM_LABEL, IDC_SETTING_AUTOSTART, 0, 0},
        {IDC_SETTING_LINK_LABEL, IDC_SETTING_AUTOLINK, IDC_SETTING_ALWAYS_CHECK, 0},
        {IDC_SETTING_INSTALL_LABEL, IDC_SETTING_INSTALL_AUTO, IDC_SETTING_INSTALL_PHONE, IDC_SETTING_INSTALL_SDCARD},
        {IDC_SETTING_CLOSE_LABEL, IDC_SETTING_CLOSE_TRAY, IDC_SETTING_CLOSE_EXIT, IDC_SETTING_CLOSE_ASK},
    };
    // row[0] is the label, and a row's columns stop at its first 0. Each control must share its
    // label's top and the left edge of the same column in the last row, which fills all four; for
    // example, IDC_SETTING_ALWAYS_CHECK lines up with IDC_SETTING_CLOSE_EXIT.
    for (const auto& row : rows)
        for (int column = 0; column < 4 && row[column]; ++column) {
            EXPECT_EQ(rect(row[column]).top, rect(row[0]).top) << row[column];
            EXPECT_EQ(rect(row[column]).left, rect(rows[3][column]).left) << row[column];
        }
    // The buttons share a line, centred across the dialog, in the middle of
    // the picture's footer band (the rows of the footer colour at the bottom).
    EXPECT_EQ(ok.top, cancel.top);
    // Centred means ok's left margin equals cancel's right margin, that is ok.left + cancel.right
    // = 561, within one pixel for an odd split.
    EXPECT_NEAR(ok.left + cancel.right, 561, 1);
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(L"res\\setting\\xitongshezhibg.png"));
    ASSERT_TRUE(picture);
    Gdiplus::Color footer, pixel;
    picture->GetPixel(10, 355, &footer);
    // Starting from pixel row 355 at x = 10, band walks up while the colour matches the footer,
    // ending on the footer's first row.
    int band = 355;
    while (band > 0 && picture->GetPixel(10, band - 1, &pixel) == Gdiplus::Ok && pixel.GetValue() == footer.GetValue())
        --band;
    // For example, band 320 with ok from 328 to 353 gives 8 above and 7 below, which passes.
    EXPECT_NEAR(ok.top - band, 360 - ok.bottom, 2) << "footer from " << band;
    dialog->DestroyWindow();
    // Destroying the window without OK or Cancel must write nothing.
    EXPECT_TRUE(NothingWritten());
}

TEST_F(SettingsDlgTest, OkWritesEveryKey) {
    auto dialog = Open();
    Click(*dialog, IDC_SETTING_AUTOSTART);
    Click(*dialog, IDC_SETTING_AUTOLINK);
    Click(*dialog, IDC_SETTING_INSTALL_PHONE);
    Click(*dialog, IDC_SETTING_CLOSE_TRAY);
    // OK ends the dialog, which destroys the window and clears m_hWnd.
    Click(*dialog, IDC_SETTING_OK);
    EXPECT_EQ(dialog->m_hWnd, nullptr);   // closed

    struct Case { const wchar_t* key; const wchar_t* value; };
    // allwayslink was not clicked, yet OK still writes it with its default.
    for (Case c : {Case{L"autostart", L"1"}, Case{L"installlc", L"1"}, Case{L"autolink", L"1"},
                   Case{L"allwayslink", L"0"}, Case{L"closeType", L"0"}, Case{L"notRemind", L"1"}})
        EXPECT_EQ(Ini(c.key), c.value) << c.key;
    EXPECT_EQ(Text(places.userSoftware / L"Microsoft\\Windows\\CurrentVersion\\Run", L"korvessa"),
              L"\"" + GetModuleDir() + L"korvessa.exe\"");
    EXPECT_TRUE(ApkAssociation(places).IsRegistered());

    // Shown again as saved; Enter saves what the controls show now.
    dialog = Open();
    EXPECT_TRUE(Checked(*dialog, IDC_SETTING_AUTOSTART));
    EXPECT_TRUE(Checked(*dialog, IDC_SETTING_INSTALL_PHONE));
    EXPECT_TRUE(Checked(*dialog, IDC_SETTING_CLOSE_TRAY));
    Click(*dialog, IDC_SETTING_AUTOLINK);
    Click(*dialog, IDC_SETTING_CLOSE_ASK);
    // Enter saves even with the focus on a checkbox rather than on the OK button.
    Key(*dialog, IDC_SETTING_AUTOLINK, VK_RETURN);
    EXPECT_EQ(dialog->m_hWnd, nullptr);
    EXPECT_EQ(Ini(L"autolink"), L"0");
    EXPECT_EQ(Ini(L"notRemind"), L"0");
    EXPECT_EQ(Ini(L"closeType"), L"0");
    // Unticking autolink removes the APK association that the first OK registered.
    EXPECT_FALSE(ApkAssociation(places).IsRegistered());
}

TEST_F(SettingsDlgTest, CancelWritesNothing) {
    // 0 stands for the Escape key. Each round opens a new dialog, and none of the three ways may
    // write anything.
    for (int way : {IDC_SETTING_CANCEL, IDC_SETTING_CLOSE, 0}) {
        auto dialog = Open();
        Click(*dialog, IDC_SETTING_AUTOSTART);
        Click(*dialog, IDC_SETTING_ALWAYS_CHECK);
        Click(*dialog, IDC_SETTING_CLOSE_TRAY);
        if (way)
            Click(*dialog, way);
        else
            Key(*dialog, IDC_SETTING_AUTOSTART, VK_ESCAPE);
        EXPECT_EQ(dialog->m_hWnd, nullptr) << way;
        EXPECT_TRUE(NothingWritten()) << way;
    }
}

// Answers the first message box that the given thread shows; keeps its text.
class BoxAnswerer {
public:
    // The worker polls the given thread's windows up to 300 times, 50 ms apart (about 15 s), and
    // stops once Look records a box. The answerer must exist before the call that shows the box,
    // because a modal box blocks that thread until it is answered.
    explicit BoxAnswerer(DWORD threadId)
        : m_thread([this, threadId] {
              for (int i = 0; i < 300 && !m_box; ++i) {
                  ::EnumThreadWindows(threadId, &BoxAnswerer::Look, reinterpret_cast<LPARAM>(this));
                  if (!m_box) ::Sleep(50);
              }
          }) {}
    // Joined so the worker never outlives the fields it writes.
    ~BoxAnswerer() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Waits until the box was answered (or the search gave up).
    std::wstring Text() {
        if (m_thread.joinable()) m_thread.join();
        return m_text;
    }

private:
    // Returning FALSE stops the enumeration at the first box. Posting IDOK lets the box close from
    // its own modal loop on the test thread.
    static BOOL CALLBACK Look(HWND window, LPARAM self) {
        wchar_t className[16] = {};
        ::GetClassNameW(window, className, 16);
        HWND text = ::GetDlgItem(window, 0xFFFF);   // a message box's text
        if (std::wstring(className) != L"#32770" || !text || !::IsWindowVisible(window)) return TRUE;
        auto* answerer = reinterpret_cast<BoxAnswerer*>(self);
        wchar_t buffer[512] = {};
        ::GetWindowTextW(text, buffer, 512);
        answerer->m_text = buffer;
        answerer->m_box = window;
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        return FALSE;
    }

    // The worker writes m_text before m_box, and Text reads m_text only after the join.
    HWND m_box = nullptr;
    std::wstring m_text;
    std::thread m_thread;
};

TEST_F(SettingsDlgTest, RegistryFailureIsShownInABox) {
    // Every registry place refuses writes (an invalid root handle).
    const RegistryPlace refusing{reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7ffffff0)), L"x"};
    RegistryPlaces limited{refusing, refusing, refusing, refusing};
    // Created directly rather than through Open, so the dialog uses the refusing places instead of
    // the fixture's.
    auto dialog = std::make_unique<settingDlg>(nullptr, limited);
    ASSERT_TRUE(dialog->Create(IDD_SETTINGS));
    Click(*dialog, IDC_SETTING_AUTOSTART);
    Click(*dialog, IDC_SETTING_AUTOLINK);
    // Made before OK, whose message box would otherwise keep Click from returning.
    BoxAnswerer answerer(::GetCurrentThreadId());
    Click(*dialog, IDC_SETTING_OK);
    // The box must name both settings whose registry step failed.
    std::wstring text = answerer.Text();
    EXPECT_NE(text.find(L"开机自动启动"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"APK"), std::wstring::npos) << text;
    EXPECT_EQ(dialog->m_hWnd, nullptr);
    EXPECT_EQ(Ini(L"autostart"), L"<missing>");
    EXPECT_EQ(Ini(L"autolink"), L"<missing>");
    // The keys whose registry step failed stay out of the ini, while installlc, not clicked, is
    // saved with its default of 2.
    EXPECT_EQ(Ini(L"installlc"), L"2");   // what could be saved is
}

} // namespace
