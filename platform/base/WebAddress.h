#pragma once
// The one rule for "is this a web address": "http://" or "https://" in any
// case, then a host. Addresses come from pages, links, settings and servers;
// a caller with a stricter rule (a file name at the end, one host only) adds
// it on top.
#include <cstddef>
#include <string>

enum class WebSchemes { httpOrHttps, httpsOnly };

// The length of the scheme and "://" at the start of url: 7 for http, 8 for
// https (any case), 0 for anything else or a scheme the caller does not take.
size_t WebSchemeLength(const std::wstring& url, WebSchemes schemes = WebSchemes::httpOrHttps);

// The authority ("host[:port]", as written) of a web address: what follows
// the scheme up to the first "/", "?", "#" or "\". Empty when the address
// has another scheme or no host, or the authority carries user information
// ("user@", which can dress one host as another) or a blank or control
// character.
std::wstring WebAuthority(const std::wstring& url, WebSchemes schemes = WebSchemes::httpOrHttps);

inline bool IsWebAddress(const std::wstring& url, WebSchemes schemes = WebSchemes::httpOrHttps) {
    return !WebAuthority(url, schemes).empty();
}
