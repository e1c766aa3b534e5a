#include "ImportHook.h"

#include <psapi.h>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <cstring>
#include <string>

#include "CurrentModule.h"

ImportHook* g_importHooks = nullptr;
bool g_excludeOwnModule = true;

namespace {

// Where the headers must lie before the image's size is known.
constexpr DWORD kHeaderSpan = 0x10000;
constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// The end of the readable memory that `p` lies in; `p` itself when it is not readable.
const BYTE* ReadableEnd(const BYTE* p) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(p, &info, sizeof info) || info.State != MEM_COMMIT || !(info.Protect & kReadable) ||
        (info.Protect & PAGE_GUARD))
        return p;
    return static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
}

// A loaded image's tables. Every read is checked against the image's size and
// the memory map first, so a damaged or half-mapped module is only skipped.
class ImageTables {
public:
    explicit ImageTables(HMODULE module) : base_(reinterpret_cast<const BYTE*>(module)) {
        auto dos = At<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return;
        auto nt = At<IMAGE_NT_HEADERS>(static_cast<DWORD>(dos->e_lfanew));
        // Only images of this build's kind (PE32 or PE32+) have our table layout.
        if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC ||
            nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
            return;
        size_ = nt->OptionalHeader.SizeOfImage;
        imports_ = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    }

    // The import descriptor at `index`; null past the last one or when it does not read.
    const IMAGE_IMPORT_DESCRIPTOR* Descriptor(DWORD index) const {
        if (!imports_) return nullptr;
        auto descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(imports_ + index * static_cast<DWORD>(sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        return descriptor && descriptor->Name ? descriptor : nullptr;
    }

    // Whether the text at `rva` is `name`, ignoring case.
    bool NameIs(DWORD rva, const char* name) const {
        size_t length = std::strlen(name);
        auto text = reinterpret_cast<const char*>(Bytes(rva, length + 1));
        return text && _strnicmp(text, name, length) == 0 && text[length] == '\0';
    }

    // The import address slot holding `address` in the table at `rva`; null when none does.
    ULONG_PTR* FindSlot(DWORD rva, ULONG_PTR address) const {
        for (DWORD offset = rva;; offset += sizeof(ULONG_PTR)) {
            if (!Bytes(offset, sizeof(ULONG_PTR))) return nullptr;
            const BYTE* slot = base_ + offset;
            ULONG_PTR value = *reinterpret_cast<const volatile ULONG_PTR*>(slot);
            if (value == 0) return nullptr;
            if (value == address) return reinterpret_cast<ULONG_PTR*>(const_cast<BYTE*>(slot));
        }
    }

private:
    bool InImage(DWORD rva, size_t size) const {
        DWORD span = size_ ? size_ : kHeaderSpan;
        return rva < span && size <= span - rva;
    }

    // Checked region by region: the readable region found last is remembered.
    const BYTE* Bytes(DWORD rva, size_t size) const {
        if (!InImage(rva, size)) return nullptr;
        const BYTE* p = base_ + rva;
        for (const BYTE* q = p; q < p + size;) {
            if (q < readableFrom_ || q >= readableTo_) {
                const BYTE* end = ReadableEnd(q);
                if (end == q) return nullptr;
                readableFrom_ = q;
                readableTo_ = end;
            }
            q = readableTo_;
        }
        return p;
    }

    template <class T>
    const T* At(DWORD rva) const { return reinterpret_cast<const T*>(Bytes(rva, sizeof(T))); }

    const BYTE* base_;
    mutable const BYTE* readableFrom_ = nullptr;
    mutable const BYTE* readableTo_ = nullptr;
    DWORD size_ = 0;
    DWORD imports_ = 0;
};

// Writes one import address. A page that refuses the write is made writable
// for it and then given its own protection back. (Written in place:
// WriteProcessMemory on the own process is a server round trip under Wine.)
bool WriteSlot(ULONG_PTR* slot, ULONG_PTR value) {
    constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(slot, &info, sizeof info) || info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD)) return false;
    auto* target = reinterpret_cast<PVOID volatile*>(slot);
    if (info.Protect & kWritable) {
        InterlockedExchangePointer(target, reinterpret_cast<PVOID>(value));
        return true;
    }
    // Code may share the page: it stays executable while the slot is written.
    bool executable = info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ);
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof value, executable ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE, &old)) return false;
    InterlockedExchangePointer(target, reinterpret_cast<PVOID>(value));
    DWORD ignored;
    VirtualProtect(slot, sizeof value, old, &ignored);
    return true;
}

