#pragma once
// Zip archives (a package is one) read through minizip by their UTF-16 path:
// the one way the program opens an archive and reads an entry whole with its
// CRC checked, and the check that a downloaded file is a whole archive.
#include <minizip/unzip.h>

#include <cstddef>
#include <functional>
#include <string>

class BlockCrcs;
class InflatedEntries;

// The archive, for minizip's unz* calls (the caller closes it with
// unzClose); null when the file cannot be read, or when it has no end record
// whose central directory lies inside the file.
unzFile OpenZipArchive(const std::wstring& path);

// Reads the current entry of `zip` whole, each piece handed to `sink`, which
// stops the read by returning false. False on a read error, a stop, or bytes
// whose CRC is not the one the archive lists for them.
bool ReadZipEntry(unzFile zip, const std::function<bool(const char* data, size_t size)>& sink);

enum class ZipCheck { Whole, Broken, Stopped };

// Whether the file is a whole zip archive: its end record is found, the
// central directory lies inside the file and lists entries, each entry's
// local header and data lie before the directory and apart from every other
// entry's (an archive whose entries share their bytes is refused before any
// is read: it could make a small file take hours to inflate), and every
// entry reads back with the CRC listed for it. Stored entries are summed
// from `seen` (the CRCs of blocks taken as the file was written) where it
// knows them, deflated entries that `inflated` (the entries inflated as
// the file was written) holds with the directory's place, sizes and CRC are
// taken as they are, everything else is read back; `stop`, asked between
// pieces, gives up (Stopped).
ZipCheck CheckZipArchive(const std::wstring& path, const std::function<bool()>& stop = {},
                         const BlockCrcs* seen = nullptr, const InflatedEntries* inflated = nullptr);
