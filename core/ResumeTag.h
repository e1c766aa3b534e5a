#pragma once
// What makes continuing a partial download safe: the validators of the
// response its first bytes came from (the ETag, strong or weak, and
// Last-Modified), kept beside the partial file as "<partial file>.tag". One
// of them goes back as If-Range, so that a server whose file has changed
// since answers with the whole new file; and a ranged answer continues the
// partial file only when every validator it carries is the kept one.
#include <windows.h>
#include <wininet.h>

#include <string>

struct ResumeTag {
    std::wstring etag;           // as sent: "x" or W/"x"
    std::wstring lastModified;   // as sent
    // Read from a file of an earlier version, which kept only the If-Range
    // value (a strong ETag, else Last-Modified): its other validator is
    // not known.
    bool onlyIfRange = false;

    bool Empty() const { return etag.empty() && lastModified.empty(); }
    // What If-Range may carry: a strong ETag, else Last-Modified (a weak
    // ETag may not go there); empty when neither is known.
    std::wstring IfRange() const;
    // Whether a response with these validators sends the version whose
    // bytes the partial file holds: a changed validator of any kind (or one
    // that comes or goes) is another version. Never when nothing is kept.
    bool SameVersion(const ResumeTag& response) const;
};

// The response's validators.
ResumeTag ResponseValidators(HINTERNET response);

// Where the validators of a partial file are kept.
std::wstring ResumeTagPath(const std::wstring& partPath);
// The validators kept for a partial file; empty when none are kept.
ResumeTag ReadResumeTag(const std::wstring& partPath);
// Keeps the validators beside the partial file; empty ones remove the file.
void WriteResumeTag(const std::wstring& partPath, const ResumeTag& tag);

// Where a whole new body is written while the partial file keeps its bytes,
// until the new body has shown that it may take the partial file's place.
std::wstring FreshBodyPath(const std::wstring& partPath);

// Gives the new body the partial file's place, with the new body's
// validators. The partial file's validators go before the move and the new
// ones come after it, so that wherever the program stops, the partial file
// has the validators of its own bytes or none (a resume then asks for the
// whole file again), never those of other bytes. False when the body could
// not take the place: the partial file and its validators stay as they were.
bool TakeFreshBody(const std::wstring& partPath, const ResumeTag& tag);

// Removes a partial file and what is kept beside it.
void ForgetPartialFile(const std::wstring& partPath);
