#include "PhoneAgent.h"
#include "CacheFileWriter.h"
#include "PhoneLock.h"
#include "PhoneReplyText.h"
#include "ProductName.h"
#include "TextConvert.h"

CPhoneAgent g_phoneAgent;

const wchar_t CPhoneAgent::kLinkLostText[] =
    L"手机连接已断开，请重新插拔手机，\n当获取可更新数据时，需打开手游助手手机端。";
const wchar_t CPhoneAgent::kDataFailedText[] =
    L"获取数据失败，请重新插拔手机，\n当获取可更新数据时，需打开手机联网功能。";

static const wchar_t* const kCodeTexts[kCodeCount] = {
    L"GAM_APP_INSTALL", L"GAM_APP_UPDATBL", L"GAM_MAN_PREINST", L"PMV_MOB_ALBUMES",
    L"PMV_MOB_OTHERES", L"PMV_MOB_VEDIOES", L"PMV_MOB_MUSICES", L"PMV_MOB_RINGING",
    L"PMV_MOB_EBOOKES", L"SMS_MOB_SMSAGES", L"SMS_MOB_CONTACT", L"SMS_MOB_MOBINFO",
    L"SMS_MOB_SENDMSG", L"SET_MOB_RINGMSC", L"MOB_FILE_DELETE", L"PICS_EXIST_FILE",
    L"GET_PIC_NO_DATA", L"GET_OTH_NO_DATA", L"install_app_xxx", L"uninstall_app_x",
};

static void DefaultBox(const std::wstring& text)
{
    MessageBoxW(nullptr, text.c_str(), kProductName, MB_OK);
}

CPhoneAgent::CPhoneAgent()
{
    for (int i = 0; i < kCodeCount; ++i)
        codes[i] = kCodeTexts[i];
    hooks_.showBox = DefaultBox;
}

CPhoneAgent::~CPhoneAgent() = default;

void CPhoneAgent::SetHooks(Hooks hooks)
{
    if (!hooks.showBox)
        hooks.showBox = DefaultBox;
    hooks_ = std::move(hooks);
}

CPhoneAgent::Exchange::Exchange(CPhoneAgent& agent)
{
    if (agent.IsUiThread()) {
        held_ = PhoneLock.TryEnterFor(kUiLockWaitMs);
    } else {
        PhoneLock.Enter();
        held_ = true;
    }
    if (held_)
        agent.FinishAskedClose();
}

CPhoneAgent::Exchange::~Exchange()
{
    if (held_)
        PhoneLock.Leave();
}

namespace {
thread_local bool t_quietFailures = false;
}

CPhoneAgent::QuietFailures::QuietFailures() : wasQuiet_(t_quietFailures) { t_quietFailures = true; }

CPhoneAgent::QuietFailures::~QuietFailures() { t_quietFailures = wasQuiet_; }

void CPhoneAgent::DropLink(const wchar_t* boxText)
{
    socket.Close();
    connected = 0;
    ForgetDevice();
    // The link was closed on purpose while this exchange ran: that is no
    // failure to tell anyone about.
    if (closeAsked_.exchange(false))
        return;
    // The windows learn first that the link is gone: the box that says so
    // comes over a window that no longer shows the phone.
    PhoneLock.DeferUntilUnlocked([this] {
        if (hooks_.disconnected)
            hooks_.disconnected();
    });
    if (boxText && !t_quietFailures) {
        std::wstring text = boxText;
        PhoneLock.DeferUntilUnlocked([this, text] { hooks_.showBox(text); });
    }
}

bool CPhoneAgent::ConnectStep()
{
    if (connected == 1)
        return true;
    socket.Close();
    if (hooks_.connectService && !hooks_.connectService()) {
        connected = 0;
        return false;
    }
    connected = socket.Connect("127.0.0.1", usbPort_, timeoutMs_) == 1 ? 1 : 0;
    FinishAskedClose();   // closed while adb made the forward: this link is not wanted
    return connected == 1;
}

void CPhoneAgent::FinishAskedClose()
{
    if (!closeAsked_.exchange(false))
        return;
    socket.Close();
    connected = 0;
    ForgetDevice();
}

// The facts describe the phone at the other end of the link: once the link
// is gone, whoever links next is another phone until its own facts say so.
void CPhoneAgent::ForgetDevice()
{
    g_phoneDevice = PhoneDeviceInfo();
}

bool CPhoneAgent::LinkAlive()
{
    if (!IsConnected())
        return false;
    // While an exchange runs, it alone reads the link (a look at it could
    // take the bytes it waits for), and it finds out itself whether the
    // phone still answers.
    if (!PhoneLock.TryEnter())
        return true;
    bool alive = IsConnected() && !socket.PeerClosed();
    PhoneLock.Leave();
    return alive;
}

int CPhoneAgent::SendCommand(const std::wstring& code)
{
    Exchange hold(*this);
    if (!hold.Held() || !ConnectStep())
        return -1;
    attachedFiles_ = 0;
    attachedBytes_ = 0;
    std::string text = WideToAnsi(code);
    int sent = socket.Send(text.data(), static_cast<int>(text.size()));
    if (sent == static_cast<int>(text.size()))
        return sent;
    DropLink(kLinkLostText);
    return -1;
}

