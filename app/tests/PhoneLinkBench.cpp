// phone_link_bench [rounds]
// The longest the main window does not answer while a USB phone links,
// while it is unplugged, and while the program starts with it plugged in,
// in the real program with the fake adb and a fake phone: a probe thread
// sends the window a message every 10 ms. A link is timed from the plug (a
// device event) until the phone's facts and its screen (a full-size
// capture) show in the my-phone view, its facts once on time and once three
// seconds late; an unplug from the removal event until the views show no
// phone, and a second after; a start with the phone plugged in from the
// main window's showing (seen without asking the window anything, so that
// a window busy once shown is timed from then) until the phone's facts and
// screen show. Prints
// every round, and each case's median and worst. Asserts nothing.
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

// A stall and where in the span it ended (ms from the span's start); -1
// when what the span waits for did not show within a minute.
struct Stall {
    double longest = -1;
    double endedAt = 0;
};

Stall Measured(uiprobe::StallProbe& probe, bool shown) {
    double longest = probe.Stop();
    return shown ? Stall{longest, probe.LongestEndedAt()} : Stall{};
}

const char kLinkScript[] = "when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n"
                           "when pull\ncopy screen.png\n";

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
        program.Tools().Script("when devices\noutput none.txt\n");
        return program.Start();
    }

    // Plugs the phone in: the longest stall until its facts and screen show.
    Stall Link(const std::string& model, DWORD factsLateMs) {
        Facts(model, factsLateMs);
        uiprobe::StallProbe probe(program.Main());
        if (!probe.WaitForAnswer()) return {};
        program.Tools().Script(kLinkScript);
        program.SendDeviceEvent(DBT_DEVICEARRIVAL);
        return Measured(probe, Shown(model));
    }

    // Unplugs the phone: the longest stall until the views show no phone,
    // and a second after (what the unlinking left to later messages).
    Stall Unplug() {
        program.Tools().Script("when devices\noutput none.txt\n");
        uiprobe::StallProbe probe(program.Main());
        if (!probe.WaitForAnswer()) return {};
        program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
        bool unlinked = uiprobe::WaitUntil(
            [&] {
                return !program.Visible(IDC_PHONE_SECTION) && !program.Visible(IDC_MY_PHONE_VIEW) &&
                       program.Visible(IDC_CONTENT_HOST);
            },
            60000);
        if (unlinked) uiprobe::WaitUntil([] { return false; }, 1000);
        return Measured(probe, unlinked);
    }

    // Starts the program anew with the phone plugged in: the longest stall
    // from the main window's showing until the phone's facts and screen show.
    // Waiting for its first page would ask the window and wait out its first
    // stalls untimed.
    Stall StartPlugged(const std::string& model) {
        program.Stop();
        Facts(model, 0);
        program.Tools().Script(kLinkScript);
        if (!program.StartWithoutWaiting(L"") || !program.WaitUntilShown()) return {};
        uiprobe::StallProbe probe(program.Main());
        return Measured(probe, Shown(model));
    }

private:
    void Facts(const std::string& model, DWORD lateMs) {
        phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{phonefixture::Facts(model), false, false, lateMs});
    }

    // The my-phone view shows the phone's facts and screen, the link dialog gone.
    bool Shown(const std::string& model) {
        return uiprobe::WaitUntil([&] {
            HWND text = ProgramUnderTest::FindControl(program.Main(), IDC_MP_PHONE_TEXT);
            HWND view = text ? ::GetParent(text) : nullptr;
            return view && ::IsWindowVisible(view) &&
                   uiprobe::Describe(::GetDlgItem(view, IDC_MP_MODEL)).text == Utf8ToWide(model) &&
                   Near(uiprobe::ScreenPixel(view, kGlassPoint.x, kGlassPoint.y), kScreen) &&
                   !program.WaitForWindow(L"正在连接手机", 0);
        }, 60000);
    }

    ProgramUnderTest program;
    FakePhone phone;
};

struct Case {
    const char* name;
    std::vector<double> stalls;   // the rounds that showed

    void Add(const Stall& stall) {
        if (stall.longest >= 0) stalls.push_back(stall.longest);
    }
    void PrintSummary(int rounds) const {
        double worst = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
        std::printf("%-26s median %4.0f ms, worst %4.0f ms (%zu of %d showed)\n", name, Median(stalls), worst,
                    stalls.size(), rounds);
    }
};

std::string Figure(const Stall& stall) {
    char text[64];
    if (stall.longest < 0) return "did not show";
    std::snprintf(text, sizeof text, "%.0f ms (at %.1f s)", stall.longest, stall.endedAt / 1000);
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = argc > 1 ? std::max(_wtoi(argv[1]), 1) : 5;
    LinkBench bench;
    if (!bench.Start()) {
        std::printf("the program did not start\n");
        return 1;
    }
    Case onTime{"link, facts on time:"}, late{"link, facts 3 s late:"}, unplug{"unplug:"},
        plugged{"start with a phone plugged:"};
    for (int round = 1; round <= rounds; ++round) {
        Stall a = bench.Link("Bench Phone", 0);
        Stall b = bench.Unplug();
        Stall c = bench.Link("Late Phone", 3000);
        Stall d = bench.Unplug();
        std::printf("round %d: longest stall: link, facts on time %s; unplug %s; link, facts 3 s late %s; unplug %s\n",
                    round, Figure(a).c_str(), Figure(b).c_str(), Figure(c).c_str(), Figure(d).c_str());
        std::fflush(stdout);
        onTime.Add(a);
        late.Add(c);
        unplug.Add(b);
        unplug.Add(d);
    }
    for (int round = 1; round <= rounds; ++round) {
        Stall e = bench.StartPlugged("Plugged Phone");
        bench.Unplug();
        std::printf("start %d: longest stall from the window's showing until the linked phone shows: %s\n", round,
                    Figure(e).c_str());
        std::fflush(stdout);
        plugged.Add(e);
    }
    std::printf("%d rounds (2 unplugs a round); the first link of all meets the end of the start:\n", rounds);
    for (const Case* c : {&onTime, &late, &unplug, &plugged}) c->PrintSummary(c == &unplug ? 2 * rounds : rounds);
    return 0;
}
