/*
 * Fills two grids from phone records and acts on their row buttons. AppGrid::StartRows empties a
 * grid and lays it out. Each Load copies the records, draws each row's icon and writes its texts
 * and button cells; the installed grid also keeps each row's package name in a hidden column. The
 * installed grid uninstalls on a worker under the install slot, disables itself and raises its
 * busy flag. WM_UNINSTALL_DONE brings the outcome back, drops the row and resumes any walk over
 * ticked rows. The updatable grid hands rows to the download manager and drops them. Both grids
 * try to remove the entry from the program-wide list within a bounded wait on PhoneLock.
 */
#include "AppGrids.h"

#include <algorithm>

#include "AdbTool.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "PhoneLock.h"
#include "PhoneSession.h"
#include "PhoneTexts.h"
#include "PictureBitmap.h"
#include "PictureHelpers.h"
#include "SafeFileName.h"
#include "WindowMessages.h"

namespace {

// The fallback icon, relative to the program folder, used when an app's own icon file is absent.
const wchar_t kDefaultIcon[] = L"Cache\\backupicon\\default.png";
constexpr int kCentred = UG_ALIGNCENTER | UG_ALIGNVCENTER;

} // namespace

// The headings sit on a row of height 0: kept for readers of the grid.
void AppGrid::SetHeadings(const std::vector<const wchar_t*>& texts, bool grey) {
    MyCug& grid = *this;
    int font = m_headingFont;
    // Columns 0..3 are joined under the name heading and 7..8 under the action heading; texts
    // fills columns 4..6, so it needs at least three entries.
    grid.JoinCells(0, CUGCtrl::kHeadingRow, 3, CUGCtrl::kHeadingRow);
    grid.QuickSetText(0, CUGCtrl::kHeadingRow, L"应用名称");
    grid.JoinCells(7, CUGCtrl::kHeadingRow, 8, CUGCtrl::kHeadingRow);
    grid.QuickSetText(7, CUGCtrl::kHeadingRow, L"操作");
    for (int col = 4; col <= 6; ++col) grid.QuickSetText(col, CUGCtrl::kHeadingRow, texts[col - 4]);
    // The font and grey colour go only to the first cell of each join and to the three text
    // columns.
    for (int col : {0, 4, 5, 6, 7}) {
        CUGCell* cell = grid.GetCellPtr(col, CUGCtrl::kHeadingRow);
        if (!cell) continue;
        cell->m_font = grid.GetFont(font);
        if (grey) cell->m_backColor = RGB(247, 247, 247);
    }
}

bool AppGrid::StartRows(size_t count, const std::vector<int>& widths, const std::vector<const wchar_t*>& headings,
                        bool grey, int rowHeight) {
    SetSH_Width(0);
    SetTH_Height(0);
    SetNumberRows(0);
    // Old row bitmaps are reset before the empty check, so an empty list drops them too.
    ResetBitmaps(count);
    // An empty list leaves the grid with no rows and its previous columns.
    if (count == 0) return false;
    SetNumberCols(static_cast<int>(widths.size()));
    for (size_t col = 0; col < widths.size(); ++col) SetColWidth(static_cast<int>(col), widths[col]);
    SetHeadings(headings, grey);
    SetDefRowHeight(rowHeight);
    // The rows are added last, so each takes the default height set just before.
    SetNumberRows(static_cast<long>(count));
    return true;
}

void AppGrid::OnSetup() {
    SetSH_Width(0);
    SetTH_Height(0);
    SetHighlightCurrentCell(false);
}

namespace {

// The common cells of a data row: colour, check box, icon.
void FillRowStart(MyCug& grid, long row, int pictureType, HBITMAP icon) {
    for (int col = 0; col < grid.GetNumberCols(); ++col) grid.QuickSetBackColor(col, row, kAppRowColor);
    grid.QuickSetCellType(MyCug::kCheckCol, row, CUGCtrl::UGCT_CHECKBOX);
    // Every row starts unticked.
    grid.QuickSetNumber(MyCug::kCheckCol, row, 0);
    grid.GetCellPtr(MyCug::kCheckCol, row)->m_alignment = UG_ALIGNLEFT | UG_ALIGNVCENTER;
    grid.QuickSetCellType(2, row, pictureType);
    // The icon handle stays in the grid's m_bitmaps; the cell only points at it.
    grid.GetCellPtr(2, row)->m_bitmap = icon;
}

void SetText(MyCug& grid, int col, long row, const std::wstring& text, int alignment) {
    grid.QuickSetText(col, row, text);
    grid.GetCellPtr(col, row)->m_alignment = alignment;
}

void SetButton(MyCug& grid, int col, long row, int type) {
    grid.QuickSetCellType(col, row, type);
    grid.GetCellPtr(col, row)->m_alignment = kCentred;
}

} // namespace

