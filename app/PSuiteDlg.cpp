#include "PSuiteDlg.h"
#include <algorithm>
#include <thread>
#include "AssistantInstaller.h"
#include "DownloadTasks.h"
#include "FaceFont.h"
#include "MainMessages.h"
#include "PhoneSession.h"
#include "Pictures.h"
#include "ProgramSetup.h"
#include "Settings.h"
#include "resource.h"
#include "WindowBackground.h"
#include "WindowMessages.h"

namespace {

constexpr int kBarX = 57, kBarY = 448;
// The status text ends before the cancel button: the percentage from 522,
// a failure's longer text further left.
constexpr int kCancelX = 600, kStatusY = 410, kStatusHeight = 30, kStatusGap = 4;
constexpr int kPercentX = 522, kFailureWidth = 120;
const COLORREF kPercentColour = RGB(50, 150, 120);
// The stage line, left of the percentage and above the bar.
const RECT kStagePlace = {kBarX, kStatusY, kPercentX - 8, kStatusY + kStatusHeight};
const COLORREF kStageColour = RGB(0x4a, 0x4e, 0x56);

const wchar_t* StageText(AssistantInstaller::Stage stage) {
    switch (stage) {
    case AssistantInstaller::Stage::Installing: return L"正在安装手机助手……";
    case AssistantInstaller::Stage::Starting: return L"正在启动手机助手……";
    default: return L"正在下载手机助手……";
    }
}

const wchar_t* FailureText(AssistantResult result) {
    switch (result) {
    case AssistantResult::DownloadFailed: return L"下载失败";
    case AssistantResult::NotAssistant: return L"安装包有误";
    case AssistantResult::InstallFailed: return L"安装失败";
    case AssistantResult::BadAddress: return L"下载地址有误";
    default: return L"";
    }
}

} // namespace

CPSuiteDlg::CPSuiteDlg(CWnd* parent) : PictureDialog(IDD_ASSISTANT_INSTALLER, parent) {}

CPSuiteDlg::~CPSuiteDlg() {
    if (m_hWnd) DestroyWindow();
    if (m_percentFont) ::DeleteObject(m_percentFont);
}

BOOL CPSuiteDlg::OnInitDialog() {
    PictureDialog::OnInitDialog();
    SetWindowText(L"安装手机助手");
    CentreOnOwner(710, 500);
    m_percentFont = CreateFaceFont(L"宋体", 26, {.weight = 200, .width = 11, .clipPrecision = CLIP_STROKE_PRECIS});
    HWND percent = GetDlgItem(IDC_PSUITE_PERCENT);
    ::SendMessageW(percent, WM_SETFONT, reinterpret_cast<WPARAM>(m_percentFont), TRUE);
    ::MoveWindow(percent, kPercentX, kStatusY, kCancelX - kStatusGap - kPercentX, kStatusHeight, TRUE);
    m_background = LoadPicture(L"res\\psuite\\wz_down_psuite_bg.png");
    m_bar = LoadPicture(L"res\\psuite\\vq_blue_progress.png");
    m_barLeft = kBarX;
    m_stage = StageText(AssistantInstaller::Stage::Downloading);
    m_cancel.SubclassDlgItem(IDC_PSUITE_CANCEL, this);
    m_cancel.MoveWindow(kCancelX, 415, 50, 25);
    SetButtonStrip(m_cancel, L"res\\psuite\\quxiao.png");
    m_close.SubclassDlgItem(IDC_PSUITE_CLOSE, this);
    m_close.MoveWindow(680, 6, 25, 25);
    SetButtonStrip(m_close, L"res\\psuite\\wz_download_close.png");

    HWND self = m_hWnd;
    std::wstring url = AssistantDownloadUrl(ConfigRead(kAssistantHostKey, kAssistantHostDefault, kAddressChars));
    std::wstring file = DownloadFolderPath + kAssistantFileName;
    CAdbTool* adb = ProgramPhone().adb;
    std::thread([self, url, file, adb] {
        AssistantResult result = AssistantResult::InstallFailed;
        if (adb) {
            AssistantInstaller::Report report;
            report.progress = [self](int percent) { ::PostMessageW(self, WM_PSUITE_PROGRESS, percent, 0); };
            report.stage = [self](AssistantInstaller::Stage stage) {
                ::PostMessageW(self, WM_PSUITE_STAGE, static_cast<WPARAM>(stage), 0);
            };
            result = AssistantInstaller(*adb).Run(url, file, report);
        }
        ::PostMessageW(self, WM_PSUITE_FINISHED, static_cast<WPARAM>(result), 0);
    }).detach();
    return TRUE;
}

