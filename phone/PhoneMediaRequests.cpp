// Requests about the phone's content: pictures, videos, music, ringtones,
// e-books, messages and contacts, and the commands that change them.
#include "PhoneAgent.h"
#include "PhoneCache.h"
#include "PhoneLock.h"
#include "ModulePath.h"
#include "PhoneReplyText.h"
#include "SafeFileName.h"
#include "SmsTextWrap.h"
#include <algorithm>
#include <climits>
#include <unordered_set>

using PhoneJson::Element;
using PhoneJson::Member;

// The two picture folders each get a subfolder named after the phone's IMEI, while videos share
// one folder for every phone.
static const wchar_t kAlbumFolder[] = L"Cache\\pictures\\";
static const wchar_t kOtherFolder[] = L"Cache\\otherPic\\";
static const wchar_t kVideoFolder[] = L"Cache\\videos\\";

// "IMG_001.jpg" -> "IMG_001.png"; a title without '.' gives ".png". The same
// rule names the file when the picture arrives and when the list is matched
// against the files already cached.
static std::wstring ThumbnailFileName(const std::wstring& title)
{
    std::wstring trimmed = TrimQuestionMarks(title);
    size_t dot = trimmed.rfind(L'.');
    // Only the last dot cuts the title, so "a.b.jpg" keeps "a.b" as its base.
    std::wstring base = dot == std::wstring::npos ? std::wstring() : trimmed.substr(0, dot);
    return SafeFileName(base) + L".png";
}

static std::wstring PictureFolder(bool other)
{
    // Follows g_phoneDevice.imei at the moment of the call and has no trailing backslash, so
    // callers add one before the file name.
    return (other ? kOtherFolder : kAlbumFolder) + SafeFileName(g_phoneDevice.imei);
}

// Fetches one list and lets parse replace the matching global list. It stores the reply's indented
// text under table and the IMEI, and returns 1 once a reply was read, even when parse refused it
// and nothing was stored.
int CPhoneAgent::GetList(PhoneCode code, const char* table, int (CPhoneAgent::*parse)(const Json::Value&))
{
    Exchange hold(*this);
    if (!hold.Held() || SendCommand(codes[code]) < 0)
        return 0;
    Json::Value reply;
    if (ReadReply(reply) != Reply::Ok)
        return 0;
    // Kept only under the linked phone's own IMEI: without its facts (not
    // come yet, or a phone that names none) no key tells it from another.
    if ((this->*parse)(reply) == 1 && !g_phoneDevice.imei.empty()) {
        try {
            PhoneCacheStore(table, WideToAnsi(g_phoneDevice.imei), PhoneJson::WriteStyled(reply));
        } catch (const CppSQLite3Exception& e) {
            // The live list is shown all the same; only the copy for next time is lost.
            OutputDebugStringA(e.errorMessage());
        }
    }
    return 1;
}

int CPhoneAgent::GetAlbumCount() { return GetList(kCodeAlbumCount, "photo", &CPhoneAgent::ParseAlbumList); }
int CPhoneAgent::GetOtherPictureCount() { return GetList(kCodeOtherPictureCount, "other", &CPhoneAgent::ParseOtherPictureList); }
int CPhoneAgent::GetMusic() { return GetList(kCodeMusic, "music", &CPhoneAgent::ParseMusicList); }
int CPhoneAgent::GetRingtones() { return GetList(kCodeRingtones, "ring", &CPhoneAgent::ParseRingtoneList); }
int CPhoneAgent::GetEbooks() { return GetList(kCodeEbooks, "book", &CPhoneAgent::ParseEbookList); }

int CPhoneAgent::ParsePictureList(const Json::Value& reply, bool other)
{
    if (!reply.isArray())
        return 0;
    std::vector<PhonePictureInfo>& list = other ? g_otherPictures : g_albumPictures;
    // The list is cleared only after the type check: a reply that is not an array leaves the
    // earlier list in place and returns 0, so GetList stores nothing.
    list.clear();
    std::wstring folder = PictureFolder(other) + L"\\";
    for (const Json::Value& item : reply) {
        PhonePictureInfo picture;
        // Records which list the picture belongs to: 1 for other pictures, 0 for the album.
        picture.flag = other ? 1 : 0;
        picture.url = WideMember(item, "url");
        picture.thumbnailFileName = ThumbnailFileName(WideMember(item, "title"));
        picture.thumbnailPath = folder + picture.thumbnailFileName;
        // A count that is negative, absent or not a number reads as 0.
        picture.count = PhoneJson::UInt(Member(item, "count"));
        list.push_back(std::move(picture));
    }
    return 1;
}