bool PhoneLinked(HWND owner) {
    if (ProgramPhone().link.Linked()) return true;
    // The warning box appears only when the phone is not linked.
    MobileMessageBox(owner, kNoPhoneText, MB_OK | MB_ICONWARNING);
    return false;
}

std::wstring AppIconFile(const std::wstring& iconPath) {
    std::wstring own = iconPath.empty() ? std::wstring() : ProgramPath(iconPath);
    // An empty path or a missing file both give the default; e.g. a missing "Cache\icons\x.png"
    // yields the default.png path.
    return !own.empty() && FileExists(own) ? own : ProgramPath(kDefaultIcon);
}

void GridButtonPictures::Load(const wchar_t* normalName, const wchar_t* pressedName) {
    normal = SharedPicture(ProgramPath(std::wstring(L"res\\manmobile\\") + normalName));
    pressed = SharedPicture(ProgramPath(std::wstring(L"res\\manmobile\\") + pressedName));
}

// ---- Installed apps ----

CHN_AppM_MyCUG::CHN_AppM_MyCUG() {
    AddCellType(&m_multiFont);
    m_pictureIndex = AddCellType(&m_pictureType);
    m_uninstallIndex = AddCellType(&m_uninstallType);
    // Uninstall is the only button cell type of this grid.
    m_buttonTypes = {m_uninstallIndex};
    m_uninstallPictures.Load(L"xiezai-active.png", L"xiezai-hover.png");
    m_uninstallType.SetImages(m_uninstallPictures.normal.get(), m_uninstallPictures.pressed.get(), 10, 13);
}

void CHN_AppM_MyCUG::Load(const std::vector<PhoneAppInfo>& apps) {
    m_apps = apps;
    // There are ten widths; the last column, the package, has width 0, so it stays hidden yet
    // holds the name used to find a row later.
    if (StartRows(m_apps.size(), {10, 45, 60, 145, 109, 86, 205, 45, 130, 0}, {L"版本", L"大小", L"所在位置"}, true,
                  kRowHeight)) {
        for (long row = 0; row < static_cast<long>(m_apps.size()); ++row) {
            const PhoneAppInfo& app = m_apps[row];
            // m_bitmaps was sized to the row count by ResetBitmaps in StartRows.
            DrawAppIcon(AppIconFile(app.iconPath), &m_bitmaps[row]);
            SetRowHeight(row, kRowHeight);
            FillRowStart(*this, row, m_pictureIndex, m_bitmaps[row]);
            SetText(*this, kColName, row, app.appName, UG_ALIGNLEFT | UG_ALIGNVCENTER);
            SetText(*this, kColVersion, row, app.version, kCentred);
            SetText(*this, kColSize, row, app.packageSize, kCentred);
            SetText(*this, kColLocation, row, app.location, kCentred);
            SetButton(*this, kColUninstall, row, m_uninstallIndex);
            QuickSetText(kColPackage, row, app.packageName);
        }
    }
    // Load may run before the window exists; then there is nothing to redraw.
    if (m_hWnd) RedrawAll();
}

namespace {

// Runs on the worker: the slot first, then the WiFi path, then adb.
CHN_AppM_MyCUG::UninstallResult RunUninstall(CAdbTool* adb, bool overWifi, const std::wstring& name,
                                             const std::wstring& package) {
    using Result = CHN_AppM_MyCUG::UninstallResult;
    // Installs and uninstalls take turns with the install after download.
    InstallSlot slot;
    if (!slot.held()) return Result::Failed;
    // Over WiFi, success only means the command reached the phone (CommandSent); the user still
    // confirms there, so the row is not removed.
    if (overWifi) return g_phoneAgent.UninstallApp(package) > 0 ? Result::CommandSent : Result::Failed;
    if (!adb) return Result::Failed;
    // Unplugged before the device notice came: adb is not asked to uninstall from no phone.
    if (adb->GetDeviceState() != 1) return Result::NoPhone;
    adb->SetPackageName(package);
    adb->SetAppLabel(name);
    return adb->Uninstall(package) ? Result::Removed : Result::Failed;
}

} // namespace

