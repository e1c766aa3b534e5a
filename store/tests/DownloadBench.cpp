// Benchmark helper (not a test): runs <count> downloads of <address> at once
// through the program's own download request on the worker pool, into a
// scratch folder, and prints the total rate. With a warm-up address, one
// download of it runs before the clock starts: a running program has
// loaded WinINet and asked for the connection state (slow under Wine, kept
// for the run) before its next download, a fresh process has not.
//   download_bench.exe <address> <count> <scratch folder> [<warm-up address>]
#include <cstdio>
#include <string>

#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "ThreadPool.h"

namespace {

volatile LONG g_done = 0;
volatile LONG g_completed = 0;

class BenchRequest : public CRWDownFile {
public:
    using CRWDownFile::CRWDownFile;
    int Execute() override {
        int result = CRWDownFile::Execute();
        if (result == 0) InterlockedIncrement(&g_completed);
        InterlockedIncrement(&g_done);
        return result;
    }
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: download_bench.exe <address> <count> <scratch folder> [<warm-up address>]\n");
        return 2;
    }
    int count = _wtoi(argv[2]);
    std::wstring folder = argv[3];
    if (folder.back() != L'\\') folder += L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    DownloadRecordPath = folder + L"dlrecords.db";
    DownloadFolderPath = folder + L"download\\";
    g_threadPool.Create(10);
    DlCountByPackage(L"bench");   // the record file exists before the clock starts, as in the program
    if (argc == 5) {
        DownloadTaskInfo info{L"", argv[4], L"warmup.bin", L"bench", L"1", L"bench.warmup"};
        CRWDownFile warmUp(&info, 99, true);
        warmUp.Execute();
        DeleteFileW(warmUp.FinalPath().c_str());
    }

    std::vector<BenchRequest*> requests;
    for (int i = 0; i < count; ++i) {
        std::wstring name = L"bench" + std::to_wstring(i) + L".apk";
        DeleteFileW((DownloadFolderPath + name).c_str());
        DeleteFileW((DownloadFolderPath + name + L".df!").c_str());
        DownloadTaskInfo info{L"", argv[1], name, L"bench", L"1", L"bench" + std::to_wstring(i)};
        requests.push_back(new BenchRequest(&info, static_cast<uint16_t>(100 + i), true));
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (auto* request : requests) g_threadPool.PostRequest(request);
    while (g_done < count) Sleep(5);
    QueryPerformanceCounter(&end);

    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    int64_t bytes = 0;
    for (int i = 0; i < count; ++i) bytes += GetFileLength(DownloadFolderPath + L"bench" + std::to_wstring(i) + L".apk");
    printf("downloads=%d completed=%ld bytes=%lld seconds=%.3f rate_MBps=%.1f\n", count, g_completed,
           static_cast<long long>(bytes), seconds, double(bytes) / seconds / 1048576.0);
    for (int i = 0; i < count; ++i) DeleteFileW((DownloadFolderPath + L"bench" + std::to_wstring(i) + L".apk").c_str());
    return g_completed == count ? 0 : 1;
}
