#pragma once
// Small HTTP(S) exchanges over WinINet: a form posted to an address, a body
// copied into a file. Users link wininet.
#include <windows.h>
#include <wininet.h>
#include <string>
#include "InternetHandle.h"

// A session with the system's proxy settings and time-outs of 30 seconds,
// so that a silent server never holds a caller for ever.
InternetHandle OpenWebSession(const wchar_t* agent);

struct WebReply {
    bool answered = false;   // a reply arrived (whatever its status)
    DWORD status = 0;        // the HTTP status of the reply
    DWORD error = 0;         // the system's error when no reply arrived
    std::string body;        // at most the bytes asked for
};

// Posts `form` (application/x-www-form-urlencoded) to the http or https
// address, never cached, and reads at most maxBytes of the reply.
WebReply PostForm(HINTERNET session, const std::wstring& url, const std::string& form, size_t maxBytes);

// The HTTP status of an opened request; 0 when it has none.
DWORD ReplyStatus(HINTERNET request);

// Copies the request's body into the open file, in reads of `chunk` bytes.
// True when the whole body was read and written.
bool CopyBodyToFile(HINTERNET request, HANDLE file, DWORD chunk);
