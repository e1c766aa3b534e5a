#include "WebRequest.h"
#include <algorithm>
#include <vector>

namespace {
constexpr DWORD kTimeoutMs = 30000;
}

InternetHandle OpenWebSession(const wchar_t* agent) {
    InternetHandle session(::InternetOpenW(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (session)
        for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
            ::InternetSetOptionW(session.Get(), option, const_cast<DWORD*>(&kTimeoutMs), sizeof kTimeoutMs);
    return session;
}

DWORD ReplyStatus(HINTERNET request) {
    DWORD status = 0, size = sizeof status;
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
    return status;
}

WebReply PostForm(HINTERNET session, const std::wstring& url, const std::string& form, size_t maxBytes) {
    WebReply reply;
    wchar_t host[256] = {}, path[2048] = {};
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = ARRAYSIZE(host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = ARRAYSIZE(path);
    if (!::InternetCrackUrlW(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        reply.error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        return reply;
    }
    InternetHandle connection(
        ::InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    InternetHandle request(connection ? ::HttpOpenRequestW(connection.Get(), L"POST", path[0] ? path : L"/", nullptr,
                                                           nullptr, nullptr, flags, 0)
                                      : nullptr);
    static const wchar_t header[] = L"Content-Type: application/x-www-form-urlencoded\r\n";
    if (!request || !::HttpSendRequestW(request.Get(), header, static_cast<DWORD>(-1),
                                        const_cast<char*>(form.data()), static_cast<DWORD>(form.size()))) {
        reply.error = ::GetLastError();
        return reply;
    }
    reply.answered = true;
    reply.status = ReplyStatus(request.Get());
    char buffer[4096];
    DWORD got = 0;
    while (reply.body.size() < maxBytes && ::InternetReadFile(request.Get(), buffer, sizeof buffer, &got) && got > 0)
        reply.body.append(buffer, std::min<size_t>(got, maxBytes - reply.body.size()));
    return reply;
}

bool CopyBodyToFile(HINTERNET request, HANDLE file, DWORD chunk) {
    std::vector<char> buffer(chunk);
    for (;;) {
        DWORD got = 0, written = 0;
        if (!::InternetReadFile(request, buffer.data(), chunk, &got)) return false;
        if (got == 0) return true;
        if (!::WriteFile(file, buffer.data(), got, &written, nullptr) || written != got) return false;
    }
}
