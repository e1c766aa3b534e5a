// The pairing code: the text the phone app expects, the size limit, and a
// BMP that holds exactly qrencode's symbol for that text, the right way up.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <qrencode.h>
#include "FileUtil.h"
#include "QrPairing.h"

namespace {

uint32_t U32(const std::string& b, size_t at) {
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// The pixel at picture column x, picture line y (0 = top) is black.
bool DarkAt(const std::string& file, int side, int x, int y) {
    size_t at = 54 + (size_t(side - 1 - y) * side + x) * 4;
    return file[at] == 0 && file[at + 1] == 0 && file[at + 2] == 0 && uint8_t(file[at + 3]) == 255;
}

} // namespace

TEST(QrPairing, TheTextIsTheHostsPairingAddressWithThePcsAddress) {
    EXPECT_EQ(PairingText("http://api.tesselar.com", "192.168.1.20"),
              "http://api.tesselar.com/api/newconnection/ip/192.168.1.20");
}

TEST(QrPairing, TheBitmapHoldsQrencodesSymbolOfTheTextWithItsZeroByte) {
    const std::string text = PairingText("http://api.tesselar.com", "192.168.1.20");
    std::optional<QrMatrix> matrix = EncodePairing(text);
    ASSERT_TRUE(matrix);
    ASSERT_EQ(matrix->side, 45);
    std::string file = PairingBitmapFile(*matrix);
    const int side = 188;
    ASSERT_EQ(file.size(), 54u + side * side * 4);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(U32(file, 2), file.size());
    EXPECT_EQ(U32(file, 10), 54u);
    EXPECT_EQ(U32(file, 14), 40u);
    EXPECT_EQ(U32(file, 18), uint32_t(side));
    EXPECT_EQ(U32(file, 22), uint32_t(side));
    EXPECT_EQ(U32(file, 28) & 0xFFFF, 32u);

    // qrencode's own symbol for the same bytes, read back from the picture:
    // every module's 4 x 4 square, with the top-left finder at the top left.
    std::string data(text.c_str(), text.size() + 1);
    QRcode* reference = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 7,
                                          QR_ECLEVEL_M);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->width, 45);
    int wrong = 0;
    for (int row = 0; row < 45; ++row)
        for (int column = 0; column < 45; ++column) {
            bool dark = reference->data[row * 45 + column] & 1;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    if (DarkAt(file, side, 4 + 4 * column + dx, 4 + 4 * row + dy) != dark) ++wrong;
        }
    QRcode_free(reference);
    EXPECT_EQ(wrong, 0);
    // The quiet border is white all round; the finder's corner is dark.
    for (int i = 0; i < side; ++i)
        for (int edge : {0, 3, side - 4, side - 1}) {
            EXPECT_FALSE(DarkAt(file, side, i, edge));
            EXPECT_FALSE(DarkAt(file, side, edge, i));
        }
    EXPECT_TRUE(DarkAt(file, side, 4, 4));
}

TEST(QrPairing, TextsOf119BytesAreEncodedAndLongerOnesAreNot) {
    std::wstring path = GetTempDir() + L"\\qr_pairing_" + std::to_wstring(GetCurrentProcessId()) + L".bmp";
    DeleteFileW(path.c_str());
    EXPECT_TRUE(EncodePairing(std::string(119, 'a')).has_value());
    EXPECT_FALSE(EncodePairing(std::string(120, 'a')).has_value());
    EXPECT_FALSE(WritePairingBitmap(std::string(120, 'a'), path));
    EXPECT_FALSE(FileExists(path));
    ASSERT_TRUE(WritePairingBitmap("http://h/api/newconnection/ip/10.0.0.2", path));
    EXPECT_EQ(GetFileLength(path), 54 + 188 * 188 * 4);
    DeleteFileW(path.c_str());
}
