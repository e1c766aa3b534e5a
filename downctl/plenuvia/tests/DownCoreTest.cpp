// DownCore's COM surface, created from plenuvia.dll beside the tests as the
// window kit creates it: by DllGetClassObject, without registration.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DownCoreIds.h"
#include "ControlWindow.h"
#include "DownloadAddress.h"
#include "EngineFixture.h"
#include "FileUtil.h"
#include "MsgCenterScope.h"
#include "ProgressText.h"
#include "TestProcess.h"

namespace {

// Shared names (message centre, order events, registry key) of this process's own.
const bool g_scoped = SetEnvironmentVariableW(
    L"KORVESSA_TEST_SCOPE", (L"-downcore-test-" + std::to_wstring(GetCurrentProcessId())).c_str());

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(WINAPI*)();

HMODULE Library() {
    // Loaded once, on first use, and kept loaded for the whole test run.
    static HMODULE library = LoadLibraryW((GetModuleDir() + L"plenuvia.dll").c_str());
    return library;
}

template <class Fn>
Fn Export(const char* name) {
    // Going through void* turns the export's address into the requested function type.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(Library(), name)));
}

// Records every Notify as "event|param1".
class RecordingSink final : public IDispatch {
public:
    // Only IUnknown and IDispatch are given out; any other interface id gets E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // The counts are only recorded and the sink is never deleted: it lives in the fixture or on
    // the stack, and tests read refs to see that references were given back.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        // DISPPARAMS lists arguments last first, so rgvarg[2] is the event name, [1] param1 and
        // [0] param2; any other call is refused.
        if (id != kDispIdNotify || !(flags & DISPATCH_METHOD) || params->cArgs != 3 || params->rgvarg[2].vt != VT_BSTR)
            return DISP_E_MEMBERNOTFOUND;
        std::wstring line = params->rgvarg[2].bstrVal;
        VARIANT text;
        VariantInit(&text);
        line += L"|";
        // param1 is recorded as text: a VT_I4 of 3 gives "VTXCheckFinish|3", while an empty one
        // leaves "ActiveMainWnd|".
        if (params->rgvarg[1].vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&text, &params->rgvarg[1], 0, VT_BSTR)))
            line += text.bstrVal;
        VariantClear(&text);
        // Only whether param2 was given is recorded, not its value.
        if (params->rgvarg[0].vt != VT_EMPTY) line += L"|param2";
        events.push_back(line);
        return S_OK;
    }
    // Starts at 1 for the owner, so 1 again means every reference a connection point took was
    // released.
    ULONG refs = 1;
    std::vector<std::wstring> events;
};

class DownCoreTest : public ::testing::Test {
protected:
    // Every test gets its own object, made through the factory exactly as the window kit does; the
    // COM initialisation here is paired with CoUninitialize in TearDown.
    void SetUp() override {
        CoInitialize(nullptr);
        auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
        ASSERT_NE(getClassObject, nullptr);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClassObject(CLSID_DownCore, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
        factory->Release();
    }
    void TearDown() override {
        // The sink is a fixture member, so its connection is dropped before the object and COM go
        // away.
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        if (object) object->Release();
        CoUninitialize();
    }
    // Hooks the recording sink to the object's event connection point; the cookie is kept for
    // Unadvise in TearDown or in a test.
    void Connect() {
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID__IDownCoreEvents, &point), S_OK);
        container->Release();
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    }
    // Calls `call` by name, as a script does.
    HRESULT Call(const wchar_t* method, VARIANT* param1 = nullptr) {
        LPOLESTR name = const_cast<LPOLESTR>(L"call");
        DISPID id = 0;
        // The dispatch id is looked up by name each time, as a script does.
        HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        VARIANT args[2];
        VariantInit(&args[0]);
        // param1 is copied bit for bit; the caller still owns and frees it.
        if (param1) args[0] = *param1;
        VariantInit(&args[1]);
        args[1].vt = VT_BSTR;
        args[1].bstrVal = method ? SysAllocString(method) : nullptr;
        // Two positional arguments and no named ones; args[1], the method name, is the first
        // parameter because of the reverse order.
        DISPPARAMS params = {args, nullptr, 2, 0};
        VARIANT result;
        VariantInit(&result);
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        SysFreeString(args[1].bstrVal);
        return hr;
    }
    // The script's DOWNLOADFILE with a folder of the tests' own.
    HRESULT ChooseFolder() {
        VARIANT folder;
        VariantInit(&folder);
        folder.vt = VT_BSTR;
        // The folder path sits under the temporary folder and is owned by the caller's VARIANT,
        // freed by VariantClear below.
        folder.bstrVal = SysAllocString((GetTempDir() + L"downcore-test-folder").c_str());
        HRESULT hr = Call(L"DownloadFile", &folder);
        VariantClear(&folder);
        return hr;
    }
    // This thread's control window (other objects of other tests have their own).
    HWND ControlWindow() {
        // The title carries the scope suffix from the environment, so windows of other scopes
        // never match.
        std::wstring title = kDownCoreWindowTitle + MsgCenterScopeFromEnvironment();
        // Walks every message-only window of that title and keeps the first one made on this
        // thread, since other tests' objects may still have windows.
        for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, nullptr, title.c_str()));)
            if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return window;
        return nullptr;
    }

    // Owned by the fixture and released in TearDown.
    IDispatch* object = nullptr;
    // Set only by Connect; TearDown uses it with cookie to Unadvise.
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    RecordingSink sink;
};

