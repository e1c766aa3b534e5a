// Benchmark helper (not a test) of benchmarks/download.sh. Downloads
// <address> through the program's own download request and through a plain
// WinINet read loop (1 MB reads written to a file, as the request writes
// one), alternating for <rounds> rounds in this one process (each first
// every other round), and prints each round, each side's rates and the
// ratio of each round (median, quartiles, range). Then, with a parallel
// count, that many downloads at once through the worker pool, and their
// total rate. One small untimed
// download comes first: a running program has loaded WinINet and asked for
// the connection state (slow under Wine, kept for the run) before its next
// download, a fresh process has not.
//   download_bench.exe <address> <rounds> <scratch folder> <warm-up address> [<parallel count>]
// With --check (benchmarks/package-check.sh) it times, each round, one
// download through the request (which reads the package back whole before it
// counts as downloaded) and then that check alone on the file it got, and
// prints the check's share of the download.
//   download_bench.exe --check <address> <rounds> <scratch folder> <warm-up address>
// With --trickle (benchmarks/trickle.sh) it runs <count> downloads of a slow
// address at once through the worker pool, makes the file "trickling" in the
// scratch folder once each has received its first bytes, and pauses them
// <seconds> later, or once the file "stop" is there; the script reads the
// processes' CPU meanwhile.
//   download_bench.exe --trickle <address> <count> <seconds> <scratch folder>
// With --pace (benchmarks/pace.sh) the rounds are those of the first form,
// on an address shaped like a slow or pausing link, in KB/s.
//   download_bench.exe --pace <address> <rounds> <scratch folder> <warm-up address>
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTaskModel.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "InternetHandle.h"
#include "ThreadPool.h"
#include "ZipArchive.h"

namespace {

volatile LONG g_done = 0;
volatile LONG g_completed = 0;

class PooledRequest : public CRWDownFile {
public:
    using CRWDownFile::CRWDownFile;
    int Execute() override {
        int result = CRWDownFile::Execute();
        if (result == 0) InterlockedIncrement(&g_completed);
        InterlockedIncrement(&g_done);
        return result;
    }
};

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

double Now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// The value a share `at` (0 to 1) of the way through sorted values, between neighbours.
double Quantile(const std::vector<double>& sorted, double at) {
    if (sorted.empty()) return 0;
    double place = at * double(sorted.size() - 1);
    size_t below = static_cast<size_t>(place);
    if (below + 1 >= sorted.size()) return sorted.back();
    return sorted[below] + (place - double(below)) * (sorted[below + 1] - sorted[below]);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Quantile(values, 0.5);
}

struct Spread {
    double min, lower, median, upper, max;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {Quantile(values, 0), Quantile(values, 0.25), Quantile(values, 0.5), Quantile(values, 0.75),
            Quantile(values, 1)};
}

// Where a program download's time went, in seconds: from the start until
// the response opened (its record made, the address asked), the body, and
// from the body's last byte until the task is done (the package check with
// what the readers-back still had to do, the package's move and record).
struct Phases {
    double open, body, after;
};

// The steps of the task timed, on the thread that takes them.
struct StepClock {
    uint16_t task = 0;
    double running = 0, checking = 0, done = 0;

