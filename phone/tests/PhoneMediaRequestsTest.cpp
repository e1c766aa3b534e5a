// Pictures, videos, music, ringtones, e-books, messages and contacts, the
// phone cache rows of the lists, and the commands that change the phone.
#include "PhoneFixture.h"
#include "PhoneCache.h"

namespace {

// Adds the phone cache database, opened in the test folder and closed before the fixture deletes
// that folder, and the IMEI 8600, the key under which the list requests below store cache rows and
// name picture folders.
class PhoneMedia : public PhoneFixture {
protected:
    void SetUp() override
    {
        PhoneFixture::SetUp();
        PhoneCacheInit(folder + L"\\MMData.db");
        g_phoneDevice.imei = L"8600";
    }
    void TearDown() override
    {
        PhoneCacheDb.close();
        PhoneFixture::TearDown();
    }
    // Records a failure that shows the text but still returns, so the caller goes on with a null
    // value.
    static Json::Value ParseText(const std::string& text)
    {
        Json::Value v;
        EXPECT_TRUE(PhoneJson::Parse(text, v)) << text;
        return v;
    }
};

TEST_F(PhoneMedia, PictureListsFillTheListAndTheCache)
{
    StartPhone();
    const std::string title = Ansi(L"照片") + ".jpg";
    const std::string reply = R"([{"title":"a.jpg","url":"u","count":3},{"title":")" + title +
                              R"(","url":"v","count":"x"},{"title":"noext"}])";
    // Both picture kinds run the same reply through the same checks; only the request code, cache
    // table, list, flag value and thumbnail folder differ.
    const struct {
        const char* code;
        const char* table;
        int (CPhoneAgent::*request)();
        std::vector<PhonePictureInfo>& list;
        int flag;
        const wchar_t* folder;
    } kinds[] = {
        {"GET_PIC_NO_DATA", "photo", &CPhoneAgent::GetAlbumCount, g_albumPictures, 0, L"Cache\\pictures\\8600\\"},
        {"GET_OTH_NO_DATA", "other", &CPhoneAgent::GetOtherPictureCount, g_otherPictures, 1, L"Cache\\otherPic\\8600\\"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.code);
        phone.Script(kind.code, FakePhone::Frame(reply));
        ASSERT_EQ((agent.*kind.request)(), 1);
        ASSERT_EQ(kind.list.size(), 3u);
        const PhonePictureInfo& a = kind.list[0];
        EXPECT_EQ(a.flag, kind.flag);
        EXPECT_EQ(a.url, L"u");
        // The thumbnail path is the kind's folder, the IMEI, and the title with its extension
        // swapped for .png.
        EXPECT_EQ(a.thumbnailPath, std::wstring(kind.folder) + L"a.png");
        EXPECT_EQ(a.count, 3u);
        EXPECT_EQ(a.thumbnailFileName, L"a.png");
        EXPECT_EQ(kind.list[1].thumbnailFileName, L"照片.png");
        // A count sent as the string x reads as 0, and a title with no dot becomes just .png.
        EXPECT_EQ(kind.list[1].count, 0u);
        EXPECT_EQ(kind.list[2].thumbnailFileName, L".png");
        // The cache keeps the styled text of the whole reply, 936 bytes unchanged.
        std::string cached = PhoneCacheLoad(kind.table, "8600");
        // The cached text is compared with the reply parsed and restyled, not with the raw reply,
        // so the spacing of the reply does not matter.
        EXPECT_EQ(cached, PhoneJson::WriteStyled(ParseText(reply)));
        EXPECT_NE(cached.find(title), std::string::npos);

        // A reply that is not an array changes neither the list nor the cache.
        phone.Script(kind.code, FakePhone::Frame(R"({"title":"z.jpg"})"));
        // The request still returns 1 when the reply is rejected for not being an array.
        ASSERT_EQ((agent.*kind.request)(), 1);
        EXPECT_EQ(kind.list.size(), 3u);
        EXPECT_EQ(PhoneCacheLoad(kind.table, "8600"), cached);
    }
    // Received joins the request codes in order, showing each kind was asked twice, the rejected
    // replies included.
    EXPECT_EQ(phone.Received(), "GET_PIC_NO_DATAGET_PIC_NO_DATAGET_OTH_NO_DATAGET_OTH_NO_DATA");
}

