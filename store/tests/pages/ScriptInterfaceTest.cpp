// window.external as the store pages call it: by name and dispatch id, and
// from a JScript page script that defines appUpdateCallback.
#include <gtest/gtest.h>

#include "DownloadListHost.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "HtmlCtrl.h"
#include "InstallAfterDownload.h"
#include "JScriptPage.h"
#include "PageAddresses.h"
#include "PhoneSession.h"
#include "RecordedBoxes.h"
#include "StoreBrowsers.h"
#include "TabNavDialogType.h"
#include "ThreadPool.h"

namespace {

// Every fixture control starts at this store page address; the frame test checks that it begins
// with https before relying on that.
const std::wstring kStorePage = std::wstring(kStoreApiHost) + L"/v12/recommend/";

// A control showing a page at `location`; its document is the JScript page.
class PageControl : public CHtmlCtrl {
public:
    // The control reports this page's document as its current one; while it is null,
    // CurrentDocument returns null.
    JScriptPage* page = nullptr;
    // The control reports this as its current location; a test reassigns it to make the control
    // appear to be on another host's page.
    std::wstring location = kStorePage;

protected:
    // These overrides let tests choose the document and URL the control sees, with no browser
    // engine involved.
    IDispatch* CurrentDocument() override { return page ? page->Document() : nullptr; }
    std::wstring CurrentLocation() override { return location; }
};

// A plain hidden window for a control (no browser: this machine has no engine).
void GiveWindow(CHtmlCtrl& control) {
    // The window is created only once, so calling this for a control that already has one, such as
    // a shared global control, leaves that window in place.
    if (!control.GetSafeHwnd()) control.CreateEx(0, nullptr, L"", WS_POPUP, RECT{0, 0, 200, 100}, nullptr, 0);
}

std::wstring ClipboardText() {
    std::wstring text = L"<none>";
    if (!OpenClipboard(nullptr)) return L"<closed>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        // The text is copied into the std::wstring before unlocking, since the locked pointer is
        // only valid until GlobalUnlock.
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The fixture wires a PageControl to a JScript page and replaces global hooks (message box, store
// window calls, active list window) with recorders; TearDown puts the globals back.
class ScriptInterfaceTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        OleInitialize(nullptr);
        // Downloads started through the interface run on g_threadPool, so it is created here with
        // ten threads, after OLE is initialised.
        g_threadPool.Create(10);
        g_activeListWnd = NoteWindow();
        // Message boxes go to RecordBox, so g_boxes collects each one and the call returns
        // g_boxAnswer, which is IDOK unless a test changes it.
        g_downloadMessageBox = RecordBox;
        g_boxes.clear();
        // With connectionState 0 the phone counts as unlinked; the PageInit test relies on this to
        // get installed records left out until it sets the state to 1.
        ProgramPhone().link.connectionState = 0;
        g_storeWindowCalls = {};
        // Page selections and host hides are recorded in members, so tests can check which marker
        // index PageType chose and whether AppDetail hid the page host.
        g_storeWindowCalls.selectPhonePage = [this](int index) { m_selected.push_back(index); };
        g_storeWindowCalls.hidePageHosts = [this] { ++m_hidden; };
        GiveWindow(m_control);
        // The page is created at the control's location and attached afterwards; from then on,
        // CurrentDocument returns its document.
        m_page = std::make_unique<JScriptPage>(m_control, m_control.location);
        m_control.page = m_page.get();
        ASSERT_TRUE(m_page->Ready());
        // appUpdateCallback appends each update string to received; Received() joins them with '|'
        // so a test can compare the whole sequence as one string.
        ASSERT_TRUE(m_page->Run(L"var received = []; function appUpdateCallback(s) { received.push(s); }"));
    }
    void TearDown() override {
        // TearDown waits until no request is active, so no download is still running while the
        // control, the page and the globals are reset.
        EXPECT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
        g_activeListWnd = nullptr;
        // The control is detached before the page is destroyed, so it never reports a freed
        // document.
        m_control.page = nullptr;
        m_page.reset();
        m_control.DestroyWindow();
        g_downloadMessageBox = MessageBoxW;
        g_storeWindowCalls = {};
        DownloadTest::TearDown();
    }

    // Inserts one row into downloadtable under DownloadRecordLock, opening the database first if
    // needed; taskId becomes dlfileid, versionNumber becomes versionnum and time becomes
    // inserttime.
    void Seed(int taskId, const char* file, const char* version, int versionNumber, int state, int time,
              const char* package) {
        LockGuard lock(DownloadRecordLock);
        if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
        DownloadRecordDb.execDML(
            "insert into downloadtable (dlfileid, apkfilename, version, versionnum, state, inserttime, apkpkname) "
            "values (?, ?, ?, ?, ?, ?, ?);",
            {int64_t(taskId), std::string(file), std::string(version), int64_t(versionNumber), int64_t(state),
             int64_t(time), std::string(package)});
    }
    std::wstring Received() { return m_page->Eval(L"received.join('|')"); }

    PageControl m_control;
    std::unique_ptr<JScriptPage> m_page;
    std::vector<int> m_selected;
    int m_hidden = 0;
};

TEST_F(ScriptInterfaceTest, NamesGiveTheFixedDispatchIds) {
    IDispatch* external = nullptr;
    ASSERT_EQ(m_control.GetExternalFor(kStorePage, &external), S_OK);
    const wchar_t* names[] = {L"HttpDownloadFile", L"AppDetail", L"AppStatus", L"extCall", L"PageInit",
                              L"PageType", L"keydemo", L"copykahao", L"refreshURL"};
    // The expected id is the 1-based position in names: for example, AppStatus at index 2 must get
    // DISPID 3.
    for (DISPID expected = 1; expected <= 9; ++expected) {
        LPOLESTR name = const_cast<LPOLESTR>(names[expected - 1]);
        DISPID id = 0;
        EXPECT_EQ(external->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << names[expected - 1];
        EXPECT_EQ(id, expected) << names[expected - 1];
    }
    // Lookup is case-sensitive, so "appstatus" fails, as do a name outside the table and the empty
    // string.
    for (const wchar_t* unknown : {L"appstatus", L"Navigate", L""}) {
        LPOLESTR name = const_cast<LPOLESTR>(unknown);
        DISPID id = 0;
        EXPECT_EQ(external->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME) << unknown;
    }
    external->Release();
}

TEST_F(ScriptInterfaceTest, InvokeTakesStringArgumentsLastFirst) {
    Seed(7, "game.apk", "1.0", 10, DL_PAUSED, 100, "com.example.game");
    IDispatch* external = nullptr;
    m_control.GetExternalFor(kStorePage, &external);
    // DISPPARAMS holds arguments in reverse order, so args[0] is the version and args[1] the file
    // name.
    VARIANT args[2];   // AppStatus("game.apk", "1.0"): the last argument comes first
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocString(L"1.0");
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(L"game.apk");
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    // The seeded record for game.apk 1.0 is paused, so AppStatus answers VARIANT_FALSE, meaning
    // not offered.
    ASSERT_EQ(external->Invoke(kAppStatus, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);

    // Passing one argument to a two-argument method gives DISP_E_BADPARAMCOUNT; DISPID 10, one
    // past the last id, gives DISP_E_MEMBERNOTFOUND.
    params.cArgs = 1;   // too few
    EXPECT_EQ(external->Invoke(kAppStatus, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(external->Invoke(10, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
    external->Release();
}

// One script calls all nine methods, and the test then checks each effect: the downloaded file,
// the received update, the recorded box, the selected marker, the clipboard and the requested
// URLs.
TEST_F(ScriptInterfaceTest, PageScriptCallsEveryMethod) {
    server_.AddFile("/game.apk", TestContent(64 * 1024, 3));
    Seed(1, "old.apk", "2.0", 20, DL_DOWNLOADED, 100, "com.example.old");
    // g_myGiftsCtrl needs a window because refreshURL is expected to send it to MyGiftsAddress().
    GiveWindow(g_myGiftsCtrl);

    std::wstring url = server_.Url("/game.apk");
    ASSERT_TRUE(m_page->Run(L"var ext = window.external;"
                           L"ext.HttpDownloadFile('', '" + url + L"', 'game.apk', '游戏', '1.0', 'com.example.game');"))
        << m_page->LastError();
    // The download runs on the pool and leaves its record (downloaded).
    ASSERT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
    // The file written under download_ must hold all 64 KiB that the server sent.
    EXPECT_EQ(ReadWholeFile(download_ + L"game.apk").size(), 64u * 1024);

    ASSERT_TRUE(m_page->Run(L"var offered = [ext.AppStatus('old.apk', '2.0'), ext.AppStatus('none.apk', '1.0')];"
                           L"ext.PageInit('');"
                           L"ext.extCall('你好');"
                           L"ext.PageType(519);"
                           L"ext.copykahao('KAHAO-123');"
                           L"ext.refreshURL('x');"
                           L"ext.AppDetail('" + std::wstring(kStoreApiHost) + L"/v12/detail/1');"
                           L"ext.keydemo('com.example.game');"))
        << m_page->LastError();

    // old.apk 2.0 is downloaded but not installed, so it is not offered; none.apk has no record,
    // so it is offered.
    EXPECT_EQ(m_page->Eval(L"offered.join(',')"), L"false,true");
    // The PageInit update lists the new download first with vn 0; the seeded row keeps its
    // versionnum of 20, and both report st 2, the state of the seeded DL_DOWNLOADED row.
    EXPECT_EQ(Received(), L"{\"list\":[{\"pn\":\"com.example.game\",\"st\":2,\"vn\":0},"
                          L"{\"pn\":\"com.example.old\",\"st\":2,\"vn\":20}],\"status\":\"init\"}\n");
    // extCall shows exactly one MB_OK box, owned by the control, with the passed text and a fixed
    // caption.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].owner, m_control.GetSafeHwnd());
    EXPECT_EQ(g_boxes[0].text, L"你好");
    EXPECT_EQ(g_boxes[0].caption, L"call external!");
    EXPECT_EQ(g_boxes[0].type, UINT(MB_OK));
    // PageType(519) selects marker index 3.
    EXPECT_EQ(m_selected, std::vector<int>{3});
    EXPECT_EQ(ClipboardText(), L"KAHAO-123");
    EXPECT_EQ(g_myGiftsCtrl.RequestedUrl(), MyGiftsAddress());
    // No window shows the detail control: the page opens the detail itself.
    EXPECT_EQ(m_control.RequestedUrl(), std::wstring(kStoreApiHost) + L"/v12/detail/1");
    // Because g_appDetailCtrl has no window here, AppDetail navigates the control itself and no
    // page host is hidden.
    EXPECT_EQ(m_hidden, 0);
    g_myGiftsCtrl.DestroyWindow();
}

// When g_appDetailCtrl has a window, the detail URL goes there, the page control is not navigated,
// and hidePageHosts runs exactly once.
TEST_F(ScriptInterfaceTest, AppDetailHidesThePageHostOnlyWhenTheDetailIsShown) {
    GiveWindow(g_appDetailCtrl);
    const std::wstring detail = std::wstring(kStoreApiHost) + L"/v12/detail/2";
    ASSERT_TRUE(m_page->Run(L"window.external.AppDetail('" + detail + L"');")) << m_page->LastError();
    EXPECT_EQ(g_appDetailCtrl.RequestedUrl(), detail);
    EXPECT_EQ(m_control.NavigationCount(), 0);
    EXPECT_EQ(m_hidden, 1);
    g_appDetailCtrl.DestroyWindow();
}

TEST_F(ScriptInterfaceTest, PageInitListsRecordsNewestFirstAndInstalledOnlyWithAPhone) {
    ASSERT_TRUE(m_page->Run(L"window.external.PageInit('');"));
    Seed(1, "a.apk", "1", 1, DL_DOWNLOADED, 100, "com.a");
    Seed(2, "b.apk", "2", 2, DL_INSTALLED, 200, "com.b");
    ASSERT_TRUE(m_page->Run(L"window.external.PageInit('');"));
    ProgramPhone().link.connectionState = 1;
    ASSERT_TRUE(m_page->Run(L"window.external.PageInit('');"));
    // Three updates: with no rows the list is null; with no phone only the downloaded row appears;
    // once connectionState is 1 the installed row is listed too, and the row inserted at time 200
    // comes before the one at 100.
    EXPECT_EQ(Received(), L"{\"list\":null,\"status\":\"init\"}\n|"
                          L"{\"list\":[{\"pn\":\"com.a\",\"st\":2,\"vn\":1}],\"status\":\"init\"}\n|"
                          L"{\"list\":[{\"pn\":\"com.b\",\"st\":3,\"vn\":2},{\"pn\":\"com.a\",\"st\":2,\"vn\":1}],"
                          L"\"status\":\"init\"}\n");
}

// Id 5 sends its installed record even with no phone linked; 6 (no record), "5x" and "70000" each
// send a null list.
TEST_F(ScriptInterfaceTest, NotifyTaskStateSendsTheOneRecordOrNull) {
    Seed(5, "b.apk", "2", 2, DL_INSTALLED, 200, "com.b");
    m_control.NotifyTaskState(L"5");   // installed, no phone: still sent
    m_control.NotifyTaskState(L"6");
    m_control.NotifyTaskState(L"5x");
    m_control.NotifyTaskState(L"70000");
    const std::wstring none = L"{\"list\":null,\"status\":\"init\"}\n";
    EXPECT_EQ(Received(), L"{\"list\":[{\"pn\":\"com.b\",\"st\":3,\"vn\":2}],\"status\":\"init\"}\n|" + none + L"|" +
                              none + L"|" + none);
}

// The page that started a download hears every state of its task, the
// download's and the install's, though no download list was ever made.
TEST_F(ScriptInterfaceTest, APageHearsItsTaskWithoutTheDownloadLists) {
    // Slow enough that the page reads the record while it downloads.
    server_.AddFile("/game.apk", TestContent(160 * 1024, 5), {.bytesPerSecond = 32 * 1024});
    // With no download list window, the page can hear its task only through the notifyPage hook
    // set below.
    g_activeListWnd = nullptr;
    // kPageHotPicks is the page type that notifyPage must receive on every step.
    g_currentStorePageType = kPageHotPicks;
    DownloadListHooks savedHooks = g_downloadListHooks;
    std::vector<int> toldTypes;
    // The hook records the page type and forwards the task id to the control, which sends that
    // task's record to appUpdateCallback.
    g_downloadListHooks.notifyPage = [&](int pageType, const std::wstring& taskId) {
        toldTypes.push_back(pageType);
        m_control.NotifyTaskState(taskId);
    };
    TellPagesOfTaskSteps();
    // The hooks report a Wi-Fi link and a successful Wi-Fi install, so the finished download goes
    // on to be installed.
    UpdateInstallHooks([](InstallHooks& hooks) {
        hooks.linkedOverWifi = [] { return true; };
        hooks.wifiInstall = [](const std::wstring&, int64_t) { return true; };
    });
    InstallEachFinishedDownload();

    ASSERT_TRUE(m_page->Run(L"window.external.HttpDownloadFile('', '" + server_.Url("/game.apk") +
                            L"', 'game.apk', '游戏', '1.0', 'com.example.game');"))
        << m_page->LastError();
    // told(state) checks whether any received update carries that st value.
    auto told = [&](int state) { return Received().find(L"\"st\":" + std::to_wstring(state)) != std::wstring::npos; };
    ASSERT_TRUE(PumpUntil([&] { return told(DL_INSTALLING); }));
    // Completing the Wi-Fi install lets the task move from installing to installed.
    OnWifiInstallDone();
    ASSERT_TRUE(PumpUntil([&] { return told(DL_INSTALLED); }));
    EXPECT_TRUE(WaitForInstallThread(10000));

    // Size known, running and checked (downloading), downloaded, installing, installed.
    std::wstring expected;
    // Six updates are expected, all with vn 0: three while downloading, then downloaded,
    // installing and installed.
    for (int state : {DL_DOWNLOADING, DL_DOWNLOADING, DL_DOWNLOADING, DL_DOWNLOADED, DL_INSTALLING, DL_INSTALLED})
        expected += std::wstring(expected.empty() ? L"" : L"|") + L"{\"list\":[{\"pn\":\"com.example.game\",\"st\":" +
                    std::to_wstring(state) + L",\"vn\":0}],\"status\":\"init\"}\n";
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(toldTypes, std::vector<int>(6, kPageHotPicks));

    // Every global this test changed is restored, so later tests start from the fixture's
    // defaults.
    g_downloadListHooks = savedHooks;
    g_currentStorePageType = 0;
    SetDownloadFinishedHandler(nullptr);
    UpdateInstallHooks([](InstallHooks& hooks) { hooks = {}; });
}

TEST_F(ScriptInterfaceTest, AppStatusOffersMissingAndInstalledPackagesOnly) {
    struct Case {
        int state;
        bool offered;
    } cases[] = {{DL_DOWNLOADING, false}, {DL_PAUSED, false},   {DL_DOWNLOADED, false},
                 {DL_INSTALLED, true},    {DL_INSTALLING, false}, {DL_INSTALL_FAILED, false}};
    for (const auto& c : cases) {
        // Each state gets its own record, with task id 10 + state and file s<state>.apk; only an
        // installed record makes AppStatus true.
        Seed(10 + c.state, ("s" + std::to_string(c.state) + ".apk").c_str(), "1.0", 1, c.state, 1, "com.s");
        EXPECT_EQ(m_control.AppStatus(L"s" + std::to_wstring(c.state) + L".apk", L"1.0"), c.offered) << c.state;
    }
    EXPECT_TRUE(m_control.AppStatus(L"s0.apk", L"1.1"));   // another version is no record
    // A file that was never seeded has no record, so it is offered.
    EXPECT_TRUE(m_control.AppStatus(L"none.apk", L"1.0"));
}

TEST_F(ScriptInterfaceTest, PageTypeCodesSelectTheirMarkers) {
    // 157 picks 2; 159, 160 and 598 pick 5; 519 picks 3; and 0, 158, 599 and -1 pick 1.
    const std::pair<int, int> cases[] = {{157, 2}, {159, 5}, {160, 5}, {598, 5}, {519, 3},
                                         {0, 1},   {158, 1}, {599, 1}, {-1, 1}};
    for (const auto& [code, index] : cases) {
        m_selected.clear();
        ASSERT_TRUE(m_page->Run(L"window.external.PageType(" + std::to_wstring(code) + L");"));
        EXPECT_EQ(m_selected, std::vector<int>{index}) << code;
    }
}

TEST_F(ScriptInterfaceTest, CopyOfAnEmptyTextLeavesAnEmptyUnicodeText) {
    m_control.copykahao(L"before");
    ASSERT_TRUE(m_page->Run(L"window.external.copykahao('');"));
    EXPECT_EQ(ClipboardText(), L"");
}

TEST_F(ScriptInterfaceTest, AnotherHostsPageGetsNothing) {
    Seed(1, "a.apk", "1", 1, DL_DOWNLOADED, 100, "com.a");
    // Refused pages get a null window.external: hosts that only extend or embed the store host
    // name, a file URL, an empty URL and plain http are all refused.
    for (const wchar_t* foreign : {L"http://evil.example/page.html", L"https://api.tesselar.com.evil.example/",
                                   L"https://api.tesselar.com@evil.example/", L"file:///C:/page.html", L"",
                                   L"http://api.tesselar.com/v12/recommend/"}) {   // plain http is another origin
        JScriptPage page(m_control, foreign);
        ASSERT_TRUE(page.Ready());
        EXPECT_EQ(page.Eval(L"window.external"), L"null") << foreign;
    }
    // Scheme and host case are ignored, and so is an explicit default port 443.
    EXPECT_EQ(JScriptPage(m_control, L"HTTPS://API.tesselar.com:443/x").Eval(L"window.external === null"), L"false");

    // The control has gone to another host's page: calls and state are refused.
    m_control.location = L"http://evil.example/";
    EXPECT_FALSE(m_page->Run(L"window.external.copykahao('taken by another host');"));
    m_control.NotifyTaskState(L"1");
    EXPECT_EQ(Received(), L"");
    EXPECT_NE(ClipboardText(), L"taken by another host");
}

// The store page over https calls the interface. A frame of another site
// inside it finds window.external (the host answers for the top document),
// but the browser's scripts name their caller (IDispatchEx::InvokeEx with
// the caller's window), and a caller of another origin is refused.
TEST_F(ScriptInterfaceTest, AFrameOfAnotherHostInsideAStorePageIsRefused) {
    // The store page must be https so that the http frame below is a different origin.
    ASSERT_EQ(kStorePage.rfind(L"https://", 0), 0u);
    ASSERT_TRUE(m_page->Run(L"window.external.copykahao('from the store');")) << m_page->LastError();
    EXPECT_EQ(ClipboardText(), L"from the store");

    IDispatch* external = nullptr;
    ASSERT_EQ(m_control.GetExternalFor(kStorePage, &external), S_OK);
    IDispatchEx* named = nullptr;
    ASSERT_EQ(external->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&named)), S_OK);
    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(L"stolen");
    DISPPARAMS params{&arg, nullptr, 1, 0};
    for (const wchar_t* frameUrl : {L"https://evil.example/frame.html", L"http://api.tesselar.com/v12/recommend/",
                                    L"about:blank"}) {
        // Each frame has kStorePage as its top document, so it sees window.external; but an
        // InvokeEx that names the frame as caller is denied, and the clipboard keeps the store's
        // text.
        JScriptPage frame(m_control, frameUrl, kStorePage);
        ASSERT_TRUE(frame.Ready());
        EXPECT_EQ(frame.Eval(L"window.external === null"), L"false") << frameUrl;
        // CallerDocumentUrl reports the frame's own URL, not the top page's URL.
        EXPECT_EQ(CallerDocumentUrl(&frame), std::optional<std::wstring>(frameUrl));
        EXPECT_EQ(named->InvokeEx(kCopykahao, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &frame),
                  E_ACCESSDENIED) << frameUrl;
        EXPECT_EQ(ClipboardText(), L"from the store") << frameUrl;
    }
    // The store page itself, named as the caller, is served.
    EXPECT_EQ(CallerDocumentUrl(m_page.get()), std::optional<std::wstring>(kStorePage));
    EXPECT_EQ(named->InvokeEx(kCopykahao, 0, DISPATCH_METHOD, &params, nullptr, nullptr, m_page.get()), S_OK);
    EXPECT_EQ(ClipboardText(), L"stolen");
    // With no caller given, CallerDocumentUrl has no value.
    EXPECT_FALSE(CallerDocumentUrl(nullptr).has_value());
    VariantClear(&arg);
    named->Release();
    external->Release();
}

} // namespace
