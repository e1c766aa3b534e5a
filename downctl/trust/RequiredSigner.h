#pragma once
// Who must have signed the code the downloader starts or loads elevated:
// built in, never read from a file the user can write.
#include <string>

// The emulator's maker: its installer carries its signature.
inline constexpr wchar_t kEmulatorMaker[] = L"Nimbrel Technology Co., Ltd.";

// The signer that code made by `maker` must carry to be started or loaded
// elevated: `maker` itself in what the program folder ships; the suite's test
// certificate in the copies the tests build (which object is linked decides).
std::wstring RequiredSigner(const wchar_t* maker);
