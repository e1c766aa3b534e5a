#pragma once
// The association of .apk files with the program: a double-clicked .apk file
// starts the program with its path.
#include <string>
#include "Registry.h"

class ApkAssociation {
public:
    static constexpr const wchar_t* kFileType = L"vqapkfile";

    explicit ApkAssociation(RegistryPlaces places = {}, std::wstring programPath = {});

    // True when the shell opens .apk files with this program.
    bool IsRegistered() const;
    // Writes the file type and points .apk at it. Machine-wide when allowed,
    // otherwise for the current user. False when neither could be written.
    bool Register() const;
    // Removes what holds our file type and leaves another program's .apk
    // association alone. False when something of ours could not be removed.
    bool Remove() const;

    // "\"<program>\" \"%1\"": both quoted, so a path with blanks is one argument.
    std::wstring OpenCommand() const;

private:
    bool WriteFileType(const RegistryPlace& classes) const;
    bool RemoveFrom(const RegistryPlace& classes) const;
    void WriteShellHints() const;

    RegistryPlaces m_places;
    std::wstring m_program;
};

// The program's own association, registered where the program keeps it.
bool RegisterApkAssociation();

// Start-up (the main window calls it when allwayslink is "1"): when autolink
// is "1" and .apk files are not ours, registers them. False only when that
// registration failed; the caller decides whether to tell the user.
bool CheckApkAssociation(const RegistryPlaces& places = {});
