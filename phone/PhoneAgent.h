#pragma once
// The PC side of the phone assistant protocol: 15-character command codes,
// replies of a 10-byte decimal length, a JSON text and, for some codes, the
// bytes of a picture behind it. One program-wide instance, g_phoneAgent.
//
// Every exchange holds PhoneLock from its first byte sent to its last byte
// read. Failure boxes and the disconnect notice are deferred until the
// failing thread lets go of PhoneLock, so no thread holds the lock while it
// waits for a user or for the user-interface thread. The user-interface
// thread (SetUiThread) only tries the lock for a moment: a command it gives
// while a worker's exchange runs fails at once instead of waiting behind a
// 30-second socket time-out, and its Close aborts the exchange in progress
// and leaves the closing to it, without waiting.
#include "ClientSocket.h"
#include "PhoneJson.h"
#include "PhoneRecords.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum PhoneCode {
    kCodeInstalledApps,       // GAM_APP_INSTALL
    kCodeUpdatableApps,       // GAM_APP_UPDATBL
    kCodePreinstalledApps,    // GAM_MAN_PREINST
    kCodeAlbumPage,           // PMV_MOB_ALBUMES
    kCodeOtherPicturePage,    // PMV_MOB_OTHERES
    kCodeVideos,              // PMV_MOB_VEDIOES
    kCodeMusic,               // PMV_MOB_MUSICES
    kCodeRingtones,           // PMV_MOB_RINGING
    kCodeEbooks,              // PMV_MOB_EBOOKES
    kCodeSmsConversations,    // SMS_MOB_SMSAGES
    kCodeContacts,            // SMS_MOB_CONTACT
    kCodeDeviceInfo,          // SMS_MOB_MOBINFO
    kCodeSendSms,             // SMS_MOB_SENDMSG
    kCodeSetRingtone,         // SET_MOB_RINGMSC
    kCodeDeleteFiles,         // MOB_FILE_DELETE
    kCodeCachedPictures,      // PICS_EXIST_FILE
    kCodeAlbumCount,          // GET_PIC_NO_DATA
    kCodeOtherPictureCount,   // GET_OTH_NO_DATA
    kCodeInstallApp,          // install_app_xxx
    kCodeUninstallApp,        // uninstall_app_x
    kCodeCount
};

class CPhoneAgent {
public:
    static constexpr unsigned short kUsbPort = 12580;   // adb forwards it to the phone's 5043
    static constexpr unsigned short kWifiPort = 5152;
    static constexpr DWORD kTimeoutMs = 30000;
    static constexpr int kLengthBytes = 10;
    // Attached bytes go from the link to their cache file through one reused
    // buffer of this size: one receive, then one write, per piece.
    static constexpr int kReceivePiece = 256 * 1024;
    // Far beyond any real reply (the longest list is some hundred KB): a
    // longer announcement is a broken or hostile peer, refused before any
    // memory is taken for it.
    static constexpr int kMaxJsonBytes = 4 * 1024 * 1024;
    // One icon or thumbnail, and all of them that one request may write.
    static constexpr int kMaxAttachedBytes = 16 * 1024 * 1024;
    static constexpr int kMaxAttachedFiles = 10000;
    static constexpr int64_t kMaxAttachedTotal = 256 * 1024 * 1024;
    // How long the user-interface thread tries PhoneLock before giving up.
    static constexpr DWORD kUiLockWaitMs = 300;

    static const wchar_t kLinkLostText[];
    static const wchar_t kDataFailedText[];

    // What the program around the agent supplies; set once at start-up.
    struct Hooks {
        // Restarts the assistant's service and the adb port forward (USB);
        // false when the forward failed: then nothing is sent on the port,
        // whatever else may listen there.
        std::function<bool()> connectService;
        // Tells the main window the link is gone; runs after PhoneLock is
        // released, on the failing thread. It must not wait on PhoneLock.
        std::function<void()> disconnected;
        // Shows a modal failure box with OK; runs after PhoneLock is
        // released, after `disconnected`.
        std::function<void(const std::wstring&)> showBox;
    };

