/*
 * Shows download tasks in a grid with two rows per task, either the active list or the finished
 * list. Records come from the record store: a short list is read here, a long one on a
 * ListRecordReader worker whose results come back as WM_LIST_RECORDS_READ and pass through
 * ShowReads into ShowRecords or ShowTaskRecord. Each pair keeps its unread record in m_pairs until
 * the grid asks for one of its rows (OnFillRow), so cells are built only for rows the grid needs.
 * Progress from g_downloadTasks reaches the rows through ShowTask, which compares the task's step,
 * size and percent numbers with those it last showed. The tick lists and the progress order are
 * process-wide vectors shared by both grids.
 */
#include "DownloadCUG.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <unordered_set>

#include "DownloadListHost.h"
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "GdiPlus.h"
#include "ListIcons.h"
#include "ListRecordReader.h"
#include "TextConvert.h"

// A grid's destructor clears these when they point to it, so a destroyed grid is not reached
// through them.
DownloadCUG* g_activeGrid = nullptr;
DownloadCUG* g_finishedGrid = nullptr;
// Ids in the order their percentage was first shown; only the last one drives the progress toast
// in ShowPercent, and FinishDownloadedTask takes an id out again.
std::vector<uint16_t> g_progressOrder;
// Ticked task ids per list, chosen by Ticked(); pairs not yet filled take their tick from here,
// filled pairs from their checkbox cell.
std::vector<uint16_t> g_tickedActive;
std::vector<uint16_t> g_tickedFinished;
CriticalSection DownloadListLock;

namespace {

// A list of more records than this reads them on its worker, which hands
// over the first rows (a view's worth) before the rest.
constexpr int kReadHereAtMost = 100;
constexpr size_t kFirstRows = 40;

using Code = DownloadProgressCode;

// Active list, finished list.
constexpr int kWidths[2][DownloadCUG::kColumnCount] = {
    {10, 45, 60, 133, 127, 96, 0, 244, 0, 30, 30, 30, 30, 0, 0, 0, 0, 0},
    {10, 45, 60, 198, 138, 131, 33, 33, 0, 10, 86, 86, 0, 0, 0, 0, 0, 0},
};

} // namespace

// The task's icon, drawn from the cache of icon files; the cell holds the
// recorded icon path as its text.
class DownloadCUG::IconType : public CUGTransparentBMPType {
public:
    // The drawing is done on a copy of the cell, so the stored cell keeps the icon path as its
    // text and only the copy gets the bitmap.
    void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override {
        CUGCell shown = *cell;
        shown.m_bitmap = m_icons.ForTask(cell->GetText());
        CUGTransparentBMPType::OnDraw(dc, rect, col, row, &shown, selected, current);
    }

private:
    // Each grid makes its own IconType in its constructor, so each grid has its own icon cache.
    ListIcons m_icons;
};

namespace {

// In the order of the pictures' fields.
constexpr const wchar_t* kPictureNames[] = {
    L"wz_kaishilink_new.png", L"wz_kaishihover_new.png", L"wz_zantinglink_new.png", L"anzhuang.png",
    L"chongxinanzhuang.png",  L"shibaichongzhuang.png",  L"anzhuangzhong.png",      L"wz_delete_file_new.png",
    L"wz_open_folder_new.png", L"shiwan.png",
};

} // namespace

// The order matches kPictureNames, which the Pictures constructor relies on to fill its fields one
// to one.
std::vector<std::wstring> DownloadCUG::PictureFiles() {
    std::vector<std::wstring> files;
    for (const wchar_t* name : kPictureNames) files.push_back(std::wstring(L"res\\download\\") + name);
    return files;
}

