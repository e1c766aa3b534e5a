/*
 * Two kinds of ultimate-grid views of phone media. ThumbnailGrid lays the pictures of one kind out
 * in rows of kColumns cells, starting with a shared placeholder. LoadNextThumbnail then swaps real
 * thumbnails in one at a time, and clicks toggle a framed, selected version. MediaListGrid is
 * driven by a column table: each column gives a width, a heading and the record field it shows,
 * where -2 makes the checkbox column and -1 an empty one. The table also names the column whose
 * text TickedPhonePaths reports. MediaRows turns phone records into the rows Load takes.
 */
#include "MediaGrids.h"

#include "FileUtil.h"
#include "MobileServices.h"
#include "PictureBitmap.h"

namespace {

const wchar_t kNoPicture[] = L"Cache\\backupicon\\noDataPic.jpg";
const wchar_t kSelectionFrame[] = L"res\\kuang.png";
constexpr int kCentred = UG_ALIGNCENTER | UG_ALIGNVCENTER;
constexpr int kLeft = UG_ALIGNLEFT | UG_ALIGNVCENTER;

} // namespace

// ---- Thumbnails ----

ThumbnailGrid::~ThumbnailGrid() {
    if (m_placeholder) ::DeleteObject(m_placeholder);
}

void ThumbnailGrid::OnSetup() {
    SetSH_Width(0);
    SetTH_Height(0);
    SetHighlightCurrentCell(false);
    // Zero means the transparent cell type is not registered yet; Load checks the same thing, so
    // Load also works when it runs before OnSetup.
    if (m_pictureType == 0) m_pictureType = AddCellType(&m_transparent);
}

bool ThumbnailGrid::HasThumbnail(size_t item) const {
    // The bounds check lets ToggleItemAt pass any computed index, including one past the last
    // item.
    return item < m_items.size() && !m_items[item].thumbnailFile.empty() && FileExists(m_items[item].thumbnailFile);
}

void ThumbnailGrid::Load(const std::vector<PhonePictureInfo>& pictures) {
    if (m_pictureType == 0) m_pictureType = AddCellType(&m_transparent);
    m_items.clear();
    for (const PhonePictureInfo& picture : pictures) {
        if (picture.flag != m_kind) continue;
        // Only items of this grid's kind are kept, and no more than kMaxItems of them.
        if (m_items.size() == kMaxItems) break;
        m_items.push_back({picture.url, ProgramPath(picture.thumbnailPath)});
    }
    ResetBitmaps(m_items.size());
    if (m_placeholder) ::DeleteObject(m_placeholder);
    // The placeholder is reloaded on each Load and deleted only here and in the destructor; cells
    // only point at it.
    m_placeholder = LoadThumbnail(ProgramPath(kNoPicture), kThumbSize, kThumbSize);
    SetNumberRows(0);
    SetNumberCols(kColumns);
    for (int col = 0; col < kColumns; ++col) SetColWidth(col, kColWidth);
    SetDefRowHeight(kRowHeight);
    // Whole rows only: five items to a row, the last row as full as it gets.
    SetNumberRows(static_cast<long>((m_items.size() + kColumns - 1) / kColumns));
    for (size_t i = 0; i < m_items.size(); ++i) {
        QuickSetCellType(static_cast<int>(i % kColumns), static_cast<long>(i / kColumns), m_pictureType);
        HBITMAP thumbnail = HasThumbnail(i) ? LoadThumbnail(m_items[i].thumbnailFile, kThumbSize, kThumbSize) : nullptr;
        Show(i, thumbnail);
        m_items[i].state = thumbnail ? kReal : kPlaceholder;
    }
    if (m_hWnd) RedrawAll();
}

void ThumbnailGrid::Show(size_t item, HBITMAP bitmap) {
    // The grid owns the bitmaps in m_bitmaps and deletes the one it replaces; a null bitmap makes
    // the cell show the shared placeholder.
    if (m_bitmaps[item]) ::DeleteObject(m_bitmaps[item]);
    m_bitmaps[item] = bitmap;
    int col = static_cast<int>(item % kColumns);
    long row = static_cast<long>(item / kColumns);
    if (CUGCell* cell = GetCellPtr(col, row)) cell->m_bitmap = bitmap ? bitmap : m_placeholder;
    if (m_hWnd) RedrawCell(col, row);
}

// Fills in at most one thumbnail per call and returns false once none is left to load, so a caller
// can repeat it until false.
bool ThumbnailGrid::LoadNextThumbnail() {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].state == kReal || !HasThumbnail(i)) continue;
        HBITMAP thumbnail = LoadThumbnail(m_items[i].thumbnailFile, kThumbSize, kThumbSize);
        if (!thumbnail) continue;   // not a picture (yet): the next one may be
        Show(i, thumbnail);
        m_items[i].state = kReal;
        return true;
    }
    return false;
}

void ThumbnailGrid::Select(size_t item) {
    HBITMAP framed = LoadFramedThumbnail(m_items[item].thumbnailFile, ProgramPath(kSelectionFrame));
    // When the framed picture cannot be made, the item stays unselected.
    if (!framed) return;
    Show(item, framed);
    m_items[item].selected = true;
}

void ThumbnailGrid::Deselect(size_t item) {
    if (HBITMAP plain = LoadThumbnail(m_items[item].thumbnailFile, kThumbSize, kThumbSize)) Show(item, plain);
    // The flag is cleared even when the plain thumbnail cannot be reloaded.
    m_items[item].selected = false;
}

void ThumbnailGrid::ToggleItemAt(int col, long row) {
    if (col < 0 || col >= kColumns || row < 0) return;
    // With five columns, row 2 column 3 is item 2 * 5 + 3 = 13.
    size_t item = static_cast<size_t>(row) * kColumns + col;
    if (!HasThumbnail(item)) return;
    if (m_items[item].selected) Deselect(item);
    else Select(item);
}

