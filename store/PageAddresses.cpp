#include "PageAddresses.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cstring>
#include <cwctype>
#include <fstream>

#include "TextConvert.h"
#include "WebAddress.h"

const wchar_t kStoreApiHost[] = L"https://api.tesselar.com";
const wchar_t kPairingApiHost[] = L"http://api.tesselar.com";

namespace {

constexpr size_t kKeyCount = static_cast<size_t>(PageKey::Count);

struct KeyInfo {
    const wchar_t* name;
    const wchar_t* host;
    const wchar_t* path;
};

const wchar_t kCrashHost[] = L"https://crashrpt.tesselar.com";
const wchar_t kInfoHost[] = L"https://www.tesselar.com";

// In PageKey order.
const KeyInfo kKeys[kKeyCount] = {
    {L"main", kStoreApiHost, L"/"},
    {L"singleGame", kStoreApiHost, L"/game/"},
    {L"onlineGame", kStoreApiHost, L"/online/"},
    {L"cardNum", kStoreApiHost, L"/ka/"},
    {L"play", kStoreApiHost, L"/soft/"},
    {L"appCrashRpt", kCrashHost, L"/crashrpt/crashrpt.php"},
    {L"appCrashRptPrivacyPolicy", kInfoHost, L"/privacy.html"},
    {L"RMJX", kStoreApiHost, L"/v12/recommend/"},
    {L"TXYX", kStoreApiHost, L"/v12/tengxun/lists/"},
    {L"WLYX", kStoreApiHost, L"/v12/online/"},
    {L"DJYX", kStoreApiHost, L"/v12/game/"},
    {L"CYRJ", kStoreApiHost, L"/v12/soft/lists/"},
    {L"YXLB", kStoreApiHost, L"/v12/ka/"},
    {L"FHDT", kStoreApiHost, L"/v12/ka/lists/"},
    {L"KHDQ", kStoreApiHost, L"/v12/ka/gameCard/"},
    {L"SEARCH_PREFIX", kStoreApiHost, L"/v12/search/index/keyword/"},
    {L"SEARCH_PREFIX_KA", kStoreApiHost, L"/v12/ka/search/keyword/"},
};

std::array<std::wstring, kKeyCount> BuiltIn() {
    std::array<std::wstring, kKeyCount> values;
    for (size_t i = 0; i < kKeyCount; ++i) values[i] = std::wstring(kKeys[i].host) + kKeys[i].path;
    return values;
}

std::array<std::wstring, kKeyCount> g_addresses = BuiltIn();

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// "scheme://host[:port]" of a web address, lower case, the default port
// left out; empty for any other address.
std::wstring Origin(const std::wstring& url) {
    std::wstring authority = Lower(WebAuthority(url));
    if (authority.empty()) return L"";
    std::wstring scheme = WebSchemeLength(url) == 7 ? L"http" : L"https";
    const std::wstring defaultPort = scheme == L"http" ? L":80" : L":443";
    if (authority.size() > defaultPort.size() &&
        authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        authority.resize(authority.size() - defaultPort.size());
    return scheme + L"://" + authority;
}

std::wstring StoreAddress(const wchar_t* path) { return std::wstring(kStoreApiHost) + path; }

} // namespace

const std::wstring& PageAddress(PageKey key) { return g_addresses[static_cast<size_t>(key)]; }
const wchar_t* PageKeyName(PageKey key) { return kKeys[static_cast<size_t>(key)].name; }

std::wstring MyGiftsAddress() { return StoreAddress(L"/V12/Ka/userLogin"); }
std::wstring OnlineAllAddress() { return StoreAddress(L"/v12/online/lists/"); }
std::wstring SinglePlayerAllAddress() { return StoreAddress(L"/v12/game/lists/"); }
std::wstring TopicsAddress() { return StoreAddress(L"/v12/recommend/lists/"); }
std::wstring GiftTypeAddress(int type) {
    return StoreAddress(L"/v12/ka/lists/ktype/") + std::to_wstring(type) + L"/";
}

std::wstring SearchAddress(bool giftPacks, const std::wstring& keyword) {
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring address = PageAddress(giftPacks ? PageKey::SEARCH_PREFIX_KA : PageKey::SEARCH_PREFIX);
    for (unsigned char c : WideToUtf8(keyword)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            address += static_cast<wchar_t>(c);
        } else {
            address += L'%';
            address += hex[c >> 4];
            address += hex[c & 15];
        }
    }
    return address;
}

bool IsOwnPageAddress(const std::wstring& url) {
    std::wstring origin = Origin(url);
    if (origin.empty()) return false;
    if (origin == Origin(kStoreApiHost)) return true;
    for (size_t i = 0; i < kKeyCount; ++i)
        if (kKeys[i].host == kStoreApiHost && origin == Origin(g_addresses[i])) return true;
    return false;
}

bool IsStoreItem(const std::wstring& item) {
    if (item.empty() || item.size() > kMaxStoreItemLength) return false;
    if (item.find(L"://") != std::wstring::npos)
        return IsWebAddress(item, WebSchemes::httpsOnly) && IsOwnPageAddress(item);
    // A game id or a package name: letters, digits, "_" and "-", with dots
    // only between such names.
    bool afterDot = true;
    for (wchar_t c : item) {
        if (c == L'.') {
            if (afterDot) return false;
            afterDot = true;
        } else if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
                   c == L'-') {
            afterDot = false;
        } else {
            return false;
        }
    }
    return !afterDot;
}

namespace {

// The text of a node list with its entity references resolved, as long as
// it stays within limit characters; nothing beyond that. An entity that
// expands to megabytes is never expanded whole.
bool AppendBoundedText(const xmlNode* node, size_t limit, int depth, std::string& text) {
    for (; node; node = node->next) {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content) text += reinterpret_cast<const char*>(node->content);
            break;
        case XML_ENTITY_REF_NODE:
            // Its child is the entity declaration, whose children are the content.
            if (depth > 8 || !node->children || !AppendBoundedText(node->children->children, limit, depth + 1, text))
                return false;
            break;
        default:
            break;
        }
        if (text.size() > limit) return false;
    }
    return true;
}

} // namespace

int PageConfig::Load(const std::wstring& fileName) {
    // libxml2 opens files by a narrow name: the file is read here so that
    // any Unicode path works. A real page.xml is about a kilobyte.
    std::ifstream in(fileName.c_str(), std::ios::binary);
    if (!in) return -1;
    std::string bytes(kMaxFileBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() > static_cast<std::streamsize>(kMaxFileBytes)) return -1;
    bytes.resize(static_cast<size_t>(in.gcount()));
    // The parser's own limits stay on (no XML_PARSE_HUGE) and entities are
    // not substituted (no XML_PARSE_NOENT): references are resolved below,
    // bounded by the length of an address.
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return -1;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root || xmlStrcmp(root->name, BAD_CAST "page") != 0) {
        xmlFreeDoc(doc);
        return -1;
    }
    for (xmlNodePtr node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        for (size_t i = 0; i < kKeyCount; ++i) {
            if (WideToUtf8(kKeys[i].name) != reinterpret_cast<const char*>(node->name)) continue;
            // UTF-8 takes at most 3 bytes for a character of an address.
            std::string text;
            if (!AppendBoundedText(node->children, kMaxValueLength * 3, 0, text)) continue;
            std::wstring value = Utf8ToWide(text);
            if (!value.empty() && value.size() <= kMaxValueLength) g_addresses[i] = value;
        }
    }
    xmlFreeDoc(doc);
    return 0;
}

void PageConfig::Reset() { g_addresses = BuiltIn(); }
