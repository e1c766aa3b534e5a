// The shared web request against a loopback server: a silent server ends
// the exchange with a time-out, redirects stay on their host (unless any
// host is allowed), a body cut short is never whole.
#include <gtest/gtest.h>
#include <windows.h>
#include <vector>
#include "TestHttpServer.h"
#include "WebRequest.h"

namespace {

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    WebOptions Short() const {
        WebOptions options;
        options.stallMs = 1500;
        return options;
    }
    TestHttpServer server;
};

// A server that takes the request and says nothing, or stops in the middle
// of the body: each exchange ends with a time-out instead of waiting on.
TEST_F(WebRequestTest, ASilentServerEndsTheExchangeWithATimeOut) {
    server.AddFile("/silent", "never", HttpBehavior{.silent = true});
    server.AddFile("/stalls", std::string(10000, 'x'), HttpBehavior{.stallAfter = 5000});
    WebReply fetched = FetchUrl(server.Url("/silent"), 100, Short());
    EXPECT_EQ(fetched.error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"korvessa-stall-" + std::to_wstring(::GetCurrentProcessId()) + L".bin";
    DWORD error = 0;
    EXPECT_FALSE(FetchToFile(server.Url("/stalls"), path, 1024, 0, Short(), &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    // A body that keeps coming is no stall, however long it takes. (The
    // stalled exchange above still holds its file until the server lets go.)
    server.AddFile("/slow", std::string(6000, 'y'), HttpBehavior{.bytesPerSecond = 2000});
    std::wstring slowPath = path + L".slow";
    EXPECT_TRUE(FetchToFile(server.Url("/slow"), slowPath, 1024, 0, Short(), &error)) << error;
    ::DeleteFileW(slowPath.c_str());
}

TEST_F(WebRequestTest, RedirectsStayOnTheirHostAndNeverLeaveHttps) {
    struct Case { const wchar_t* from; const wchar_t* to; bool sameHost, anyHost; };
    for (const Case& c : {Case{L"https://a.example/x", L"https://a.example/y?z=1", true, true},
                          Case{L"https://a.example/x", L"https://A.EXAMPLE:8443/y", true, true},
                          Case{L"http://a.example/x", L"https://a.example/y", true, true},
                          Case{L"https://a.example/x", L"http://a.example/y", false, false},
                          Case{L"https://a.example/x", L"https://b.example/y", false, true},
                          Case{L"https://a.example/x", L"http://b.example/y", false, false},
                          Case{L"https://a.example/x", L"https://user@b.example/y", false, false},
                          Case{L"https://a.example/x", L"ftp://a.example/y", false, false}}) {
        EXPECT_EQ(RedirectAllowed(c.from, c.to), c.sameHost) << c.from << L" -> " << c.to;
        EXPECT_EQ(RedirectAllowed(c.from, c.to, WebRedirects::anyHost), c.anyHost) << c.from << L" -> " << c.to;
    }

    server.AddFile("/real", "body");
    server.AddFile("/here", "", HttpBehavior{.status = 302, .location = "/real"});
    std::string elsewhere = "http://localhost:" + std::to_string(server.Port()) + "/real";
    server.AddFile("/away", "", HttpBehavior{.status = 302, .location = elsewhere});
    WebReply followed = FetchUrl(server.Url("/here"), 100);
    EXPECT_EQ(followed.status, 200u);
    EXPECT_EQ(followed.body, "body");
    server.ClearRequests();
    WebReply refused = FetchUrl(server.Url("/away"), 100);
    EXPECT_FALSE(refused.answered);
    EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_HTTP_REDIRECT_FAILED));
    EXPECT_TRUE(server.RequestsFor("/real").empty()) << "nothing went to the other host";

    // A caller that allows any host gets there.
    WebOptions anyHost;
    anyHost.redirects = WebRedirects::anyHost;
    WebReply mirrored = FetchUrl(server.Url("/away"), 100, anyHost);
    EXPECT_EQ(mirrored.status, 200u);
    EXPECT_EQ(mirrored.body, "body");
}

// A body cut short by the server is never taken for the whole one: the
// reply says so, and a file is not kept.
TEST_F(WebRequestTest, ABodyCutShortIsNeverWhole) {
    const std::string content(5000, 'z');
    server.AddFile("/whole", content);
    server.AddFile("/cut", content, HttpBehavior{.truncateAfter = 1200});
    WebReply whole = FetchUrl(server.Url("/whole"), 10000);
    EXPECT_TRUE(whole.whole);
    EXPECT_EQ(whole.body, content);
    WebReply cut = FetchUrl(server.Url("/cut"), 10000);
    EXPECT_EQ(cut.status, 200u);
    EXPECT_FALSE(cut.whole);
    EXPECT_FALSE(FetchUrl(server.Url("/whole"), 100).whole) << "a body longer than asked for is not whole";

    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"korvessa-cut-" + std::to_wstring(::GetCurrentProcessId()) + L".bin";
    DWORD error = 0;
    EXPECT_FALSE(FetchToFile(server.Url("/cut"), path, 1024, 0, {}, &error));
    EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    std::vector<int64_t> seen;
    WebOptions told;
    told.needLength = true;
    told.progress = [&seen](int64_t written, int64_t length) {
        EXPECT_EQ(length, 5000);
        seen.push_back(written);
    };
    ASSERT_TRUE(FetchToFile(server.Url("/whole"), path, 1024, 0, told, &error)) << error;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 5000);
    ::DeleteFileW(path.c_str());
}

} // namespace
