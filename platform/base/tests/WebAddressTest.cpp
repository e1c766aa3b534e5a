/*
 * Tests the web address rules against a table of addresses with their expected authorities, and
 * checks the https-only scheme choice.
 */
#include <gtest/gtest.h>

#include "WebAddress.h"

TEST(WebAddress, AuthorityIsTheHostOfAnHttpOrHttpsAddressOnly) {
    // Each row pairs an address with its authority; an empty authority means the address is
    // refused, for its scheme, a missing host, user information or a blank or control character in
    // the host.
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"http://example.com", L"example.com"},
        {L"https://example.com/", L"example.com"},
        {L"HTTPS://Example.com:8443/a?b#c", L"Example.com:8443"},
        {L"Http://127.0.0.1:8080/x.apk", L"127.0.0.1:8080"},
        {L"http://host?query", L"host"},
        {L"http://host#part", L"host"},
        {L"http://host\\share", L"host"},
        {L"http://[::1]:80/", L"[::1]:80"},
        {L"http://host/path with blank", L"host"},   // the path is the caller's
        {L"", L""},
        {L"http:", L""},
        {L"http://", L""},
        {L"http:///path", L""},
        {L"https://?x", L""},
        {L"ftp://host/", L""},
        {L"file://host/share", L""},
        {L"javascript:alert(1)", L""},
        {L"\\\\host\\share\\x.apk", L""},
        {L" http://host/", L""},
        {L"httpx://host/", L""},
        {L"http:/host/", L""},
        {L"http://user@host/", L""},
        {L"http://store.example.com@other.example/", L""},
        {L"http://ho st/", L""},
        {L"http://host\t/", L""},
        {L"http://host\r\nX: y/", L""},
    };
    // IsWebAddress must agree with the table, true exactly when the expected authority is not
    // empty.
    for (const auto& [url, authority] : rows) {
        EXPECT_EQ(WebAuthority(url), authority) << url;
        EXPECT_EQ(IsWebAddress(url), *authority != 0) << url;
    }
}

TEST(WebAddress, HttpsOnlyRefusesPlainHttp) {
    EXPECT_TRUE(IsWebAddress(L"https://example.com/", WebSchemes::httpsOnly));
    EXPECT_TRUE(IsWebAddress(L"HTTPS://example.com/", WebSchemes::httpsOnly));
    EXPECT_FALSE(IsWebAddress(L"http://example.com/", WebSchemes::httpsOnly));
    // With httpsOnly the http prefix is not taken at all, so its length is 0 rather than 7.
    EXPECT_EQ(WebSchemeLength(L"http://x", WebSchemes::httpsOnly), 0u);
    EXPECT_EQ(WebSchemeLength(L"http://x"), 7u);
    EXPECT_EQ(WebSchemeLength(L"hTtPs://x"), 8u);
    // "https:/x" lacks the second slash, so no scheme matches.
    EXPECT_EQ(WebSchemeLength(L"https:/x"), 0u);
}