bool CHN_AppM_MyCUG::Confirm(const std::wstring& name) {
    // While an install is running, the user is told to wait and is not asked to confirm.
    if (g_installRunning.load()) {
        MobileMessageBox(m_hWnd, L"当前有应用正在安装（卸载），\t\t\t\t\t\t请等待应用安装（卸载）完成后再安装（卸载）新的应用！",
                         MB_OK);
        return false;
    }
    return MobileMessageBox(m_hWnd, L"你确定要卸载" + name + L"？", MB_YESNO | MB_ICONWARNING) == IDYES;
}

bool CHN_AppM_MyCUG::Uninstall(const std::wstring& name, const std::wstring& package) {
    // The guards run in order: a running uninstall, no window, no phone (which shows a box), then
    // the user's answer.
    if (m_uninstallJob.Running() || !m_hWnd || !PhoneLinked(m_hWnd) || !Confirm(name)) return false;
    const MobileServices& services = PhoneManagerServices();
    bool overWifi = services.linkedOverWifi && services.linkedOverWifi();
    CAdbTool* adb = services.adb;
    // When the job does not start, nothing is recorded and the grid stays enabled.
    if (!m_uninstallJob.Start(m_hWnd, WM_UNINSTALL_DONE,
                              [adb, overWifi, name, package] { return RunUninstall(adb, overWifi, name, package); }))
        return false;
    // These are read by OnUninstallDone when the result message arrives.
    m_uninstallName = name;
    m_uninstallPackage = package;
    m_uninstallOverWifi = overWifi;
    m_busy.Raise();
    ::EnableWindow(m_hWnd, FALSE);   // no other row is pressed meanwhile
    return true;
}

bool CHN_AppM_MyCUG::UninstallRow(long row) {
    if (row < 0 || row >= GetNumberRows()) return false;
    // Name and package are read from the row's cells, so they match what the row shows now.
    return Uninstall(QuickGetText(kColName, row), QuickGetText(kColPackage, row));
}

void CHN_AppM_MyCUG::UninstallChecked() {
    if (Uninstalling() || !PhoneLinked(m_hWnd)) return;
    // The flag keeps Uninstalling() true between uninstalls of the walk.
    m_walkingTicked = true;
    WalkTicked(0);
}

// Each ticked row is offered in turn. A started uninstall ends this call, and OnUninstallDone
// resumes the walk; a declined or refused row moves on to the next. E.g. with rows 1 and 3 ticked
// and row 1 declined, row 3 is asked next.
void CHN_AppM_MyCUG::WalkTicked(long row) {
    for (; row < GetNumberRows(); ++row) {
        if (!IsTicked(row)) continue;
        m_walkRow = row;
        if (UninstallRow(row)) return;   // the walk goes on when it has ended
        if (!ProgramPhone().link.Linked()) break;   // said once: the other rows need the phone as much
    }
    // Reached past the last row or after the phone went away; the walk is over.
    m_walkingTicked = false;
}

void CHN_AppM_MyCUG::RemoveApp(const std::wstring& package) {
    {
        // The program-wide list follows when no request is refilling it right now.
        PhoneLockTryGuard hold(PhoneLock, CPhoneAgent::kUiLockWaitMs);
        if (hold.Held())
            std::erase_if(g_installedApps, [&](const PhoneAppInfo& app) { return app.packageName == package; });
    }
    // The rows may have been reloaded meanwhile: the package names its row.
    for (long row = 0; row < GetNumberRows(); ++row) {
        if (QuickGetText(kColPackage, row) != package) continue;
        // m_apps is kept in step with the rows, so each index names the same app in both.
        if (static_cast<size_t>(row) < m_apps.size()) m_apps.erase(m_apps.begin() + row);
        RemoveRow(row);
        return;
    }
}