TEST_F(PhoneMedia, MediaListsAndTheirCacheRows)
{
    StartPhone();
    const std::string song = Ansi(L"歌曲");
    const struct {
        const char* code;
        const char* table;
        int (CPhoneAgent::*request)();
        int (CPhoneAgent::*loadCached)(const Json::Value&);
        std::string reply;
        // Each fields lambda reads the first entry of its global list as a flat vector, so one
        // expected row checks both a live reply and a cached load.
        std::vector<std::wstring> (*fields)();
    } kinds[] = {
        {"PMV_MOB_MUSICES", "music", &CPhoneAgent::GetMusic, &CPhoneAgent::LoadCachedMusicList,
         R"([{"title":")" + song + R"(","time":"3:00","artname":"A","album":"B","size":"4MB","addtime":"t","url":"/s/1.mp3"}])",
         [] {
             const PhoneMediaInfo& m = g_musicList.at(0);
             return std::vector<std::wstring>(m.field, m.field + 7);
         }},
        {"PMV_MOB_RINGING", "ring", &CPhoneAgent::GetRingtones, &CPhoneAgent::LoadCachedRingtoneList,
         R"([{"title":")" + song + R"(","location":"L","type":"T","time":"3:00","size":"4MB","addtime":"t","url":"/s/1.mp3"}])",
         [] {
             const PhoneMediaInfo& m = g_ringtoneList.at(0);
             return std::vector<std::wstring>(m.field, m.field + 7);
         }},
        {"PMV_MOB_EBOOKES", "book", &CPhoneAgent::GetEbooks, &CPhoneAgent::LoadCachedEbookList,
         R"([{"name":")" + song + R"(","size":"1KB","path":"/b/1.txt","type":"txt","time":"t"}])",
         [] {
             const PhoneFileInfo& b = g_ebookList.at(0);
             return std::vector<std::wstring>(b.field, b.field + 5);
         }},
    };
    // Music and ringtone rows follow the reply's member order; an e-book's size moves from second
    // to fourth, after path and type.
    const std::vector<std::vector<std::wstring>> expected = {
        {L"歌曲", L"3:00", L"A", L"B", L"4MB", L"t", L"/s/1.mp3"},
        {L"歌曲", L"L", L"T", L"3:00", L"4MB", L"t", L"/s/1.mp3"},
        {L"歌曲", L"/b/1.txt", L"txt", L"1KB", L"t"},
    };
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const auto& kind = kinds[i];
        SCOPED_TRACE(kind.code);
        phone.Script(kind.code, FakePhone::Frame(kind.reply));
        ASSERT_EQ((agent.*kind.request)(), 1);
        EXPECT_EQ(kind.fields(), expected[i]);
        std::string cached = PhoneCacheLoad(kind.table, "8600");
        EXPECT_EQ(cached, PhoneJson::WriteStyled(ParseText(kind.reply)));

        // The list comes back from the cache as from the phone.
        ClearLists();
        g_phoneDevice.imei = L"8600";
        ASSERT_EQ((agent.*kind.loadCached)(ParseText(cached)), 1);
        EXPECT_EQ(kind.fields(), expected[i]);
        // A cached value that is an object rather than an array loads nothing and returns 0.
        EXPECT_EQ((agent.*kind.loadCached)(ParseText("{}")), 0);
    }
    // Nobody writes the video and app tables.
    for (const char* table : {"video", "installed", "updateApp", "mannerApp"})
        EXPECT_EQ(PhoneCacheLoad(table, "8600"), "");
}

