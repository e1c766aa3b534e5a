/*
 * Builds the download-address query from the reporter's settings and from machine values, posts it
 * to the statistics host with WinINet, and returns the short answer as a wide string.
 * RequestDownloadAddress first splits an optional port off the host. It then opens the session,
 * connection and request handles in that order, each held by an InternetHandle. After sending, it
 * checks the status with ReplyStatus and reads the answer once. Every failure along the way yields
 * an empty string.
 */
#include "AddressRequest.h"

#include <windows.h>
#include <wininet.h>

#include "InternetHandle.h"
#include "StatReporter.h"
#include "StatValues.h"
#include "TextConvert.h"
#include "WebRequest.h"

namespace {

// The answer is taken from one InternetReadFile call into a buffer of this many bytes, so any
// longer answer is cut here.
constexpr DWORD kMaxAnswerBytes = 1024;
// In milliseconds; applied alike to connecting, receiving and sending.
constexpr DWORD kTimeoutMs = 30000;

}  // namespace

std::string DownloadAddressQuery(const CStatReporter& settings, int virtualisation, const std::wstring& label) {
    // The label alone goes through UTF-8 and UrlEncode, and virtualisation is written in decimal:
    // 3 and "云栖鹿" end the path with "&u5=3&u6=%E4%BA%91%E6%A0%96%E9%B9%BF".
    return "mg_stat.fcg?u=2102&u1=" + QueryValue(settings.GetProVersion()) + "&u2=" + QueryValue(GetAdapterAddress()) +
           "&u3=" + QueryValue(settings.Channel()) + "&u4=" + QueryValue(GetProcessorName()) +
           "&u5=" + std::to_string(virtualisation) + "&u6=" + UrlEncode(WideToUtf8(label));
}

std::wstring RequestDownloadAddress(const CStatReporter& settings, int virtualisation, const std::wstring& label) {
    std::wstring host = settings.StatHost();
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    size_t colon = host.rfind(L':');
    if (colon != std::wstring::npos) {
        port = static_cast<INTERNET_PORT>(_wtoi(host.c_str() + colon + 1));
        host.resize(colon);
    }
    // Declared in this order, so the handles are released in reverse: request, connection,
    // session.
    InternetHandle session(InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return L"";
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
        InternetSetOptionW(session.Get(), option, const_cast<DWORD*>(&kTimeoutMs), sizeof kTimeoutMs);
    InternetHandle connection(
        InternetConnectW(session.Get(), host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return L"";
    // The whole query travels in the object path; the POST is sent with no body.
    std::string path = "/" + DownloadAddressQuery(settings, virtualisation, label);
    InternetHandle request(HttpOpenRequestA(connection.Get(), "POST", path.c_str(), nullptr, nullptr, nullptr,
                                            INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_RELOAD, 0));
    if (!request) return L"";
    static const char header[] = "Content-Type: application/x-www-form-urlencoded";
    // The header length leaves out the literal's terminating zero.
    if (!HttpSendRequestA(request.Get(), header, sizeof header - 1, nullptr, 0)) return L"";
    // An error page is no address.
    if (ReplyStatus(request.Get()) != 200) return L"";
    std::string answer(kMaxAnswerBytes, '\0');
    DWORD got = 0;
    if (!InternetReadFile(request.Get(), answer.data(), kMaxAnswerBytes, &got)) return L"";
    answer.resize(got);
    return AnsiToWide(answer);
}