// One set of bitmaps shared by every grid that holds it, handed out through Pics().
struct DownloadCUG::Pictures {
    HBITMAP start, startHover, pause, install, reinstall, failed, installing, remove, openFolder, tryIt;
    Pictures() {
        std::vector<std::wstring> files = PictureFiles();
        HBITMAP* fields[] = {&start, &startHover, &pause, &install, &reinstall, &failed, &installing, &remove,
                             &openFolder, &tryIt};
        // With as many fields as names, the loop below writes each field once and none is left
        // unset.
        static_assert(std::size(fields) == std::size(kPictureNames));
        // A field may hold a null handle here; the destructor deletes only non-null ones.
        for (size_t i = 0; i < files.size(); ++i) *fields[i] = LoadPngBitmap(files[i]);
    }
    ~Pictures() {
        for (HBITMAP b : {start, startHover, pause, install, reinstall, failed, installing, remove, openFolder, tryIt})
            if (b) ::DeleteObject(b);
    }
    // Any action not listed in the switch falls through to the failed picture.
    HBITMAP ForState(int state) const {
        switch (DownloadStateOf(state).action) {
        case ActionPicture::Pause: return pause;
        case ActionPicture::Start: return start;
        case ActionPicture::Install: return install;
        case ActionPicture::Reinstall: return reinstall;
        case ActionPicture::Installing: return installing;
        case ActionPicture::InstallFailed: return failed;
        }
        return failed;
    }
};

// Any kind other than kFinished becomes kActive, so m_kind is always 0 or 1 and can index the rows
// of kWidths. The cell-type indexes and font handles stored here are used by FillRow and
// NameIsCut.
DownloadCUG::DownloadCUG(int kind)
    : m_kind(kind == kFinished ? kFinished : kActive), m_iconType(std::make_unique<IconType>()) {
    m_progressTypeIndex = AddCellType(&m_progressType);
    m_pictureTypeIndex = AddCellType(&m_pictureType);
    m_iconTypeIndex = AddCellType(m_iconType.get());
    m_normalFont = AddFont(L"微软雅黑", 18, 400);
    m_boldFont = AddFont(L"微软雅黑", 18, 720);
}

// A grid registered in either global is unregistered here.
DownloadCUG::~DownloadCUG() {
    if (g_activeGrid == this) g_activeGrid = nullptr;
    if (g_finishedGrid == this) g_finishedGrid = nullptr;
}

// The static weak_ptr keeps the bitmaps alive only while some grid holds them in m_pictures. When
// the last holder goes, the bitmaps are deleted, and the next call loads them again.
DownloadCUG::Pictures& DownloadCUG::Pics() {
    static std::weak_ptr<Pictures> shared;   // user-interface thread
    if (!m_pictures) m_pictures = shared.lock();
    if (!m_pictures) shared = m_pictures = std::make_shared<Pictures>();
    return *m_pictures;
}

// The list's boxes belong to the window the user sees it in, and are centred on it.
HWND DownloadCUG::Owner() const { return m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr; }

// Walks the pairs by their first rows. A filled pair answers with its checkbox, and an unfilled
// one answers by looking its id up in the set. The walk stops at a missing second row or a row
// with no task. An empty list returns false, since row stays 0. With three tasks, rows 0, 2 and 4
// are checked and row ends at 6.
bool DownloadCUG::AllTicked() const {
    const auto& ticked = Ticked();
    std::unordered_set<uint16_t> ids(ticked.begin(), ticked.end());   // for the pairs not filled yet
    long row = 0;
    for (; row + 1 < GetNumberRows() && TaskOfRow(row); row += 2)
        if (IsRowFilled(row) ? QuickGetNumber(kColCheck, row) == 0 : !ids.count(TaskOfRow(row))) return false;
    return row > 0;
}

// Tells the listener, if one is set, whether every task in the list is now ticked.
void DownloadCUG::TicksChanged() {
    if (m_ticksChanged) m_ticksChanged(AllTicked());
}

// The reader posts to this grid's window, so it is made here, once the window exists, and before
// Reload can need it. Filling on demand is what makes the grid call OnFillRow.
void DownloadCUG::OnSetup() {
    m_reader = std::make_unique<ListRecordReader>(m_kind, m_hWnd, WM_LIST_RECORDS_READ, kFirstRows);
    SetFillRowsOnDemand(true);
    SetRowFollowsMouse(true);
    UseHints(true);
    SetLastColumnFills(true);
    Reload();
}

// A hidden grid only marks its rows stale; WindowProc loads them on the next paint or row-count
// query.
void DownloadCUG::Reload() {
    if (m_hWnd && ::IsWindowVisible(m_hWnd)) LoadRows();
    else m_rowsStale = true;
}

