#pragma once
// Brings the phone assistant app onto a USB phone that lacks it: downloads
// the package from the maker's download host, makes sure it is complete and
// is the assistant's own package in a version this program speaks to,
// installs it through adb (holding the program's install slot) and starts
// it. One installer runs at a time; a cancelled one installs and starts
// nothing.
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
// The oldest assistant version this program speaks to: a package of an
// older version, or of a version name that is no number, is refused.
extern const wchar_t kAssistantVersion[];
bool AssistantVersionFits(const std::wstring& versionName);

// The download address for a host setting; empty unless the host is an
// http or https address without a path of its own.
std::wstring AssistantDownloadUrl(const std::wstring& host);

enum class AssistantResult {
    Started,         // installed (or the phone was gone) and the start was tried
    Busy,            // another installer runs
    BadAddress,      // the host setting is not an http(s) address
    DownloadFailed,  // no connection, a status other than 200, or a short body
    NotAssistant,    // the package is not the assistant's, too old, or unreadable
    InstallFailed,   // adb did not report success
    Cancelled,       // the user ended it: nothing was installed or started
};

// Percent of the length written so far, 0 to 100; without a length (0 or
// less) the share of an assistant of usual size, at most 99.
int DownloadPercent(int64_t written, int64_t length);

// GETs url into file: only a 200 answer whose body arrives in full (all its
// Content-Length when it tells one, else up to its end) is kept; otherwise
// no file is left. A body cut short without a length is caught by the
// package check that follows. Redirects stay on the
// host asked for and never leave https. progress gets each new percentage;
// cancelled, asked between pieces, ends the download.
bool DownloadWholeFile(const std::wstring& url, const std::wstring& file, const std::function<void(int)>& progress,
                       const std::function<bool()>& cancelled = nullptr);

class AssistantInstaller {
public:
    enum class Stage { Downloading, Installing, Starting };
    struct Report {
        std::function<void(int)> progress;       // download percentage
        std::function<void(Stage)> stage;
        std::function<bool()> cancelled;         // true once the user ended the work
    };

    explicit AssistantInstaller(CAdbTool& adb) : adb_(adb) {}
    // The whole road, on the calling (worker) thread.
    AssistantResult Run(const std::wstring& url, const std::wstring& file, const Report& report);
    // Why the last run failed, in the user's words (empty when it did not).
    const std::wstring& FailureReason() const { return reason_; }
    // True while an installer runs anywhere in the program.
    static bool Running();

private:
    AssistantResult Fail(AssistantResult result, const std::wstring& reason);

    CAdbTool& adb_;
    std::wstring reason_;
};