TEST_F(PhoneMedia, PicturePagesWriteThumbnailsAndEndOnTheLast)
{
    StartPhone();
    CreateDirectoryW(L"Cache\\pictures", nullptr);
    CreateDirectoryW(L"Cache\\pictures\\8600", nullptr);
    CreateDirectoryW(L"Cache\\otherPic", nullptr);
    CreateDirectoryW(L"Cache\\otherPic\\8600", nullptr);
    // Builds one album page: picsize is the byte count of the attached thumbnail, and leng is the
    // value the agent then reports through albumStatus.
    auto page = [](const char* title, int leng, const std::string& bytes) {
        return FakePhone::Frame(std::string(R"({"title":")") + title + R"(","picsize":")" + std::to_string(bytes.size()) +
                                R"(","leng":)" + std::to_string(leng) + R"(,"url":"u","addtime":"t","size":"1","type":"jpg"})",
                                bytes);
    };
    phone.Script("PMV_MOB_ALBUMES", page("IMG_001.jpg", 5, "PNG-1"));
    // The question marks around this title are gone from the saved name, IMG_002.png.
    phone.Script("PMV_MOB_ALBUMES", page("?IMG_002.jpg?", -1, "PNG-2"));
    phone.Script("PMV_MOB_ALBUMES", page("IMG_003.jpg", 1, "PNG-3"));
    // Pages with leng 5 and -1 leave albumDone at 0; only the page with leng 1 sets it, and after
    // three requests albumPage stands at 4.
    for (int leng : {5, -1}) {
        EXPECT_EQ(agent.GetAlbumPage(), 1);
        EXPECT_EQ(albumStatus, leng);
        EXPECT_EQ(agent.albumDone, 0);
    }
    EXPECT_EQ(agent.GetAlbumPage(), 1);
    EXPECT_EQ(agent.albumDone, 1);
    EXPECT_EQ(agent.albumPage, 4);
    EXPECT_EQ(ReadFile(L"Cache\\pictures\\8600\\IMG_001.png"), "PNG-1");
    EXPECT_EQ(ReadFile(L"Cache\\pictures\\8600\\IMG_002.png"), "PNG-2");
    EXPECT_EQ(ReadFile(L"Cache\\pictures\\8600\\IMG_003.png"), "PNG-3");

    phone.Script("PMV_MOB_OTHERES", page("x.gif", 0, "GIF"));
    // Set directly to show that the page goes out as plain decimal text, 123456 rather than the
    // five-digit form of 00001; a leng of 0 also ends the other pictures.
    agent.otherPage = 123456;
    EXPECT_EQ(agent.GetOtherPicturePage(), 1);
    EXPECT_EQ(agent.otherDone, 1);
    EXPECT_EQ(ReadFile(L"Cache\\otherPic\\8600\\x.png"), "GIF");

    auto requests = phone.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].page, "00001");
    EXPECT_EQ(requests[2].page, "00003");
    EXPECT_EQ(requests[3].code, "PMV_MOB_OTHERES");
    EXPECT_EQ(requests[3].page, "123456");
}

