#include "ResumeTag.h"

#include "FreshFolder.h"

#include "TextConvert.h"
#include "WebRequest.h"

namespace {

// A header value carries no line break: anything else would add headers.
bool IsHeaderValue(const std::wstring& text) { return text.find_first_of(L"\r\n") == std::wstring::npos; }

bool IsWeak(const std::wstring& etag) { return etag.compare(0, 2, L"W/") == 0; }

} // namespace

std::wstring ResumeTag::IfRange() const {
    if (!etag.empty() && !IsWeak(etag)) return etag;
    return lastModified;
}

bool ResumeTag::SameVersion(const ResumeTag& response) const {
    if (Empty()) return false;
    if (onlyIfRange) return IfRange() == response.IfRange();
    return etag == response.etag && lastModified == response.lastModified;
}

std::wstring ResumeTagPath(const std::wstring& partPath) { return partPath + L".tag"; }

ResumeTag ResponseValidators(HINTERNET response) {
    return {ReplyHeader(response, HTTP_QUERY_ETAG), ReplyHeader(response, HTTP_QUERY_LAST_MODIFIED)};
}

// The file holds the ETag, a line break and Last-Modified; an earlier
// version's holds one value without a break.
ResumeTag ReadResumeTag(const std::wstring& partPath) {
    std::string bytes(1024, '\0');
    HANDLE file = CreateFileW(ResumeTagPath(partPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    DWORD got = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    CloseHandle(file);
    bytes.resize(got);
    std::wstring text = Utf8ToWide(bytes);
    size_t brk = text.find(L'\n');
    ResumeTag tag;
    if (brk == std::wstring::npos) {
        tag.onlyIfRange = true;
        (text.compare(0, 1, L"\"") == 0 ? tag.etag : tag.lastModified) = text;
    } else {
        tag.etag = text.substr(0, brk);
        tag.lastModified = text.substr(brk + 1);
    }
    if (!IsHeaderValue(tag.etag) || !IsHeaderValue(tag.lastModified)) return {};
    return tag;
}

void WriteResumeTag(const std::wstring& partPath, const ResumeTag& tag) {
    if (tag.Empty() || !IsHeaderValue(tag.etag) || !IsHeaderValue(tag.lastModified)) {
        DeleteFileW(ResumeTagPath(partPath).c_str());
        return;
    }
    std::string bytes = WideToUtf8(tag.onlyIfRange ? tag.IfRange() : tag.etag + L"\n" + tag.lastModified);
    // The elevated downloader keeps its tags in folders the user can write: never through a link.
    HANDLE file = OpenUnlinkedForWrite(ResumeTagPath(partPath), false, 0);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD wrote = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
}

std::wstring FreshBodyPath(const std::wstring& partPath) { return partPath + L".new"; }

bool TakeFreshBody(const std::wstring& partPath, const ResumeTag& tag) {
    ResumeTag kept = ReadResumeTag(partPath);
    // Gone as far as any reader can tell (a file held open may only be
    // marked for deletion, which no reader opens).
    DeleteFileW(ResumeTagPath(partPath).c_str());
    if (!ReadResumeTag(partPath).Empty()) return false;
    if (!MoveFileExW(FreshBodyPath(partPath).c_str(), partPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        WriteResumeTag(partPath, kept);
        return false;
    }
    WriteResumeTag(partPath, tag);
    return true;
}

void ForgetPartialFile(const std::wstring& partPath) {
    DeleteFileW(partPath.c_str());
    DeleteFileW(FreshBodyPath(partPath).c_str());
    WriteResumeTag(partPath, {});
}
