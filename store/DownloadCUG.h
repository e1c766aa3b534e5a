#pragma once
// The download list grid. Every task takes two rows: icon, name, version,
// size, a progress bar over a status line, and its buttons. The active list
// (kind 0) shows tasks downloading or paused, the finished list (kind 1)
// every other state. The grid shows the tasks of the task model in its rows
// and acts on its buttons and check boxes.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CUGProgressType_VQ.h"
#include "DownloadProgress.h"
#include "DownloadStates.h"
#include "DownloadTaskModel.h"
#include "ListRecordReader.h"
#include "Lock.h"
#include "UGCtrl.h"

class DownloadCUG;

// Program-wide state of the lists; user-interface thread.
extern DownloadCUG* g_activeGrid;
extern DownloadCUG* g_finishedGrid;
extern std::vector<uint16_t> g_progressOrder;   // tasks in the order their first percentage arrived
extern std::vector<uint16_t> g_tickedActive;
extern std::vector<uint16_t> g_tickedFinished;
extern CriticalSection DownloadListLock;

class DownloadCUG : public CUGCtrl {
public:
    enum Kind { kActive = 0, kFinished = 1 };
    enum Column {
        kColCheck = 1, kColIcon = 2, kColName = 3, kColVersion = 4, kColSize = 5, kColState = 6,
        kColProgress = 7, kColId = 8, kColAction = 10, kColButton11 = 11, kColOpenFolder = 12,
        kColUrl = 13, kColApkName = 14, kColLocalFile = 15, kColBusy = 16, kColPackage = 17, kColumnCount = 18,
    };
    static constexpr int kRowHeight = 25;
    static constexpr COLORREF kHighlight = RGB(233, 243, 251);
    static constexpr COLORREF kStatusGrey = RGB(102, 102, 102);

    explicit DownloadCUG(int kind);
    ~DownloadCUG() override;
    int Kind() const { return m_kind; }

    // Rebuilds every row from the records (the ticks of the active list are kept).
    void LoadRows();
    // Rebuilds the rows now when the grid is on the screen, otherwise when it
    // is first painted: a long list costs nothing until it is shown.
    void Reload();
    // The rows, read now if a rebuild is still due.
    void EnsureRows();
    // Every read of the rows goes to the list's worker, however few they are
    // (the window never waits for the records); set before the grid is made.
    void ReadRowsOnWorker() { m_rowsOnWorker = true; }
    // Shows the task's record as it is now: its row pair is rebuilt, moved to
    // its place, added or removed; the other rows stay as they are. The
    // record is read on the list's worker; its rows change once it is read.
    void UpdateTaskRow(uint16_t taskId);
    // The task's steps in the task model since this list last showed it
    // (WM_DOWNLOAD_TASK_CHANGED): its row, the notices, the page's note.
    void ShowTask(uint16_t taskId);

    // The first row of the task's pair, or -1.
    long RowOfTask(uint16_t taskId) const;
    uint16_t TaskOfRow(long row) const;   // 0 when the row has no valid id
    long TaskCount() const { return GetNumberRows() / 2; }
    int StateOfRow(long row) const { return static_cast<int>(QuickGetNumber(kColState, row)); }
    bool IsBusy(long row) const { return QuickGetNumber(kColBusy, row) != 0; }
    bool IsTicked(long row) const;
    // True when the list has rows and every one is ticked (the header box shows it).
    bool AllTicked() const;
    // Told after the ticks may have changed (a click, tick all, rows read or deleted).
    void OnTicksChanged(std::function<void(bool allTicked)> handler) { m_ticksChanged = std::move(handler); }
    std::wstring StatusOfRow(long row) const;
    bool LooksFailed(long row) const;   // its progress bar shows the failed look
    int ProgressOfRow(long row) const;

    // Toolbar actions.
    void StartAllTicked();
    void PauseAllTicked();
    void DeleteTicked();
    void TickAll(bool tick);
    // Deletes the task's record and its file in the download folder once the
    // user agrees; a task being downloaded or installed is refused at once.
    // reload: 1 the finished list, 2 the active list, otherwise both.
    bool DeleteTask(uint16_t taskId, int reload);
    // A package file from elsewhere joins the lists as a finished download
    // (the file stays where it is). Texts UTF-8. False when it cannot be recorded.
    static bool AddLocalApk(const std::string& iconPath, const std::string& apkFileName, const std::string& appName,
                            const std::string& version, const std::string& downloadUrl, const std::string& package,
                            const std::string& taskIdText, const std::string& localPath, const std::string& sizeText);

