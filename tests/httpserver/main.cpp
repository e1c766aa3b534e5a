// httpserver.exe: the test suite's HTTP server as a program, for scripts and
// benchmarks. Serves a folder on 127.0.0.1 until "/__quit" is requested or
// the time limit passes.
//   httpserver.exe --root <folder> [--port <n>] [--portfile <file>] [--seconds <n>]
#include "TestHttpServer.h"

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    std::wstring root = L".\\", portFile;
    unsigned port = 0, seconds = 3600;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring key = argv[i];
        if (key == L"--root") root = argv[i + 1];
        else if (key == L"--port") port = static_cast<unsigned>(_wtoi(argv[i + 1]));
        else if (key == L"--portfile") portFile = argv[i + 1];
        else if (key == L"--seconds") seconds = static_cast<unsigned>(_wtoi(argv[i + 1]));
    }
    if (!root.empty() && root.back() != L'\\' && root.back() != L'/') root += L'\\';

    TestHttpServer server;
    server.ServeFolder(root);
    if (!server.Start(static_cast<uint16_t>(port))) {
        fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    printf("listening 127.0.0.1:%u\n", server.Port());
    fflush(stdout);
    if (!portFile.empty()) {
        FILE* file = _wfopen(portFile.c_str(), L"w");
        if (file) {
            fprintf(file, "%u\n", server.Port());
            fclose(file);
        }
    }
    for (unsigned waited = 0; waited < seconds * 10 && !server.QuitRequested(); ++waited) Sleep(100);
    server.Stop();
    return 0;
}
