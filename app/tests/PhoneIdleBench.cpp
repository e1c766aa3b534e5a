// phone_idle_bench <plain|store|pages> <folder> <hold seconds>
// Brings the real program (the fake adb and a fake phone) to rest for
// benchmarks/idle.sh, which reads its CPU time from outside: "plain" starts
// it and leaves it on its first page; the others start it, link a phone and
// open the phone's pages (app management, updatable apps), then "store"
// opens the my-phone view, unplugs the phone and goes back to a store page,
// "pages" unplugs it on the updatable apps page and stays. Then it writes the
// program's file name into <folder>\ready, sleeps <hold seconds> (a single
// wait, which costs the Wine server nothing) and ends the program.
#include <windows.h>
#include <dbt.h>
#include <cstdio>
#include <string>
#include "FakePhone.h"
#include "FakePhoneScript.h"
#include "FileUtil.h"
#include "MyPhoneResource.h"
#include "PhoneManagerRes.h"
#include "ProgramUnderTest.h"
#include "TextConvert.h"
#include "resource.h"

namespace {

bool Shown(HWND window) { return window && ::IsWindowVisible(window); }

class IdleBench {
public:
    IdleBench() : program(L"idlebench") {}

    bool Start() {
        if (!phone.Listen(0) || !program.CopyPictures()) return false;
        program.WriteConfig("[system]\r\nforwardport=" + std::to_string(phone.Port()) +
                            "\r\nwifiport=" + std::to_string(FakePhone::FreePort()) + "\r\n");
        phonefixture::WriteAdbAnswers(program.Tools());
        phone.Script("SMS_MOB_MOBINFO", phonefixture::Facts("Idle Phone"));
        // One app, whose icon is a picture of the program's.
        std::string icon = ReadFileBytes(program.Dir() + L"res\\login\\denglu_btn.png");
        phone.Script("GAM_APP_INSTALL",
                     FakePhone::Frame(R"({"appname":"maps","num":1,"leng":")" + std::to_string(icon.size()) +
                                          R"(","apksize":"12MB","location":"phone","packagename":"com.maps","version":"1.0"})",
                                      icon));
        phone.Script("GAM_APP_UPDATBL", FakePhone::Frame("[]"));
        Unplug();
        return program.Start();
    }

    // A phone linked and its pages opened; unplugged either from the
    // my-phone view, a store page shown after, or from the updatable apps
    // page, which stays.
    bool Sequence(bool toStore) {
        program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n");
        program.SendDeviceEvent(DBT_DEVICEARRIVAL);
        if (!Step("link", [&] {
                HWND text = ProgramUnderTest::FindControl(program.Main(), IDC_MP_PHONE_TEXT);
                return text && Shown(::GetParent(text)) && !program.WaitForWindow(L"正在连接手机", 0);
            }))
            return false;
        if (!Open(IDC_NAV_APP_MANAGEMENT, IDC_MOBILE_INSTALLED_GRID) ||
            !Open(IDC_NAV_UPDATABLE_APPS, IDC_MOBILE_UPDATABLE_GRID))
            return false;
        if (toStore) {
            program.Click(IDC_PHONE_SECTION);
            if (!Step("my phone", [&] { return program.Visible(IDC_MY_PHONE_VIEW); })) return false;
        }
        Unplug();
        program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
        if (!Step("unplug", [&] { return !program.Visible(IDC_PHONE_SECTION) && !program.Visible(IDC_MY_PHONE_VIEW); }))
            return false;
        if (!toStore) return true;
        program.Click(IDC_NAV_HOT_PICKS);
        return Step("store page", [&] { return program.Visible(IDC_CONTENT_HOST) && program.ShownPage() >= 0; });
    }

    // Tells the script which program to read, then holds it at rest.
    void Hold(const std::wstring& folder, DWORD seconds) {
        uiprobe::WaitUntil([] { return false; }, 2000);   // what the last step left to later messages
        std::wstring name = program.Exe().substr(program.Exe().find_last_of(L'\\') + 1);
        phone.Stop();   // its listener would wake the Wine server, which is measured
        WriteFileBytes(folder + L"\\ready", WideToUtf8(name) + "\n");
        ::Sleep(seconds * 1000);
        program.Stop();
    }

private:
    void Unplug() { program.Tools().Script("when devices\noutput none.txt\n"); }

    // A phone page from its column button, once its list shows.
    bool Open(int button, int grid) {
        program.Click(button);
        return Step("phone page", [&] { return Shown(ProgramUnderTest::FindControl(program.Main(), grid)); });
    }

    template <class Done>
    bool Step(const char* name, Done done) {
        if (uiprobe::WaitUntil(done, 60000)) return true;
        std::printf("%s: did not happen within a minute\n", name);
        return false;
    }

    ProgramUnderTest program;
    FakePhone phone;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (argc < 4 || (mode != L"plain" && mode != L"store" && mode != L"pages")) {
        std::printf("usage: phone_idle_bench <plain|store|pages> <folder> <hold seconds>\n");
        return 2;
    }
    IdleBench bench;
    if (!bench.Start()) {
        std::printf("the program did not start\n");
        return 1;
    }
    if (mode != L"plain" && !bench.Sequence(mode == L"store")) return 1;
    bench.Hold(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
    return 0;
}