// The method's own result is seen through the interface; late-bound callers
// get S_OK for every success code (the type library's Invoke maps them).
TEST_F(DownCoreTest, CallAnswersByMethodName) {
    IDownCore* core = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDownCore, reinterpret_cast<void**>(&core)), S_OK);
    // Calls through the vtable, so the method's own success code is seen unchanged.
    auto direct = [&](const wchar_t* method, VARIANT param1) {
        BSTR name = method ? SysAllocString(method) : nullptr;
        VARIANT empty, result;
        VariantInit(&empty);
        VariantInit(&result);
        HRESULT hr = core->call(name, param1, empty, &result);
        EXPECT_EQ(result.vt, VT_EMPTY) << "no handler writes the result";
        SysFreeString(name);
        return hr;
    };
    VARIANT none, number;
    VariantInit(&none);
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 5;
    // A null method name is an error; "Start" before a folder and an address, an empty name and a
    // DownloadFile whose param1 is no text each give S_FALSE; "pause" and "CoNtInUe" give S_OK, so
    // names match without regard to case.
    EXPECT_EQ(direct(nullptr, none), E_INVALIDARG);
    EXPECT_EQ(direct(L"Start", none), S_FALSE);
    EXPECT_EQ(direct(L"", none), S_FALSE);
    EXPECT_EQ(direct(L"DownloadFile", number), S_FALSE);
    EXPECT_EQ(direct(L"pause", none), S_OK);
    EXPECT_EQ(direct(L"CoNtInUe", none), S_OK);
    core->Release();

    // The same S_FALSE "Start" comes back as S_OK when called by name.
    EXPECT_EQ(Call(L"Start"), S_OK);
    EXPECT_EQ(Call(L"PAUSE"), S_OK);
}

TEST_F(DownCoreTest, ControlWindowMessagesBecomeEvents) {
    Connect();
    HWND window = ControlWindow();
    ASSERT_NE(window, nullptr);
    // A plug-in looks for its downloader under its own scope: one of another
    // scope (the product's, in a program run beside the tests) never quits this one.
    for (HWND other = nullptr; (other = FindWindowExW(HWND_MESSAGE, other, nullptr, kDownCoreWindowTitle));)
        EXPECT_NE(GetWindowThreadProcessId(other, nullptr), GetCurrentThreadId());
    // SendMessage runs the window procedure before it returns, so each event is recorded by then;
    // wParam 3 reaches the sink as param1.
    SendMessageW(window, WM_DOWNCORE_VTXCHECK, 3, 0);
    SendMessageW(window, WM_DOWNCORE_URLREADY, 0, 0);
    SendMessageW(window, WM_DOWNCORE_ACTIVATE, 0, 0);
    SendMessageW(window, WM_DOWNCORE_QUIT, 0, 0);
    // A start from outside before a folder and an address are known does nothing.
    SendMessageW(window, WM_DOWNCORE_START, 0, 0);
    // URLREADY and START add no event; VTXCHECK, ACTIVATE and QUIT add one each, in the order
    // sent.
    EXPECT_EQ(sink.events, (std::vector<std::wstring>{L"VTXCheckFinish|3", L"ActiveMainWnd|", L"Quit|"}));

    point->Unadvise(cookie);
    point->Release();
    point = nullptr;
    EXPECT_EQ(sink.refs, 1u) << "the sink is released on Unadvise";
    // After Unadvise a QUIT reaches no sink, so the count stays at 3.
    SendMessageW(window, WM_DOWNCORE_QUIT, 0, 0);
    EXPECT_EQ(sink.events.size(), 3u);
}

