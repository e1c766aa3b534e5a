/*
 * Turns the shell's parsed Config.ini tree into bare file names. Each AddFile value and Setting's
 * RunFile goes through FileNamePart, which keeps only the text after the last separator.
 */
#include "ShellPayload.h"

#include <windows.h>

#include "TextConvert.h"

namespace {

std::wstring FileNamePart(const std::string& value) {
    std::wstring text = AnsiToWide(value);
    size_t slash = text.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? text : text.substr(slash + 1);
    // A colon drops drive-relative or stream names such as "C:evil.dll", and "x\\" leaves an empty
    // name, so both are dropped.
    if (name.empty() || name == L"." || name == L".." || name.find(L':') != std::wstring::npos) return L"";
    return name;
}

}  // namespace

std::vector<std::wstring> PayloadNames(const IniNode& root) {
    std::vector<std::wstring> names;
    const IniNode& section = CIniTree::FindChild("AddFile", root);
    for (int i = 0; i < section.ChildCount(); ++i) {
        std::wstring name = FileNamePart(CIniTree::ValueOf(CIniTree::NthChild(i, section)));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::wstring RunFileName(const IniNode& root) {
    return FileNamePart(CIniTree::ValueOf(CIniTree::FindChild("RunFile", CIniTree::FindChild("Setting", root))));
}

bool IsZipName(const std::wstring& name) {
    // Only the last four characters are compared, so "a.zipx" fails.
    return name.size() >= 4 && CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str() + name.size() - 4, 4,
                                              L".zip", 4) == CSTR_EQUAL;
}