    // While one lives on a thread, a link that fails under that thread's
    // requests is dropped and the windows told, without a box: the caller
    // shows itself what came of its request.
    class QuietFailures {
    public:
        QuietFailures();
        ~QuietFailures();
        QuietFailures(const QuietFailures&) = delete;
        QuietFailures& operator=(const QuietFailures&) = delete;

    private:
        bool wasQuiet_;
    };

    CPhoneAgent();
    ~CPhoneAgent();
    CPhoneAgent(const CPhoneAgent&) = delete;
    CPhoneAgent& operator=(const CPhoneAgent&) = delete;

    void SetHooks(Hooks hooks);
    void SetUiThread(DWORD threadId) { uiThread_ = threadId; }
    void SetTimeout(DWORD ms) { timeoutMs_ = ms; }
    // Where the USB forward listens; tests use a free port of their own.
    void SetUsbPort(unsigned short port) { usbPort_ = port; }
    // What one request may write of icons and thumbnails; tests lower it.
    void SetAttachedLimits(int files, int64_t totalBytes)
    {
        attachedFileLimit_ = files;
        attachedByteLimit_ = totalBytes;
    }
    // Scheme and host of the store's market service, for upgrade addresses.
    void SetMarketBaseUrl(const std::wstring& url) { marketBaseUrl_ = url; }
    const std::wstring& Code(int index) const { return codes[index]; }
    bool IsConnected() const { return connected != 0 && !closeAsked_; }
    // True while the link is open and its peer has not closed it (nor has
    // the link failed, a keep-alive gone unanswered). Never waits: while an
    // exchange runs, the link counts as alive.
    bool LinkAlive();

    // Transport.
    int SendCommand(const std::wstring& code);
    int SendFormB(const std::wstring& code, const Json::Value& body);
    int SendFormC(const std::wstring& code, const Json::Value& body);
    bool ReceiveResponse(Json::Value& out);
    int ReceiveExactly(char* buffer, int n);
    void Close();
    void AttachSocket(SOCKET handle);
    static void WriteCacheFile(const char* bytes, size_t n, const std::wstring& path);

    // Apps and device.
    int GetInstalledApps();
    int GetUpdatableApps();
    int GetPreinstalledApps();
    int GetDeviceInfo();
    int InstallApp(const std::wstring& fileName, int64_t sizeBytes);
    int UninstallApp(const std::wstring& packageName);
    int ParseInstalledApp(const Json::Value& reply);
    int ParseUpdatableApps(const Json::Value& reply);
    int ParsePreinstalledApp(const Json::Value& reply);
    int ParseDeviceInfo(const Json::Value& reply);

    // Media, messages and contacts.
    int GetAlbumCount();
    int GetOtherPictureCount();
    int ReportCachedAlbumFiles(const std::wstring& folder);
    int ReportCachedOtherFiles(const std::wstring& folder);
    int GetAlbumPage();
    int GetOtherPicturePage();
    int GetVideos();
    int GetMusic();
    int GetRingtones();
    int GetEbooks();
    int GetSmsConversations();
    int GetContacts();
    int SendSms(const std::vector<std::wstring>& recipients, const std::wstring& text);
    int SetRingtone(const std::wstring& phonePath);
    int DeleteFiles(const std::vector<std::wstring>& phonePaths, const std::wstring& kind);
    int ParseAlbumList(const Json::Value& reply);
    int ParseOtherPictureList(const Json::Value& reply);
    int ParseMusicList(const Json::Value& reply);
    int ParseRingtoneList(const Json::Value& reply);
    int ParseEbookList(const Json::Value& reply);
    int LoadCachedAlbumList(const Json::Value& cached);
    int LoadCachedOtherPictureList(const Json::Value& cached);
    int LoadCachedMusicList(const Json::Value& cached);
    int LoadCachedRingtoneList(const Json::Value& cached);
    int LoadCachedEbookList(const Json::Value& cached);
    int ParseAlbumPage(const Json::Value& reply);
    int ParseOtherPicturePage(const Json::Value& reply);
    int ParseVideo(const Json::Value& reply);
    int ParseSmsConversations(const Json::Value& reply);
    int ParseContacts(const Json::Value& reply);
    static void ListCachedFiles(const std::wstring& folder, std::vector<std::wstring>& names);