void DownloadCUG::EnsureRows() {
    if (m_rowsStale) LoadRows();
}

// The worker's message is handled here and never reaches the base grid. Stale rows are loaded
// before the grid paints or counts its rows, so it never shows an old list.
LRESULT DownloadCUG::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LIST_RECORDS_READ) {
        ShowReads();
        return 0;
    }
    if (msg == WM_PAINT || msg == UGM_GETNUMBERROWS) EnsureRows();
    return CUGCtrl::WindowProc(msg, wParam, lParam);
}

// Selects the global tick list by m_kind.
std::vector<uint16_t>& DownloadCUG::Ticked() { return m_kind == kActive ? g_tickedActive : g_tickedFinished; }
const std::vector<uint16_t>& DownloadCUG::Ticked() const {
    return m_kind == kActive ? g_tickedActive : g_tickedFinished;
}

// Every row is dropped before the new count of two rows per task is set. Zero top-heading height
// and side-heading width leave only the cells visible.
void DownloadCUG::SetupLayout(long taskCount) {
    SetNumberRows(0);
    SetDefRowHeight(kRowHeight);
    SetUniformRowHeight(true);
    SetNumberCols(kColumnCount);
    SetNumberRows(taskCount * 2);
    for (int col = 0; col < kColumnCount; ++col) SetColWidth(col, kWidths[m_kind][col]);
    SetTH_Height(0);
    SetSH_Width(0);
    SetDefFont(GetFont(m_normalFont));
}

namespace {

// A task's page is known as soon as its record is read, shown or not.
void RememberPageType(const TaskRecord& r) {
    // Only a non-empty value is stored, and only when the task has no page type yet, so the first
    // value read stays. A non-numeric value stores 0.
    if (!r.otherInfo.empty() && !g_taskPageType.Get(r.id)) g_taskPageType.Set(r.id, _wtoi(r.otherInfo.c_str()));
}

} // namespace

// m_readsBefore takes the reader's next number, so ShowReads drops every result asked for before
// this load.
void DownloadCUG::LoadRows() {
    m_rowsStale = false;
    // Reads asked for before now are older than the rows read from now on.
    m_readsBefore = m_reader ? m_reader->NextNumber() : 0;
    m_wholeRead = 0;
    std::vector<std::unique_ptr<TaskRecord>> records;
    try {
        // Lists of more than kReadHereAtMost records go to the worker, and so does every load once
        // m_rowsOnWorker is set.
        if (m_reader && (m_rowsOnWorker || g_downloadRecordStore.RecordCount(kReadHereAtMost + 1) > kReadHereAtMost)) {
            // ShowReads accepts only the whole read whose number is stored here.
            m_wholeRead = m_reader->ReadWhole();   // the rows shown stay until its first rows come
            return;
        }
        int count = 0;
        CppSQLite3Query rows;
        g_downloadRecordStore.List(m_kind, count, rows);
        for (; !rows.eof(); rows.nextRow()) records.push_back(std::make_unique<TaskRecord>(rows));
    } catch (const CppSQLite3Exception& e) {
        OutputDebugStringA(e.errorMessage());   // unreadable records show as an empty list
    }
    // keepFilled is false, so the layout is rebuilt and every pair is filled again when the grid
    // first needs it.
    ShowRecords(std::move(records), false);
}

// The pairs already filled keep their cells when the records begin with the
// same tasks (notes may have changed them since).
void DownloadCUG::ShowRecords(std::vector<std::unique_ptr<TaskRecord>> records, bool keepFilled) {
    // kept counts the leading pairs whose ids are unchanged, and only when the new list is at
    // least as long. Example: 40 first rows shown, 250 records arrive, and the first 40 ids match,
    // so kept is 40. Rows 0 to 79 keep their cells and the redraw starts at row 80. A single
    // differing id sets kept to 0, and the whole layout is rebuilt.
    size_t kept = keepFilled && records.size() >= m_pairs.size() ? m_pairs.size() : 0;
    for (size_t i = 0; i < kept; ++i)
        if (m_pairs[i].id != records[i]->id) kept = 0;
    std::vector<Pair> pairs;
    pairs.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        RememberPageType(*records[i]);
        Pair pair{records[i]->id, records[i]->place, nullptr};
        // A kept pair that is already filled gets no record, so OnFillRow leaves its cells alone.
        // A kept pair that is still unfilled takes the newer record.
        if (i >= kept || m_pairs[i].unfilled) pair.unfilled = std::move(records[i]);
        pairs.push_back(std::move(pair));
    }
    // The old task count is taken before m_pairs is replaced, so the redraw starts at the first
    // new row.
    long before = TaskCount();
    m_pairs = std::move(pairs);
    if (kept) {
        SetNumberRows(static_cast<long>(m_pairs.size()) * 2);
        RedrawRowsFrom(before * 2);
    } else {
        SetupLayout(static_cast<long>(m_pairs.size()));   // each pair is filled when first needed
        RedrawAll();
    }
    TicksChanged();
}

