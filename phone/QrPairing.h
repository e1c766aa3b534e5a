#pragma once
// The WiFi pairing code: the store API host's pairing address with the PC's
// address, as a QR symbol (version 7, level M, 8-bit mode) written as a
// 32-bit BMP that the connection guide shows and the phone app scans.
#include <optional>
#include <string>
#include <vector>

// host + "/api/newconnection/ip/" + the dotted address.
std::string PairingText(const std::string& apiHost, const std::string& dottedAddress);

// The symbol's modules, row by row (true = dark), and its side.
struct QrMatrix {
    int side = 0;
    std::vector<bool> dark;
    bool At(int row, int column) const { return dark[static_cast<size_t>(row) * side + column]; }
};
// Longest text (with its terminating zero byte) that is encoded.
constexpr size_t kMaxPairingBytes = 120;
// The text's bytes and its terminating zero; nullopt for a text of
// kMaxPairingBytes or more, or when the encoder fails.
std::optional<QrMatrix> EncodePairing(const std::string& text);
// The BMP file: 4 x 4 pixels per module, a 4-pixel white border, rows bottom up.
std::string PairingBitmapFile(const QrMatrix& matrix);
// Encodes and writes the file; false (nothing written) when the text is too
// long or the file cannot be written.
bool WritePairingBitmap(const std::string& text, const std::wstring& path);
