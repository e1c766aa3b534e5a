#pragma once
// Who must have signed the code the downloader starts or loads elevated:
// built in, never read from a file the user can write.
#include <string>

// The emulator's maker: its installer carries its signature.
inline constexpr wchar_t kEmulatorMaker[] = L"Nimbrel Technology Co., Ltd.";

// The signer that code made by `maker` must carry to be started or loaded
// elevated: `maker` itself, built into the program; in a build for the test
// suite, the suite's test certificate instead.
std::wstring RequiredSigner(const wchar_t* maker);