// The record is moved out before filling. The call for the pair's other row then finds nothing and
// returns. Filling always starts at the pair's even row.
void DownloadCUG::OnFillRow(long row) {
    auto pair = static_cast<size_t>(row / 2);
    if (pair >= m_pairs.size() || !m_pairs[pair].unfilled) return;   // the pair's other row is being filled
    std::unique_ptr<TaskRecord> record = std::move(m_pairs[pair].unfilled);
    FillRow(row - row % 2, *record);
}

// The single record comes back through ShowReads and ShowTaskRecord. A stale list skips this,
// because its next load reads every task anyway.
void DownloadCUG::UpdateTaskRow(uint16_t taskId) {
    if (m_rowsStale) return;   // the whole list is read when it is shown
    if (m_reader) m_reader->ReadTask(taskId);
}

// Drops results numbered before the last LoadRows, and every result while the rows are stale. A
// whole read may arrive twice: first its first rows, then all of them. Example: read 7 first
// delivers 40 rows while m_firstRowsOf is still older, so afterFirst is false and the layout is
// rebuilt. m_firstRowsOf then becomes 7, so the full delivery of read 7 keeps the 40 pairs already
// filled.
void DownloadCUG::ShowReads() {
    if (!m_reader) return;
    for (ListRecordReader::Result& read : m_reader->Take()) {
        if (read.number < m_readsBefore || m_rowsStale) continue;   // the rows shown are newer
        if (read.whole) {
            if (read.number != m_wholeRead) continue;
            bool afterFirst = m_firstRowsOf == read.number;   // its rows filled since are current
            if (read.first) m_firstRowsOf = read.number;
            ShowRecords(std::move(read.records), afterFirst);
        } else {
            // An empty single read means the task has no record any more, so its pair is only
            // removed.
            ShowTaskRecord(read.taskId, read.records.empty() ? nullptr : read.records.front().get());
        }
    }
}

// The task's pair is removed, and put back where the record now sorts.
void DownloadCUG::ShowTaskRecord(uint16_t taskId, const TaskRecord* record) {
    // The second row is deleted before the first, so the index of the first row is still right
    // when it is deleted.
    long row = RowOfTask(taskId);
    if (row >= 0) {
        m_pairs.erase(m_pairs.begin() + row / 2);
        DeleteRow(row + 1);
        DeleteRow(row);
    }
    if (record) {
        RememberPageType(*record);
        // partition_point requires m_pairs to be ordered by place.Before; inserting at that point
        // keeps the order. The new pair is filled at once, so it carries no unfilled record.
        auto at = std::partition_point(m_pairs.begin(), m_pairs.end(),
                                       [&](const Pair& pair) { return pair.place.Before(record->place); });
        long pair = static_cast<long>(at - m_pairs.begin());
        m_pairs.insert(at, Pair{record->id, record->place, nullptr});
        InsertRows(pair * 2, 2);
        FillRow(pair * 2, *record);
    }
    TicksChanged();
}

