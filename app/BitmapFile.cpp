/*
 * Saves a bitmap as an uncompressed 32-bit BMP. It gets the pixels from GDI through GetDIBits
 * against the screen's device context, then writes the file header, the information header and the
 * rows, in that order.
 */
#include "BitmapFile.h"
#include <vector>

namespace {

constexpr DWORD kHeadersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40, "BMP headers are packed");

} // namespace

bool WriteBitmapFile(HBITMAP bitmap, const std::wstring& path) {
    BITMAP info{};
    if (!bitmap || !::GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    const DWORD width = static_cast<DWORD>(info.bmWidth), height = static_cast<DWORD>(info.bmHeight);
    // Rows are padded to a multiple of 4 bytes, which at 32 bits is always the width times 4. A
    // width of 3 and a height of 2 give (96 + 31) / 32 * 4 = 12 bytes a row and 24 in all.
    const unsigned long long dataSize = (width * 32ull + 31) / 32 * 4 * height;
    // The limit keeps the pixel size plus the 54 header bytes within the DWORD stored in bfSize
    // and the DWORD passed to WriteFile.
    if (dataSize > 0x7FFFFFFFull - kHeadersSize) return false;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = info.bmWidth;
    header.biHeight = info.bmHeight;   // positive: bottom row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // biClrUsed stays 0: a 32-bit file carries no colour table.
    std::vector<BYTE> pixels(static_cast<size_t>(dataSize));
    HDC screen = ::GetDC(nullptr);
    BITMAPINFO request{};
    request.bmiHeader = header;
    int rows = ::GetDIBits(screen, bitmap, 0, height, pixels.data(), &request, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // If GetDIBits copies only some of the rows, the save fails and nothing is written.
    if (rows != static_cast<int>(height)) return false;

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;   // "BM"
    file.bfSize = static_cast<DWORD>(dataSize) + kHeadersSize;
    file.bfOffBits = kHeadersSize;

    HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = ::WriteFile(out, &file, sizeof(file), &written, nullptr) && written == sizeof(file) &&
              ::WriteFile(out, &header, sizeof(header), &written, nullptr) && written == sizeof(header) &&
              ::WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr) &&
              written == pixels.size();
    ::CloseHandle(out);
    return ok;
}
