// The loader hooks are built into this test program as into the real one;
// the probe libraries make their loader calls through their own import tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "ImportHook.h"
#include "LoaderHooks.h"

namespace {

template <class Function>
void* Address(Function* function) { return reinterpret_cast<void*>(function); }

void* Real(const char* function) {   // this program's own calls reach the real functions
    return Address(GetProcAddress(GetModuleHandleA("kernel32.dll"), function));
}

// Where the module's data holds `value`.
void** FindPointer(HMODULE module, void* value) {
    auto p = reinterpret_cast<BYTE*>(module);
    MEMORY_BASIC_INFORMATION info;
    for (; VirtualQuery(p, &info, sizeof info) && info.AllocationBase == module; p += info.RegionSize) {
        if (!(info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY))) continue;
        for (auto q = reinterpret_cast<void**>(p); q < reinterpret_cast<void**>(p + info.RegionSize); ++q)
            if (*q == value) return q;
    }
    return nullptr;
}

// A probe library, loaded after start-up through this program's (real) loader.
struct Probe {
    explicit Probe(const wchar_t* name) : module(LoadLibraryW(name)) {}
    ~Probe() { FreeLibrary(module); }
    template <class Function>
    Function* Get(const char* name) const { return reinterpret_cast<Function*>(Address(GetProcAddress(module, name))); }
    HMODULE module;
};

class ImportHookTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(a.module && b.module);
        // Loading through a hooked module brings every later module under the hooks.
        FreeLibrary(HookedLoadLibraryW(L"import_probe_a.dll"));
        loadW = a.Get<HMODULE(const wchar_t*)>("ProbeLoadLibraryW");
        loadExW = a.Get<HMODULE(const wchar_t*, DWORD)>("ProbeLoadLibraryExW");
        lookUp = a.Get<FARPROC(HMODULE, const char*)>("ProbeGetProcAddress");
        importedLoadW = a.Get<void*()>("ProbeImportedLoadLibraryW");
    }

    Probe a{L"import_probe_a.dll"};
    Probe b{L"import_probe_b.dll"};
    HMODULE (*loadW)(const wchar_t*) = nullptr;
    HMODULE (*loadExW)(const wchar_t*, DWORD) = nullptr;
    FARPROC (*lookUp)(HMODULE, const char*) = nullptr;
    void* (*importedLoadW)() = nullptr;
};

TEST_F(ImportHookTest, FiveLoaderHooksAreRegisteredAndThisProgramKeepsTheRealFunctions) {
    std::vector<const char*> names;
    for (ImportHook* hook = g_importHooks; hook; hook = hook->next) {
        names.insert(names.begin(), hook->functionName);
        EXPECT_EQ(hook->target, Real(hook->functionName)) << hook->functionName;
    }
    ASSERT_EQ(names.size(), 5u);
    const char* expected[] = {"LoadLibraryA", "LoadLibraryW", "LoadLibraryExA", "LoadLibraryExW", "GetProcAddress"};
    for (size_t i = 0; i < 5; ++i) EXPECT_STREQ(names[i], expected[i]);
    EXPECT_EQ(Address(&LoadLibraryW), Real("LoadLibraryW"));
    EXPECT_EQ(Address(&GetProcAddress), Real("GetProcAddress"));
}