void CHN_AppM_MyCUG::OnUninstallDone() {
    std::optional<UninstallResult> result = m_uninstallJob.Take();
    // No result, e.g. after an abandon, leaves the grid disabled and the busy flag up.
    if (!result) return;
    m_busy.Lower();
    ::EnableWindow(m_hWnd, TRUE);
    m_lastUninstall = *result;
    bool removed = false;
    if (*result == UninstallResult::Removed) {
        // Checked before the row goes: if the walked row held this package, the next row moves
        // into its place. E.g. removing row 2 makes old row 3 the new row 2, so the walk resumes
        // at 2.
        bool walkedRowGone = m_walkRow < GetNumberRows() && QuickGetText(kColPackage, m_walkRow) == m_uninstallPackage;
        RemoveApp(m_uninstallPackage);
        removed = walkedRowGone;
        MobileMessageBox(m_hWnd, m_uninstallName + L"已经成功卸载。", MB_OK);
    } else if (*result == UninstallResult::NoPhone) {
        // adb has no phone: the program shows it unlinked everywhere (this
        // page's list too) while the box says so.
        if (const auto& gone = PhoneManagerServices().usbPhoneGone) gone();
        MobileMessageBox(m_hWnd, kNoPhoneText, MB_OK | MB_ICONWARNING);
        m_walkingTicked = false;   // the other ticked rows need the phone as much
    } else if (m_uninstallOverWifi) {
        MobileMessageBox(m_hWnd,
                         *result == UninstallResult::CommandSent ? L"卸载命令完成，请打开手机选择确定卸载！"
                                                                 : L"卸载命令未能发送到手机，请检查手机连接后重试。",
                         *result == UninstallResult::CommandSent ? MB_OK : MB_OK | MB_ICONWARNING);
    }
    // A removed row's place is taken by the next one: look at it again.
    if (m_walkingTicked) WalkTicked(removed ? m_walkRow : m_walkRow + 1);
}

void CHN_AppM_MyCUG::OnButtonReleased(int col, long row) {
    // Only the uninstall column acts on release.
    if (col == kColUninstall) UninstallRow(row);
}

LRESULT CHN_AppM_MyCUG::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_UNINSTALL_DONE) {
        OnUninstallDone();
        return 0;
    }
    if (msg == WM_DESTROY) {
        // The worker's late result is dropped, the walk stops and the busy flag comes down, so the
        // indicator does not stay up.
        m_uninstallJob.Abandon();
        m_walkingTicked = false;
        m_busy.Lower();
    }
    return AppGrid::WindowProc(msg, wParam, lParam);
}

// ---- Updatable apps ----

CanUpdate::CanUpdate() {
    AddCellType(&m_multiFont);
    m_pictureIndex = AddCellType(&m_pictureType);
    m_upgradeIndex = AddCellType(&m_upgradeType);
    m_ignoreIndex = AddCellType(&m_ignoreType);
    // Both buttons' cell types are listed, so both react to presses.
    m_buttonTypes = {m_upgradeIndex, m_ignoreIndex};
    m_upgradePictures.Load(L"shengji-active.png", L"shengji-hover.png");
    m_ignorePictures.Load(L"hulue-acitve.png", L"hulue-hover.png");
    m_upgradeType.SetImages(m_upgradePictures.normal.get(), m_upgradePictures.pressed.get(), 15, 13);
    m_ignoreType.SetImages(m_ignorePictures.normal.get(), m_ignorePictures.pressed.get(), 5, 13);
}

void CanUpdate::Load(const std::vector<UpdatableAppInfo>& apps) {
    m_apps = apps;
    // Nine columns with no hidden package column; rows are found by index in m_apps.
    if (StartRows(m_apps.size(), {10, 45, 60, 165, 168, 150, 101, 94, 42}, {L"版本升级", L"版本大小", L"提速比例"},
                  false, kRowHeight)) {
        for (long row = 0; row < static_cast<long>(m_apps.size()); ++row) {
            const UpdatableAppInfo& app = m_apps[row];
            // The name comes from the phone: it names a file of the icon folder only.
            DrawAppIcon(AppIconFile(L"Cache\\icons\\" + SafeFileName(app.appName) + L".png"), &m_bitmaps[row]);
            SetRowHeight(row, kRowHeight);
            FillRowStart(*this, row, m_pictureIndex, m_bitmaps[row]);
            SetText(*this, kColName, row, app.appName, UG_ALIGNLEFT | UG_ALIGNVCENTER);
            // Shown as installed and store versions joined by an arrow, e.g. "1.0->2.0".
            SetText(*this, kColVersions, row, app.installedVersion + L"->" + app.storeVersion, kCentred);
            SetText(*this, kColSize, row, app.size, kCentred);
            SetButton(*this, kColUpgrade, row, m_upgradeIndex);
            SetButton(*this, kColIgnore, row, m_ignoreIndex);
        }
    }
    if (m_hWnd) RedrawAll();
}

