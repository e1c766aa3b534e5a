#pragma once
// The store's web addresses: seventeen that page.xml (in the program folder)
// may replace, each with a built-in default, and a few that are built in
// only. The pages read them whenever they navigate.
#include <string>

enum class PageKey {
    main, singleGame, onlineGame, cardNum, play, appCrashRpt, appCrashRptPrivacyPolicy,
    RMJX, TXYX, WLYX, DJYX, CYRJ, YXLB, FHDT, KHDQ, SEARCH_PREFIX, SEARCH_PREFIX_KA,
    Count
};

// Scheme and host of the store's pages and API.
extern const wchar_t kStoreApiHost[];
// The store API host as the phone app expects it in the WiFi pairing code.
extern const wchar_t kPairingApiHost[];

const std::wstring& PageAddress(PageKey key);
const wchar_t* PageKeyName(PageKey key);

// Addresses that page.xml does not change.
std::wstring MyGiftsAddress();          // my-gifts page
std::wstring OnlineAllAddress();        // online games, "全部（临时）"
std::wstring SinglePlayerAllAddress();  // single-player games, "全部（临时）"
std::wstring TopicsAddress();           // hot picks, topics
std::wstring GiftTypeAddress(int type); // gift packs by kind ("/v12/ka/lists/ktype/<n>/")

// The search address: SEARCH_PREFIX_KA for the gift packs, else
// SEARCH_PREFIX, followed by the keyword as UTF-8 with every byte but the
// unreserved ones (letters, digits, "-._~") percent-encoded.
std::wstring SearchAddress(bool giftPacks, const std::wstring& keyword);

// True when the address has the origin (scheme, host and port, exactly) of
// one of the store's page addresses: only such pages may call into the
// program. The crash-report and information hosts are no store pages.
bool IsOwnPageAddress(const std::wstring& url);

// True for what a store page may hand to the emulator: a game id, a package
// name, or an https address of the store's own pages. Never a path (a share
// such as \\host\share\x.apk would hand the user's credentials to that host).
constexpr size_t kMaxStoreItemLength = 199;
bool IsStoreItem(const std::wstring& item);

class PageConfig {
public:
    // Longest value taken from the file (the longest address browsers accept);
    // a longer one keeps its built-in address.
    static constexpr size_t kMaxValueLength = 2083;
    // A larger file is no page.xml: the built-in addresses stay.
    static constexpr size_t kMaxFileBytes = 256 * 1024;

    // Reads the file (UTF-8 unless its declaration says otherwise): each key
    // element of the root "page" replaces that address; a key the file lacks,
    // or gives empty or too long, keeps its current address. 0 when the file
    // was read, -1 when it is missing, not well-formed or not rooted in "page"
    // (then nothing changes).
    static int Load(const std::wstring& fileName);
    // Back to the built-in addresses.
    static void Reset();
};
