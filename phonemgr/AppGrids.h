#pragma once
// The app grids of the phone manager: the installed apps with their
// uninstall button, and the apps the store has a newer version of, with
// their upgrade and ignore buttons. Each grid keeps the records it shows.
#include <atomic>
#include <memory>
#include <string>
#include <vector>
#include "BusyFlag.h"
#include "CUGMultiFontType.h"
#include "GdiPlus.h"
#include "MyCUGButtonType.h"
#include "MyCug.h"
#include "PhoneRecords.h"
#include "WindowJob.h"

// Pictures the app grids draw, loaded once per grid.
struct GridButtonPictures {
    std::shared_ptr<Gdiplus::Bitmap> normal, pressed;   // shared program pictures
    void Load(const wchar_t* normalName, const wchar_t* pressedName);
};

// What the two app grids share: their empty start and their layout.
class AppGrid : public MyCug {
public:
    AppGrid() { m_headingFont = AddFont(L"Arial", 14, 200); }
    void OnSetup() override;

protected:
    // Empties the grid, then lays out count rows (false for none).
    bool StartRows(size_t count, const std::vector<int>& widths, const std::vector<const wchar_t*>& headings, bool grey,
                   int rowHeight);
    int m_headingFont = -1;

private:
    void SetHeadings(const std::vector<const wchar_t*>& texts, bool grey);
};

class CHN_AppM_MyCUG : public AppGrid {
public:
    enum Column { kColIcon = 2, kColName = 3, kColVersion = 4, kColSize = 5, kColLocation = 6, kColUninstall = 8,
                  kColPackage = 9, kColumnCount = 10 };
    static constexpr int kRowHeight = 55;
    enum class UninstallResult { Declined, Failed, CommandSent, Removed, NoPhone };

    CHN_AppM_MyCUG();
    // Rebuilds every row from the records.
    void Load(const std::vector<PhoneAppInfo>& apps);
    const std::vector<PhoneAppInfo>& Apps() const { return m_apps; }

    // Asks, then uninstalls through adb (USB) or hands the command to the
    // phone (WiFi, where the phone's user still confirms). adb and the
    // phone run on a worker while the grid rests and its busy flag is up;
    // the outcome comes back to the grid's window. False when nothing
    // started (declined, an install running, or an uninstall under way).
    bool Uninstall(const std::wstring& name, const std::wstring& package);
    // The row's app; the row goes once the app is gone from the phone.
    bool UninstallRow(long row);
    // Every ticked row, from the top, each offered once, one after another.
    void UninstallChecked();
    bool Uninstalling() const { return m_uninstallJob.Running() || m_walkingTicked; }
    // Up while an uninstall runs; read by the window's busy indicator.
    ::BusyFlag& BusyFlag() { return m_busy; }
    // What the last uninstall came to.
    UninstallResult LastUninstall() const { return m_lastUninstall; }

protected:
    void OnButtonReleased(int col, long row) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool Confirm(const std::wstring& name);
    void OnUninstallDone();
    void RemoveApp(const std::wstring& package);
    // Offers the ticked rows from `row` on until one starts an uninstall.
    void WalkTicked(long row);

    std::vector<PhoneAppInfo> m_apps;
    WindowJob<UninstallResult> m_uninstallJob;
    std::wstring m_uninstallName, m_uninstallPackage;
    bool m_uninstallOverWifi = false;
    bool m_walkingTicked = false;
    long m_walkRow = 0;
    ::BusyFlag m_busy;
    UninstallResult m_lastUninstall = UninstallResult::Declined;
    CUGMultiFontType m_multiFont;
    CUGTransparentBMPType m_pictureType;
    MyCUGButtonType m_uninstallType;
    GridButtonPictures m_uninstallPictures;
    int m_pictureIndex = 0, m_uninstallIndex = 0;
};

class CanUpdate : public AppGrid {
public:
    enum Column { kColIcon = 2, kColName = 3, kColVersions = 4, kColSize = 5, kColSpeedUp = 6, kColUpgrade = 7,
                  kColIgnore = 8, kColumnCount = 9 };
    static constexpr int kRowHeight = 50;

    CanUpdate();
    void Load(const std::vector<UpdatableAppInfo>& apps);
    const std::vector<UpdatableAppInfo>& Apps() const { return m_apps; }

    // Hands the row's app to the download manager; the row goes only when
    // the download manager took it (whose refusals are its own to tell).
    // The user learns which downloads began.
    bool Upgrade(long row);
    // Every ticked row, from the top, until the download manager refuses
    // one; one word for all that began. Without a phone, or with no row
    // ticked, it says so.
    void UpgradeSelected();
    // The words that tell which upgrades began; empty for none.
    static std::wstring UpgradesStartedText(const std::vector<std::wstring>& appNames);
    // Drops the row and its app from the list (until the next load).
    void RemoveApp(long row);

protected:
    void OnButtonReleased(int col, long row) override;

private:
    // Starts the row's download and drops the row; false when refused.
    bool StartUpgrade(long row, std::vector<std::wstring>& started);
    void TellUpgradesStarted(const std::vector<std::wstring>& appNames);

    std::vector<UpdatableAppInfo> m_apps;
    CUGMultiFontType m_multiFont;
    CUGTransparentBMPType m_pictureType;
    MyCUGButtonType m_upgradeType, m_ignoreType;
    GridButtonPictures m_upgradePictures, m_ignorePictures;
    int m_pictureIndex = 0, m_upgradeIndex = 0, m_ignoreIndex = 0;
};

// True while a phone is linked; otherwise says so in a box over owner.
bool PhoneLinked(HWND owner);
// The icon shown for an app: its own file when it exists, else the default.
std::wstring AppIconFile(const std::wstring& iconPath);