// Both rows get the base look. Every column is then joined across the pair except the active
// list's progress column, whose second row holds the status text.
void DownloadCUG::FillRow(long row, const TaskRecord& r) {
    for (long part : {row, row + 1})
        for (int col = 0; col < kColumnCount; ++col) {
            CUGCell* cell = GetCellPtr(col, part);
            cell->m_alignment = UG_ALIGNCENTER | UG_ALIGNVCENTER;
            cell->m_font = GetFont(m_normalFont);
            cell->m_backColor = RGB(255, 255, 255);
            cell->m_hBackColor = kHighlight;
            cell->m_hTextColor = RGB(0, 0, 0);
        }
    for (int col = 0; col < kColumnCount; ++col)
        if (!(m_kind == kActive && col == kColProgress)) JoinCells(col, row, col, row + 1);

    const auto& ticked = Ticked();
    QuickSetCellType(kColCheck, row, UGCT_CHECKBOX);
    QuickSetNumber(kColCheck, row, std::find(ticked.begin(), ticked.end(), r.id) != ticked.end() ? 1 : 0);

    QuickSetCellType(kColIcon, row, m_iconTypeIndex);   // read when the row is first drawn
    QuickSetText(kColIcon, row, r.iconPath);

    QuickSetText(kColName, row, r.appName);
    GetCellPtr(kColName, row)->m_font = GetFont(m_boldFont);
    GetCellPtr(kColName, row)->m_alignment = UG_ALIGNLEFT | UG_ALIGNVCENTER;
    QuickSetText(kColVersion, row, r.version);
    GetCellPtr(kColVersion, row)->m_font = GetFont(m_boldFont);
    if (m_kind == kFinished) GetCellPtr(kColVersion, row)->m_alignment = UG_ALIGNLEFT | UG_ALIGNVCENTER;
    QuickSetText(kColSize, row, DownloadSizeText(r.fileSize));

    QuickSetNumber(kColState, row, r.state);
    if (m_kind == kActive) {
        QuickSetCellType(kColProgress, row, m_progressTypeIndex);
        // The partial file tells how far the task got: the record's size is
        // written only at a pause, not while it runs nor when the program ends.
        int64_t done = std::max(r.downSize, GetFileLength(r.localFile));
        QuickSetNumber(kColProgress, row,
                       r.fileSize > 0 ? static_cast<double>(std::min<int64_t>(done * 100 / r.fileSize, 100)) : 0);
        GetCellPtr(kColProgress, row + 1)->m_textColor = kStatusGrey;
        std::optional<DownloadProgressCode> failure =
            r.state == DL_DOWNLOADING ? std::nullopt : g_downloadTasks.Failure(r.id);
        if (failure) GetCellPtr(kColProgress, row)->m_cellTypeEx = CUGProgressType_VQ::kFailed;
        bool checking = (r.state == DL_DOWNLOADING && g_downloadTasks.Progress(r.id).step == Code::DL_CHECKING) ||
                        IsCheckingLeftPackage(r.id);
        // A task being checked shows as full and as downloading.
        if (checking) QuickSetNumber(kColProgress, row, 100);
        if (checking) QuickSetNumber(kColState, row, DL_DOWNLOADING);   // its button pauses, as while it runs
        SetStatus(row, checking                      ? std::wstring(kCheckingStatusText)
                       : r.state == DL_DOWNLOADING ? DownloadStateOf(DL_DOWNLOADING).status
                                                   : PausedStatusText(failure));
        QuickSetCellType(kColButton11, row, m_pictureTypeIndex);
        GetCellPtr(kColButton11, row)->m_bitmap = Pics().remove;
    } else {
        QuickSetCellType(kColState, row, m_pictureTypeIndex);
        GetCellPtr(kColState, row)->m_bitmap = Pics().remove;
        QuickSetCellType(kColProgress, row, m_pictureTypeIndex);
        GetCellPtr(kColProgress, row)->m_bitmap = Pics().openFolder;
        QuickSetCellType(kColButton11, row, m_pictureTypeIndex);
        GetCellPtr(kColButton11, row)->m_bitmap = Pics().tryIt;
    }
    // A uint16_t id has at most five digits, which fits in 16 characters with room to spare.
    wchar_t id[16];
    swprintf(id, 16, L"%u", static_cast<unsigned>(r.id));
    QuickSetText(kColId, row, id);
    // The state is read back from the cell, so the checking override above also picks the action
    // picture.
    SetAction(row, static_cast<int>(QuickGetNumber(kColState, row)));
    QuickSetCellType(kColOpenFolder, row, m_pictureTypeIndex);
    GetCellPtr(kColOpenFolder, row)->m_bitmap = Pics().openFolder;
    QuickSetText(kColUrl, row, r.downloadUrl);
    QuickSetText(kColApkName, row, r.apkFileName);
    QuickSetText(kColLocalFile, row, r.localFile);
    SetBusy(row, false);
    QuickSetText(kColPackage, row, r.package);
}

