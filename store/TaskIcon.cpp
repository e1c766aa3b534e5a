#include "TaskIcon.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <urlmon.h>
#include <wininet.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <gdiplus.h>

#include "DownloadTasks.h"
#include "SafeFileName.h"

namespace {

constexpr int kIconSide = 40;

bool IsWebAddress(const std::wstring& url) {
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = 1;
    return InternetCrackUrlW(url.c_str(), 0, 0, &parts) &&
           (parts.nScheme == INTERNET_SCHEME_HTTP || parts.nScheme == INTERNET_SCHEME_HTTPS) &&
           parts.dwHostNameLength > 0;
}

void StartGdiplus() {
    static std::once_flag once;
    std::call_once(once, [] {
        ULONG_PTR token;
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);   // kept for the life of the process
    });
}

bool FindPngEncoder(CLSID& clsid) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

} // namespace

bool ConvertIconToPng(const std::wstring& source, const std::wstring& target, const std::wstring& extension) {
    if (extension != L"gif" && extension != L"jpg" && extension != L"png") return false;
    StartGdiplus();
    auto picture = std::make_unique<Gdiplus::Bitmap>(source.c_str());
    if (picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0 || picture->GetHeight() == 0)
        return false;
    if (extension == L"gif" && picture->GetFrameCount(&Gdiplus::FrameDimensionTime) > 1)
        picture->SelectActiveFrame(&Gdiplus::FrameDimensionTime, 1);

    Gdiplus::Bitmap icon(kIconSide, kIconSide, PixelFormat32bppARGB);
    Gdiplus::Graphics canvas(&icon);
    canvas.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    canvas.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::ImageAttributes edges;
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);   // repeat the border instead of fading it
    Gdiplus::Rect area(0, 0, kIconSide, kIconSide);
    if (canvas.DrawImage(picture.get(), area, 0, 0, static_cast<INT>(picture->GetWidth()),
                         static_cast<INT>(picture->GetHeight()), Gdiplus::UnitPixel, &edges) != Gdiplus::Ok)
        return false;
    picture.reset();   // lets go of the source file before anything else touches it

    CLSID png;
    return FindPngEncoder(png) && icon.Save(target.c_str(), &png, nullptr) == Gdiplus::Ok;
}

std::wstring FetchTaskIcon(const std::wstring& iconUrl, const std::wstring& appName) {
    std::wstring name = SafeFileName(appName);
    if (name.empty() || !IsWebAddress(iconUrl)) return L"";
    EnsureDownloadFolders();
    std::wstring relative = L"tools\\icon\\" + name + L".";
    std::wstring local = IconFolderPath() + name + L".";
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT fetched = URLDownloadToFileW(nullptr, iconUrl.c_str(), local.c_str(), 0, nullptr);
    if (SUCCEEDED(com)) CoUninitialize();
    if (FAILED(fetched)) return L"";

    size_t dot = iconUrl.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? iconUrl : iconUrl.substr(dot + 1);
    ConvertIconToPng(local, local + L"png", extension);
    return relative;
}
