// Requests about the phone's apps and the phone itself.
#include "PhoneAgent.h"
#include "PhoneLock.h"
#include "ModulePath.h"
#include "PhoneReplyText.h"
#include "SafeFileName.h"
#include "Settings.h"

using PhoneJson::Member;

// A path relative to the program folder: IconPath builds paths under it for ReadAttached, and
// GetAppsWithIcons creates it through ProgramPath before asking for icons.
static const wchar_t kIconFolder[] = L"Cache\\icons\\";
static const wchar_t kDefaultMarketUrl[] = L"https://market.tesselar.cn";

// There is one icon file per app name: two apps with equal names share one path, and the icon read
// later replaces the earlier one.
static std::wstring IconPath(const std::wstring& appName)
{
    return kIconFolder + SafeFileName(appName) + L".png";
}

// Runs one command and reads one reply under the lock. It returns 0 when the lock is not obtained,
// the command fails or the reply is not Ok, and otherwise 1, whatever the parser made of the
// reply.
int CPhoneAgent::GetSingleReply(PhoneCode code, int (CPhoneAgent::*parse)(const Json::Value&))
{
    Exchange hold(*this);
    if (!hold.Held() || SendCommand(codes[code]) < 0)
        return 0;
    Json::Value reply;
    if (ReadReply(reply) != Reply::Ok)
        return 0;
    (this->*parse)(reply);
    return 1;
}

