#pragma once
// The media grids: pictures of the phone as thumbnails five to a row (album
// and other pictures), and the lists of music, ringtones and e-books.
#include <string>
#include <vector>
#include "MyCug.h"
#include "PhoneRecords.h"

// Thumbnails of one kind of picture (0 album, 1 other pictures).
class ThumbnailGrid : public MyCug {
public:
    static constexpr size_t kMaxItems = 10000;
    static constexpr int kColumns = 5, kColWidth = 158, kRowHeight = 160, kThumbSize = 150;
    enum State { kNeverSet = -1, kPlaceholder = 0, kReal = 1 };

    explicit ThumbnailGrid(int kind) : m_kind(kind) {}
    ~ThumbnailGrid() override;
    int Kind() const { return m_kind; }
    // Rebuilds the cells from the pictures of the grid's kind (at most kMaxItems).
    void Load(const std::vector<PhonePictureInfo>& pictures);
    size_t ItemCount() const { return m_items.size(); }
    int StateOf(size_t item) const { return m_items[item].state; }
    bool IsSelected(size_t item) const { return m_items[item].selected; }
    // Swaps the first placeholder whose thumbnail file has arrived for the
    // thumbnail; false when none had.
    bool LoadNextThumbnail();
    // A click on the cell of an item whose thumbnail is there toggles it.
    void ToggleItemAt(int col, long row);
    // Selects every real thumbnail, or clears them all when the first item is selected.
    void ToggleAll();
    std::vector<std::wstring> SelectedPhonePaths() const;

    void OnSetup() override;
    void OnLClicked(int col, long row, int updn, RECT* rect, POINT* point, int processed) override;

private:
    struct Item {
        std::wstring phonePath, thumbnailFile;
        int state = kNeverSet;
        bool selected = false;
    };
    // Puts the item's own bitmap in its cell (null: the shared placeholder).
    void Show(size_t item, HBITMAP bitmap);
    void Select(size_t item);
    void Deselect(size_t item);
    bool HasThumbnail(size_t item) const;

    int m_kind;
    std::vector<Item> m_items;
    int m_pictureType = 0;
    CUGTransparentBMPType m_transparent;
    // One placeholder bitmap for every item still waiting for its thumbnail.
    HBITMAP m_placeholder = nullptr;
};

class CHN_PMV_Album_MyCUG : public ThumbnailGrid {
public:
    CHN_PMV_Album_MyCUG() : ThumbnailGrid(0) {}
};
class HN_PMV_OtherPic : public ThumbnailGrid {
public:
    HN_PMV_OtherPic() : ThumbnailGrid(1) {}
};

// One column of a media list: width, heading and the record field it shows
// (-1 none, -2 the check box).
struct MediaColumn {
    int width;
    const wchar_t* heading;
    int field;
    int alignment;
};

// A list of phone files with a check box per row; the phone path of each
// row is one of its columns.
class MediaListGrid : public MyCug {
public:
    static constexpr int kRowHeight = 50, kHeadingHeight = 20;

    MediaListGrid(std::vector<MediaColumn> columns, int pathColumn);
    void Load(const std::vector<std::vector<std::wstring>>& records);
    // The phone paths of the ticked rows, from the top.
    std::vector<std::wstring> TickedPhonePaths() const;
    int PathColumn() const { return m_pathColumn; }

    void OnSetup() override;

private:
    std::vector<MediaColumn> m_columns;
    int m_pathColumn;
    int m_headingFont = -1;
};

class CHN_PMV_Music : public MediaListGrid {
public:
    CHN_PMV_Music();
};
class CHN_PMV_Ring : public MediaListGrid {
public:
    CHN_PMV_Ring();
};
class CHN_PMV_EBook : public MediaListGrid {
public:
    CHN_PMV_EBook();
};

// Records as the list grids take them.
std::vector<std::vector<std::wstring>> MediaRows(const std::vector<PhoneMediaInfo>& list);
std::vector<std::vector<std::wstring>> MediaRows(const std::vector<PhoneFileInfo>& list);