bool CanUpdate::StartUpgrade(long row, std::vector<std::wstring>& started) {
    // Out-of-range rows fail before any phone check; an unlinked phone shows its box.
    if (row < 0 || static_cast<size_t>(row) >= m_apps.size() || !PhoneLinked(m_hWnd)) return false;
    const UpdatableAppInfo& app = m_apps[row];
    // Without startDownload, the row fails silently and stays.
    const auto& start = PhoneManagerServices().startDownload;
    // The download manager tells the user itself when it refuses (ten running).
    if (!start || !start(app.imageUrl, app.downloadUrl, app.packageFileName, app.appName, app.storeVersion,
                         app.packageName))
        return false;
    started.push_back(app.appName);
    // The row goes at once, so the next row takes its index; UpgradeSelected relies on this.
    RemoveApp(row);
    return true;
}

bool CanUpdate::Upgrade(long row) {
    std::vector<std::wstring> started;
    bool began = StartUpgrade(row, started);
    TellUpgradesStarted(started);
    return began;
}

void CanUpdate::UpgradeSelected() {
    // Whatever stops it says why: no phone, no app to upgrade, none ticked.
    if (!PhoneLinked(m_hWnd)) return;
    bool anyTicked = false;
    // The scan stops at the first ticked row.
    for (long row = 0; row < GetNumberRows() && !anyTicked; ++row) anyTicked = IsTicked(row);
    if (!anyTicked) {
        // An empty grid and a grid with nothing ticked get different texts.
        MobileMessageBox(m_hWnd, GetNumberRows() == 0 ? kNothingToUpgradeText : kNothingTickedToUpgradeText,
                         MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::vector<std::wstring> started;
    // After a start the index is not advanced, because the next row has moved up. E.g. with rows 0
    // and 1 ticked, row 0 starts and old row 1 becomes row 0 and is started next.
    for (long row = 0; row < GetNumberRows();) {
        if (IsTicked(row)) {
            // The apps that began before the refusal are still told below.
            if (!StartUpgrade(row, started)) break;   // refused: this row and the rest stay ticked
            continue;
        }
        ++row;
    }
    TellUpgradesStarted(started);
}

std::wstring CanUpdate::UpgradesStartedText(const std::vector<std::wstring>& appNames) {
    // An empty list gives empty text, and TellUpgradesStarted then shows no box.
    if (appNames.empty()) return {};
    std::wstring names;
    // Names are wrapped in book-title marks and joined by enumeration commas, e.g. A and B give
    // 《A》、《B》.
    for (const std::wstring& name : appNames) names += (names.empty() ? L"《" : L"、《") + name + L"》";
    return L"已开始下载" + names + L"的新版本，可在下载管理中查看进度；下载完成后将自动安装到手机，结果会在下载列表中显示。";
}

void CanUpdate::TellUpgradesStarted(const std::vector<std::wstring>& appNames) {
    std::wstring text = UpgradesStartedText(appNames);
    if (!text.empty()) MobileMessageBox(m_hWnd, text, MB_OK | MB_ICONINFORMATION);
}

void CanUpdate::RemoveApp(long row) {
    if (row < 0 || static_cast<size_t>(row) >= m_apps.size()) return;
    // The name is copied because the record is erased below.
    std::wstring package = m_apps[row].packageName;
    {
        PhoneLockTryGuard hold(PhoneLock, CPhoneAgent::kUiLockWaitMs);
        if (hold.Held())
            std::erase_if(g_updatableApps, [&](const UpdatableAppInfo& app) { return app.packageName == package; });
    }
    // The local row goes whether or not the lock was taken.
    m_apps.erase(m_apps.begin() + row);
    RemoveRow(row);
}

void CanUpdate::OnButtonReleased(int col, long row) {
    // Ignore only drops the row from this grid until the next Load.
    if (col == kColUpgrade) Upgrade(row);
    else if (col == kColIgnore) RemoveApp(row);
}