// Form B (separate): the code, then the body in a second send, after the
// connect step. Form C: the code and the body in one send on the socket the
// agent holds. Either succeeds only when every byte went out; a failed send
// leaves no half-sent request on the link: it is dropped without a box.
int CPhoneAgent::SendBody(const std::wstring& code, const Json::Value& body, bool separate)
{
    Exchange hold(*this);
    if (!hold.Held())
        return -1;
    if (separate && !ConnectStep())
        return -1;
    if (!separate && !socket.IsOpen())
        return -1;
    std::string codeText = WideToAnsi(code);
    std::string bodyText = PhoneJson::WriteBody(body);
    int codeLength = static_cast<int>(codeText.size());
    if (separate) {
        if (socket.Send(codeText.data(), codeLength) == codeLength &&
            socket.Send(bodyText.data(), static_cast<int>(bodyText.size())) == static_cast<int>(bodyText.size()))
            return codeLength;
    } else {
        std::string whole = codeText + bodyText;
        if (socket.Send(whole.data(), static_cast<int>(whole.size())) == static_cast<int>(whole.size()))
            return static_cast<int>(whole.size());
    }
    DropLink(nullptr);
    return -1;
}

int CPhoneAgent::SendFormB(const std::wstring& code, const Json::Value& body)
{
    return SendBody(code, body, true);
}

int CPhoneAgent::SendFormC(const std::wstring& code, const Json::Value& body)
{
    return SendBody(code, body, false);
}

// The length field: leading blanks, then digits up to the first other byte.
// Returns the count, 0 for a count of zero, -1 when there is no number.
static int64_t ParseLengthField(const char* field, int n, int64_t limit)
{
    int i = 0;
    while (i < n && field[i] == ' ')
        ++i;
    int64_t value = 0;
    int digits = 0;
    for (; i < n && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (field[i] - '0');
        if (value > limit)
            return limit + 1;
    }
    return digits ? value : -1;
}

CPhoneAgent::Reply CPhoneAgent::ReadReply(Json::Value& out)
{
    char field[kLengthBytes];
    int got = 0;
    while (got < kLengthBytes) {
        int r = socket.Receive(field + got, kLengthBytes - got);
        if (r < 0) {
            DropLink(kLinkLostText);
            return Reply::LinkLost;
        }
        if (r == 0)
            break;
        got += r;
    }
    if (got < kLengthBytes) {
        // The phone closed the link: nothing more can come on it.
        DropLink(nullptr);
        return Reply::LinkLost;
    }
    int64_t length = ParseLengthField(field, kLengthBytes, kMaxJsonBytes);
    if (length == 0)
        return Reply::Empty;
    if (length < 0) {
        // Not a length: whatever follows cannot be framed.
        DropLink(nullptr);
        return Reply::LinkLost;
    }
    if (length > kMaxJsonBytes) {
        DropLink(kDataFailedText);
        return Reply::LinkLost;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int n = static_cast<int>(length);
    if (ReceiveExactly(text.data(), n) != n) {
        DropLink(kDataFailedText);
        return Reply::LinkLost;
    }
    return replyReader_.Parse(text.data(), text.data() + n, out) ? Reply::Ok : Reply::Unparsed;
}

bool CPhoneAgent::ReceiveResponse(Json::Value& out)
{
    Exchange hold(*this);
    return hold.Held() && ReadReply(out) == Reply::Ok;
}

int CPhoneAgent::ReceiveExactly(char* buffer, int n)
{
    if (n <= 0 || !buffer)
        return 1;
    int total = 0;
    while (total < n) {
        int piece = std::min(n - total, kReceivePiece);
        int got = socket.Receive(buffer + total, piece);
        if (got < 0)
            return got;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

CPhoneAgent::Attached CPhoneAgent::ReadAttached(const Json::Value& reply, const char* countMember,
                                                std::wstring& path, const NameByType& nameByType)
{
    std::optional<int64_t> count = AttachedCount(PhoneJson::Member(reply, countMember), kMaxAttachedBytes);
    if (count && *count > 0 &&
        (++attachedFiles_ > attachedFileLimit_ || (attachedBytes_ += *count) > attachedByteLimit_))
        count.reset();
    if (!count) {
        DropLink(kDataFailedText);
        return Attached::LinkLost;
    }
    if (*count <= 0)
        return Attached::None;
    if (!piece_)
        piece_.reset(new char[kReceivePiece]);
    std::optional<CacheFileWriter> file;
    if (!nameByType)
        file.emplace(path);
    for (int64_t left = *count; left > 0;) {
        int want = static_cast<int>(std::min<int64_t>(left, kReceivePiece));
        if (socket.Receive(piece_.get(), want) != want) {
            DropLink(kDataFailedText);
            return Attached::LinkLost;
        }
        if (!file) {
            // The first piece tells the picture's type; bytes of no picture
            // type are read off the link and dropped.
            const wchar_t* extension = PictureExtension(piece_.get(), static_cast<size_t>(want));
            path = extension ? nameByType(extension) : std::wstring();
            file.emplace(path);
        }
        file->Write(piece_.get(), want);
        left -= want;
    }
    file->Finish();
    return Attached::Ok;
}

void CPhoneAgent::Close()
{
    if (IsUiThread() && !PhoneLock.TryEnter()) {
        // A worker's exchange holds the link: it is cut short now, and the
        // link is closed under the lock by that exchange's end or the next
        // exchange's start. The window never waits for either.
        closeAsked_ = true;
        socket.Abort();
        return;
    }
    if (!IsUiThread())
        PhoneLock.Enter();
    closeAsked_ = false;
    if (connected == 1)
        socket.Close();
    connected = 0;
    ForgetDevice();
    PhoneLock.Leave();
}

void CPhoneAgent::AttachSocket(SOCKET handle)
{
    PhoneLockGuard hold;
    socket.Attach(handle, timeoutMs_);
    connected = 1;
    ForgetDevice();
}

void CPhoneAgent::WriteCacheFile(const char* bytes, size_t n, const std::wstring& path)
{
    if (!bytes)
        return;
    CacheFileWriter file(path);
    file.Write(bytes, n);
    file.Finish();
}
