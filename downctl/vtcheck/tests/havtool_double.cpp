// Stand-in for the hardware-virtualisation detection tool: havtool.exe
// /q /log "<path>". Behaviour comes from "havtool.knob" beside it:
//   result N   writes a log whose result line gives N (default 0)
//   nomarker   writes a log without the result line
//   nolog      writes nothing
//   hang       never ends
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int wmain() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring knobPath = self;
    knobPath.resize(knobPath.find_last_of(L'\\') + 1);
    knobPath += L"havtool.knob";
    char knob[64] = "result 0";
    if (FILE* f = _wfopen(knobPath.c_str(), L"rb")) {
        size_t got = fread(knob, 1, sizeof knob - 1, f);
        knob[got] = 0;
        fclose(f);
    }
    std::string mode = knob;
    if (mode.starts_with("hang")) Sleep(INFINITE);
    if (mode.starts_with("nolog")) return 0;

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring log;
    for (int i = 0; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == L"/log") log = argv[i + 1];
    if (log.empty()) return 2;
    FILE* out = _wfopen(log.c_str(), L"wb");
    if (!out) return 3;
    fprintf(out, "HAV detection tool\r\nChecking processor...\r\n");
    if (mode.starts_with("result")) fprintf(out, "Final returnValue = %d\r\nDone\r\n", atoi(mode.c_str() + 6));
    fclose(out);
    return 0;
}
