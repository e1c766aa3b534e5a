// phone_link_bench [rounds]
// The longest the main window does not answer while a USB phone links, in
// the real program with the fake adb and a fake phone: a probe thread sends
// the window a message every 10 ms from the plug (a device event) until the
// phone's facts and its screen (a full-size capture) show in the my-phone
// view. Each round plugs the phone twice, its facts once on time and once
// three seconds late, and unplugs it after each. Prints every link and the
// medians. Asserts nothing.
#include <windows.h>
#include <dbt.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "FakePhone.h"
#include "FakePhoneScript.h"
#include "FileUtil.h"
#include "GdiPlus.h"
#include "MyPhoneResource.h"
#include "PictureHelpers.h"
#include "ProgramUnderTest.h"
#include "StallProbe.h"
#include "TextConvert.h"
#include "resource.h"

namespace {

const COLORREF kScreen = RGB(30, 200, 60);
const POINT kGlassPoint{149, 110};   // on the phone's screen in the my-phone view

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A phone's full-size screen capture of one colour.
std::string Capture() {
    std::wstring path = GetTempDir() + L"korvessa-bench-screen-" + std::to_wstring(::GetCurrentProcessId()) + L".png";
    {
        Gdiplus::Bitmap picture(1080, 2340, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&picture);
        Gdiplus::SolidBrush fill(Gdiplus::Color(255, GetRValue(kScreen), GetGValue(kScreen), GetBValue(kScreen)));
        g.FillRectangle(&fill, 0, 0, 1080, 2340);
        SavePng(&picture, path);
    }
    std::string bytes = ReadFileBytes(path);
    ::DeleteFileW(path.c_str());
    return bytes;
}

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 24 && std::abs(GetGValue(a) - GetGValue(b)) <= 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 24;
}

class LinkBench {
public:
    LinkBench() : program(L"linkbench") {}

    bool Start() {
        if (!GdiPlus::Start() || !phone.Listen(0)) return false;
        program.WriteConfig("[system]\r\nforwardport=" + std::to_string(phone.Port()) +
                            "\r\nwifiport=" + std::to_string(FakePhone::FreePort()) + "\r\n");
        phonefixture::WriteAdbAnswers(program.Tools());
        program.Tools().File(L"screen.png", Capture());
        if (!program.CopyPictures()) return false;
        Unplug();
        return program.Start();
    }

    // Plugs the phone in; the longest stall (ms) until its facts and screen
    // show, or -1 when they did not within a minute.
    double Link(const std::string& model, DWORD factsLateMs) {
        phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{phonefixture::Facts(model), false, false, factsLateMs});
        uiprobe::StallProbe probe(program.Main());
        if (!probe.WaitForAnswer()) return -1;
        program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n"
                               "when pull\ncopy screen.png\n");
        program.SendDeviceEvent(DBT_DEVICEARRIVAL);
        bool shown = uiprobe::WaitUntil([&] {
            HWND text = ProgramUnderTest::FindControl(program.Main(), IDC_MP_PHONE_TEXT);
            HWND view = text ? ::GetParent(text) : nullptr;
            return view && ::IsWindowVisible(view) &&
                   uiprobe::Describe(::GetDlgItem(view, IDC_MP_MODEL)).text == Utf8ToWide(model) &&
                   Near(uiprobe::ScreenPixel(view, kGlassPoint.x, kGlassPoint.y), kScreen) &&
                   !program.WaitForWindow(L"正在连接手机", 0);
        }, 60000);
        double longest = probe.Stop();
        return shown ? longest : -1;
    }

    bool Unplug() {
        program.Tools().Script("when devices\noutput none.txt\n");
        if (!program.Main()) return true;
        program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
        return uiprobe::WaitUntil([&] { return !program.Visible(IDC_PHONE_SECTION); }, 30000);
    }

private:
    ProgramUnderTest program;
    FakePhone phone;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = argc > 1 ? std::max(_wtoi(argv[1]), 1) : 5;
    LinkBench bench;
    if (!bench.Start()) {
        std::printf("the program did not start\n");
        return 1;
    }
    std::vector<double> onTime, late;
    for (int round = 1; round <= rounds; ++round) {
        double a = bench.Link("Bench Phone", 0);
        bench.Unplug();
        double b = bench.Link("Late Phone", 3000);
        bench.Unplug();
        std::printf("round %d: longest stall while linking, facts on time %.0f ms, facts 3 s late %.0f ms\n", round,
                    a, b);
        std::fflush(stdout);
        if (a >= 0) onTime.push_back(a);
        if (b >= 0) late.push_back(b);
    }
    std::printf("median of %d rounds: facts on time %.0f ms, facts 3 s late %.0f ms (-1: the link did not show)\n",
                rounds, Median(onTime), Median(late));
    return 0;
}
