#pragma once
// Hands an item (package path, address, game id or package name) to the
// emulator plug-in on a thread of its own, and turns the plug-in's progress
// codes into what the install dialog shows. The plug-in calls back on its
// own threads: the callback only posts to the dialog's window.
#include <windows.h>
#include <oaidl.h>
#include <string>

// The item travels in a buffer of 400 bytes: at most 199 characters.
constexpr size_t kEmuItemBufferChars = 200;
constexpr size_t kEmuItemMaxChars = kEmuItemBufferChars - 1;

// False (nothing started) when the item does not fit its buffer. Shows the
// install dialog first when the item is an address or no emulator is installed.
bool LaunchInEmulator(const std::wstring& item);

// True for the path of an existing file on a local drive (C:\games\x.apk):
// never a share (\\host\share\x.apk would hand that host the user's
// credentials) nor a device path (\\?\..., \\.\...).
bool IsLocalPackageFile(const std::wstring& item);

// True when the emulator's registry key can be opened for reading.
bool EmulatorInstalled();
// The emulator's app folder: its program path (value "LastProPath" of the
// key) less its last two components, then "\AppData"; empty when unknown.
std::wstring EmulatorAppDataFolder();
// Tests: read this key instead of the machine's, and hold the plug-in this
// long after its call (the program waits 2,000,000 ms for late callbacks).
void SetEmulatorKeyForTests(HKEY root, const std::wstring& path);
void SetEmulatorHoldForTests(DWORD milliseconds);
// How many launches have returned from their call to the plug-in, or found
// no plug-in to call, so far (tests wait on it).
unsigned EmulatorCallsEnded();
// The emulator's key below HKEY_LOCAL_MACHINE.
extern const wchar_t kEmulatorKey[];

// What one progress code shows in the install dialog.
struct EmuProgressView {
    int position;             // the progress bar's position
    const wchar_t* status;    // the status text
    bool hint;                // the hint text appears
    bool endsFlow;            // the dialog closes a second later
};
EmuProgressView ProgressViewFor(int code, int position);
// The bar position a code reads from the plug-in's two values: codes 0 to 3
// and below 0 take the first value's text as a decimal number (leading
// digits, 0 without), codes 4 and above the second value as a 16-bit number.
int ProgressPosition(int code, const VARIANT& first, const VARIANT& second);

// The plug-in's progress callback (any thread).
void CALLBACK EmuProgressCallback(int code, VARIANT first, VARIANT second);