// A shown downloader waits for the user to choose a folder and start; the
// program whose plug-in started it reads that from the control window.
TEST_F(DownCoreTest, ShownWindowWaitsForTheUserUntilAFolderIsChosen) {
    // The address request goes nowhere: nothing answers on this port.
    WriteWholeFile(GetModuleDir() + L"QelConfig.ini", "[Setting]\r\nStatHost=127.0.0.1:9\r\n");
    Connect();
    HWND window = ControlWindow();
    ASSERT_NE(window, nullptr);
    // The waiting mark is absent before Init, set once Init has shown the window, and removed once
    // a folder is chosen.
    EXPECT_EQ(GetPropW(window, kDownCoreWaitsForUser), nullptr);
    ASSERT_EQ(Call(L"Init"), S_OK);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.front(), L"ShowWnd|0") << "this process's command line has no \"-hd\"";
    EXPECT_NE(GetPropW(window, kDownCoreWaitsForUser), nullptr);

    EXPECT_EQ(ChooseFolder(), S_OK);
    EXPECT_EQ(GetPropW(window, kDownCoreWaitsForUser), nullptr);
    // The state key is the downloader key plus this process's scope suffix; deleting it leaves no
    // state for later runs.
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\nimbrel\\Downloader" + MsgCenterScopeFromEnvironment()).c_str());
}

// A failed download shows on the control window until a new request: the
// program whose plug-in started the downloader then knows the downloader's
// own window speaks, and does not call it silent.
TEST_F(DownCoreTest, AFailureShowsOnTheControlWindowUntilANewRequest) {
    // The address request goes nowhere: no address, the download fails.
    WriteWholeFile(GetModuleDir() + L"QelConfig.ini", "[Setting]\r\nStatHost=127.0.0.1:9\r\n");
    Connect();
    HWND window = ControlWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(Call(L"Init"), S_OK);
    EXPECT_EQ(ChooseFolder(), S_OK);
    EXPECT_EQ(GetPropW(window, kDownCoreShowsFailure), nullptr);

    // The address worker and the start reach the object through its window.
    auto failed = [&] { return std::find(sink.events.begin(), sink.events.end(), L"DownloadFailed|1") != sink.events.end(); };
    // Events arrive as window messages to this thread, so it must pump them; each round waits at
    // most 50 ms for any input, and the unsigned tick difference stays right across a GetTickCount
    // wrap, with 90 seconds as the limit.
    for (DWORD start = GetTickCount(); !failed() && GetTickCount() - start < 90000;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    ASSERT_TRUE(failed());
    EXPECT_NE(GetPropW(window, kDownCoreShowsFailure), nullptr);
    // A new request through "Continue" takes the failure mark off the window.
    EXPECT_EQ(Call(L"Continue"), S_OK);
    EXPECT_EQ(GetPropW(window, kDownCoreShowsFailure), nullptr);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\nimbrel\\Downloader" + MsgCenterScopeFromEnvironment()).c_str());
}

TEST_F(DownCoreTest, ConnectionPointsClassInfoAndTypeInfo) {
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* other = nullptr;
    // The object has no connection point for plain IDispatch events.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &other), CONNECT_E_NOCONNECTION);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* found = nullptr;
    ULONG got = 0;
    // The first point of the enumeration must be the event interface's.
    ASSERT_EQ(points->Next(1, &found, &got), S_OK);
    IID iid;
    found->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, DIID__IDownCoreEvents);
    // A second Next finds nothing, so the object has exactly one connection point.
    EXPECT_EQ(points->Next(1, &other, &got), S_FALSE);
    DWORD first = 0, second = 0;
    RecordingSink a, b;
    ASSERT_EQ(found->Advise(&a, &first), S_OK);
    ASSERT_EQ(found->Advise(&b, &second), S_OK);
    IEnumConnections* connections = nullptr;
    ASSERT_EQ(found->EnumConnections(&connections), S_OK);
    CONNECTDATA data[3] = {};
    // Asking for three with two sinks advised gives S_FALSE and two; each CONNECTDATA holds a
    // reference that is released below.
    EXPECT_EQ(connections->Next(3, data, &got), S_FALSE);
    EXPECT_EQ(got, 2u);
    for (ULONG i = 0; i < got; ++i) data[i].pUnk->Release();
    connections->Release();
    EXPECT_EQ(found->Unadvise(first), S_OK);
    // A cookie that was already removed is refused on a second Unadvise.
    EXPECT_EQ(found->Unadvise(first), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(found->Unadvise(second), S_OK);
    found->Release();
    points->Release();
    container->Release();

    IProvideClassInfo2* info = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
    GUID source{};
    // The default source interface reported must be the same event interface the connection point
    // serves.
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__IDownCoreEvents);
    ITypeInfo* classInfo = nullptr;
    ASSERT_EQ(info->GetClassInfo(&classInfo), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(classInfo->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, CLSID_DownCore);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    classInfo->ReleaseTypeAttr(attr);
    classInfo->Release();
    info->Release();

    ITypeInfo* typeInfo = nullptr;
    ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &typeInfo), S_OK);
    BSTR name = nullptr;
    // Type information names the call method "call", the name Call looks up.
    ASSERT_EQ(typeInfo->GetDocumentation(kDispIdCall, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"call");
    SysFreeString(name);
    typeInfo->Release();
}