    // Paging of the picture requests; only construction resets them.
    int albumPage = 1;
    int albumDone = 0;
    int otherPage = 1;
    int otherDone = 0;

private:
    // Holds PhoneLock for one exchange; on the user-interface thread only
    // when it comes free within kUiLockWaitMs.
    class Exchange {
    public:
        explicit Exchange(CPhoneAgent& agent);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;
        bool Held() const { return held_; }

    private:
        bool held_;
    };

    enum class Reply { Ok, Empty, Unparsed, LinkLost };
    // How an attached piece of bytes was read; the values are the ones the
    // reply parsers return.
    enum class Attached { LinkLost = -1, None = 0, Ok = 1 };

    bool ConnectStep();
    // Under PhoneLock: a close asked for while another thread held the lock is done now.
    void FinishAskedClose();
    // Under PhoneLock, as the link ends or another begins: the device facts
    // (g_phoneDevice, the key of the phone's cached lists) are emptied.
    void ForgetDevice();
    Reply ReadReply(Json::Value& out);
    // Streams the bytes announced by the reply's member countMember into the
    // cache file at path; a count beyond kMaxAttachedBytes, beyond what is
    // left of the request's allowance, or a short read drops the link and
    // leaves no file. With nameByType, the path is named by the picture type
    // the bytes turn out to be (its extension given), and stays empty, with
    // no file, for bytes of no picture type.
    using NameByType = std::function<std::wstring(const wchar_t* extension)>;
    Attached ReadAttached(const Json::Value& reply, const char* countMember, std::wstring& path,
                          const NameByType& nameByType = nullptr);
    // Closes the link at once and, once PhoneLock is released, shows the box
    // (when text is given) and tells the main window.
    void DropLink(const wchar_t* boxText);
    int SendBody(const std::wstring& code, const Json::Value& body, bool separate);
    bool IsUiThread() const { return uiThread_ != 0 && GetCurrentThreadId() == uiThread_; }

    int GetAppsWithIcons(PhoneCode code, int& replies, int (CPhoneAgent::*parse)(const Json::Value&));
    int ReadAppIcon(const Json::Value& reply, int& replies, std::wstring& appName, std::wstring& iconPath);
    int GetList(PhoneCode code, const char* table, int (CPhoneAgent::*parse)(const Json::Value&));
    int GetPicturePage(bool other);
    int ParsePicturePage(const Json::Value& reply, bool other);
    int ParsePictureList(const Json::Value& reply, bool other);
    int ReportCachedFiles(const std::wstring& folder, bool other);
    int GetSingleReply(PhoneCode code, int (CPhoneAgent::*parse)(const Json::Value&));

    std::wstring codes[kCodeCount];
    CClientSocket socket;
    int connected = 0;
    // The user-interface thread closed the link while an exchange held it.
    std::atomic<bool> closeAsked_{false};
    // kReceivePiece bytes, made at the first attachment; used under PhoneLock.
    std::unique_ptr<char[]> piece_;
    // Reads every reply; used under PhoneLock.
    OutsideJsonReader replyReader_;
    // Attached files and bytes read since the last command was sent.
    int attachedFiles_ = 0;
    int64_t attachedBytes_ = 0;
    int attachedFileLimit_ = kMaxAttachedFiles;
    int64_t attachedByteLimit_ = kMaxAttachedTotal;

    Hooks hooks_;
    DWORD uiThread_ = 0;
    DWORD timeoutMs_ = kTimeoutMs;
    unsigned short usbPort_ = kUsbPort;
    std::wstring marketBaseUrl_;
};

extern CPhoneAgent g_phoneAgent;