void ThumbnailGrid::ToggleAll() {
    if (m_items.empty()) return;
    // The first item decides the direction: if it is selected every selected item is cleared,
    // otherwise every unselected item is selected. Placeholder items are skipped.
    bool clear = m_items[0].selected;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].state != kReal) continue;
        if (clear && m_items[i].selected) Deselect(i);
        else if (!clear && !m_items[i].selected) Select(i);
    }
}

std::vector<std::wstring> ThumbnailGrid::SelectedPhonePaths() const {
    std::vector<std::wstring> paths;
    for (const Item& item : m_items)
        if (item.selected) paths.push_back(item.phonePath);
    return paths;
}

void ThumbnailGrid::OnLClicked(int col, long row, int updn, RECT*, POINT*, int) {
    // The album takes the press, the other pictures the release.
    if ((m_kind == 0) == (updn != 0)) ToggleItemAt(col, row);
}

// ---- Lists ----

MediaListGrid::MediaListGrid(std::vector<MediaColumn> columns, int pathColumn)
    : m_columns(std::move(columns)), m_pathColumn(pathColumn) {
    m_currentColor = RGB(228, 228, 228);
    m_headingFont = AddFont(L"Arial", 14, 200);
}

void MediaListGrid::OnSetup() {
    SetSH_Width(0);
    SetHighlightCurrentCell(false);
}

void MediaListGrid::Load(const std::vector<std::vector<std::wstring>>& records) {
    SetSH_Width(0);
    SetTH_Height(kHeadingHeight);
    SetNumberRows(0);
    SetNumberCols(static_cast<int>(m_columns.size()));
    for (size_t col = 0; col < m_columns.size(); ++col) {
        SetColWidth(static_cast<int>(col), m_columns[col].width);
        QuickSetText(static_cast<int>(col), kHeadingRow, m_columns[col].heading ? m_columns[col].heading : L"");
        GetCellPtr(static_cast<int>(col), kHeadingRow)->m_font = GetFont(m_headingFont);
    }
    // The first three heading cells are joined, and the joined cell is given the title heading.
    JoinCells(0, kHeadingRow, 2, kHeadingRow);
    QuickSetText(0, kHeadingRow, L"标题");
    SetDefRowHeight(kRowHeight);
    SetNumberRows(static_cast<long>(records.size()));
    for (long row = 0; row < static_cast<long>(records.size()); ++row) {
        for (size_t col = 0; col < m_columns.size(); ++col) {
            const MediaColumn& column = m_columns[col];
            // Field -2 puts a cleared checkbox in kCheckCol. A field of -1, or one past the end of
            // the record, leaves the cell empty.
            if (column.field == -2) {
                QuickSetCellType(kCheckCol, row, UGCT_CHECKBOX);
                QuickSetNumber(kCheckCol, row, 0);
            } else if (column.field >= 0 && static_cast<size_t>(column.field) < records[row].size()) {
                QuickSetText(static_cast<int>(col), row, records[row][column.field]);
            }
            GetCellPtr(static_cast<int>(col), row)->m_alignment = column.alignment;
        }
    }
    if (m_hWnd) RedrawAll();
}

std::vector<std::wstring> MediaListGrid::TickedPhonePaths() const {
    std::vector<std::wstring> paths;
    for (long row = 0; row < GetNumberRows(); ++row)
        if (IsTicked(row)) paths.push_back(QuickGetText(m_pathColumn, row));
    return paths;
}

CHN_PMV_Music::CHN_PMV_Music()
    : MediaListGrid({{20, nullptr, -1, kLeft}, {45, nullptr, -2, kLeft}, {185, L"标题", 0, kLeft},
                     {80, L"时长", 1, kLeft}, {140, L"艺术家", 2, kLeft}, {120, L"专辑", 3, kLeft},
                     {80, L"大小", 4, kLeft}, {140, L"添加时间", 5, kLeft}, {0, nullptr, 6, kLeft}},
                    8) {}

CHN_PMV_Ring::CHN_PMV_Ring()
    : MediaListGrid({{20, nullptr, -1, kLeft}, {45, nullptr, -2, kLeft}, {155, L"标题", 0, kLeft},
                     {90, L"位置", 1, kCentred}, {150, L"类型", 2, kCentred}, {100, L"长度", 3, kCentred},
                     {100, L"大小", 4, kCentred}, {150, L"添加时间", 5, kCentred}, {0, nullptr, 6, kCentred}},
                    8) {}

CHN_PMV_EBook::CHN_PMV_EBook()
    : MediaListGrid({{20, nullptr, -1, kLeft}, {25, nullptr, -2, kLeft}, {200, L"标题", 0, kLeft},
                     {200, L"路径", 1, kLeft}, {100, L"格式", 2, kCentred}, {100, L"大小", 3, kCentred},
                     {150, L"添加时间", 4, kCentred}},
                    3) {}

std::vector<std::vector<std::wstring>> MediaRows(const std::vector<PhoneMediaInfo>& list) {
    std::vector<std::vector<std::wstring>> rows;
    // Each record's whole field array becomes one row, in order.
    for (const PhoneMediaInfo& media : list) rows.emplace_back(std::begin(media.field), std::end(media.field));
    return rows;
}

std::vector<std::vector<std::wstring>> MediaRows(const std::vector<PhoneFileInfo>& list) {
    std::vector<std::vector<std::wstring>> rows;
    for (const PhoneFileInfo& file : list) rows.emplace_back(std::begin(file.field), std::end(file.field));
    return rows;
}