    void Watch() {
        g_downloadTasks.AddStepWatcher([this](uint16_t id, DownloadProgressCode code, const TaskProgress&) {
            if (id != task) return;
            double now = Now();
            if (code == DownloadProgressCode::DL_RUNNING && running == 0) running = now;
            if (code == DownloadProgressCode::DL_CHECKING && checking == 0) checking = now;
            if (code == DownloadProgressCode::DL_DONE) done = now;
        });
    }
} g_steps;

// The program's request, as a new task; MB/s, 0 when it failed.
double ProgramRate(const std::wstring& url, const std::wstring& name, uint16_t id, Phases* phases = nullptr) {
    std::wstring path = DownloadFolderPath + name;
    DeleteFileW(path.c_str());
    DownloadTaskInfo info{L"", url, name, L"bench", L"1", L"bench.program"};
    CRWDownFile request(&info, id, true);
    g_steps = {};
    g_steps.task = id;
    double start = Now();
    int result = request.Execute();
    double end = Now();
    if (phases && g_steps.running > 0 && g_steps.checking > 0)
        *phases = {g_steps.running - start, g_steps.checking - g_steps.running, end - g_steps.checking};
    double seconds = end - start;
    int64_t bytes = GetFileLength(path);
    DeleteFileW(path.c_str());
    DlDeleteTask(id);
    return result == 0 ? double(bytes) / seconds / 1048576.0 : 0;
}

// The plain loop: the same session options and flags, reads of 1 MB.
double PlainRate(const std::wstring& url, const std::wstring& path) {
    double start = Now();
    InternetHandle session(InternetOpenW(L"bench", INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY, nullptr, nullptr, 0));
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_NO_UI;
    InternetHandle response(InternetOpenUrlW(session.Get(), url.c_str(), nullptr, 0, flags, 1));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (!response || file == INVALID_HANDLE_VALUE) return 0;
    std::vector<char> buffer(1024 * 1024);
    int64_t bytes = 0;
    for (;;) {
        DWORD got = 0, written = 0;
        if (!InternetReadFile(response.Get(), buffer.data(), DWORD(buffer.size()), &got)) bytes = 0;
        if (got == 0) break;
        WriteFile(file, buffer.data(), got, &written, nullptr);
        bytes += got;
    }
    CloseHandle(file);
    double seconds = Now() - start;
    DeleteFileW(path.c_str());
    return double(bytes) / seconds / 1048576.0;
}

// Rounds of one download (its check included) and of the check alone.
int CheckRounds(const std::wstring& url, int rounds) {
    std::wstring path = DownloadFolderPath + L"bench.apk";
    std::vector<double> downloads, checks;
    for (int round = 1; round <= rounds; ++round) {
        DeleteFileW(path.c_str());
        DownloadTaskInfo info{L"", url, L"bench.apk", L"bench", L"1", L"bench.program"};
        CRWDownFile request(&info, 100, true);
        double start = Now();
        int result = request.Execute();
        double download = Now() - start;
        DlDeleteTask(100);
        start = Now();
        ZipCheck check = CheckZipArchive(path);
        double checked = Now() - start;
        if (result != 0 || check != ZipCheck::Whole) {
            printf("round %d: the package did not arrive whole\n", round);
            return 1;
        }
        downloads.push_back(download);
        checks.push_back(checked);
        double mb = double(GetFileLength(path)) / 1048576.0;
        printf("round %d: %.0f MB   download with its check %7.2f s (%6.1f MB/s)   check alone %6.2f s "
               "(%6.1f MB/s)   check %4.1f%% of the download\n",
               round, mb, download, mb / download, checked, mb / checked, 100.0 * checked / download);
        fflush(stdout);
    }
    DeleteFileW(path.c_str());
    double d = Median(downloads), c = Median(checks);
    printf("median of %d: download with its check %7.2f s   check alone %6.2f s   check %4.1f%% of the download\n",
           rounds, d, c, 100.0 * c / d);
    return 0;
}

void UseFolder(std::wstring folder) {
    if (folder.back() != L'\\') folder += L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    DownloadRecordPath = folder + L"dlrecords.db";
    DownloadFolderPath = folder + L"download\\";
    EnsureDownloadFolders();
    DlCountByPackage(L"bench");   // the record file exists before the clock starts, as in the program
}

int Trickle(const std::wstring& url, int count, DWORD seconds) {
    g_threadPool.Create(count + 2);
    std::vector<PooledRequest*> requests;
    for (int i = 0; i < count; ++i) {
        std::wstring name = L"trickle" + std::to_wstring(i) + L".apk";
        DownloadTaskInfo info{L"", url, name, L"bench", L"1", L"trickle" + std::to_wstring(i)};
        requests.push_back(new PooledRequest(&info, static_cast<uint16_t>(300 + i), true));
        g_threadPool.PostRequest(requests.back());
    }
    for (auto* request : requests)
        while (g_downloadTasks.Progress(request->TaskId()).done == 0 && g_done == 0) Sleep(50);
    std::wstring folder = DownloadRecordPath.substr(0, DownloadRecordPath.rfind(L'\\') + 1);
    std::wstring marker = folder + L"trickling", stop = folder + L"stop";
    CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    for (DWORD waited = 0; waited < seconds * 1000 && !FileExists(stop); waited += 500) Sleep(500);
    int64_t bytes = 0;
    for (auto* request : requests) {
        bytes += g_downloadTasks.Progress(request->TaskId()).done;
        request->RequestPause();
    }
    while (g_done < count) Sleep(20);
    printf("received %lld bytes in all in %lu s (%.0f B/s a download); %ld completed\n",
           static_cast<long long>(bytes), seconds, count ? double(bytes) / seconds / count : 0.0, g_completed);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 6 && wcscmp(argv[1], L"--trickle") == 0) {
        UseFolder(argv[5]);
        return Trickle(argv[2], _wtoi(argv[3]), static_cast<DWORD>(_wtoi(argv[4])));
    }
    bool checkRounds = argc > 1 && wcscmp(argv[1], L"--check") == 0;
    if (checkRounds) ++argv, --argc;
    bool pace = argc > 1 && wcscmp(argv[1], L"--pace") == 0;
    if (pace) ++argv, --argc;
    const double scale = pace ? 1024 : 1;   // MB/s, or KB/s for a slow link
    const char* unit = pace ? "KB/s" : "MB/s";
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: download_bench.exe [--check|--pace] <address> <rounds> <scratch folder> <warm-up address> "
                        "[<parallel count>]\n");
        return 2;
    }
    std::wstring url = argv[1];
    int rounds = _wtoi(argv[2]);
    std::wstring folder = argv[3];
    if (folder.back() != L'\\') folder += L'\\';
    int parallel = argc == 6 ? _wtoi(argv[5]) : 0;
    UseFolder(folder);
    ProgramRate(argv[4], L"warmup.apk", 99);
    PlainRate(argv[4], folder + L"plain.bin");   // the plain loop's first run is untimed too
    if (checkRounds) return CheckRounds(url, rounds);

    std::vector<double> program, plain, ratios, opening, bodies, after;
    g_steps.Watch();
    for (int round = 1; round <= rounds; ++round) {
        // Each goes first every other round: neither gains from the order.
        Phases phases{};
        if (round % 2) program.push_back(ProgramRate(url, L"bench.apk", 100, &phases));
        plain.push_back(PlainRate(url, folder + L"plain.bin"));
        if (round % 2 == 0) program.push_back(ProgramRate(url, L"bench.apk", 100, &phases));
        opening.push_back(phases.open * 1000);
        bodies.push_back(phases.body * 1000);
        after.push_back(phases.after * 1000);
        ratios.push_back(plain.back() > 0 ? program.back() / plain.back() : 0);
        printf("round %d: program %8.1f %s   plain WinINet loop %8.1f %s   (%.2f)\n", round, program.back() * scale,
               unit, plain.back() * scale, unit, ratios.back());
        fflush(stdout);
    }
    // The loop's own rate swings from round to round: each round's ratio
    // compares the two under the same conditions, and its median and
    // quartiles say how far one run's figure can be trusted.
    Spread p = SpreadOf(program), q = SpreadOf(plain), r = SpreadOf(ratios);
    printf("program            %s: median %7.1f   quartiles %7.1f to %7.1f   range %7.1f to %7.1f\n", unit,
           p.median * scale, p.lower * scale, p.upper * scale, p.min * scale, p.max * scale);
    printf("plain WinINet loop %s: median %7.1f   quartiles %7.1f to %7.1f   range %7.1f to %7.1f\n", unit,
           q.median * scale, q.lower * scale, q.upper * scale, q.min * scale, q.max * scale);
    printf("program, medians: %.0f ms until the response opened, %.0f ms the body, %.0f ms from its last byte "
           "until done (the package check, the move, the record)\n",
           Median(opening), Median(bodies), Median(after));
    printf("ratio of each round, %d rounds: median %.2f   quartiles %.2f to %.2f   range %.2f to %.2f%s\n",
           rounds, r.median, r.lower, r.upper, r.min, r.max, pace ? "" : " (goal >= 0.9)");
    fflush(stdout);
    if (parallel <= 1) return 0;

    g_threadPool.Create(10);
    std::vector<PooledRequest*> requests;
    for (int i = 0; i < parallel; ++i) {
        std::wstring name = L"bench" + std::to_wstring(i) + L".apk";
        DownloadTaskInfo info{L"", url, name, L"bench", L"1", L"bench" + std::to_wstring(i)};
        requests.push_back(new PooledRequest(&info, static_cast<uint16_t>(200 + i), true));
    }
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (auto* request : requests) g_threadPool.PostRequest(request);
    while (g_done < parallel) Sleep(5);
    QueryPerformanceCounter(&end);
    double seconds = Seconds(start, end);
    int64_t bytes = 0;
    for (auto* request : requests) {
        bytes += GetFileLength(request->FinalPath());
        DeleteFileW(request->FinalPath().c_str());
    }
    printf("%d at once: %ld completed, %8.1f MB/s in total (%.2f of one)\n", parallel, g_completed,
           double(bytes) / seconds / 1048576.0, double(bytes) / seconds / 1048576.0 / p.median);
    return g_completed == parallel ? 0 : 1;
}
