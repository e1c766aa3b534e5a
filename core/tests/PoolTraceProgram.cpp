// Runs the program's pool with the program's logger, so that a test can read
// the trace lines from the debugger output through dbgrun.
#include <windows.h>
#include "ThreadPool.h"

namespace {

class Wait : public TP::AbstractRequest {
public:
    int Execute() override {
        Sleep(50);
        return 0;
    }
};

} // namespace

int main(int argc, char**) {
    Wait request;
    // With an argument the pool is left to the destructor at exit, as a
    // second instance of the program leaves it.
    if (argc > 1) return g_threadPool.Create(1, &g_outputLogger) ? 0 : 1;
    if (!g_threadPool.Create(2, &g_outputLogger)) return 1;
    if (!g_threadPool.PostRequest(&request)) return 2;
    Sleep(300);
    if (!g_threadPool.Destroy()) return 3;
    g_threadPool.Create(0, &g_outputLogger);
    return 0;
}
