// The thumbnail grids' layout, limit, arriving thumbnails and selection,
// and the list grids' ticked phone paths.
#include "FileUtil.h"
#include "MediaGrids.h"
#include "MobileFixture.h"
#include "MobileServices.h"

namespace {

class MediaGrids : public MobileFixture {
protected:
    // Pictures of kind 0 whose thumbnails go to a folder of this test.
    std::vector<PhonePictureInfo> Pictures(size_t n) {
        std::vector<PhonePictureInfo> pictures;
        for (size_t i = 0; i < n; ++i) {
            PhonePictureInfo picture;
            picture.flag = 0;
            picture.url = L"/sdcard/DCIM/p" + std::to_wstring(i) + L".jpg";
            picture.thumbnailPath = L"Cache\\pictures\\" + tag + L"\\p" + std::to_wstring(i) + L".png";
            pictures.push_back(picture);
        }
        return pictures;
    }
    void WriteThumbnail(const PhonePictureInfo& picture) {
        ::CreateDirectoryW(ProgramPath(L"Cache\\pictures").c_str(), nullptr);
        ::CreateDirectoryW(ProgramPath(L"Cache\\pictures\\" + tag).c_str(), nullptr);
        WriteFileBytes(ProgramPath(picture.thumbnailPath), Png(64, RGB(200, 60, 60)));
    }
};

} // namespace

TEST_F(MediaGrids, ItemsSitFiveToARowInWholeRowsUpToTheLimit) {
    CHN_PMV_Album_MyCUG grid;
    // Twelve items fill rows of 5, 5 and 2: three rows, none empty.
    for (auto [items, rows] : {std::pair<size_t, long>{12, 3}, {10, 2}, {1, 1}, {0, 0}}) {
        grid.Load(Pictures(items));
        EXPECT_EQ(grid.GetNumberRows(), rows) << items;
        EXPECT_EQ(grid.GetNumberCols(), 5);
    }
    std::vector<PhonePictureInfo> many = Pictures(ThumbnailGrid::kMaxItems + 1);
    many.front().flag = 1;   // another kind's picture is not this grid's
    grid.Load(many);
    EXPECT_EQ(grid.ItemCount(), ThumbnailGrid::kMaxItems);
    EXPECT_EQ(grid.GetNumberRows(), static_cast<long>(ThumbnailGrid::kMaxItems / 5));
}

TEST_F(MediaGrids, ArrivingThumbnailsReplacePlaceholdersOneAtATimeAndCanBeSelected) {
    std::vector<PhonePictureInfo> pictures = Pictures(3);
    WriteThumbnail(pictures[1]);
    CHN_PMV_Album_MyCUG grid;
    grid.Load(pictures);
    EXPECT_EQ(grid.StateOf(0), ThumbnailGrid::kPlaceholder);
    EXPECT_EQ(grid.StateOf(1), ThumbnailGrid::kReal);
    EXPECT_NE(grid.GetCellPtr(0, 0)->m_bitmap, nullptr);   // the no-picture placeholder
    EXPECT_FALSE(grid.LoadNextThumbnail());
    WriteThumbnail(pictures[0]);
    WriteThumbnail(pictures[2]);
    EXPECT_TRUE(grid.LoadNextThumbnail());
    EXPECT_EQ(grid.StateOf(0), ThumbnailGrid::kReal);
    EXPECT_EQ(grid.StateOf(2), ThumbnailGrid::kPlaceholder);
    EXPECT_TRUE(grid.LoadNextThumbnail());
    EXPECT_EQ(grid.StateOf(2), ThumbnailGrid::kReal);

    // A click toggles an item; a click beyond the items does nothing.
    grid.ToggleItemAt(1, 0);
    grid.ToggleItemAt(4, 0);
    EXPECT_EQ(grid.SelectedPhonePaths(), std::vector<std::wstring>{L"/sdcard/DCIM/p1.jpg"});
    // Toggle all with the first item unselected selects every real thumbnail...
    grid.ToggleAll();
    EXPECT_EQ(grid.SelectedPhonePaths().size(), 3u);
    // ...and with the first one selected clears them all.
    grid.ToggleAll();
    EXPECT_TRUE(grid.SelectedPhonePaths().empty());
}

TEST_F(MediaGrids, ListGridsGiveTheTickedRowsPhonePaths) {
    CHN_PMV_Music music;
    std::vector<PhoneMediaInfo> songs(3);
    for (int i = 0; i < 3; ++i) songs[i] = {{L"Song" + std::to_wstring(i), L"3:00", L"A", L"B", L"4MB", L"2024", L"/sdcard/m" + std::to_wstring(i) + L".mp3"}};
    music.Load(MediaRows(songs));
    ASSERT_EQ(music.GetNumberRows(), 3);
    EXPECT_EQ(music.QuickGetText(2, 1), L"Song1");
    music.SetTick(0, true);
    music.SetTick(2, true);
    EXPECT_EQ(music.TickedPhonePaths(), (std::vector<std::wstring>{L"/sdcard/m0.mp3", L"/sdcard/m2.mp3"}));

    CHN_PMV_EBook books;
    books.Load(MediaRows(std::vector<PhoneFileInfo>{{{L"Book", L"/sdcard/b.txt", L"txt", L"1KB", L"2024"}}}));
    EXPECT_EQ(books.GetNumberCols(), 7);
    books.CheckAll();
    EXPECT_EQ(books.TickedPhonePaths(), std::vector<std::wstring>{L"/sdcard/b.txt"});
}