int CPhoneAgent::ParseAlbumList(const Json::Value& reply) { return ParsePictureList(reply, false); }
int CPhoneAgent::ParseOtherPictureList(const Json::Value& reply) { return ParsePictureList(reply, true); }

// Fills each record's field[i] from the member names[i] and replaces list only when the reply is
// an array.
template <size_t N>
static int FillList(const Json::Value& reply, std::vector<PhoneMediaInfo>& list, const char* const (&names)[N])
{
    if (!reply.isArray())
        return 0;
    list.clear();
    for (const Json::Value& item : reply) {
        PhoneMediaInfo media;
        for (size_t i = 0; i < N; ++i)
            media.field[i] = WideMember(item, names[i]);
        list.push_back(std::move(media));
    }
    return 1;
}

int CPhoneAgent::ParseMusicList(const Json::Value& reply)
{
    // title lands in field[0] and url in field[6]; the ringtone list uses the same seven slots
    // with its own member names.
    static const char* const names[] = {"title", "time", "artname", "album", "size", "addtime", "url"};
    return FillList(reply, g_musicList, names);
}

int CPhoneAgent::ParseRingtoneList(const Json::Value& reply)
{
    static const char* const names[] = {"title", "location", "type", "time", "size", "addtime", "url"};
    return FillList(reply, g_ringtoneList, names);
}

int CPhoneAgent::ParseEbookList(const Json::Value& reply)
{
    if (!reply.isArray())
        return 0;
    g_ebookList.clear();
    for (const Json::Value& item : reply) {
        PhoneFileInfo book;
        static const char* const names[] = {"name", "path", "type", "size", "time"};
        // Five fields per book, from name in field[0] to time in field[4].
        for (int i = 0; i < 5; ++i)
            book.field[i] = WideMember(item, names[i]);
        g_ebookList.push_back(std::move(book));
    }
    return 1;
}

// The cached lists are rebuilt as a live reply would be; the lists are
// written only under PhoneLock, as the requests write them.
#define LOAD_CACHED(Name, Parse)                          \
    int CPhoneAgent::Name(const Json::Value& cached)      \
    {                                                     \
        Exchange hold(*this);                             \
        return hold.Held() ? Parse(cached) : 0;           \
    }
// Each method defined here returns 0 without touching the list when the lock is not obtained, as
// on the UI thread during a worker's exchange; otherwise it returns the parser's result.
LOAD_CACHED(LoadCachedAlbumList, ParseAlbumList)
LOAD_CACHED(LoadCachedOtherPictureList, ParseOtherPictureList)
LOAD_CACHED(LoadCachedMusicList, ParseMusicList)
LOAD_CACHED(LoadCachedRingtoneList, ParseRingtoneList)
LOAD_CACHED(LoadCachedEbookList, ParseEbookList)
#undef LOAD_CACHED