TEST_F(ImportHookTest, LaterLibraryLoadsAndResolvesThroughTheReplacementsAsWithout) {
    EXPECT_EQ(importedLoadW(), Address(&HookedLoadLibraryW));

    // What the probe loads and finds through its redirected imports is what the real functions give.
    struct Case { const wchar_t* library; const char* function; };
    for (Case c : {Case{L"import_probe_b.dll", "ProbeAnswer"}, Case{L"version.dll", "GetFileVersionInfoSizeW"},
                   Case{L"kernel32.dll", "GetTickCount"}}) {
        HMODULE loaded = loadW(c.library);
        HMODULE real = LoadLibraryW(c.library);
        EXPECT_EQ(loaded, real);
        EXPECT_EQ(lookUp(loaded, c.function), GetProcAddress(real, c.function));
        EXPECT_EQ(lookUp(loaded, "NoSuchExport"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        FreeLibrary(real);
        FreeLibrary(loaded);
    }
    auto answer = reinterpret_cast<int (*)()>(Address(lookUp(b.module, "ProbeAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // The library it loaded is under the hooks too.
    EXPECT_EQ(b.Get<void*()>("ProbeImportedLoadLibraryW")(), Address(&HookedLoadLibraryW));

    SetLastError(0);
    EXPECT_EQ(loadW(L"no_such_library_here.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ImportHookTest, LookingUpLoadLibraryWFromALibraryGivesTheReplacementThatLoadsAlike) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC found = lookUp(kernel, "LoadLibraryW");
    EXPECT_EQ(Address(found), Address(&HookedLoadLibraryW));
    EXPECT_EQ(Address(GetProcAddress(kernel, "LoadLibraryW")), Real("LoadLibraryW"));   // this program: the real one
    EXPECT_EQ(Address(lookUp(kernel, "GetTickCount")), Real("GetTickCount"));

    auto load = reinterpret_cast<HMODULE(WINAPI*)(LPCWSTR)>(Address(found));
    HMODULE loaded = load(L"import_probe_b.dll");
    EXPECT_EQ(loaded, b.module);
    FreeLibrary(loaded);
    EXPECT_EQ(load(L"no_such_library_here.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ImportHookTest, OnlyALinkedLoadReappliesTheHooks) {
    struct Case { DWORD flags; bool reapplies; };
    for (Case c : {Case{LOAD_LIBRARY_AS_DATAFILE, false}, Case{0x40 /* exclusive data file */, false},
                   Case{0x20 /* image resource */, false}, Case{0, true}}) {
        ReplaceImportInModule("KERNEL32.dll", Address(&HookedLoadLibraryW), Real("LoadLibraryW"), a.module);
        ASSERT_EQ(importedLoadW(), Real("LoadLibraryW"));
        HMODULE loaded = loadExW(L"import_probe_b.dll", c.flags);
        ASSERT_NE(loaded, nullptr) << c.flags;
        EXPECT_EQ(importedLoadW(), c.reapplies ? Address(&HookedLoadLibraryW) : Real("LoadLibraryW")) << c.flags;
        FreeLibrary(loaded);
    }
}

TEST_F(ImportHookTest, AReadOnlyImportTableIsRewrittenAndKeepsItsProtection) {
    void** slot = FindPointer(a.module, Address(&HookedLoadLibraryW));   // its import slot of LoadLibraryW
    ASSERT_NE(slot, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(slot, sizeof(void*), PAGE_READONLY, &old));
    EXPECT_TRUE(ReplaceImportInModule("kernel32.dll", Address(&HookedLoadLibraryW), Real("LoadLibraryW"), a.module));
    EXPECT_EQ(importedLoadW(), Real("LoadLibraryW"));
    MEMORY_BASIC_INFORMATION info;
    ASSERT_TRUE(VirtualQuery(slot, &info, sizeof info));
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READONLY));
    VirtualProtect(slot, sizeof(void*), old, &old);
    EXPECT_FALSE(ReplaceImportInModule("kernel32.dll", Address(&HookedLoadLibraryW), Real("LoadLibraryW"), a.module));
    FreeLibrary(HookedLoadLibraryW(L"import_probe_b.dll"));
    EXPECT_EQ(importedLoadW(), Address(&HookedLoadLibraryW));
}

TEST_F(ImportHookTest, AHookReplacesAnImportUntilItIsRemoved) {
    auto importedSleep = a.Get<void*()>("ProbeImportedSleep");
    static void* realSleep = Real("Sleep");
    struct Replacement {
        static void WINAPI Sleep(DWORD ms) { reinterpret_cast<void(WINAPI*)(DWORD)>(realSleep)(ms); }
    };
    {
        ImportHook hook("Kernel32.dll", "Sleep", Address(&Replacement::Sleep));
        EXPECT_EQ(g_importHooks, &hook);
        EXPECT_EQ(hook.target, realSleep);
        EXPECT_EQ(importedSleep(), Address(&Replacement::Sleep));
    }
    EXPECT_EQ(importedSleep(), realSleep);
    EXPECT_STREQ(g_importHooks->functionName, "GetProcAddress");

    ImportHook missing("Kernel32.dll", "NoSuchFunction", Address(&Replacement::Sleep));
    EXPECT_EQ(missing.target, nullptr);
    FreeLibrary(HookedLoadLibraryW(L"import_probe_b.dll"));   // re-applying skips it
    EXPECT_EQ(importedSleep(), realSleep);
}

// An image laid out in fresh memory: headers, one descriptor for kernel32.dll
// and its import table on the second page.
class DamagedImageTest : public testing::Test {
protected:
    static constexpr DWORD kPage = 0x1000;
    void SetUp() override {
        base = static_cast<BYTE*>(VirtualAlloc(nullptr, 3 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(base, nullptr);
        auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        dos->e_magic = IMAGE_DOS_SIGNATURE;
        dos->e_lfanew = 0x80;
        auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + 0x80);
        nt->Signature = IMAGE_NT_SIGNATURE;
        nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR_MAGIC;
        nt->OptionalHeader.SizeOfImage = 2 * kPage;
        nt->OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT] = {0x400, 2 * sizeof(IMAGE_IMPORT_DESCRIPTOR)};
        auto descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + 0x400);
        descriptor->Name = 0x500;
        descriptor->FirstThunk = kPage;
        std::strcpy(reinterpret_cast<char*>(base + 0x500), "kernel32.dll");
        slots = reinterpret_cast<ULONG_PTR*>(base + kPage);
        slots[0] = 1;
        slots[1] = kOld;
    }
    void TearDown() override { VirtualFree(base, 0, MEM_RELEASE); }

    bool Replace() {
        return ReplaceImportInModule("KERNEL32.DLL", reinterpret_cast<void*>(kOld), reinterpret_cast<void*>(kNew),
                                     reinterpret_cast<HMODULE>(base));
    }
    void Protect(DWORD offset, DWORD protection) {
        DWORD old;
        ASSERT_TRUE(VirtualProtect(base + offset, 1, protection, &old));
    }

    static constexpr ULONG_PTR kOld = 0x1234560, kNew = 0x6543210;
    BYTE* base = nullptr;
    ULONG_PTR* slots = nullptr;
};

TEST_F(DamagedImageTest, ASoundImageIsRewritten) {
    EXPECT_TRUE(Replace());
    EXPECT_EQ(slots[1], kNew);
}

TEST_F(DamagedImageTest, TablesThatCannotBeReadLeaveTheModuleUnchanged) {
    // The import table's page cannot be read.
    Protect(kPage, PAGE_NOACCESS);
    EXPECT_FALSE(Replace());
    Protect(kPage, PAGE_READWRITE);
    EXPECT_EQ(slots[1], kOld);

    // The table runs past the image's end without its closing entry.
    for (DWORD i = 0; i < kPage / sizeof(ULONG_PTR); ++i) slots[i] = 1;
    EXPECT_FALSE(Replace());

    // The headers point outside the image, or to memory that cannot be read.
    reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew = 0x7FFFFFF0;
    EXPECT_FALSE(Replace());
    reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew = 2 * kPage;
    Protect(2 * kPage, PAGE_NOACCESS);
    EXPECT_FALSE(Replace());
}

TEST_F(DamagedImageTest, ImportsOfAnotherLibraryAreLeftAlone) {
    EXPECT_FALSE(ReplaceImportInModule("kernel32", reinterpret_cast<void*>(kOld), reinterpret_cast<void*>(kNew),
                                       reinterpret_cast<HMODULE>(base)));
    EXPECT_FALSE(ReplaceImportInModule("kernel32.dll.x", reinterpret_cast<void*>(kOld),
                                       reinterpret_cast<void*>(kNew), reinterpret_cast<HMODULE>(base)));
    EXPECT_EQ(slots[1], kOld);
}

} // namespace
