// The document host's answers, asked through its COM interfaces as the
// browser asks them.
#include <gtest/gtest.h>

#include <exdispid.h>

#include "BrowserHost.h"
#include "DownloadTasks.h"
#include "HtmlCtrl.h"
#include "PageAddresses.h"
#include "RecordedBoxes.h"

namespace {

template <class I>
I* As(BrowserHost* host, REFIID iid) {
    I* out = nullptr;
    EXPECT_EQ(host->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
    return out;
}

class BrowserHostTest : public ::testing::Test {
protected:
    // Boxes are recorded rather than shown, and g_boxAnswer is set to IDCANCEL, the result the
    // ShowMessage test expects to read back.
    void SetUp() override {
        g_boxes.clear();
        g_boxAnswer = IDCANCEL;
        g_downloadMessageBox = RecordBox;
        host_ = new BrowserHost(control_);
    }
    // Puts back the program's own box function and answer and clears the store-window hooks, so no
    // test sees another's state; the single Release balances the new in SetUp.
    void TearDown() override {
        host_->Release();
        g_boxAnswer = IDOK;
        g_downloadMessageBox = MessageBoxW;
        g_storeWindowCalls = {};
    }
    CHtmlCtrl control_;
    BrowserHost* host_ = nullptr;
};

TEST_F(BrowserHostTest, UrlActionsAllowScriptsAndSafeControlsOnTheStoresPagesOnly) {
    auto* security = As<IInternetSecurityManager>(host_, IID_IInternetSecurityManager);
    // An address under the store's API host stands for the store's own pages; the other host
    // stands for a foreign page.
    const std::wstring own = std::wstring(kStoreApiHost) + L"/v12/recommend/";
    const wchar_t* foreign = L"http://evil.example/";
    struct Case {
        const wchar_t* url;
        DWORD action;
        HRESULT answer;
        DWORD policy;   // 0xAAAAAAAA: untouched
    } cases[] = {
        {own.c_str(), URLACTION_SCRIPT_RUN, S_OK, URLPOLICY_ALLOW},
        {own.c_str(), URLACTION_ACTIVEX_RUN, S_OK, URLPOLICY_ALLOW},
        {own.c_str(), URLACTION_SCRIPT_SAFE_ACTIVEX, S_OK, URLPOLICY_ALLOW},
        {own.c_str(), URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY, S_FALSE, URLPOLICY_DISALLOW},
        {own.c_str(), URLACTION_ACTIVEX_OVERRIDE_SCRIPT_SAFETY, S_FALSE, URLPOLICY_DISALLOW},
        {own.c_str(), URLACTION_SCRIPT_OVERRIDE_SAFETY, S_FALSE, URLPOLICY_DISALLOW},
        {own.c_str(), URLACTION_ACTIVEX_CONFIRM_NOOBJECTSAFETY, S_FALSE, URLPOLICY_DISALLOW},
        {own.c_str(), URLACTION_SCRIPT_JAVA_USE, INET_E_DEFAULT_ACTION, 0xAAAAAAAA},
        {own.c_str(), 0x1C00, INET_E_DEFAULT_ACTION, 0xAAAAAAAA},
        {own.c_str(), 0x1605, INET_E_DEFAULT_ACTION, 0xAAAAAAAA},
        {foreign, URLACTION_SCRIPT_RUN, INET_E_DEFAULT_ACTION, 0xAAAAAAAA},
        {foreign, URLACTION_ACTIVEX_RUN, INET_E_DEFAULT_ACTION, 0xAAAAAAAA},
        {foreign, URLACTION_SCRIPT_OVERRIDE_SAFETY, S_FALSE, URLPOLICY_DISALLOW},
    };
    // Every case starts from the 0xAAAAAAAA pattern, so a policy the host leaves unwritten still
    // reads 0xAAAAAAAA. For example, running script on the own address gives S_OK with
    // URLPOLICY_ALLOW. Overriding safety gives S_FALSE with URLPOLICY_DISALLOW on either address.
    // The other listed actions fall to INET_E_DEFAULT_ACTION and leave the pattern.
    for (const auto& c : cases) {
        DWORD policy = 0xAAAAAAAA;
        EXPECT_EQ(security->ProcessUrlAction(c.url, c.action, reinterpret_cast<BYTE*>(&policy), sizeof(policy),
                                             nullptr, 0, 0, 0),
                  c.answer)
            << std::hex << c.action;
        EXPECT_EQ(policy, c.policy) << std::hex << c.action;
    }
    // A buffer too short for a policy is never written.
    BYTE shortPolicy[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // The 2-byte buffer, shorter than a DWORD policy, is answered S_FALSE.
    EXPECT_EQ(security->ProcessUrlAction(own.c_str(), URLACTION_SCRIPT_RUN, shortPolicy, 2, nullptr, 0, 0, 0), S_FALSE);
    EXPECT_EQ(shortPolicy[0], 0xAA);
    EXPECT_EQ(shortPolicy[1], 0xAA);
    DWORD zone = 0;
    // Zone mapping is left to the browser's default.
    EXPECT_EQ(security->MapUrlToZone(own.c_str(), &zone, 0), INET_E_DEFAULT_ACTION);
    security->Release();
}

TEST_F(BrowserHostTest, ServiceProviderGivesOnlyTheSecurityManager) {
    auto* services = As<IServiceProvider>(host_, IID_IServiceProvider);
    void* out = nullptr;
    // The security-manager service is served when asked for by its own interface; the same service
    // under IID_IUnknown is refused.
    EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager, &out), S_OK);
    ASSERT_NE(out, nullptr);
    static_cast<IUnknown*>(out)->Release();
    // Out is preset to a non-null value so the check below shows that the refusal writes nullptr.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    services->Release();
}

TEST_F(BrowserHostTest, ScriptErrorsAreNeverShownAndWarningsTakeTheirCourse) {
    auto* commands = As<IOleCommandTarget>(host_, IID_IOleCommandTarget);
    VARIANT out;
    VariantInit(&out);
    // A script-error report in the doc-host command group is answered S_OK with VARIANT_TRUE,
    // which per the test's name keeps it from being shown.
    EXPECT_EQ(commands->Exec(&CGID_DocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), S_OK);
    EXPECT_EQ(out.vt, VT_BOOL);
    EXPECT_EQ(out.boolVal, VARIANT_TRUE);
    VariantClear(&out);
    // The browser's own warnings (ActiveX ones among them) go on to ShowMessage.
    EXPECT_EQ(commands->Exec(&CGID_DocHostCommandHandler, OLECMDID_SHOWMESSAGE, 0, nullptr, &out),
              OLECMDERR_E_NOTSUPPORTED);
    EXPECT_EQ(out.vt, VT_EMPTY);
    // Commands outside CGID_DocHostCommandHandler, including those with a null group, are not
    // handled.
    EXPECT_EQ(commands->Exec(nullptr, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);
    EXPECT_EQ(commands->Exec(&IID_IUnknown, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);
    commands->Release();
}

TEST_F(BrowserHostTest, MessagesAreTheProgramsBoxesAndNoMenuIsShown) {
    // The control gets a window so that a box has an owner to name.
    control_.CreateEx(0, nullptr, L"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0);
    auto* show = As<IDocHostShowUI>(host_, IID_IDocHostShowUI);
    LRESULT result = 0;
    wchar_t text[] = L"ActiveX control blocked", caption[] = L"page";
    // ShowMessage hands the text, caption and type unchanged to the program's box function, with
    // the control's window as owner. It passes the box's answer back through result.
    EXPECT_EQ(show->ShowMessage(nullptr, text, caption, MB_OKCANCEL, nullptr, 0, &result), S_OK);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].owner, control_.GetSafeHwnd());
    EXPECT_EQ(g_boxes[0].text, text);
    EXPECT_EQ(g_boxes[0].caption, caption);
    EXPECT_EQ(g_boxes[0].type, UINT(MB_OKCANCEL));
    EXPECT_EQ(result, IDCANCEL);
    show->Release();

    auto* ui = As<IDocHostUIHandler>(host_, IID_IDocHostUIHandler);
    POINT at{1, 1};
    // S_OK tells the browser the host handled the menu, so none is shown.
    EXPECT_EQ(ui->ShowContextMenu(0, &at, nullptr, nullptr), S_OK);
    // Preset to a non-null value so the check shows that GetExternal clears it when answering
    // S_FALSE.
    IDispatch* external = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(ui->GetExternal(&external), S_FALSE);   // no store page is shown
    EXPECT_EQ(external, nullptr);
    ui->Release();
    control_.DestroyWindow();
}

TEST(BrowserHostFlags, ChromeZeroAsksForNoBorderAndNoScrollBars) {
    // The caller's flags are kept. With chrome, 0x10 stays as it is; without chrome, 0x0C is
    // added, giving 0x1C.
    for (bool chrome : {true, false}) {
        CHtmlCtrl control(chrome);
        auto* host = new BrowserHost(control);
        auto* ui = As<IDocHostUIHandler2>(host, IID_IDocHostUIHandler2);
        DOCHOSTUIINFO info{sizeof(info), 0x10, 0, nullptr, nullptr};
        EXPECT_EQ(ui->GetHostInfo(&info), S_OK);
        EXPECT_EQ(info.dwFlags, chrome ? 0x10u : 0x1Cu);
        ui->Release();
        host->Release();
    }
}

// DWebBrowserEvents2 as the browser fires them: arguments last first.
TEST_F(BrowserHostTest, OnlyThePlaceholderScriptLinkIsCancelled) {
    // Only the exact text is cancelled: a trailing space, a capital J or another script address
    // all navigate.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"javascript:;", true}, {L"javascript:; ", false}, {L"Javascript:;", false},
        {L"javascript:void(0)", false}, {L"http://api.tesselar.com/", false}};
    for (const auto& [url, cancelled] : cases) {
        VARIANT address, none, args[7];
        address.vt = VT_BSTR;
        address.bstrVal = SysAllocString(url);
        VariantInit(&none);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // BeforeNavigate2 takes seven arguments, stored in reverse order. args[0] is Cancel, the
        // last one, and args[5] is the URL; each other argument points at an empty variant.
        for (auto& arg : args) {
            arg.vt = VT_BYREF | VT_VARIANT;
            arg.pvarVal = &none;
        }
        args[5].pvarVal = &address;   // URL, the second argument
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        // There are no named arguments, so the host reads them by position.
        DISPPARAMS params{args, nullptr, 7, 0};
        EXPECT_EQ(host_->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                nullptr),
                  S_OK);
        EXPECT_EQ(cancel != VARIANT_FALSE, cancelled) << url;
        SysFreeString(address.bstrVal);
    }
}

