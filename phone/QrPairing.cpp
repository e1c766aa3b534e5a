#include "QrPairing.h"
#include <windows.h>
#include <cstdint>
#include <memory>
#include <qrencode.h>

namespace {

constexpr int kVersion = 7;
constexpr int kModulePixels = 4;
constexpr int kBorderPixels = 4;

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string PairingText(const std::string& apiHost, const std::string& dottedAddress) {
    return apiHost + "/api/newconnection/ip/" + dottedAddress;
}

std::optional<QrMatrix> EncodePairing(const std::string& text) {
    // The phone app expects the terminating zero byte inside the symbol.
    std::string data(text.c_str(), text.size() + 1);
    if (data.size() >= kMaxPairingBytes + 1) return std::nullopt;
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()),
                          kVersion, QR_ECLEVEL_M),
        QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    QrMatrix matrix;
    matrix.side = code->width;
    matrix.dark.resize(static_cast<size_t>(code->width) * code->width);
    for (size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

std::string PairingBitmapFile(const QrMatrix& matrix) {
    const uint32_t side = static_cast<uint32_t>(kModulePixels * matrix.side + 2 * kBorderPixels);
    const uint32_t rowBytes = side * 4;   // 32-bit pixels: always a multiple of 4
    const uint32_t imageBytes = rowBytes * side;
    std::string file;
    file.reserve(54 + imageBytes);
    file += "BM";
    PutLittleEndian(file, 54 + imageBytes, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 54, 4);
    PutLittleEndian(file, 40, 4);
    PutLittleEndian(file, side, 4);
    PutLittleEndian(file, side, 4);   // positive: the first row stored is the bottom line
    PutLittleEndian(file, 1, 2);
    PutLittleEndian(file, 32, 2);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, imageBytes, 4);
    PutLittleEndian(file, 0, 16);
    std::string pixels(imageBytes, static_cast<char>(0xFF));
    // The buffer's first row is the picture's bottom line: module row i is
    // laid from the top, so the picture shows the symbol as encoded (a
    // mirrored symbol is not readable by every phone).
    for (int i = 0; i < matrix.side; ++i)
        for (int j = 0; j < matrix.side; ++j) {
            if (!matrix.At(i, j)) continue;
            for (int dy = 0; dy < kModulePixels; ++dy)
                for (int dx = 0; dx < kModulePixels; ++dx) {
                    size_t line = side - 1 - (kBorderPixels + kModulePixels * i + dy);
                    size_t at = line * rowBytes +
                                (kBorderPixels + kModulePixels * j + dx) * 4;
                    pixels[at] = pixels[at + 1] = pixels[at + 2] = 0;   // blue, green, red; alpha stays 255
                }
        }
    return file + pixels;
}

bool WritePairingBitmap(const std::string& text, const std::wstring& path) {
    std::optional<QrMatrix> matrix = EncodePairing(text);
    if (!matrix) return false;
    std::string bytes = PairingBitmapFile(*matrix);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}
