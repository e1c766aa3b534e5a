/*
 * Fetches an app's icon from a download address into the icon folder, then tries to turn it into a
 * 40×40 PNG beside it.
 */
#include "TaskIcon.h"

#include <windows.h>
#include <objbase.h>
#include <urlmon.h>

#include "CxImage.h"
#include "DownloadTasks.h"
#include "SafeFileName.h"

constexpr int kIconSide = 40;

// The format comes from the extension alone: anything but gif, jpg or png returns false before the
// file is opened.
bool ConvertIconToPng(const std::wstring& source, const std::wstring& target, const std::wstring& extension) {
    uint32_t format = extension == L"gif"   ? CXIMAGE_FORMAT_GIF
                      : extension == L"jpg" ? CXIMAGE_FORMAT_JPG
                      : extension == L"png" ? CXIMAGE_FORMAT_PNG
                                            : CXIMAGE_FORMAT_UNKNOWN;
    if (format == CXIMAGE_FORMAT_UNKNOWN) return false;
    CxImage picture;
    if (!picture.Load(source, format)) return false;
    if (format == CXIMAGE_FORMAT_GIF && picture.GetNumFrames() > 1) {
        // Frames count from 0, so 1 is the second; the file is loaded again so that frame is the
        // one decoded.
        picture.SetFrame(1);   // an animated icon shows its second frame
        if (!picture.Load(source, format)) return false;
    }
    return picture.Resample(kIconSide, kIconSide) && picture.Save(target, CXIMAGE_FORMAT_PNG);
}

std::wstring FetchTaskIcon(const std::wstring& iconUrl, const std::wstring& appName) {
    std::wstring name = SafeFileName(appName);
    if (name.empty() || !IsDownloadAddress(iconUrl)) return L"";
    EnsureDownloadFolders();
    // Both paths end in a dot: the download is saved without an extension, and the PNG is written
    // as the same name plus "png".
    std::wstring relative = L"tools\\icon\\" + name + L".";
    std::wstring local = IconFolderPath() + name + L".";
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT fetched = URLDownloadToFileW(nullptr, iconUrl.c_str(), local.c_str(), 0, nullptr);
    // Only a successful CoInitializeEx, S_FALSE included, is paired with CoUninitialize.
    if (SUCCEEDED(com)) CoUninitialize();
    if (FAILED(fetched)) return L"";

    size_t dot = iconUrl.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? iconUrl : iconUrl.substr(dot + 1);
    ConvertIconToPng(local, local + L"png", extension);
    // The relative path is returned even when conversion fails.
    return relative;
}
