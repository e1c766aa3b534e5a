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
    // trailing separator. A tool that runs longer than toolTimeoutMs is ended.
    explicit CVirtCheck(std::wstring folder, DWORD toolTimeoutMs = 120000);
    int Run();
    // From then on the tool and its driver are used only when signed by
    // this signer, and are held unchangeable while the tool runs; an
    // unverified tool counts as missing.
    void RequireSigner(std::wstring signer) { signer_ = std::move(signer); }

    std::wstring ToolPath() const;
    std::wstring LogPath() const { return folder_ + L"detecthav.txt"; }

private:
    std::wstring folder_;
    DWORD toolTimeoutMs_;
    std::wstring signer_;
    int remembered_ = -1000;
};

// The check for the folder of the module that holds this code.
int CheckVirtualization();
// The number after "Final returnValue = " in a log, plus one; kVirtNoMarker without it.
int ParseVirtLog(const std::string& log);
