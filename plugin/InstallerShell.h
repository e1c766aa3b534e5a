#pragma once
// Writing out and starting the emulator installer shell (caskador.exe, a
// resource of this library) when no emulator is installed.
#include <windows.h>
#include <optional>
#include <string>

// "-hs -hd -rapk \"<item>\" -lim \"<lim>\"" by the flags (2 leaves out -hs,
// 4 -hd), each value quoted so that CommandLineToArgvW reads it back whole.
// Nothing when a value cannot be passed safely (a control character, or a
// leading "-" that would read as a switch).
std::optional<std::wstring> InstallerArguments(int flags, const std::wstring& item, const std::wstring& lim);

// The shell's parameters: the arguments, then -pd and -ps with the folder.
std::optional<std::wstring> InstallerParameters(const std::wstring& arguments, const std::wstring& installDir);

// Writes the shell into installDir as "caskador.exe" and starts it elevated
// with the parameters. False when installDir is no folder, the shell cannot
// be written whole, or it cannot be started. With `shell`, its process is
// handed over there.
bool RunInstallerShell(HMODULE module, const std::wstring& installDir, const std::wstring& arguments,
                       HANDLE* shell = nullptr);

constexpr wchar_t kInstallerShellName[] = L"caskador.exe";