// Runs `visit` for every module of the process but the one holding this code
// (while the exclusion holds), each kept loaded while it is visited.
template <class Visit>
void ForEachModule(Visit visit) {
    // The loader's own list: a Toolhelp snapshot of it costs about 25 ms under
    // Wine, and every library load walks the modules again.
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    HANDLE self = GetCurrentProcess();
    while (EnumProcessModules(self, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed) &&
           needed > modules.size() * sizeof(HMODULE))
        modules.resize(needed / sizeof(HMODULE) + 16);
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    HMODULE own = CurrentModule();
    for (HMODULE module : modules) {
        if (g_excludeOwnModule && module == own) continue;
        HMODULE held = nullptr;   // a module unloaded since it was listed is skipped
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module), &held))
            continue;
        if (held == module) visit(held);
        FreeLibrary(held);
    }
}

void ReapplyAll() {
    DWORD error = GetLastError();   // the caller's load succeeded; it keeps its error state
    ForEachModule([](HMODULE module) {
        for (ImportHook* hook = g_importHooks; hook; hook = hook->next)
            if (hook->target) ReplaceImportInModule(hook->moduleName, hook->target, hook->replacement, module);
    });
    SetLastError(error);
}

void ReportMissing(const char* functionName) {
    wchar_t program[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t line[1024];
    _snwprintf(line, 1023, L"[%4lu - %ls] impossible to find ", GetCurrentProcessId(), program);
    line[1023] = L'\0';
    std::wstring text = line;
    for (const char* c = functionName; *c; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    text += L"\r\n";
    if (text.size() > 1023) text.resize(1023);
    OutputDebugStringW(text.c_str());
}

} // namespace

ImportHook::ImportHook(const char* moduleName, const char* functionName, void* replacement)
    : ImportHook(Apply::Later, moduleName, functionName, replacement) {
    if (target) ReplaceImportInAllModules(moduleName, target, replacement);
}

ImportHook::ImportHook(Apply, const char* moduleName, const char* functionName, void* replacement)
    : next(g_importHooks), moduleName(moduleName), functionName(functionName), target(nullptr),
      replacement(replacement) {
    g_importHooks = this;
    if (HMODULE library = GetModuleHandleA(moduleName))
        target = reinterpret_cast<void*>(GetProcAddress(library, functionName));
    if (!target) ReportMissing(functionName);
}

void ApplyImportHooks() { ReapplyAll(); }

ImportHook::~ImportHook() {
    if (target) ReplaceImportInAllModules(moduleName, replacement, target);
    for (ImportHook** link = &g_importHooks; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
}

void ReplaceImportInAllModules(const char* moduleName, void* current, void* replacement) {
    ForEachModule([&](HMODULE module) { ReplaceImportInModule(moduleName, current, replacement, module); });
}

bool ReplaceImportInModule(const char* moduleName, void* current, void* replacement, HMODULE module) {
    ImageTables tables(module);
    for (DWORD i = 0; const IMAGE_IMPORT_DESCRIPTOR* descriptor = tables.Descriptor(i); ++i) {
        if (!descriptor->FirstThunk || !tables.NameIs(descriptor->Name, moduleName)) continue;
        ULONG_PTR* slot = tables.FindSlot(descriptor->FirstThunk, reinterpret_cast<ULONG_PTR>(current));
        if (slot) return WriteSlot(slot, reinterpret_cast<ULONG_PTR>(replacement));
    }
    return false;
}

void ReapplyHooks(HMODULE module, DWORD flags) {
    // Data files, exclusive data files and image resources: mapped, never linked.
    constexpr DWORD kMappedOnly = 0x62;
    if (!module || module == CurrentModule() || (flags & kMappedOnly)) return;
    ReapplyAll();
}