void CPhoneAgent::ListCachedFiles(const std::wstring& folder, std::vector<std::wstring>& names)
{
    WIN32_FIND_DATAW found;
    // Appends to names without clearing it. A missing folder adds nothing, and subfolders,
    // including the dot entries, are skipped.
    HANDLE search = FindFirstFileW((ProgramPath(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

int CPhoneAgent::ReportCachedFiles(const std::wstring& folder, bool other)
{
    Exchange hold(*this);
    if (!hold.Held())
        return -1;
    std::vector<std::wstring> names;
    // The caller's folder is joined to the IMEI with no separator, as PictureFolder joins its own;
    // only thumbnails found in that folder are reported.
    ListCachedFiles(folder + SafeFileName(g_phoneDevice.imei), names);
    std::unordered_set<std::wstring> cached(names.begin(), names.end());
    Json::Value report(Json::arrayValue);
    for (const PhonePictureInfo& picture : other ? g_otherPictures : g_albumPictures) {
        const std::wstring& name = picture.thumbnailFileName;
        // The match is an exact, case-sensitive compare of names. The last four characters, the
        // ".png" that ThumbnailFileName adds, are cut before the name is reported.
        if (name.size() >= 4 && cached.count(name))
            report.append(WideToAnsi(name.substr(0, name.size() - 4)));
    }
    // Nothing is sent when no listed thumbnail is cached, and 0 is returned; -1 above means the
    // lock was not obtained.
    if (report.empty())
        return 0;
    Json::Value body(Json::objectValue);
    body["existFileName"] = report;
    return SendFormB(codes[kCodeCachedPictures], body);
}

int CPhoneAgent::ReportCachedAlbumFiles(const std::wstring& folder) { return ReportCachedFiles(folder, false); }
int CPhoneAgent::ReportCachedOtherFiles(const std::wstring& folder) { return ReportCachedFiles(folder, true); }

int CPhoneAgent::GetPicturePage(bool other)
{
    Exchange hold(*this);
    if (!hold.Held())
        return 0;
    int& page = other ? otherPage : albumPage;
    wchar_t pageText[16];
    // The page number goes after the code as five zero-padded digits, so page 3 sends the code
    // followed by "00003".
    swprintf(pageText, 16, L"%05d", page);
    if (SendCommand(codes[other ? kCodeOtherPicturePage : kCodeAlbumPage] + pageText) < 0)
        return 0;
    ++page;  // a page whose reply fails is not asked again
    Json::Value reply;
    if (ReadReply(reply) != Reply::Ok)
        return 0;
    // ParsePicturePage sets the status before it reads the picture, so the status counts even when
    // it returns 0.
    ParsePicturePage(reply, other);
    // A status of 0 or 1 marks the pictures done; a reply without "leng" also reads as 0.
    int status = other ? otherStatus : albumStatus;
    if (status == 0 || status == 1)
        (other ? otherDone : albumDone) = 1;
    return 1;
}

int CPhoneAgent::GetAlbumPage() { return GetPicturePage(false); }
int CPhoneAgent::GetOtherPicturePage() { return GetPicturePage(true); }

int CPhoneAgent::ParsePicturePage(const Json::Value& reply, bool other)
{
    (other ? otherStatus : albumStatus) = PhoneJson::Int(reply, "leng");
    std::wstring path = PictureFolder(other) + L"\\" + ThumbnailFileName(WideMember(reply, "title"));
    // The thumbnail is written under the title's .png name whatever its bytes are; a failed read
    // returns 0.
    if (ReadAttached(reply, "picsize", path) != Attached::Ok)
        return 0;
    return 1;
}

int CPhoneAgent::ParseAlbumPage(const Json::Value& reply) { return ParsePicturePage(reply, false); }
int CPhoneAgent::ParseOtherPicturePage(const Json::Value& reply) { return ParsePicturePage(reply, true); }

// One reply per video, "itemsize" counting the replies still to come.
int CPhoneAgent::GetVideos()
{
    Exchange hold(*this);
    if (!hold.Held() || SendCommand(codes[kCodeVideos]) < 0)
        return 0;
    videoReplies = 0;  // a count left by an earlier request that failed means nothing now
    for (;;) {
        Json::Value reply;
        Reply read = ReadReply(reply);
        if (read != Reply::Ok) {
            if (read != Reply::LinkLost)
                DropLink(nullptr);  // the rest of the replies must not reach the next request
            return 0;
        }
        // A reply whose thumbnail is missing returns 0 and the loop goes on; a lost link (-1) ends
        // the request with 0.
        if (ParseVideo(reply) < 0)
            return 0;
        // The counter is never counted down here; it follows each reply's "itemsize". Replies with
        // itemsize 3, 2 and 1 end the loop on the third, and a first reply without itemsize ends
        // it at once.
        if (videoReplies <= 1)
            return 1;
    }
}

// 1 with the record added, 0 when the thumbnail is missing, -1 when the link was lost.
int CPhoneAgent::ParseVideo(const Json::Value& reply)
{
    PhoneFileInfo video;
    std::wstring title = TrimQuestionMarks(WideMember(reply, "title"));
    std::wstring url = WideMember(reply, "url");
    int itemsize = PhoneJson::Int(reply, "itemsize");
    if (itemsize >= 1)
        videoReplies = itemsize;
    // The thumbnail is a picture: it is saved under its own picture type,
    // never under a type the phone names.
    auto nameByType = [&title](const wchar_t* extension) { return kVideoFolder + SafeFileName(title + extension); };
    // field[1] receives the path ReadAttached chose, which is empty when the bytes are of no
    // picture type.
    if (Attached got = ReadAttached(reply, "length", video.field[1], nameByType); got != Attached::Ok)
        return static_cast<int>(got);
    size_t slash = url.rfind(L'/');
    // Takes the last path segment of the url: "/sdcard/a.mp4" gives "a.mp4", and a url without '/'
    // is kept whole.
    video.field[0] = slash == std::wstring::npos ? url : url.substr(slash + 1);
    video.field[2] = WideMember(reply, "time");
    video.field[3] = WideMember(reply, "size");
    video.field[4] = url;
    // Appended without clearing g_videoList first, unlike the lists FillList replaces.
    g_videoList.push_back(video);
    return 1;
}

int CPhoneAgent::GetSmsConversations()
{
    return GetSingleReply(kCodeSmsConversations, &CPhoneAgent::ParseSmsConversations);
}

int CPhoneAgent::GetContacts()
{
    return GetSingleReply(kCodeContacts, &CPhoneAgent::ParseContacts);
}

int CPhoneAgent::ParseSmsConversations(const Json::Value& reply)
{
    if (!reply.isArray())
        return 0;
    for (const Json::Value& item : reply) {
        SmsConversation talk;
        talk.name = WideMember(item, "name");
        talk.phoneNumber = WideMember(item, "phoneNum");
        const Json::Value& texts = Member(item, "originalMsg");
        const Json::Value& times = Member(item, "time");
        const Json::Value& flags = Member(item, "whoSayFlag");
        // The count is the phone's word: only messages the reply holds are
        // made (a part missing from one array reads as empty).
        int held = static_cast<int>(std::min<Json::ArrayIndex>(
            std::max({PhoneJson::Size(texts), PhoneJson::Size(times), PhoneJson::Size(flags)}), INT_MAX));
        // Worked case: count 5 with 3 texts, 3 times and 2 flags gives held 3 and three messages,
        // the third with flag 0. A negative count gives no messages.
        talk.messageCount = std::clamp(PhoneJson::Int(item, "count"), 0, held);
        for (int j = 0; j < talk.messageCount; ++j) {
            std::wstring text = WideText(Element(texts, j));
            int flag = PhoneJson::Int(Element(flags, j));
            talk.times.push_back(WideText(Element(times, j)));
            talk.whoSaid.push_back(flag);
            talk.texts.push_back(text);
            // The wrapped text is made here once per message, from its text and flag, with the
            // conversation's lineCounts passed along.
            talk.wrappedTexts.push_back(WrapSmsText(text, flag, talk.lineCounts));
        }
        // Conversations are appended; nothing here clears g_smsConversations, and the same holds
        // for g_contacts below.
        g_smsConversations.push_back(std::move(talk));
    }
    return 1;
}

int CPhoneAgent::ParseContacts(const Json::Value& reply)
{
    if (!reply.isArray())
        return 0;
    for (const Json::Value& item : reply) {
        ContactInfo contact;
        contact.name = WideMember(item, "name");
        contact.position = PhoneJson::Int(item, "pos");
        // Items turns a missing or non-array member into an empty loop, so a contact may have no
        // group names or numbers.
        for (const Json::Value& name : PhoneJson::Items(Member(item, "groupName")))
            contact.groupNames.push_back(WideText(name));
        for (const Json::Value& number : PhoneJson::Items(Member(item, "phoneNum")))
            contact.phoneNumbers.push_back(WideText(number));
        for (const Json::Value& group : PhoneJson::Items(Member(item, "groupInfo"))) {
            contact.groups.push_back(WideMember(group, "groups"));
            contact.groupFlags.push_back(PhoneJson::Int(group, "groupFlag"));
        }
        // Every contact ends with this fixed group with flag 0, so groups and groupFlags keep
        // equal length and are never empty.
        contact.groups.push_back(L"未分组");
        contact.groupFlags.push_back(0);
        g_contacts.push_back(std::move(contact));
    }
    return 1;
}

static Json::Value TextArray(const std::vector<std::wstring>& texts)
{
    Json::Value array(Json::arrayValue);
    // Each text is converted to the ANSI code page the phone reads.
    for (const std::wstring& text : texts)
        array.append(WideToAnsi(text));
    return array;
}

int CPhoneAgent::SendSms(const std::vector<std::wstring>& recipients, const std::wstring& text)
{
    Json::Value body(Json::objectValue);
    body["content"] = WideToAnsi(text);
    // With no recipients the member is left out rather than sent as an empty array.
    if (!recipients.empty())
        body["phoneNum"] = TextArray(recipients);
    return SendFormB(codes[kCodeSendSms], body);
}

int CPhoneAgent::SetRingtone(const std::wstring& phonePath)
{
    Json::Value body(Json::objectValue);
    body["location"] = WideToAnsi(phonePath);
    return SendFormB(codes[kCodeSetRingtone], body);
}

int CPhoneAgent::DeleteFiles(const std::vector<std::wstring>& phonePaths, const std::wstring& kind)
{
    Json::Value body(Json::objectValue);
    // The same rule holds here: an empty path list leaves out "path", while "type" is always sent.
    if (!phonePaths.empty())
        body["path"] = TextArray(phonePaths);
    body["type"] = WideToAnsi(kind);
    return SendFormB(codes[kCodeDeleteFiles], body);
}