TEST_F(PhoneMedia, PicturePageFaultsDropTheLink)
{
    // The first answer sends five bytes against a picsize of 100 and, by its second member, ends
    // there; the second names a picsize far beyond any thumbnail and attaches nothing.
    const struct {
        const char* name;
        FakePhone::Answer answer;
    } faults[] = {
        {"thumbnail cut short", {FakePhone::Frame(R"({"title":"a.jpg","picsize":"100","leng":3})", "short"), true}},
        {"thumbnail beyond reason", {FakePhone::Frame(R"({"title":"a.jpg","picsize":"2000000000","leng":3})")}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        ExpectFault("PMV_MOB_ALBUMES", fault.answer, [&] { return agent.GetAlbumPage(); }, 1,
                    CPhoneAgent::kDataFailedText, true);
        // Both faults leave albumStatus at 3 and no a.png file, while the request still returns 1
        // with the data-failed box and a dropped link.
        EXPECT_EQ(albumStatus, 3);
        EXPECT_EQ(ReadFile(L"Cache\\pictures\\8600\\a.png"), "<missing>");
    }
}

// The device facts describe the phone at the other end of the link: once
// the link ends, however it ends, or another phone's link takes its place,
// they are gone, and a list the next phone sends before its own facts is
// kept under no phone's key, least of all the earlier phone's.
TEST_F(PhoneMedia, TheDeviceFactsGoWithTheLinkAndNoListIsKeptWithoutThem)
{
    StartPhone();
    const std::string first = R"([{"title":"first","url":"/s/1.mp3"}])";
    const std::string second = R"([{"title":"second","url":"/s/2.mp3"}])";
    // Each of three ways to end a link runs the same sequence: facts and then music cached under
    // 8600, the end of the link, and music again.
    const struct {
        const char* how;
        std::function<void()> end;
    } ends[] = {
        {"closed", [&] { agent.Close(); }},
        {"dropped by the phone", [&] {
             // An empty answer with its second member set makes GetRingtones return 0, losing the
             // link from the phone's side.
             phone.Script("PMV_MOB_RINGING", FakePhone::Answer{"", true});
             EXPECT_EQ(agent.GetRingtones(), 0);
         }},
        {"another link attached", [&] {
             unsigned short port = 0;
             SOCKET listener = FakePhone::ListenLoopback(port, 1);
             SOCKET dialled = FakePhone::DialLoopback(port);
             SOCKET accepted = accept(listener, nullptr, nullptr);
             closesocket(listener);
             // The accepted socket replaces the agent's link with one that has no phone behind it;
             // dialled is the other end, closed only after the facts are checked.
             agent.AttachSocket(accepted);
             EXPECT_EQ(g_phoneDevice.imei, L"");   // before the link is closed again
             closesocket(dialled);
             agent.Close();   // the next request dials the fake phone again
         }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.how);
        phone.Script("SMS_MOB_MOBINFO", FakePhone::Frame(R"({"model":"M1","imei":"8600"})"));
        ASSERT_EQ(agent.GetDeviceInfo(), 1);
        phone.Script("PMV_MOB_MUSICES", FakePhone::Frame(first));
        ASSERT_EQ(agent.GetMusic(), 1);
        ASSERT_EQ(PhoneCacheLoad("music", "8600"), PhoneJson::WriteStyled(ParseText(first)));

        end.end();
        EXPECT_EQ(g_phoneDevice.imei, L"");
        EXPECT_EQ(g_phoneDevice.model, L"");
        phone.Script("PMV_MOB_MUSICES", FakePhone::Frame(second));
        // The second music reply still returns 1 and fills the list, but the row under 8600 keeps
        // the first reply and nothing is stored under an empty IMEI.
        ASSERT_EQ(agent.GetMusic(), 1);
        EXPECT_EQ(g_musicList.at(0).field[0], L"second");   // shown live all the same
        EXPECT_EQ(PhoneCacheLoad("music", "8600"), PhoneJson::WriteStyled(ParseText(first)));
        EXPECT_EQ(PhoneCacheLoad("music", ""), "");
    }
}

TEST_F(PhoneMedia, AnImeiFromThePhoneStaysInsideThePictureFolder)
{
    StartPhone();
    g_phoneDevice.imei = L"..\\..\\evil";
    phone.Script("GET_PIC_NO_DATA", FakePhone::Frame(R"([{"title":"a.jpg"}])"));
    ASSERT_EQ(agent.GetAlbumCount(), 1);
    const std::wstring& path = g_albumPictures.at(0).thumbnailPath;
    EXPECT_EQ(path.find(L"..\\"), std::wstring::npos) << path;
    EXPECT_EQ(path.substr(0, 15), L"Cache\\pictures\\");
    // The cache key is the IMEI itself, a bound value.
    EXPECT_NE(PhoneCacheLoad("photo", "..\\..\\evil"), "");
}

// Builds one video entry: length is the byte count of the thumbnail attached after the JSON,
// itemsize counts down to 1 on the entry that ends the reply, and type is the extension the phone
// names.
static std::string VideoReply(const char* title, int itemsize, const std::string& thumb, const char* type = ".jpg")
{
    return FakePhone::Frame(std::string(R"({"title":")") + title + R"(","url":"/v/)" + title +
                            R"(.mp4","time":"1:00","size":"9MB","type":")" + type + R"(","length":)" +
                            std::to_string(thumb.size()) + R"(,"itemsize":)" + std::to_string(itemsize) + "}",
                            thumb);
}

const std::string kJpeg = "\xff\xd8\xff\xe0JPEG";
const std::string kPng = "\x89PNG\r\n\x1a\nPNG";