    void PaintRowPair(long row, COLORREF color);
    // The pictures of the rows' buttons (relative to the program folder).
    static std::vector<std::wstring> PictureFiles();

    // Grid notifications.
    void OnSetup() override;
    void OnLClicked(int col, long row, int updn, RECT* rect, POINT* point, int processed) override;
    void OnRowChange(long oldRow, long newRow) override;
    bool OnHint(int col, long row, std::wstring* text) override;
    void OnFillRow(long row) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    struct Pictures;
    class IconType;
    void SetupLayout(long taskCount);
    void ShowRecords(std::vector<std::unique_ptr<TaskRecord>> records, bool keepFilled);
    void ShowReads();   // what the list's worker has read
    void ShowTaskRecord(uint16_t taskId, const TaskRecord* record);
    void FillRow(long row, const struct TaskRecord& record);
    void ShowState(long row, int state, const std::wstring& status);
    void SetAction(long row, int state);
    void SetBusy(long row, bool busy) { QuickSetNumber(kColBusy, row, busy ? 1 : 0); }
    void SetStatus(long row, const std::wstring& text);
    // The progress bar of a task that a failure stopped looks failed.
    void SetFailedLook(long row, bool failed);
    std::vector<uint16_t>& Ticked();
    const std::vector<uint16_t>& Ticked() const;
    void OnActionClicked(long row);
    void PauseRow(long row);
    // False when the limit of ten stopped it.
    bool ResumeRow(long row);
    void InstallRow(long row);
    void OpenFolderOfRow(long row);
    void TryRowInEmulator(long row);
    Pictures& Pics();   // read with the first rows, shared by the lists
    // True when the row's name is wider than its cell (its tooltip then shows it whole).
    bool NameIsCut(long row);
    HWND Owner() const;
    void TicksChanged();
    static bool IsTaskBusy(uint16_t taskId);
    static std::wstring AppNameOfTask(uint16_t taskId);
    // Deletes without asking (the user has agreed); false for a busy task.
    bool RemoveTask(uint16_t taskId, const std::wstring& name, int reload);

    // What the list has shown of each task's steps.
    struct Shown {
        uint32_t stepNumber = 0;
        uint32_t sizeNumber = 0;
        int percent = -1;
    };
    void ShowSize(long row, int64_t size);
    void ShowPercent(long row, uint16_t taskId, const TaskProgress& task);
    void ShowStep(long row, uint16_t taskId, const TaskProgress& task);

    // Each row pair's task, and its record until the pair is first filled
    // (rows are filled when they come into view).
    struct Pair {
        uint16_t id = 0;
        ListPlace place;
        std::unique_ptr<TaskRecord> unfilled;
    };

    int m_kind;
    std::vector<Pair> m_pairs;
    std::unique_ptr<ListRecordReader> m_reader;   // made with the window
    uint32_t m_readsBefore = 0;   // reads asked for before the rows shown were read
    uint32_t m_wholeRead = 0;     // the read of the whole list the rows wait for
    uint32_t m_firstRowsOf = 0;   // the read whose first rows are shown
    std::unordered_map<uint16_t, Shown> m_shown;
    std::shared_ptr<Pictures> m_pictures;
    CUGProgressType_VQ m_progressType;
    CUGTransparentBMPType m_pictureType;
    std::unique_ptr<IconType> m_iconType;
    int m_progressTypeIndex = 0;
    int m_pictureTypeIndex = 0;
    int m_iconTypeIndex = 0;
    bool m_rowsStale = true;
    bool m_rowsOnWorker = false;
    int m_normalFont = -1, m_boldFont = -1;
    std::function<void(bool)> m_ticksChanged;
    int m_pressCol = -1;
    long m_pressRow = -1;
};

// Texts and the way out of the lists to the rest of the program.
// A task has its package (recorded as downloaded): the notice, and its row
// moved from the active to the finished list once the current step has been
// shown.
void FinishDownloadedTask(uint16_t taskId, const std::wstring& appName);
