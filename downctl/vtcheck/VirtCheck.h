#pragma once
// Hardware-virtualisation check: runs the detection tool shipped in
// "sources.zip" and reads the result line of its log. The first
// non-negative result is kept for the process.
#include <windows.h>
#include <string>

enum VirtCheckResult : int {
    kVirtNoMarker = -1,       // the log holds no result line
    kVirtToolMissing = -2,    // the tool or its driver file is missing
    kVirtStartFailed = -3,    // the tool failed to start
    kVirtNoLog = -4,          // the tool left no log
    kVirtLogOpenFailed = -5,  // the log failed to open, or an old log could not be removed
};
// Otherwise the result is the tool's "Final returnValue" + 1.

class CVirtCheck {
public:
    // folder: where "sources\<arch>\havtool.exe" and the log live, with a
    // trailing separator. The tool and its driver are used only when signed
    // by signer (no signer: never), and are held unchangeable while the tool
    // runs; an unverified tool counts as missing. A tool that runs longer
    // than toolTimeoutMs is ended.
    CVirtCheck(std::wstring folder, std::wstring signer, DWORD toolTimeoutMs = 120000);
    int Run();

    std::wstring ToolPath() const;
    std::wstring LogPath() const { return folder_ + L"detecthav.txt"; }

private:
    std::wstring folder_;
    DWORD toolTimeoutMs_;
    std::wstring signer_;
    int remembered_ = -1000;
};

// The signer the tool must carry (built in: its maker).
std::wstring VirtToolSigner();
// The check for the folder of the module that holds this code.
int CheckVirtualization();
// The number after "Final returnValue = " in a log, plus one; kVirtNoMarker without it.
int ParseVirtLog(const std::string& log);
