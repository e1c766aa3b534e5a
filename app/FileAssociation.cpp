#include "FileAssociation.h"
#include <shlobj.h>
#include "FileVersion.h"
#include "Settings.h"

namespace {

const wchar_t kExtension[] = L".apk";
const wchar_t kTypeName[] = L"Android安装程序";
const wchar_t kOpenVerbName[] = L"用tesselarAPK安装器打开";
const wchar_t kMuiName[] = L"tesselarAPK安装助手";
const wchar_t kFileExts[] = L"Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.apk";
const wchar_t kMuiCache[] = L"Microsoft\\Windows\\ShellNoRoam\\MUICache";

bool Ok(LSTATUS status) { return status == ERROR_SUCCESS; }

bool Holds(const RegistryPlace& key, const wchar_t* name, const std::wstring& text) {
    auto value = RegReadText(key, name);
    return value && *value == text;
}

void TellShell() { ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

} // namespace

ApkAssociation::ApkAssociation(RegistryPlaces places, std::wstring programPath)
    : m_places(std::move(places)), m_program(programPath.empty() ? ProgramFilePath() : std::move(programPath)) {}

std::wstring ApkAssociation::OpenCommand() const { return L"\"" + m_program + L"\" \"%1\""; }

bool ApkAssociation::IsRegistered() const {
    const RegistryPlace& classes = m_places.shellClasses;
    // The command too: after the program folder moved, the old one opens nothing.
    return Holds(classes / kExtension, nullptr, kFileType) &&
           Holds(classes / kFileType / L"shell\\open\\command", nullptr, OpenCommand());
}

bool ApkAssociation::WriteFileType(const RegistryPlace& classes) const {
    RegistryPlace type = classes / kFileType;
    // The extension last: it points at the type only once the type is complete.
    return Ok(RegWriteText(type, nullptr, kTypeName)) &&
           Ok(RegWriteText(type / L"shell\\open", nullptr, kOpenVerbName)) &&
           Ok(RegWriteText(type / L"shell\\open\\command", nullptr, OpenCommand())) &&
           Ok(RegWriteText(type / L"DefaultIcon", nullptr, m_program + L",0")) &&
           Ok(RegWriteText(classes / kExtension, nullptr, kFileType));
}

// What the shell of this user remembers about .apk files. Best effort: later
// Windows versions protect UserChoice, and the file types above decide.
void ApkAssociation::WriteShellHints() const {
    RegistryPlace fileExts = m_places.userSoftware / kFileExts;
    RegWriteText(fileExts, L"Application", m_program);
    RegWriteText(fileExts, L"Progid", kFileType);
    RegWriteText(fileExts / L"UserChoice", L"Progid", kFileType);
    RegWriteTextIfKeyExists(m_places.userSoftware / kMuiCache, m_program.c_str(), kMuiName);
}

bool ApkAssociation::Register() const {
    // Per user when the machine's types cannot be written (no administrator
    // rights) or are hidden by an .apk type of the user's own.
    bool written = WriteFileType(m_places.machineClasses) && IsRegistered();
    if (!written) written = WriteFileType(m_places.userClasses);
    if (written) WriteShellHints();
    TellShell();
    return written;
}

bool ApkAssociation::RemoveFrom(const RegistryPlace& classes) const {
    RegistryPlace type = classes / kFileType;
    bool removed = !RegKeyExists(type) || Ok(RegDeleteTreeAt(type));
    RegistryPlace extension = classes / kExtension;
    // The extension may also carry another program's entries (open-with lists):
    // only our value goes, and the key only when nothing else is left in it.
    if (Holds(extension, nullptr, kFileType))
        removed = Ok(RegDeleteValueAt(extension, nullptr)) && Ok(RegDeleteKeyIfEmpty(extension)) && removed;
    return removed;
}

bool ApkAssociation::Remove() const {
    bool removed = RemoveFrom(m_places.machineClasses);
    removed = RemoveFrom(m_places.userClasses) && removed;
    RegistryPlace fileExts = m_places.userSoftware / kFileExts;
    struct Hint { RegistryPlace key; const wchar_t* name; std::wstring ours; };
    for (const Hint& hint : {Hint{fileExts, L"Progid", kFileType}, Hint{fileExts / L"UserChoice", L"Progid", kFileType},
                             Hint{fileExts, L"Application", m_program}})
        if (Holds(hint.key, hint.name, hint.ours)) RegDeleteValueAt(hint.key, hint.name);
    RegDeleteKeyIfEmpty(fileExts / L"UserChoice");
    RegDeleteKeyIfEmpty(fileExts);
    TellShell();
    return removed;
}

bool RegisterApkAssociation() { return ApkAssociation().Register(); }

bool CheckApkAssociation(const RegistryPlaces& places) {
    if (ConfigRead(L"autolink", L"0") != L"1") return true;
    ApkAssociation association(places);
    return association.IsRegistered() || association.Register();
}