TEST_F(PhoneMedia, VideosCountDown)
{
    StartPhone();
    CreateDirectoryW(L"Cache\\videos", nullptr);
    // Four entries are sent, but v3's itemsize of 1 ends the reply, so v4 is never read; v2 is
    // left out for having no thumbnail bytes, leaving v1 and v3.
    phone.Script("PMV_MOB_VEDIOES", VideoReply("v1", 3, kJpeg + "1") + VideoReply("v2", 2, "") +
                                        VideoReply("v3", 1, kJpeg + "3") + VideoReply("v4", 1, kJpeg + "4"));
    ASSERT_EQ(agent.GetVideos(), 1);
    ASSERT_EQ(g_videoList.size(), 2u);  // v2 has no thumbnail bytes
    const PhoneFileInfo& v = g_videoList[0];
    EXPECT_EQ(v.field[0], L"v1.mp4");
    EXPECT_EQ(v.field[1], L"Cache\\videos\\v1.jpg");
    EXPECT_EQ(v.field[2], L"1:00");
    EXPECT_EQ(v.field[3], L"9MB");
    EXPECT_EQ(v.field[4], L"/v/v1.mp4");
    EXPECT_EQ(ReadFile(L"Cache\\videos\\v3.jpg"), kJpeg + "3");
    EXPECT_EQ(g_videoList[1].field[0], L"v3.mp4");
}

// A thumbnail is saved under its own picture type, whatever type the phone
// names; bytes of no picture type are never saved.
TEST_F(PhoneMedia, ThumbnailsTakeTheirPictureTypesExtension)
{
    StartPhone();
    CreateDirectoryW(L"Cache\\videos", nullptr);
    // Each named type disagrees with its bytes: a is saved as .png and c as .jpg from what the
    // bytes hold, and b, whose bytes match neither kPng nor kJpeg, keeps its list entry with no
    // path and no file.
    phone.Script("PMV_MOB_VEDIOES", VideoReply("a", 3, kPng, ".exe") + VideoReply("b", 2, "MZ-program", ".jpg") +
                                        VideoReply("c", 1, kJpeg, ".hta"));
    ASSERT_EQ(agent.GetVideos(), 1);
    ASSERT_EQ(g_videoList.size(), 3u);
    EXPECT_EQ(g_videoList[0].field[1], L"Cache\\videos\\a.png");
    EXPECT_EQ(ReadFile(L"Cache\\videos\\a.png"), kPng);
    EXPECT_EQ(g_videoList[1].field[1], L"");
    EXPECT_EQ(g_videoList[2].field[1], L"Cache\\videos\\c.jpg");
    for (const wchar_t* never : {L"Cache\\videos\\a.exe", L"Cache\\videos\\b.jpg", L"Cache\\videos\\c.hta"})
        EXPECT_EQ(GetFileAttributesW(never), INVALID_FILE_ATTRIBUTES) << never;
}

// One request writes at most so many icon or thumbnail files and bytes: a
// peer that sends more loses the link, and nothing beyond is written.
TEST_F(PhoneMedia, ThumbnailsPerRequestAreCapped)
{
    StartPhone();
    CreateDirectoryW(L"Cache\\videos", nullptr);
    // At most two files and 1024 bytes per request: f1 and f2 enter the list, and f3, a third
    // file, makes the request return 0 and drops the link with the data-failed box.
    agent.SetAttachedLimits(2, 1024);
    phone.Script("PMV_MOB_VEDIOES", VideoReply("f1", 4, kJpeg) + VideoReply("f2", 3, kJpeg) +
                                        VideoReply("f3", 2, kJpeg) + VideoReply("f4", 1, kJpeg));
    EXPECT_EQ(agent.GetVideos(), 0);
    EXPECT_EQ(g_videoList.size(), 2u);
    EXPECT_EQ(GetFileAttributesW(L"Cache\\videos\\f3.jpg"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(agent.IsConnected());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], CPhoneAgent::kDataFailedText);

    // The allowance is per request, and counts bytes too.
    g_videoList.clear();
    // Each thumbnail is over 600 bytes, so the second one pushes the total past 1024 while the
    // file count is still within 2; only g1 is kept.
    phone.Script("PMV_MOB_VEDIOES", VideoReply("g1", 2, kJpeg + std::string(600, 'x')) +
                                        VideoReply("g2", 1, kJpeg + std::string(600, 'y')));
    EXPECT_EQ(agent.GetVideos(), 0);
    EXPECT_EQ(g_videoList.size(), 1u);
    EXPECT_EQ(GetFileAttributesW(L"Cache\\videos\\g2.jpg"), INVALID_FILE_ATTRIBUTES);
}

