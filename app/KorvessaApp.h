#pragma once
// The application object: prepares the process, keeps the program to one
// instance and runs the main window with the start argument.
#include "WinApp.h"
#include <string>

class CkorvessaApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    void InstallCrashReporter();
    // True when the first instance ended meanwhile and this start is the first now.
    bool RunSecondInstance(HANDLE mutex, int argc, wchar_t** argv);
    void RunFirstInstance(int argc, wchar_t** argv);
};

extern CkorvessaApp g_korvessaApp;
