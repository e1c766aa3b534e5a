#pragma once
// What makes continuing a partial download safe: the validator of the
// response its first bytes came from (a strong ETag, else Last-Modified),
// kept beside the partial file as "<partial file>.tag" and sent back as
// If-Range, so that a server whose file has changed since answers with the
// whole new file rather than a rest that belongs to another version.
#include <windows.h>
#include <wininet.h>

#include <string>

// The response's validator; empty when it has none usable for If-Range (a
// weak ETag may not be used there).
std::wstring ResponseValidator(HINTERNET response);

// Where the validator of a partial file is kept.
std::wstring ResumeTagPath(const std::wstring& partPath);
// The validator kept for a partial file; empty when none is kept.
std::wstring ReadResumeTag(const std::wstring& partPath);
// Keeps the validator beside the partial file; an empty one removes it.
void WriteResumeTag(const std::wstring& partPath, const std::wstring& tag);

// Where a whole new body is written while the partial file keeps its bytes,
// until the new body has shown that it may take the partial file's place.
std::wstring FreshBodyPath(const std::wstring& partPath);

// Removes a partial file and what is kept beside it.
void ForgetPartialFile(const std::wstring& partPath);