// A conversation holds the messages its reply carries: the phone's count
// never makes up more (a reply naming 100,000 messages and holding none
// costs nothing), a message missing from one array reads as empty there.
TEST_F(PhoneMedia, ConversationsHoldOnlyTheMessagesTheReplyCarries)
{
    StartPhone();
    std::string empties;
    // 200 conversations each claim 100000 messages and carry none, so each must end up holding
    // zero.
    for (int i = 0; i < 200; ++i)
        empties += R"(,{"name":"e)" + std::to_string(i) + R"(","count":100000})";
    phone.Script("SMS_MOB_SMSAGES", FakePhone::Frame(
        R"([{"name":")" + Ansi(L"张三") + R"(","count":3,"phoneNum":"10086","originalMsg":["hi",")" + Ansi(L"你好") +
        R"("],"time":["t1","t2","t3"],"whoSayFlag":[1,0]},)"
        R"({"name":"big","count":2000000000,"originalMsg":"not an array","whoSayFlag":[1]},)"
        R"({"name":"few","count":1,"originalMsg":["a","b"]},)"
        R"({"name":"neg","count":-4,"originalMsg":["a"]})" + empties + "]"));
    ASSERT_EQ(agent.GetSmsConversations(), 1);
    // The four named conversations plus the 200 empty ones.
    ASSERT_EQ(g_smsConversations.size(), 204u);
    const SmsConversation& c = g_smsConversations[0];
    EXPECT_EQ(c.name, L"张三");
    EXPECT_EQ(c.phoneNumber, L"10086");
    EXPECT_EQ(c.messageCount, 3);
    // The count of 3 is kept, so the two carried texts gain an empty third; whoSaid is padded with
    // 0 the same way, while times already holds three.
    EXPECT_EQ(c.texts, (std::vector<std::wstring>{L"hi", L"你好", L""}));
    EXPECT_EQ(c.times, (std::vector<std::wstring>{L"t1", L"t2", L"t3"}));
    EXPECT_EQ(c.whoSaid, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(c.wrappedTexts[0], L"&    hi");
    EXPECT_EQ(c.lineCounts, (std::vector<int>{6, 6, 6}));
    // big holds 1 message though it claims two billion and its texts are a string, few's count of
    // 1 caps its two texts at 1, and neg and the empty ones hold none.
    struct { size_t index; int messages; } held[] = {{1, 1}, {2, 1}, {3, 0}, {4, 0}, {203, 0}};
    for (const auto& h : held) {
        SCOPED_TRACE(h.index);
        EXPECT_EQ(g_smsConversations[h.index].messageCount, h.messages);
        EXPECT_EQ(g_smsConversations[h.index].texts.size(), static_cast<size_t>(h.messages));
        EXPECT_EQ(g_smsConversations[h.index].wrappedTexts.size(), static_cast<size_t>(h.messages));
    }
}

