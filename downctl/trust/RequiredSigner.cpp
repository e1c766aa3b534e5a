/*
 * Returns maker, or the test signer when the build defines one.
 */
#include "RequiredSigner.h"

std::wstring RequiredSigner(const wchar_t* maker) {
#ifdef KORVESSA_TEST_SIGNER
    (void)maker;
    return L"" KORVESSA_TEST_SIGNER;
#else
    return maker;
#endif
}
