#include "FreshFolder.h"

#include <windows.h>
#include <ntsecapi.h>

#include <memory>
#include <vector>

namespace {

std::wstring WithSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

std::wstring RandomName() {
    unsigned char bytes[8] = {};
    if (!RtlGenRandom(bytes, sizeof bytes)) return L"";
    std::wstring name;
    for (unsigned char b : bytes) {
        name += L"0123456789abcdef"[b >> 4];
        name += L"0123456789abcdef"[b & 15];
    }
    return name;
}

// The owner new objects of this process get (TokenOwner).
std::vector<BYTE> TokenOwnerSid() {
    std::vector<BYTE> owner;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return owner;
    DWORD size = 0;
    GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size && GetTokenInformation(token, TokenOwner, info.data(), size, &size)) {
        PSID sid = reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
        owner.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    }
    CloseHandle(token);
    return owner;
}

// Full control for the owner and the system, read and run for signed-in
// users; nothing inherited from the parent, everything passed on below.
class PrivateFolderSecurity {
public:
    PrivateFolderSecurity() {
        owner_ = TokenOwnerSid();
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        if (owner_.empty() || !AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system_) ||
            !AllocateAndInitializeSid(&nt, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, &users_))
            return;
        DWORD size = sizeof(ACL) + 3 * sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(owner_.data()) + GetLengthSid(system_) +
                     GetLengthSid(users_);
        acl_.reset(new BYTE[size]);
        auto* acl = reinterpret_cast<ACL*>(acl_.get());
        constexpr DWORD kPassedOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        ready_ = InitializeAcl(acl, size, ACL_REVISION) &&
                 AddAccessAllowedAceEx(acl, ACL_REVISION, kPassedOn, GENERIC_ALL, owner_.data()) &&
                 AddAccessAllowedAceEx(acl, ACL_REVISION, kPassedOn, GENERIC_ALL, system_) &&
                 AddAccessAllowedAceEx(acl, ACL_REVISION, kPassedOn, GENERIC_READ | GENERIC_EXECUTE, users_) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
                 SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_.lpSecurityDescriptor = &descriptor_;
    }
    ~PrivateFolderSecurity() {
        if (system_) FreeSid(system_);
        if (users_) FreeSid(users_);
    }
    SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<BYTE> owner_;
    PSID system_ = nullptr;
    PSID users_ = nullptr;
    std::unique_ptr<BYTE[]> acl_;
    SECURITY_DESCRIPTOR descriptor_ = {};
    SECURITY_ATTRIBUTES attributes_ = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    bool ready_ = false;
};

constexpr DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Removes the entry at path itself (a file, an empty folder or a link)
// through a handle that deletes it when closed.
void DeleteEntry(const std::wstring& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE entry = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, kNoFollow | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (entry != INVALID_HANDLE_VALUE) {
            CloseHandle(entry);
            return;
        }
        // A read-only file cannot be opened for deletion: clear the mark
        // (these functions act on a link itself, not on what it points to).
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
            !SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
            return;
    }
}

}  // namespace

std::wstring MakeFreshFolder(const std::wstring& parent, const std::wstring& prefix) {
    PrivateFolderSecurity security;
    if (!security.Attributes()) return L"";
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::wstring name = RandomName();
        if (name.empty()) return L"";
        std::wstring folder = WithSlash(parent) + prefix + L"." + name;
        // Fails when anything stands there already, a link included.
        if (CreateDirectoryW(folder.c_str(), security.Attributes())) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return L"";
    }
    return L"";
}

bool DeleteTree(const std::wstring& path) {
    // Held without delete sharing while its contents go: nobody can rename
    // it or put a link in its place meanwhile.
    HANDLE held = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, kNoFollow, nullptr);
    if (held == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    bool ok = GetFileInformationByHandle(held, &info) != FALSE;
    bool realFolder = ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (realFolder) {
        std::wstring base = WithSlash(path);
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((base + L"*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..") DeleteTree(base + name);
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
    }
    CloseHandle(held);
    if (ok) DeleteEntry(path);
    return ok;
}

void DeleteFreshFolders(const std::wstring& parent, const std::wstring& prefix, const std::wstring& keep) {
    std::wstring base = WithSlash(parent);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + prefix + L".*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = entry.cFileName;
        std::wstring path = base + name;
        bool made = name.size() == prefix.size() + 17 && lstrcmpiW(name.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0 &&
                    name.find_first_not_of(L"0123456789abcdef", prefix.size() + 1) == std::wstring::npos;
        if (made && lstrcmpiW(path.c_str(), keep.c_str()) != 0) DeleteTree(path);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

namespace {

// The name's own attributes, never those of where a link leads. Asked
// besides the handle: some systems open a file link's target even when told
// not to, while they still mark the link itself.
bool NamesALink(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A handle to what stands at the name itself is no link and the only name of its file.
bool IsPlainFile(HANDLE file, const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION info = {};
    return GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           info.nNumberOfLinks <= 1 && !NamesALink(path);
}

}  // namespace

HANDLE OpenUnlinkedForWrite(const std::wstring& path, bool keepContent, DWORD share) {
    if (NamesALink(path)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    // Emptied only once it is known to be a plain file: a refused one keeps its content.
    if (!IsPlainFile(file, path) || (!keepContent && !SetEndOfFile(file))) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    if (keepContent) SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return file;
}

bool IsLinkedPath(const std::wstring& path) {
    if (NamesALink(path)) return true;
    HANDLE entry = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, kNoFollow, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    bool linked = !GetFileInformationByHandle(entry, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                  (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1);
    CloseHandle(entry);
    return linked;
}