// Id 0 never matches any pair. The result is the pair's even row, found by a linear search.
long DownloadCUG::RowOfTask(uint16_t taskId) const {
    if (!taskId) return -1;
    for (size_t pair = 0; pair < m_pairs.size(); ++pair)
        if (m_pairs[pair].id == taskId) return static_cast<long>(pair) * 2;
    return -1;
}

// Returns 0 for a row outside the pairs, and callers take 0 as no task.
uint16_t DownloadCUG::TaskOfRow(long row) const {
    return row >= 0 && static_cast<size_t>(row / 2) < m_pairs.size() ? m_pairs[static_cast<size_t>(row / 2)].id : 0;
}

// A pair not filled yet is ticked as its task's id is.
bool DownloadCUG::IsTicked(long row) const {
    // Reading the checkbox of the pair's first row means either row of a pair gives the same
    // answer.
    if (IsRowFilled(row - row % 2)) return QuickGetNumber(kColCheck, row - row % 2) != 0;
    const auto& ticked = Ticked();
    return std::find(ticked.begin(), ticked.end(), TaskOfRow(row)) != ticked.end();
}

// The row must be a pair's first row, since the status sits in the progress column of the row
// below. The finished list has no status.
std::wstring DownloadCUG::StatusOfRow(long row) const {
    return m_kind == kActive ? QuickGetText(kColProgress, row + 1) : std::wstring();
}

bool DownloadCUG::LooksFailed(long row) const {
    const CUGCell* cell = GetCellPtr(kColProgress, row);
    return cell && (cell->m_cellTypeEx & CUGProgressType_VQ::kFailed);
}

int DownloadCUG::ProgressOfRow(long row) const {
    const CUGCell* cell = GetCellPtr(kColProgress, row);
    return cell ? CUGProgressType_VQ::ValueOf(*cell) : 0;
}

// Does nothing in the finished list, whose progress column holds a picture.
void DownloadCUG::SetStatus(long row, const std::wstring& text) {
    if (m_kind != kActive) return;
    QuickSetText(kColProgress, row + 1, text);
    RedrawCell(kColProgress, row + 1);
}

void DownloadCUG::SetAction(long row, int state) {
    QuickSetCellType(kColAction, row, m_pictureTypeIndex);
    GetCellPtr(kColAction, row)->m_bitmap = Pics().ForState(state);
    RedrawCell(kColAction, row);
}

void DownloadCUG::SetFailedLook(long row, bool failed) {
    if (m_kind != kActive) return;
    GetCellPtr(kColProgress, row)->m_cellTypeEx = failed ? CUGProgressType_VQ::kFailed : 0;
    RedrawCell(kColProgress, row);
}

void DownloadCUG::ShowState(long row, int state, const std::wstring& status) {
    QuickSetNumber(kColState, row, state);
    SetStatus(row, status);
    SetAction(row, state);
}

// Either row of a pair paints the whole pair. The other columns span both rows (see FillRow), so
// only the progress column's second row is painted on its own.
void DownloadCUG::PaintRowPair(long row, COLORREF color) {
    row -= row % 2;
    if (row < 0 || row + 1 >= GetNumberRows()) return;
    for (int col = 0; col < kColumnCount; ++col) {
        QuickSetBackColor(col, row, color);
        RedrawCell(col, row);
    }
    QuickSetBackColor(kColProgress, row + 1, color);
    RedrawCell(kColProgress, row + 1);
}

// Moving between the two rows of one pair keeps its highlight, because the old pair is repainted
// white only when the pair changes.
void DownloadCUG::OnRowChange(long oldRow, long newRow) {
    if (oldRow >= 0 && oldRow / 2 != newRow / 2) PaintRowPair(oldRow, RGB(255, 255, 255));
    if (newRow >= 0) PaintRowPair(newRow, kHighlight);
}

