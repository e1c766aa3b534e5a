// The check that a downloaded file is a whole package, on archives made here
// byte by byte: well-formed ones pass, archives whose entries share or
// overlap their bytes are refused before anything is inflated, and the CRCs
// of blocks seen while writing, and the entries inflated then, stand in for
// reading them back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "BlockCrcs.h"
#include "FileFollower.h"
#include "InflatedEntries.h"
#include "TestFiles.h"
#include "ZipArchive.h"

namespace {

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string Deflated(const std::string& data) {
    z_stream stream = {};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A zip archive written entry by entry; the directory may list an entry more
// than once or point anywhere.
class ZipMaker {
public:
    struct Entry {
        std::string name;
        uint32_t offset, crc, packed, size;
        uint16_t method, flags;
    };

    // Appends a local header and data; with `descriptor` the sizes follow the data.
    Entry Add(const std::string& name, const std::string& data, bool deflate, bool descriptor = false) {
        std::string packed = deflate ? Deflated(data) : data;
        Entry e{name, static_cast<uint32_t>(bytes.size()), Crc(data), static_cast<uint32_t>(packed.size()),
                static_cast<uint32_t>(data.size()), static_cast<uint16_t>(deflate ? 8 : 0),
                static_cast<uint16_t>(descriptor ? 8 : 0)};
        bytes += LocalHeader(e, descriptor);
        bytes += packed;
        if (descriptor) {
            Put(bytes, 0x08074b50, 4);
            Put(bytes, e.crc, 4);
            Put(bytes, e.packed, 4);
            Put(bytes, e.size, 4);
        }
        return e;
    }

    static std::string LocalHeader(const Entry& e, bool descriptor = false) {
        std::string h;
        Put(h, 0x04034b50, 4);
        Put(h, 20, 2);
        Put(h, e.flags, 2);
        Put(h, e.method, 2);
        Put(h, 0, 4);
        Put(h, descriptor ? 0 : e.crc, 4);
        Put(h, descriptor ? 0 : e.packed, 4);
        Put(h, descriptor ? 0 : e.size, 4);
        Put(h, static_cast<uint32_t>(e.name.size()), 2);
        Put(h, 0, 2);
        return h + e.name;
    }

    // The directory listing `entries` and the end record.
    std::string Finish(const std::vector<Entry>& entries) {
        std::string out = bytes;
        auto directory = static_cast<uint32_t>(out.size());
        for (const Entry& e : entries) {
            Put(out, 0x02014b50, 4);
            Put(out, 20, 2);   // made by
            Put(out, 20, 2);   // needed
            Put(out, e.flags, 2);
            Put(out, e.method, 2);
            Put(out, 0, 4);    // time and date
            Put(out, e.crc, 4);
            Put(out, e.packed, 4);
            Put(out, e.size, 4);
            Put(out, static_cast<uint32_t>(e.name.size()), 2);
            Put(out, 0, 2);    // extra
            Put(out, 0, 2);    // comment
            Put(out, 0, 2);    // disk
            Put(out, 0, 2);    // internal attributes
            Put(out, 0, 4);    // external attributes
            Put(out, e.offset, 4);
            out += e.name;
        }
        auto length = static_cast<uint32_t>(out.size() - directory);
        Put(out, 0x06054b50, 4);
        Put(out, 0, 4);
        Put(out, static_cast<uint32_t>(entries.size()), 2);
        Put(out, static_cast<uint32_t>(entries.size()), 2);
        Put(out, length, 4);
        Put(out, directory, 4);
        Put(out, 0, 2);
        return out;
    }

    std::string bytes;
};

std::string Noise(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

std::wstring Write(const ScratchFolder& folder, const std::string& bytes) {
    std::wstring path = folder / L"package.apk";
    std::ofstream(path.c_str(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// A check that gives up after this many pieces has read little.
std::function<bool()> Budget(int pieces) {
    auto left = std::make_shared<int>(pieces);
    return [left] { return --*left < 0; };
}

} // namespace

TEST(ZipArchiveTest, WellFormedArchivesAreWhole) {
    ScratchFolder folder;
    ZipMaker zip;
    std::vector<ZipMaker::Entry> entries{
        zip.Add("AndroidManifest.xml", std::string(5000, 'm'), true),
        zip.Add("classes.dex", Noise(200000, 1), true),
        zip.Add("res/raw/movie.mp4", Noise(300000, 2), false),
        zip.Add("assets/level.bin", std::string(70000, 'x') + Noise(1000, 3), true, true),
        zip.Add("assets/sound.ogg", Noise(90000, 4), false, true),
        zip.Add("empty", "", false),
    };
    EXPECT_EQ(CheckZipArchive(Write(folder, zip.Finish(entries))), ZipCheck::Whole);
}

// A small file whose directory lists one large deflated entry many times,
// or entries nested inside another's data, would make the check inflate far
// more than the file holds: refused from the directory alone.
TEST(ZipArchiveTest, EntriesThatShareTheirBytesAreRefusedBeforeAnyIsRead) {
    ScratchFolder folder;
    ZipMaker bomb;
    ZipMaker::Entry big = bomb.Add("assets/big.bin", std::string(16 << 20, '\0'), true);
    std::vector<ZipMaker::Entry> listed;
    for (int i = 0; i < 1000; ++i) {
        ZipMaker::Entry copy = big;
        copy.name = "assets/big" + std::to_string(i) + ".bin";   // the local header's name length stays right
        copy.name.resize(big.name.size(), '_');
        listed.push_back(copy);
    }

    // Entry "b" lies inside entry "a"'s stored data: both read back whole.
    ZipMaker nested;
    ZipMaker::Entry inner{"b", 0, 0, 0, 0, 8, 0};
    std::string innerData = Deflated(std::string(1 << 20, 'z'));
    inner.crc = Crc(std::string(1 << 20, 'z'));
    inner.packed = static_cast<uint32_t>(innerData.size());
    inner.size = 1 << 20;
    std::string outerData = ZipMaker::LocalHeader(inner) + innerData;
    ZipMaker::Entry outer = nested.Add("a", outerData, false);
    inner.offset = outer.offset + 30 + 1;

    // Two entries whose data overlaps by a few bytes.
    ZipMaker overlapping;
    ZipMaker::Entry first = overlapping.Add("first", Noise(4000, 5), false, true);
    ZipMaker::Entry second = overlapping.Add("second", Noise(4000, 6), false);
    first.packed = first.size = first.size + 16 + 10;   // over its descriptor into the second's header
    first.crc = Crc(overlapping.bytes.substr(first.offset + 30 + 5, first.size));

    const struct { const char* what; std::string bytes; } cases[] = {
        {"one entry listed 1000 times", bomb.Finish(listed)},
        {"an entry inside another's data", nested.Finish({outer, inner})},
        {"overlapping data", overlapping.Finish({first, second})},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckZipArchive(Write(folder, c.bytes), Budget(40)), ZipCheck::Broken) << c.what;
}

TEST(ZipArchiveTest, BrokenEntriesAreFound) {
    ScratchFolder folder;
    ZipMaker zip;
    std::vector<ZipMaker::Entry> entries{zip.Add("code", std::string(100000, 'c'), true, true),
                                         zip.Add("media", Noise(150000, 7), false)};
    std::string good = zip.Finish(entries);
    ASSERT_EQ(CheckZipArchive(Write(folder, good)), ZipCheck::Whole);
    std::string storedFlipped = good, deflatedFlipped = good, cut = good;
    storedFlipped[entries[1].offset + 30 + 5 + 70000] ^= 1;
    deflatedFlipped[entries[0].offset + 30 + 4 + 20] ^= 0x55;
    cut.erase(entries[1].offset + 100, 1000);
    ZipMaker::Entry longer = entries[0];
    longer.size += 1;   // its stream ends before the size listed
    const struct { const char* what; std::string bytes; } cases[] = {
        {"a stored byte changed", storedFlipped},
        {"a deflated byte changed", deflatedFlipped},
        {"the end record cut", good.substr(0, good.size() - 10)},
        {"bytes missing in the middle", cut},
        {"a stream shorter than listed", zip.Finish({longer, entries[1]})},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckZipArchive(Write(folder, c.bytes)), ZipCheck::Broken) << c.what;
}

// The blocks seen as the file was written (from a resume point on, in
// pieces of any size) are summed, the rest is read back from the file.
TEST(ZipArchiveTest, SeenBlocksStandInForTheirBytes) {
    ScratchFolder folder;
    ZipMaker zip;
    std::vector<ZipMaker::Entry> entries{zip.Add("code", std::string(100000, 'c'), true),
                                         zip.Add("media", Noise(900000, 8), false),
                                         zip.Add("more", Noise(300001, 9), false)};
    std::string bytes = zip.Finish(entries);
    std::wstring path = Write(folder, bytes);
    for (size_t resumedAt : {size_t(0), size_t(12345), size_t(3 * BlockCrcs::kBlockBytes)}) {
        BlockCrcs seen;
        for (size_t at = resumedAt, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 70001 + 1) {
            piece = std::min(piece, bytes.size() - at);
            seen.Add(static_cast<int64_t>(at), bytes.data() + at, piece);
        }
        EXPECT_EQ(CheckZipArchive(path, {}, &seen), ZipCheck::Whole) << resumedAt;

        // A range sums what it knows and reads the rest.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        for (auto [from, length] : {std::pair<size_t, size_t>{0, bytes.size()}, {1, 65536}, {65536, 65536 * 5 + 3},
                                    {200000, 1}, {5, 0}}) {
            uint32_t crc = 1;
            ASSERT_TRUE(seen.Crc(file, int64_t(from), int64_t(length), crc));
            EXPECT_EQ(crc, Crc(bytes.substr(from, length))) << resumedAt << " " << from << "+" << length;
        }
        CloseHandle(file);

        // A byte changed before the resume point is read, and found.
        if (resumedAt > 0) {
            std::string changed = bytes;
            changed[entries[1].offset + 30 + 5 + 2] ^= 1;
            EXPECT_EQ(CheckZipArchive(Write(folder, changed), {}, &seen), ZipCheck::Broken);
            Write(folder, bytes);
        }
    }
}

// Deflated entries inflated as the archive was written (from its start, in
// pieces of any size) are taken when the directory lists them with the same
// place, sizes and CRC; everything else is read back.
TEST(ZipArchiveTest, EntriesInflatedAsTheArchiveWasWrittenStandInForThem) {
    ScratchFolder folder;
    ZipMaker zip;
    std::string padded = std::string(3000, 'p');
    std::vector<ZipMaker::Entry> entries{
        zip.Add("AndroidManifest.xml", std::string(5000, 'm'), true),
        zip.Add("classes.dex", Noise(200000, 1) + std::string(300000, 'd'), true),
        zip.Add("res/raw/movie.mp4", Noise(100000, 2), false),
        zip.Add("empty.txt", "", true),
        // Its stream ends before the data its header lists (minizip reads it whole all the same).
        zip.Add("padded.bin", Deflated(padded) + std::string(7, '\0'), false),
        zip.Add("assets/late.bin", std::string(70000, 'x'), true, true),   // sizes after its data
        zip.Add("assets/after.bin", std::string(9000, 'y'), true),
    };
    ZipMaker::Entry& pad = entries[4];
    pad.method = 8;
    pad.crc = Crc(padded);
    pad.size = static_cast<uint32_t>(padded.size());
    zip.bytes.replace(pad.offset, 30 + pad.name.size(), ZipMaker::LocalHeader(pad));
    std::string bytes = zip.Finish(entries);
    std::wstring path = Write(folder, bytes);
    auto dataOf = [](const ZipMaker::Entry& e) { return static_cast<int64_t>(e.offset + 30 + e.name.size()); };
    auto known = [&](const InflatedEntries& inflated, const ZipMaker::Entry& e) {
        return inflated.Inflated(dataOf(e), e.packed, e.size, e.crc);
    };

    InflatedEntries inflated;
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 7 % 50021 + 1) {
        piece = std::min(piece, bytes.size() - at);
        inflated.Add(static_cast<int64_t>(at), bytes.data() + at, piece);
    }
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(known(inflated, entries[i]), i == 0 || i == 1 || i == 3) << entries[i].name;
    const ZipMaker::Entry& dex = entries[1];
    EXPECT_FALSE(inflated.Inflated(dataOf(dex), dex.packed, dex.size, dex.crc ^ 1));
    EXPECT_FALSE(inflated.Inflated(dataOf(dex), dex.packed, dex.size + 1, dex.crc));
    EXPECT_FALSE(inflated.Inflated(dataOf(dex), dex.packed - 1, dex.size, dex.crc));
    EXPECT_FALSE(inflated.Inflated(dataOf(dex) + 1, dex.packed, dex.size, dex.crc));
    EXPECT_EQ(CheckZipArchive(path, {}, nullptr, &inflated), ZipCheck::Whole);

    // Bytes that arrived broken inflate to nothing known: the check reads
    // them back and finds them.
    std::string broken = bytes;
    broken[dataOf(dex) + 20] ^= 0x55;
    InflatedEntries fromBroken;
    fromBroken.Add(0, broken.data(), broken.size());
    EXPECT_TRUE(known(fromBroken, entries[0]));
    EXPECT_FALSE(known(fromBroken, dex));
    EXPECT_EQ(CheckZipArchive(Write(folder, broken), {}, nullptr, &fromBroken), ZipCheck::Broken);

    // Written from a resume point on, no entry's header was seen: a byte
    // changed before it is read back, and found.
    InflatedEntries resumed;
    resumed.Add(1000, bytes.data() + 1000, bytes.size() - 1000);
    for (const ZipMaker::Entry& e : entries) EXPECT_FALSE(known(resumed, e)) << e.name;
    std::string changed = bytes;
    changed[dataOf(entries[0]) + 3] ^= 1;
    EXPECT_EQ(CheckZipArchive(Write(folder, changed), {}, nullptr, &resumed), ZipCheck::Broken);
}

// A piece that inflates to gigabytes keeps its follower busy for seconds: a
// stop reaches the inflating itself, not only the follower between pieces,
// and leaves the entry to the check.
TEST(ZipArchiveTest, AStopReachesAnEntryBeingInflated) {
    ZipMaker zip;
    zip.Add("stored.bin", "x", false);
    ZipMaker::Entry entry = zip.Add("zeros.bin", std::string(8 << 20, '\0'), true);
    ScratchFolder folder;
    std::wstring path = Write(folder, zip.Finish({entry}));
    const int64_t data = entry.offset + 30 + entry.name.size();

    for (bool stopped : {false, true}) {
        InflatedEntries inflated;
        std::atomic<bool> taking{false};
        {
            FileFollower follower(path, 0, [&](int64_t at, const char* bytes, size_t size, const std::atomic<bool>& stop) {
                taking = true;
                while (stopped && !stop) Sleep(1);   // the stop comes while the piece is taken
                inflated.Add(at, bytes, size, &stop);
            });
            if (!stopped) follower.ReadTo(static_cast<int64_t>(zip.bytes.size()));
            while (!taking) Sleep(1);
        }   // stops the follower and waits for it
        EXPECT_EQ(inflated.Inflated(data, entry.packed, entry.size, entry.crc), !stopped);
    }
}
