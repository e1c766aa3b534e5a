/*
 * Builds the command line for the installer shell, writes the shell from this module's resources
 * into the install folder, and starts it elevated. First InstallerArguments turns the item, limit
 * and flags into switches. Then RunInstallerShell adds the folder switches through
 * InstallerParameters, extracts the shell, holds the written file, and only then starts it.
 */
#include "InstallerShell.h"

#include <shlwapi.h>

#include "CommandLine.h"
#include "ElevatedStart.h"
#include "ResourceFile.h"

namespace {

// An empty value passes. Each value is refused if it starts with "-" or contains any C0 control
// character or DEL.
bool IsPassable(const std::wstring& value) {
    if (!value.empty() && value[0] == L'-') return false;
    for (wchar_t c : value)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

std::optional<std::wstring> InstallerArguments(int flags, const std::wstring& item, const std::wstring& lim) {
    if (!IsPassable(item) || !IsPassable(lim)) return std::nullopt;
    std::wstring arguments;
    // Flags 0, item "12345" and lim "" give -hs -hd -rapk "12345". Flags 6 with both values empty
    // give "".
    if (!(flags & 2)) arguments += L"-hs ";
    if (!(flags & 4)) arguments += L"-hd ";
    if (!item.empty()) arguments += L"-rapk " + QuoteArg(item);
    if (!lim.empty()) {
        // The separating space is only needed when both the item and the limit are present.
        if (!item.empty()) arguments += L' ';
        arguments += L"-lim " + QuoteArg(lim);
    }
    return arguments;
}

std::optional<std::wstring> InstallerParameters(const std::wstring& arguments, const std::wstring& installDir) {
    if (installDir.empty() || !IsPassable(installDir)) return std::nullopt;
    std::wstring folder = QuoteArg(installDir);
    // The same quoted folder follows both -pd and -ps. Empty arguments leave a leading space.
    return arguments + L" -pd " + folder + L" -ps " + folder;
}

bool RunInstallerShell(HMODULE module, const std::wstring& installDir, const std::wstring& arguments, HANDLE* shell) {
    if (!PathIsDirectoryW(installDir.c_str())) return false;
    auto parameters = InstallerParameters(arguments, installDir);
    if (!parameters) return false;
    std::wstring target = installDir;
    // Calling back() is safe here, because PathIsDirectoryW has already rejected an empty
    // installDir.
    if (target.back() != L'\\' && target.back() != L'/') target += L'\\';
    target += kInstallerShellName;
    if (!ExtractFileResource(module, kInstallerShellName, target)) return false;
    // Started only as written: nobody swaps it before the elevated start.
    HeldFile held;
    // If the file on disk does not open as matching the resource bytes, the start is refused.
    if (!held.OpenMatching(target, FileResource(module, kInstallerShellName))) return false;
    return ShellExecuteElevated(target, *parameters, true, shell);
}