// An outer object that aggregates DownCore and forwards what it does not know.
class Outer final : public IUnknown {
public:
    // Answers IUnknown itself, so every interface of the aggregate reports the outer object as its
    // identity; all others are asked of the inner object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

TEST(DownCoreServer, AggregationAndUnloading) {
    CoInitialize(nullptr);
    auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
    auto canUnload = Export<CanUnloadFn>("DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnload);
    // With no object and no factory held, the DLL may unload; holding a factory makes it answer
    // S_FALSE.
    EXPECT_EQ(canUnload(), S_OK);
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClassObject(CLSID_DownCore, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);

    Outer outer;
    IDispatch* wrong = nullptr;
    // Under aggregation only IUnknown may be asked for, so IDispatch is refused with
    // CLASS_E_NOAGGREGATION.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, reinterpret_cast<void**>(&wrong)), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    factory->Release();
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    ULONG before = outer.refs;
    dispatch->AddRef();
    // The interface got through the outer object counts its references on the outer object.
    EXPECT_EQ(outer.refs, before + 1) << "references of the aggregated object count on the outer one";
    dispatch->Release();
    IUnknown* identity = nullptr;
    dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // Asking the inner object's interface for IUnknown gives the outer object.
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    dispatch->Release();
    // The inner IUnknown's own count reaches 0 here, ending the object; with the factory also
    // gone, unloading is allowed again.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);
    CoUninitialize();
}

TEST(DownloadAddress, OnlyAnAddressWithASafeFileNameIsUsed) {
    struct Row {
        const wchar_t* address;
        const wchar_t* name;
    } rows[] = {
        {L"http://dl.example.com/emu/setup.exe", L"setup.exe"},
        {L"HTTPS://dl.example.com/setup_1.2.exe", L"setup_1.2.exe"},
        {L"", L""},
        {L"hello world", L""},
        {L"<html>error</html>", L""},
        {L"ftp://dl.example.com/setup.exe", L""},
        {L"http://dl.example.com", L""},
        {L"http://dl.example.com/", L""},
        {L"http://dl.example.com/setup.exe?x=1", L""},
        {L"http://dl.example.com/setup.exe:stream", L""},
        {L"http://dl.example.com/CON", L""},
        {L"http://dl.example.com/..", L""},
        {L"http://dl.example.com/a\\..\\", L""},
        {L"http://dl.example.com/set up.exe", L""},
        {L"file:///C:/Windows/notepad.exe", L""},
    };
    // Only an http or https address, in any case, whose last segment is a plain file name gives
    // that name; an empty text, plain text, other schemes, a bare host or trailing slash, a query,
    // a colon, a device name, dots, backslashes or a space give an empty name.
    for (const auto& row : rows) EXPECT_EQ(DownloadFileName(row.address), row.name) << row.address;
    // Spaces and line ends around the server's answer are removed; an answer of only those becomes
    // empty.
    EXPECT_EQ(TrimAnswer(L"  http://h/a.exe\r\n"), L"http://h/a.exe");
    EXPECT_EQ(TrimAnswer(L"\r\n"), L"");
}

TEST(DownloadProgress, PercentStaysWholeAndBoundedForAnyTotal) {
    struct Row {
        int64_t done, total;
        int percent;
    } rows[] = {{0, 0, 0}, {5, 0, 0}, {125000, 250000, 50}, {25, 50, 50}, {1, 99, 1}, {99, 99, 100},
                {1, 1, 100}, {300, 200, 100}, {-1, 100, 0}, {2147483647, 2147483647, 100}};
    // A total of 0 or a done count of 0 or less gives 0, more done than total stays at 100, and
    // 2147483647 × 100 is worked in 64 bits, so it does not overflow.
    for (const auto& row : rows) EXPECT_EQ(ProgressPercent(row.done, row.total), row.percent) << row.done << "/" << row.total;
    // The speed is cut to a whole number, 263.9 giving 263, not rounded.
    EXPECT_EQ(ProgressTriple(263.9f, 77824, 803168), L"263|77824|803168");
}

}  // namespace