// The name is measured in the bold font it is drawn in. The result is false when there is no
// window or no cell rectangle.
bool DownloadCUG::NameIsCut(long row) {
    RECT cell;
    if (!m_hWnd || !GetCellRect(kColName, row, &cell)) return false;
    const std::wstring& name = GetCellPtr(kColName, row)->GetText();
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, GetFont(m_boldFont));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return extent.cx > cell.right - cell.left - 6;   // the text keeps 3 pixels off each side
}

// The hint is chosen by column. Action hints cover states 0 to 5, but the active list gives none
// for states 4 and 5. The removal and open-folder columns differ per list because the finished
// list puts those pictures in kColState and kColProgress (see FillRow).
bool DownloadCUG::OnHint(int col, long row, std::wstring* text) {
    if (row < 0 || !TaskOfRow(row)) return false;
    row -= row % 2;
    int state = StateOfRow(row);
    if (col == kColName && NameIsCut(row))
        *text = QuickGetText(kColName, row);
    else if (col == kColAction && state >= 0 && state <= 5 && (state < 4 || m_kind == kFinished))
        *text = DownloadStateOf(state).actionHint;
    else if ((m_kind == kActive && col == kColButton11) || (m_kind == kFinished && col == kColState))
        *text = L"删除电脑上已下载的应用";
    else if (col == kColOpenFolder || (m_kind == kFinished && col == kColProgress))
        *text = L"打开应用所在的文件夹";
    else if (m_kind == kFinished && col == kColButton11)
        *text = L"试玩本机下载好的游戏";
    else
        return false;
    return true;
}

namespace {

// The shown row's name is used first. Without a row, the name comes from the database, and it is
// empty when there is no record or the query fails.
std::wstring AppNameOf(const DownloadCUG* grid, long row, uint16_t id) {
    if (grid && row >= 0) return grid->QuickGetText(DownloadCUG::kColName, row);
    try {
        CppSQLite3Query name = DlQueryAppName(id);
        return name.eof() ? L"" : Utf8ToWide(name.getStringField(0));
    } catch (const CppSQLite3Exception&) {
        return L"";
    }
}

} // namespace

// The task leaves the progress order, so a later percentage from another task can take the toast.
// The toast shows full progress, and the row is read again.
void FinishDownloadedTask(uint16_t id, const std::wstring& appName) {
    auto last = std::find(g_progressOrder.begin(), g_progressOrder.end(), id);
    if (last != g_progressOrder.end()) g_progressOrder.erase(last);
    ShowToast(1, appName, DownloadStateOf(DL_DOWNLOADED).status);
    RequestTaskRowUpdate(id);
}

// Steps seen together are shown in the order they were taken: the size, the
// running state, the percentage, then how the run ended.
// The finished list shows the install's steps, the active list the others.
void DownloadCUG::ShowTask(uint16_t id) {
    // m_shown keeps, per task, the step, size and percent numbers last shown. A step counts as new
    // only if its number changed and it belongs to this list: install steps go to the finished
    // list, all others to the active list. Example: a paused task resumes at 30 percent. The
    // running step is shown, then the percentage, even though 30 was shown before.
    TaskProgress task = g_downloadTasks.Progress(id);
    Shown& shown = m_shown[id];
    Shown before = shown;
    shown = {task.stepNumber, task.sizeNumber, task.percent};
    bool newStep = task.stepNumber != before.stepNumber && IsInstallStep(task.step) == (m_kind == kFinished);
    if (m_kind == kFinished) {
        if (newStep) ShowStep(RowOfTask(id), id, task);
        return;
    }
    EnsureRows();   // the toasts show its rows' names and progress
    long row = RowOfTask(id);
    if (task.sizeNumber != before.sizeNumber && row >= 0) ShowSize(row, task.total);
    bool running = task.step == Code::DL_RUNNING;
    if (newStep && running) ShowStep(row, id, task);
    if (task.percent >= 0 && (task.percent != before.percent || (newStep && running))) ShowPercent(row, id, task);
    if (newStep && !running) ShowStep(row, id, task);
}

void DownloadCUG::ShowSize(long row, int64_t size) {
    QuickSetText(kColSize, row, DownloadSizeText(size));
    RedrawCell(kColSize, row);
}

