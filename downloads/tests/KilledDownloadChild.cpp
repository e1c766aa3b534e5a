// Test helper: runs one new download task in this process, so that a test
// can kill it in the middle.
//   killed_download_child.exe <record file> <download folder, no final \> <address> <task id>
#include <cstdlib>

#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTasks.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    DownloadRecordPath = argv[1];
    DownloadFolderPath = std::wstring(argv[2]) + L"\\";
    DownloadTaskInfo info{L"", argv[3], L"game.apk", L"游戏", L"1.0", L"com.example.game"};
    CRWDownFile request(&info, static_cast<uint16_t>(_wtoi(argv[4])), true);
    return request.Execute();
}