TEST_F(PhoneMedia, ContactsEndWithTheUngroupedGroup)
{
    StartPhone();
    // A names two groups, one with the text x as its flag; B has an empty group list and a phone
    // number given as a plain string rather than an array.
    phone.Script("SMS_MOB_CONTACT", FakePhone::Frame(
        R"([{"name":"A","pos":2,"groupName":["g1"],"phoneNum":["1","2"],)"
        R"("groupInfo":[{"groups":"SIM","groupFlag":1},{"groups":"Work","groupFlag":"x"}]},)"
        R"({"name":"B","groupInfo":[],"phoneNum":"3"}])"));
    ASSERT_EQ(agent.GetContacts(), 1);
    ASSERT_EQ(g_contacts.size(), 2u);
    const ContactInfo& a = g_contacts[0];
    EXPECT_EQ(a.name, L"A");
    EXPECT_EQ(a.position, 2);
    EXPECT_EQ(a.groupNames, std::vector<std::wstring>{L"g1"});
    EXPECT_EQ(a.phoneNumbers, (std::vector<std::wstring>{L"1", L"2"}));
    // The ungrouped group with flag 0 is added after the groups the phone sent, and a flag that is
    // not a number reads as 0.
    EXPECT_EQ(a.groups, (std::vector<std::wstring>{L"SIM", L"Work", L"未分组"}));
    EXPECT_EQ(a.groupFlags, (std::vector<int>{1, 0, 0}));
    const ContactInfo& b = g_contacts[1];
    EXPECT_TRUE(b.phoneNumbers.empty());
    EXPECT_EQ(b.groups, std::vector<std::wstring>{L"未分组"});
    EXPECT_EQ(b.groupFlags, std::vector<int>{0});
}

TEST_F(PhoneMedia, CommandBodies)
{
    StartPhone();
    const std::string text = Ansi(L"你好");
    // Each command returns 15 here whether or not its list is empty.
    EXPECT_EQ(agent.SendSms({L"10086", L"13800000000"}, L"你好"), 15);
    EXPECT_EQ(agent.SendSms({}, L"你好"), 15);
    EXPECT_EQ(agent.DeleteFiles({L"/s/1.mp3", L"/s/歌.mp3"}, L"music"), 15);
    EXPECT_EQ(agent.DeleteFiles({}, L"music"), 15);
    ASSERT_TRUE(phone.WaitRequests(4, 10000));
    auto r = phone.Requests();
    EXPECT_EQ(r[0].code, "SMS_MOB_SENDMSG");
    EXPECT_EQ(r[0].body, "{\"content\":\"" + text + "\",\"phoneNum\":[\"10086\",\"13800000000\"]}\n");
    // An empty list leaves its key out of the body instead of sending an empty array.
    EXPECT_EQ(r[1].body, "{\"content\":\"" + text + "\"}\n");
    EXPECT_EQ(r[2].code, "MOB_FILE_DELETE");
    EXPECT_EQ(r[2].body, "{\"path\":[\"/s/1.mp3\",\"/s/" + Ansi(L"歌") + ".mp3\"],\"type\":\"music\"}\n");
    EXPECT_EQ(r[3].body, "{\"type\":\"music\"}\n");
}

TEST_F(PhoneMedia, CachedPictureReport)
{
    StartPhone();
    CreateDirectoryW(L"Cache\\pictures", nullptr);
    CreateDirectoryW(L"Cache\\pictures\\8600", nullptr);
    // A folder named sub.png stands where a cached file could be, beside the files a.png and b.png
    // written next.
    CreateDirectoryW(L"Cache\\pictures\\8600\\sub.png", nullptr);
    for (const wchar_t* name : {L"Cache\\pictures\\8600\\a.png", L"Cache\\pictures\\8600\\b.png"})
        CPhoneAgent::WriteCacheFile("x", 1, name);
    phone.Script("GET_PIC_NO_DATA", FakePhone::Frame(R"([{"title":"a.jpg"},{"title":"c.jpg"},{"title":"sub.jpg"}])"));
    ASSERT_EQ(agent.GetAlbumCount(), 1);
    // Only a is reported, without its extension: c has no cached file, b is not among the album
    // titles, and sub.png is a folder.
    EXPECT_EQ(agent.ReportCachedAlbumFiles(L"Cache\\pictures\\"), 15);
    // Nothing cached among the other pictures: nothing is sent.
    EXPECT_EQ(agent.ReportCachedOtherFiles(L"Cache\\otherPic\\"), 0);
    ASSERT_TRUE(phone.WaitRequests(2, 10000));
    // The pause gives any further request time to arrive before the count is checked at exactly
    // two.
    Sleep(100);
    auto r = phone.Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].code, "PICS_EXIST_FILE");
    EXPECT_EQ(r[1].body, "{\"existFileName\":[\"a\"]}\n");
}

} // namespace