// The id joins the progress order even when the task has no row. The toast only follows the task
// that joined the order last.
void DownloadCUG::ShowPercent(long row, uint16_t id, const TaskProgress& task) {
    if (std::find(g_progressOrder.begin(), g_progressOrder.end(), id) == g_progressOrder.end())
        g_progressOrder.push_back(id);
    if (row < 0) return;
    QuickSetNumber(kColProgress, row, task.percent);
    RedrawCell(kColProgress, row);
    if (g_progressOrder.back() == id)
        ShowToast(task.percent / 100.0f, QuickGetText(kColName, row), DownloadStateOf(DL_DOWNLOADING).status);
}

// A task with no row still reaches the parts below that need no row: finishing a download and
// asking for a row update.
void DownloadCUG::ShowStep(long row, uint16_t id, const TaskProgress& task) {
    auto paused = [&](const std::wstring& status, bool failed) {
        if (row < 0) return;
        ShowState(row, DL_PAUSED, status);
        SetBusy(row, false);
        SetFailedLook(row, failed);
    };
    switch (task.step) {
    case Code::DL_RUNNING:
        if (row >= 0) {
            ShowState(row, DL_DOWNLOADING, DownloadStateOf(DL_DOWNLOADING).status);
            SetBusy(row, false);
            SetFailedLook(row, false);
        }
        break;
    case Code::DL_CHECKING:   // every byte is there; a pause still reaches the check
        if (row >= 0) {
            QuickSetNumber(kColProgress, row, 100);
            RedrawCell(kColProgress, row);
            ShowState(row, DL_DOWNLOADING, kCheckingStatusText);
            SetBusy(row, false);
            SetFailedLook(row, false);
        }
        break;
    case Code::DL_DONE:
        // The local file is replaced only when the step carries a path.
        if (row >= 0) {
            if (!task.path.empty()) QuickSetText(kColLocalFile, row, task.path);
            QuickSetNumber(kColProgress, row, 100);
            ShowState(row, DL_DOWNLOADED, DownloadStateOf(DL_DOWNLOADED).status);
            SetBusy(row, false);
        }
        // AppNameOf falls back to the database when the task has no row.
        FinishDownloadedTask(id, AppNameOf(this, row, id));
        break;
    case Code::DL_PAUSED:
        // The toast keeps the progress value it last showed, with the paused status.
        if (row >= 0) ShowToast(g_toastInfo.progress, QuickGetText(kColName, row), DownloadStateOf(DL_PAUSED).status);
        paused(DownloadStateOf(DL_PAUSED).status, false);
        break;
    case Code::DL_INSTALLED:
    case Code::DL_INSTALL_FAILED:
    case Code::DL_INSTALLING: {
        int state = task.step == Code::DL_INSTALLED    ? DL_INSTALLED
                    : task.step == Code::DL_INSTALLING ? DL_INSTALLING
                                                       : DL_INSTALL_FAILED;
        if (row >= 0) {
            // An installed task keeps its state cell here; the row update requested below reads
            // its record again.
            if (state != DL_INSTALLED) ShowState(row, state, DownloadStateOf(state).status);
            SetBusy(row, false);
        }
        RequestTaskRowUpdate(id);
        break;
    }
    // A connection reset has already been retried by the request itself:
    // like any network failure, the task waits paused for the user.
    case Code::DL_NET_RESET:
    case Code::DL_ERR_NETWORK:
    case Code::DL_ERR_CREATE:
    case Code::DL_ERR_FILE:
    case Code::DL_ERR_DISK_FULL:
    case Code::DL_ERR_OTHER:
    case Code::DL_ERR_NOT_URL:
    case Code::DL_ERR_NOT_PACKAGE:
    case Code::DL_ERR_INCOMPLETE:
        // What arrived was no (whole) package and is gone: nothing of it is kept.
        if (row >= 0 && (task.step == Code::DL_ERR_NOT_PACKAGE || task.step == Code::DL_ERR_INCOMPLETE))
            QuickSetNumber(kColProgress, row, 0);
        // Every listed failure leaves the task paused with the failed look.
        paused(PausedStatusText(task.step), true);
        break;
    default: break;
    }
}