TEST_F(BrowserHostTest, BackAndForwardStatesReachTheControlsPage) {
    std::vector<std::tuple<int, long, bool>> calls;
    g_storeWindowCalls.commandState = [&](int page, long command, bool enabled) {
        calls.emplace_back(page, command, enabled);
    };
    // CommandStateChange's two arguments are reversed too: args[1] is the command and args[0] its
    // enabled state.
    auto fire = [&](long command, bool enabled) {
        VARIANT args[2];
        args[1].vt = VT_I4;
        args[1].lVal = command;
        args[0].vt = VT_BOOL;
        args[0].boolVal = enabled ? VARIANT_TRUE : VARIANT_FALSE;
        DISPPARAMS params{args, nullptr, 2, 0};
        host_->Invoke(DISPID_COMMANDSTATECHANGE, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    };
    fire(CSC_NAVIGATEBACK, true);   // page index 0: nothing follows
    control_.SetPageIndex(3);
    fire(CSC_NAVIGATEFORWARD, true);
    fire(CSC_NAVIGATEBACK, false);
    fire(CSC_UPDATECOMMANDS, true);
    // Of the four events, the first comes at page index 0 and CSC_UPDATECOMMANDS is neither back
    // nor forward, so only the two at index 3 arrive.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_tuple(3, long(CSC_NAVIGATEFORWARD), true));
    EXPECT_EQ(calls[1], std::make_tuple(3, long(CSC_NAVIGATEBACK), false));
}

} // namespace
