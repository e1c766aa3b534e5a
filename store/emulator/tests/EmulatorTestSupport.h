#pragma once
// A private folder with a copy of the plug-in double (tests/emulator) that
// the launch and the my-games page load, its recorded calls and its script,
// and a registry key of the test's own standing for the emulator's.
#include <windows.h>
#include <string>
#include <vector>

class PluginDoubleFolder {
public:
    explicit PluginDoubleFolder(const std::wstring& name);
    ~PluginDoubleFolder();

    std::wstring dir;       // ends in "\"
    std::wstring keyPath;   // below HKEY_CURRENT_USER; missing until CreateKey

    // Progress codes the double plays: lines "code\tfirst\tsecond\tdelay ms".
    void Script(const std::string& lines);
    // The items of the StartPavanel calls recorded so far, and the whole lines.
    std::vector<std::wstring> Calls();
    // Waits (handling this thread's messages) until a call with the item is recorded.
    bool WaitForCall(const std::wstring& item);
    // Waits the same way until the callback of a code of the script has returned.
    bool WaitForPlayed(int code);
    void CreateKey();
    void DeleteKey();
};

std::wstring ReadText(const std::wstring& path);
