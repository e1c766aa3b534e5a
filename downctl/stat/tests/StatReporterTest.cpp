/*
 * Tests the reporter, the address request and the encoding against a local TestHttpServer. Its
 * port is written as StatHost into a temporary QelConfig.ini that is unique to each test, and that
 * one file serves as both the library and the program settings. Reports are fetched on a worker
 * thread, so WaitForRequests polls the server until the expected count arrives or 30 seconds pass.
 * The tests that expect nothing to arrive sleep for a fixed time instead. The address-request
 * tests call RequestDownloadAddress directly and check the recorded method, header and query.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "FileUtil.h"
#include "AddressRequest.h"
#include "StatReporter.h"
#include "StatValues.h"
#include "TestHttpServer.h"
#include "TextConvert.h"

namespace {

class StatReporterTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        server_.AddFile("/mg_stat.fcg", "ok");
        // The process id plus a counter keep tests in one run, or in parallel runs, from sharing a
        // settings file.
        config_ = GetTempDir() + L"QelConfig-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++count_) + L".ini";
        // Written before any reporter is built, because the constructor reads its settings only
        // once.
        Set(L"StatHost", (L"127.0.0.1:" + std::to_wstring(server_.Port())).c_str());
    }
    void TearDown() override { DeleteFileW(config_.c_str()); }
    void Set(const wchar_t* key, const wchar_t* value) {
        WritePrivateProfileStringW(L"Setting", key, value, config_.c_str());
    }
    std::vector<RecordedRequest> WaitForRequests(size_t n) {
        // Polls every 25 ms for at most 30 s and returns whatever has arrived, so callers still
        // assert the count.
        for (DWORD start = GetTickCount(); server_.RequestsFor("/mg_stat.fcg").size() < n && GetTickCount() - start < 30000;)
            Sleep(25);
        return server_.RequestsFor("/mg_stat.fcg");
    }
    TestHttpServer server_;
    std::wstring config_;
    static inline int count_ = 0;
};

TEST_F(StatReporterTest, ReportWithDefaultsEndsWithCustomisationAndExtra) {
    CStatReporter reporter(config_, config_);
    reporter.Report(L"2103", L"&u4=75");
    auto requests = WaitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    std::string adapter = WideToUtf8(GetAdapterAddress());
    EXPECT_EQ(requests[0].target, "/mg_stat.fcg?u=2103&u1=1.0.0.0&u2=" + adapter +
                                      "&u3=(null)&uv=1.0.0.0&uc=ZE_ZUDA&u4=75");
}

TEST_F(StatReporterTest, ReportsKeepTheirOrderAndSettingsApply) {
    Set(L"ProVersion", L"3.1.2.0");
    Set(L"Customize", L"OEM");
    Set(L"Channel", L"web");
    CStatReporter reporter(config_, config_);
    EXPECT_EQ(reporter.GetProVersion(), L"3.1.2.0");
    reporter.Report(L"2103", L"&u4=1");
    reporter.Report(L"2103", L"&u4=2");
    auto requests = WaitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    // A single worker fetches in queue order, so the server sees the reports in the order they
    // were made.
    EXPECT_TRUE(requests[0].target.ends_with("&u3=web&uv=1.0.0.0&uc=OEM&u4=1")) << requests[0].target;
    EXPECT_TRUE(requests[1].target.ends_with("&u4=2")) << requests[1].target;
}

TEST_F(StatReporterTest, StatOtherThanOneQueuesNothing) {
    Set(L"stat", L"0");
    CStatReporter reporter(config_, config_);
    EXPECT_FALSE(reporter.Enabled());
    reporter.Report(L"2103", L"&u4=75");
    // Nothing should ever arrive, so a fixed wait replaces polling.
    Sleep(500);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(StatReporterTest, ShutdownDropsQueuedReportsWithoutWaiting) {
    CStatReporter reporter(config_, config_);
    // After Shutdown, stopping is set and Report returns before anything is queued.
    reporter.Shutdown();
    reporter.Report(L"2103", L"&u4=1");
    Sleep(300);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST(StatValues, UrlEncoding) {
    // "é" is the UTF-8 bytes C3 A9; "/" and "." are escaped as well.
    EXPECT_EQ(UrlEncode(WideToUtf8(L"a b\té&=/.")), "a+b+%C3%A9&=%2F%2E");
    EXPECT_EQ(UrlEncode(WideToUtf8(L"云栖鹿")), "%E4%BA%91%E6%A0%96%E9%B9%BF");
    std::wstring address = GetAdapterAddress();
    EXPECT_EQ(address.size(), 17u);
    // Each character must be either an upper-case hex digit or a dash.
    for (wchar_t c : address) EXPECT_TRUE(iswxdigit(c) ? !iswlower(c) : c == L'-');
}

}  // namespace

namespace {

TEST_F(StatReporterTest, DownloadAddressIsPostedAndTheAnswerReturned) {
    // Replaces the "ok" body from SetUp with the answer the request must return.
    server_.AddFile("/mg_stat.fcg", "http://127.0.0.1/pavanel_setup.exe");
    Set(L"Channel", L"web shop");
    CStatReporter settings(config_, config_);
    EXPECT_EQ(RequestDownloadAddress(settings, 3, L"云栖鹿"), L"http://127.0.0.1/pavanel_setup.exe");
    auto requests = server_.RequestsFor("/mg_stat.fcg");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
    std::string query = requests[0].target;
    // The channel "web shop" arrives as "web+shop". The processor name in u4 differs per machine,
    // so only the prefix and the suffix are compared.
    EXPECT_TRUE(query.starts_with("/mg_stat.fcg?u=2102&u1=1.0.0.0&u2=" + WideToUtf8(GetAdapterAddress()) +
                                  "&u3=web+shop&u4="))
        << query;
    EXPECT_TRUE(query.ends_with("&u5=3&u6=%E4%BA%91%E6%A0%96%E9%B9%BF")) << query;
    EXPECT_EQ(query.find(' '), std::string::npos);
}

TEST_F(StatReporterTest, ErrorAnswerOrNoServerGivesNoAddress) {
    HttpBehavior broken;
    broken.status = 500;
    // The body looks like an address, but the 500 status alone must make the result empty.
    server_.AddFile("/mg_stat.fcg", "http://127.0.0.1/not-an-answer", broken);
    CStatReporter settings(config_, config_);
    EXPECT_EQ(RequestDownloadAddress(settings, 1, L"x"), L"");
    server_.Stop();
    // With the server stopped, connecting or sending fails, and the result is empty as well.
    EXPECT_EQ(RequestDownloadAddress(settings, 1, L"x"), L"");
}

}  // namespace
