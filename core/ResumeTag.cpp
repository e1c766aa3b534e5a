#include "ResumeTag.h"

#include "FreshFolder.h"

#include "TextConvert.h"
#include "WebRequest.h"

namespace {

// A header value carries no line break: anything else would add headers.
bool IsHeaderValue(const std::wstring& text) { return text.find_first_of(L"\r\n") == std::wstring::npos; }

} // namespace

std::wstring ResumeTagPath(const std::wstring& partPath) { return partPath + L".tag"; }

std::wstring ResponseValidator(HINTERNET response) {
    std::wstring etag = ReplyHeader(response, HTTP_QUERY_ETAG);
    if (!etag.empty() && etag.compare(0, 2, L"W/") != 0) return etag;
    return ReplyHeader(response, HTTP_QUERY_LAST_MODIFIED);
}

std::wstring ReadResumeTag(const std::wstring& partPath) {
    std::string bytes(512, '\0');
    HANDLE file = CreateFileW(ResumeTagPath(partPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"";
    DWORD got = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    CloseHandle(file);
    bytes.resize(got);
    std::wstring tag = Utf8ToWide(bytes);
    return IsHeaderValue(tag) ? tag : L"";
}

void WriteResumeTag(const std::wstring& partPath, const std::wstring& tag) {
    if (tag.empty() || !IsHeaderValue(tag)) {
        DeleteFileW(ResumeTagPath(partPath).c_str());
        return;
    }
    std::string bytes = WideToUtf8(tag);
    // The elevated downloader keeps its tags in folders the user can write: never through a link.
    HANDLE file = OpenUnlinkedForWrite(ResumeTagPath(partPath), false, 0);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD wrote = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
}

std::wstring FreshBodyPath(const std::wstring& partPath) { return partPath + L".new"; }

void ForgetPartialFile(const std::wstring& partPath) {
    DeleteFileW(partPath.c_str());
    DeleteFileW(FreshBodyPath(partPath).c_str());
    WriteResumeTag(partPath, L"");
}