// One reply per app, each carrying its icon, "num" counting the replies
// still to come. A reply that cannot be read ends the request and drops the
// link: the rest of the replies would otherwise be read by the next request.
int CPhoneAgent::GetAppsWithIcons(PhoneCode code, int& replies, int (CPhoneAgent::*parse)(const Json::Value&))
{
    Exchange hold(*this);
    if (!hold.Held())
        return 0;
    // Checked before asking, so the phone's replies never stay unread.
    if (!CreateDirectoryW(ProgramPath(kIconFolder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    if (SendCommand(codes[code]) < 0)
        return 0;
    replies = 0;  // a count left by an earlier request that failed means nothing now
    for (;;) {
        Json::Value reply;
        Reply read = ReadReply(reply);
        if (read != Reply::Ok) {
            if (read != Reply::LinkLost)
                DropLink(nullptr);
            break;
        }
        // The parser writes the same counter this loop counts down, because ReadAppIcon sets it
        // from "num". A missing icon returns 0 and the loop goes on; only a lost link (-1) ends it
        // here.
        if ((this->*parse)(reply) < 0)
            break;
        // With num 3, 2 and 1 on three replies, the counter falls to 2, 1 and 0, so three replies
        // are read. A first reply without num leaves the counter at 0 and ends the request after
        // one reply.
        if (replies > 0)
            --replies;
        if (replies <= 0)
            break;
    }
    // Returns 1 once the command went out, even when the loop ended on a reply that failed.
    return 1;
}

// Reads the name, the counter and the icon of one app reply: 1 with the icon
// written, 0 when the icon bytes are missing, -1 when the link was lost.
int CPhoneAgent::ReadAppIcon(const Json::Value& reply, int& replies, std::wstring& appName, std::wstring& iconPath)
{
    appName = TrimQuestionMarks(WideMember(reply, "appname"));
    iconPath = IconPath(appName);
    // A num below 1, or a missing one (read as 0), keeps the count already held.
    int num = PhoneJson::Int(reply, "num");
    if (num >= 1)
        replies = num;
    if (Attached got = ReadAttached(reply, "leng", iconPath); got != Attached::Ok)
        return static_cast<int>(got);
    return 1;
}

int CPhoneAgent::GetInstalledApps()
{
    return GetAppsWithIcons(kCodeInstalledApps, installedAppReplies, &CPhoneAgent::ParseInstalledApp);
}

int CPhoneAgent::GetPreinstalledApps()
{
    return GetAppsWithIcons(kCodePreinstalledApps, preinstalledAppReplies, &CPhoneAgent::ParsePreinstalledApp);
}

int CPhoneAgent::ParseInstalledApp(const Json::Value& reply)
{
    PhoneAppInfo app;
    int read = ReadAppIcon(reply, installedAppReplies, app.appName, app.iconPath);
    if (read <= 0)
        return read;
    app.packageSize = WideMember(reply, "apksize");
    app.location = WideMember(reply, "location");
    app.packageName = WideMember(reply, "packagename");
    app.version = WideMember(reply, "version");
    g_installedApps.push_back(std::move(app));
    return 1;
}

int CPhoneAgent::ParsePreinstalledApp(const Json::Value& reply)
{
    PhoneFileInfo app;
    int read = ReadAppIcon(reply, preinstalledAppReplies, app.field[1], app.field[0]);
    if (read <= 0)
        return read;
    app.field[3] = WideMember(reply, "apksize");
    app.field[4] = WideMember(reply, "packagename");
    g_preinstalledApps.push_back(std::move(app));
    return 1;
}

int CPhoneAgent::GetUpdatableApps()
{
    return GetSingleReply(kCodeUpdatableApps, &CPhoneAgent::ParseUpdatableApps);
}

int CPhoneAgent::ParseUpdatableApps(const Json::Value& reply)
{
    if (!reply.isArray())
        return 0;
    // When SetMarketBaseUrl has set no base, the settings entry is read instead, with the built-in
    // address as its default.
    std::wstring base = marketBaseUrl_.empty() ? ConfigRead(L"marketurl", kDefaultMarketUrl, kAddressChars) : marketBaseUrl_;
    for (const Json::Value& item : reply) {
        UpdatableAppInfo app;
        app.iconUrl = WideMember(item, "iconPath");
        app.appName = WideMember(item, "name");
        app.installedVersion = WideMember(item, "version1");
        app.storeVersion = WideMember(item, "version2");
        app.size = WideMember(item, "size");
        std::wstring token = WideMember(item, "token");
        // The id and token go into the address as the phone sent them; the same token also names
        // the package file below.
        app.downloadUrl = base + L"/index.php?m=index&a=download&aid=" + WideMember(item, "id") + L"&token=" + token;
        app.imageUrl = WideMember(item, "imageUrl");
        app.packageFileName = token + L".APK";
        app.packageName = WideMember(item, "packagename");
        g_updatableApps.push_back(std::move(app));
    }
    return 1;
}

int CPhoneAgent::GetDeviceInfo()
{
    return GetSingleReply(kCodeDeviceInfo, &CPhoneAgent::ParseDeviceInfo);
}

static float Megabytes(const Json::Value& reply, const char* name)
{
    // Divides the byte count by 1024 twice, so 2097152 gives 2.0; a missing or non-numeric member
    // gives 0.
    return static_cast<float>(PhoneJson::Number(Member(reply, name)) * 0.0009765625 * 0.0009765625);
}

int CPhoneAgent::ParseDeviceInfo(const Json::Value& reply)
{
    // Every field is overwritten: a member the reply lacks replaces the earlier value with empty
    // text or 0.
    PhoneDeviceInfo& d = g_phoneDevice;
    d.imei = WideMember(reply, "imei");
    d.romUse = Megabytes(reply, "romUse");
    d.romAll = Megabytes(reply, "romAll");
    d.sdUse = Megabytes(reply, "sdUse");
    d.sdAll = Megabytes(reply, "sdAll");
    d.model = WideMember(reply, "model");
    d.cpu = WideMember(reply, "cpu");
    d.system_version = WideMember(reply, "system_version");
    d.ram = WideMember(reply, "ram");
    d.root = WideMember(reply, "root");
    d.battery = WideMember(reply, "battery");
    d.market_version = WideMember(reply, "market_version");
    d.help_version = WideMember(reply, "help_version");
    return 1;
}

int CPhoneAgent::InstallApp(const std::wstring& fileName, int64_t sizeBytes)
{
    Json::Value body(Json::objectValue);
    body["file_name"] = WideToAnsi(fileName);
    // Kept 64-bit so that a file above 2^31 bytes is sent with its exact size.
    body["file_size"] = static_cast<Json::Int64>(sizeBytes);
    return SendFormC(codes[kCodeInstallApp], body);
}

int CPhoneAgent::UninstallApp(const std::wstring& packageName)
{
    Json::Value body(Json::objectValue);
    body["pack_name"] = WideToAnsi(packageName);
    return SendFormC(codes[kCodeUninstallApp], body);
}