void CPSuiteDlg::SetStatus(const std::wstring& text) {
    ::SetDlgItemTextW(m_hWnd, IDC_PSUITE_PERCENT, text.c_str());
}

void CPSuiteDlg::ShowProgress(int percent) {
    m_percent = std::clamp(percent, 0, 100);
    SetStatus(std::to_wstring(m_percent) + L"%");
    if (!m_bar) return;
    int right = kBarX + m_percent * static_cast<int>(m_bar->GetWidth()) / 100;
    RECT changed = {std::min(m_barLeft, right), kBarY, std::max(m_barLeft, right) + 1,
                    kBarY + static_cast<int>(m_bar->GetHeight())};
    ::InvalidateRect(m_hWnd, &changed, FALSE);
    m_barLeft = right;
}

void CPSuiteDlg::ShowStage(const std::wstring& text) {
    m_stage = text;
    ::InvalidateRect(m_hWnd, &kStagePlace, FALSE);
}

void CPSuiteDlg::OnFinished(int result) {
    auto outcome = static_cast<AssistantResult>(result);
    if (outcome == AssistantResult::Started) {
        ShowProgress(100);
        ShowWindow(SW_HIDE);
        if (HWND main = GetParent() ? GetParent() : ::GetWindow(m_hWnd, GW_OWNER))
            ::PostMessageW(main, WM_PHONE_LINKED, 0, 0);
    } else if (outcome != AssistantResult::Busy) {
        ::MoveWindow(GetDlgItem(IDC_PSUITE_PERCENT), kCancelX - kStatusGap - kFailureWidth, kStatusY, kFailureWidth,
                     kStatusHeight, TRUE);
        SetStatus(FailureText(outcome));
        ShowStage(L"");
    }
}

void CPSuiteDlg::Paint(HDC dc) {
    PaintPicture(dc, m_background.get());
    Gdiplus::Graphics graphics(dc);
    int width = m_bar ? m_percent * static_cast<int>(m_bar->GetWidth()) / 100 : 0;
    if (width > 0)
        graphics.DrawImage(m_bar.get(), Gdiplus::Rect(kBarX, kBarY, width, m_bar->GetHeight()), 0, 0, width,
                           m_bar->GetHeight(), Gdiplus::UnitPixel);
    if (m_stage.empty()) return;
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kStageColour);
    RECT place = kStagePlace;
    ::DrawTextW(dc, m_stage.c_str(), static_cast<int>(m_stage.size()), &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);
}

LRESULT CPSuiteDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PSUITE_PROGRESS:
        ShowProgress(static_cast<int>(wParam));
        return 0;
    case WM_PSUITE_STAGE:
        ShowStage(StageText(static_cast<AssistantInstaller::Stage>(wParam)));
        return 0;
    case WM_PSUITE_FINISHED:
        OnFinished(static_cast<int>(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_PSUITE_PERCENT) {
            static HBRUSH backdrop = ::CreateSolidBrush(RGB(0xf2, 0xf3, 0xf5));   // the background's colour there
            ::SetTextColor(reinterpret_cast<HDC>(wParam), kPercentColour);
            ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(0xf2, 0xf3, 0xf5));
            return reinterpret_cast<LRESULT>(backdrop);
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PSUITE_CANCEL || LOWORD(wParam) == IDC_PSUITE_CLOSE) {
            OnCancel();
            return 0;
        }
        break;
    }
    return PictureDialog::WindowProc(msg, wParam, lParam);
}
