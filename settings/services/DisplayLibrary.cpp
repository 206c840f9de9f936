#include "DisplayLibrary.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "RecursiveLock.h"

namespace Core {

namespace {

constexpr int kEntryCount = static_cast<int>(OxlEntry::Count);

const char* const kEntryNames[kEntryCount] = {
#define OXL_REQUIRED(name) "OXL2_" #name,
#define OXL_OPTIONAL(name) "OXL2_" #name,
#include "OxlEntryPoints.def"
#undef OXL_REQUIRED
#undef OXL_OPTIONAL
};

static_assert(kEntryCount == DisplayLibrary::kRequiredCount + DisplayLibrary::kOptionalCount);

HMODULE g_module = nullptr;
void* g_context = nullptr;
bool g_dirty = false;
std::unique_ptr<RecursiveLock> g_lock;
OxlProc g_entries[kEntryCount] = {};

constexpr size_t kAdapterBusOffset = 264;
constexpr size_t kAdapterDeviceOffset = 268;
constexpr size_t kAdapterFunctionOffset = 272;

typedef int (*CreateFn)(OxlMemoryAllocCallback, int, void**, int);
typedef int (*ContextFn)(void*);
typedef int (*AdapterInfoFn)(void*, int, int*, void**);

void DebuggerString(const char* text) { std::fputs(text, stderr); }

bool FetchBdf(int adapterIndex, int* bus, int* device, int* function) {
    auto get = DisplayLibrary::Get<AdapterInfoFn>(OxlEntry::Adapter_AdapterInfoX3_Get);
    void* records = nullptr;
    if (get(DisplayLibrary::GetContext(), adapterIndex, nullptr, &records) != 0 || !records) {
        DisplayLibrary::FreeBuffer(&records);
        return false;
    }
    const char* r = static_cast<const char*>(records);
    *bus = *reinterpret_cast<const int32_t*>(r + kAdapterBusOffset);
    *device = *reinterpret_cast<const int32_t*>(r + kAdapterDeviceOffset);
    *function = *reinterpret_cast<const int32_t*>(r + kAdapterFunctionOffset);
    DisplayLibrary::FreeBuffer(&records);
    return true;
}

} // namespace

bool DisplayLibrary::Load() {
    g_lock = std::make_unique<RecursiveLock>();
    g_lock->Initialize();
    g_module = LoadLibraryW(u"vkqoxlxx.dll");
    if (!g_module) g_module = LoadLibraryW(u"vkqoxlxy.dll");
    if (!g_module) return false;
    bool result = true;
    for (int i = 0; i < kRequiredCount; ++i) {
        g_entries[i] = reinterpret_cast<OxlProc>(GetProcAddress(g_module, kEntryNames[i]));
        if (!g_entries[i]) {
            result = false;
            break;
        }
    }
    if (result) {
        auto create = Get<CreateFn>(OxlEntry::Main_ControlX2_Create);
        if (create(&DisplayLibrary::MemoryAlloc, 1, &g_context, 1) == -1) result = false;
    }
    for (int i = kRequiredCount; i < kEntryCount; ++i)
        g_entries[i] = reinterpret_cast<OxlProc>(GetProcAddress(g_module, kEntryNames[i]));
    SetEnvironmentVariableW(u"OXL_4KWORKAROUND_CANCEL", u"true");
    return result;
}

bool DisplayLibrary::IsFileLoaded() { return g_module != nullptr; }

void DisplayLibrary::Unload() {
    if (auto destroy = Get<ContextFn>(OxlEntry::Main_Control_Destroy)) destroy(g_context);
    if (g_module) FreeLibrary(g_module);
    g_module = nullptr;
    g_context = nullptr;
    g_dirty = false;
    if (g_lock) {
        g_lock->Close();
        g_lock.reset();
    }
    for (OxlProc& p : g_entries) p = nullptr;
}

void* DisplayLibrary::GetContext() { return g_context; }

void* DisplayLibrary::GetRefreshedContext() {
    ScopedLock guard(g_lock.get());
    if (g_dirty) {
        if (auto refresh = Get<ContextFn>(OxlEntry::Main_Control_Refresh)) refresh(g_context);
        g_dirty = false;
        DebuggerString("OXLDirty = false\n");
    }
    return g_context;
}

void DisplayLibrary::SetDirty() {
    ScopedLock guard(g_lock.get());
    g_dirty = true;
    DebuggerString("OXLDirty = true\n");
}

bool DisplayLibrary::IsDirty() {
    ScopedLock guard(g_lock.get());
    return g_dirty;
}

void* DisplayLibrary::MemoryAlloc(int size) { return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr; }

void DisplayLibrary::FreeBuffer(void** buffer) {
    if (!buffer || !*buffer) return;
    std::free(*buffer);
    *buffer = nullptr;
}

bool DisplayLibrary::IsSameDisplay(const DisplayIdentifier& a, const DisplayIdentifier& b) {
    bool aKnown = a.logicalDisplayIndex != -1, bKnown = b.logicalDisplayIndex != -1;
    bool displayMatch;
    if (aKnown && bKnown)
        displayMatch = a.logicalDisplayIndex == b.logicalDisplayIndex;
    else if (!aKnown && bKnown)
        displayMatch = b.logicalDisplayIndex == a.physicalDisplayIndex;
    else if (aKnown && !bKnown)
        displayMatch = a.logicalDisplayIndex == b.physicalDisplayIndex;
    else
        displayMatch = false;
    if (!displayMatch) return false;
    if (a.physicalAdapterIndex == b.physicalAdapterIndex) return true;
    if (!Entry(OxlEntry::Adapter_AdapterInfoX3_Get)) return false;
    int ab, ad, af, bb, bd, bf;
    if (!FetchBdf(a.physicalAdapterIndex, &ab, &ad, &af) || !FetchBdf(b.physicalAdapterIndex, &bb, &bd, &bf))
        return false;
    return (ab & 0xFF) == (bb & 0xFF) && (ad & 0x1F) == (bd & 0x1F) && (af & 7) == (bf & 7);
}

OxlProc DisplayLibrary::Entry(OxlEntry which) {
    int i = static_cast<int>(which);
    return i >= 0 && i < kEntryCount ? g_entries[i] : nullptr;
}

const char* DisplayLibrary::EntryName(OxlEntry which) {
    int i = static_cast<int>(which);
    return i >= 0 && i < kEntryCount ? kEntryNames[i] : "";
}

bool DisplayLibrary::IsRequired(OxlEntry which) { return static_cast<int>(which) < kRequiredCount; }

int MakeBDF(int bus, int device, int function) { return (((bus & 0xFF) << 5) | (device & 0x1F)) << 3 | (function & 7); }

} // namespace Core
