#pragma once
// Brings the phone assistant app onto a USB phone that lacks it: downloads
// the package from the maker's download host, makes sure it is complete and
// is the assistant's own package, installs it through adb (holding the
// program's install slot) and starts it. One installer runs at a time.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>

class CAdbTool;

// The setting that names the download host, scheme included (so https can
// be chosen), its default, and the package's path and local file name.
extern const wchar_t kAssistantHostKey[];        // "assistanthost"
extern const wchar_t kAssistantHostDefault[];
extern const wchar_t kAssistantPackagePath[];    // "/soft/rorevod/android/rorevod_korvessawifi.apk"
extern const wchar_t kAssistantFileName[];       // "tesselarphoneassist_korvessa.apk"

// The download address for a host setting; empty unless the host is an
// http or https address without a path of its own.
std::wstring AssistantDownloadUrl(const std::wstring& host);

enum class AssistantResult {
    Started,         // installed (or the phone was gone) and the start was tried
    Busy,            // another installer runs
    BadAddress,      // the host setting is not an http(s) address
    DownloadFailed,  // no connection, a status other than 200, or a short body
    NotAssistant,    // the package is not the assistant's (or unreadable)
    InstallFailed,   // adb did not report success
};

// Percent of the real length written so far, 0 to 100.
int DownloadPercent(int64_t written, int64_t length);

// GETs url into file: only a 200 answer with a Content-Length whose body
// arrives in full is kept; otherwise no file is left. progress gets each
// new percentage.
bool DownloadWholeFile(const std::wstring& url, const std::wstring& file, const std::function<void(int)>& progress);

class AssistantInstaller {
public:
    enum class Stage { Downloading, Installing, Starting };
    struct Report {
        std::function<void(int)> progress;       // download percentage
        std::function<void(Stage)> stage;
    };

    explicit AssistantInstaller(CAdbTool& adb) : adb_(adb) {}
    // The whole road, on the calling (worker) thread.
    AssistantResult Run(const std::wstring& url, const std::wstring& file, const Report& report);
    // True while an installer runs anywhere in the program.
    static bool Running();

private:
    CAdbTool& adb_;
};
