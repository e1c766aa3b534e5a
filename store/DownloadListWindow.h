#pragma once
// The two download list windows of the download manager page: the active
// list (DownMgrNew) and the finished list (DownMgrNew2). Each draws the page
// background and its title strip, carries its toolbar, hands the download
// notes to its grid and rebuilds the grid's rows when told to reload.
#include <future>
#include <memory>
#include <vector>

#include "DownloadCUG.h"
#include "PngButton.h"
#include "Wnd.h"

class DownloadListWindow : public CWnd {
public:
    enum Command {
        kStartTicked = 1161, kPauseTicked = 1162, kDeleteActive = 1163, kTickAllActive = 1164,
        kDeleteFinished = 1171, kTickAllFinished = 1172,
    };
    static constexpr int kGridId[2] = {1005, 1158};

    explicit DownloadListWindow(int kind);
    ~DownloadListWindow() override;
    // The window with its toolbar and grid; or, buildWhenShown, the bare
    // window, whose parts are built once it first shows (its first paint),
    // one part per message, so that the window answers meanwhile.
    bool Create(HWND parent, const RECT& rect, bool buildWhenShown = false);
    DownloadCUG* Grid() const { return m_grid.get(); }
    int Kind() const { return m_kind; }
    void Reload();

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }

private:
    // Builds the next part (toolbar, pictures, grid); false once all are built.
    bool BuildNextPart();
    void CreateGrid();
    void CreateToolbar();
    CPngButton& ButtonOf(int id);
    // The page's pictures are decoded, and its background drawn at its size,
    // on a worker: the page shows at once and its pictures once they are
    // ready (the rows' pictures are ready for its first rows by then too).
    void DecodePicturesAhead();
    void ShowPictures();
    void Paint(HDC dc);
    void OnCommand(int id);

    int m_kind;
    int m_gridHeight = 0;
    enum class Build { WhenShown, Started, Done } m_build = Build::Started;
    int m_partsBuilt = 0;
    bool m_builtWhenShown = false;
    std::unique_ptr<DownloadCUG> m_grid;
    CPngButton m_start, m_pause, m_delete;
    HWND m_tickAll = nullptr;
    HBRUSH m_white;
    std::shared_ptr<Gdiplus::Bitmap> m_background, m_title;   // shared program pictures
    std::future<void> m_decoding;
    bool m_picturesShown = false;   // until then the page is plain white
};

class DownMgrNew : public DownloadListWindow {
public:
    DownMgrNew() : DownloadListWindow(DownloadCUG::kActive) {}
};
class DownMgrNew2 : public DownloadListWindow {
public:
    DownMgrNew2() : DownloadListWindow(DownloadCUG::kFinished) {}
};

// Creates the list window of a kind (0 active, 1 finished) as a child of
// parent at rect; the window lives until it is destroyed with its parent.
// It becomes the target of the task notes and reloads of its kind.
// buildWhenShown: its parts are built once it first shows (Create).
HWND CreateDownloadList(int kind, HWND parent, const RECT& rect, bool buildWhenShown = false);
