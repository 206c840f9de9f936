// The transaction: one per process at a time, owned by the thread that began
// it. Operations are checked when they are added; the commit makes every
// page writable first, so once it starts writing nothing can fail half-way.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PatchSite.h"
#include "Relay.h"
#include "detours.h"
#include "win32/process.h"

using detours::PatchSite;
using detours::SiteState;

namespace {

struct Operation {
    bool attach;
    PVOID* pointer;
    PatchSite site;
    void* jumpTo; // attach: the replacement or its relay
};

struct Transaction {
    bool open = false;
    std::thread::id owner;
    LONG error = NO_ERROR; // of the first operation that failed
    std::vector<Operation> operations;
};

std::mutex g_mutex;
Transaction g_transaction;

bool OwnedHere() { return g_transaction.open && g_transaction.owner == std::this_thread::get_id(); }

LONG Fail(LONG error) {
    if (g_transaction.error == NO_ERROR) g_transaction.error = error;
    return error;
}

bool Pending(const uint8_t* entry) {
    for (const Operation& op : g_transaction.operations)
        if (op.site.Entry() == entry) return true;
    return false;
}

LONG EndTransaction(LONG result) {
    g_transaction = Transaction{};
    return result;
}

} // namespace

extern "C" {

LONG WINAPI DetourTransactionBegin(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_transaction.open) return ERROR_INVALID_OPERATION;
    g_transaction.open = true;
    g_transaction.owner = std::this_thread::get_id();
    return NO_ERROR;
}

LONG WINAPI DetourTransactionAbort(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OwnedHere()) return ERROR_INVALID_OPERATION;
    return EndTransaction(NO_ERROR);
}

// A thread needs no moving out of the patched bytes: a running thread can
// only meet one byte changing, the entry's first, between a nop and the short
// jump (PatchSite::Arm). The handle is checked all the same.
LONG WINAPI DetourUpdateThread(HANDLE thread) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OwnedHere()) return ERROR_INVALID_OPERATION;
    if (!thread || thread == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    return NO_ERROR;
}

LONG WINAPI DetourAttach(PVOID* pointer, PVOID detour) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OwnedHere()) return ERROR_INVALID_OPERATION;
    if (!pointer || !*pointer || !detour) return Fail(ERROR_INVALID_HANDLE);
    PatchSite site(*pointer);
    if (Pending(site.Entry())) return Fail(ERROR_INVALID_OPERATION);
    switch (site.State()) {
    case SiteState::NotPatchable: return Fail(ERROR_INVALID_BLOCK);
    case SiteState::Attached: return Fail(ERROR_INVALID_OPERATION);
    case SiteState::Detached: break;
    }
    void* jumpTo = detours::RelayFor(site.Entry(), detour);
    if (!jumpTo) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    g_transaction.operations.push_back(Operation{true, pointer, site, jumpTo});
    return NO_ERROR;
}

LONG WINAPI DetourDetach(PVOID* pointer, PVOID detour) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OwnedHere()) return ERROR_INVALID_OPERATION;
    if (!pointer || !*pointer || !detour) return Fail(ERROR_INVALID_HANDLE);
    // The pointer holds the way to the original, 2 bytes past the entry.
    PatchSite site(static_cast<uint8_t*>(*pointer) - PatchSite::kEntry);
    if (Pending(site.Entry())) return Fail(ERROR_INVALID_OPERATION);
    if (site.State() != SiteState::Attached || site.FinalTarget() != detour) return Fail(ERROR_INVALID_BLOCK);
    g_transaction.operations.push_back(Operation{false, pointer, site, nullptr});
    return NO_ERROR;
}

LONG WINAPI DetourTransactionCommit(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OwnedHere()) return ERROR_INVALID_OPERATION;
    if (g_transaction.error != NO_ERROR) return EndTransaction(g_transaction.error);
    std::vector<Operation>& ops = g_transaction.operations;
    size_t writable = 0;
    for (; writable < ops.size(); ++writable)
        if (!ops[writable].site.MakeWritable()) break;
    if (writable < ops.size()) {
        for (size_t i = 0; i < writable; ++i) ops[i].site.Restore();
        return EndTransaction(ERROR_ACCESS_DENIED);
    }
    for (Operation& op : ops) {
        if (op.attach) {
            // The way to the original is in place before any call can arrive at
            // the replacement, which goes through it.
            __atomic_store_n(op.pointer, op.site.Trampoline(), __ATOMIC_SEQ_CST);
            op.site.WriteJump(op.jumpTo);
            op.site.Arm();
        } else {
            // The jump stays in the spare bytes: a thread that took the short jump
            // just before this store still finds its way to the replacement.
            op.site.Disarm();
            __atomic_store_n(op.pointer, static_cast<PVOID>(op.site.Entry()), __ATOMIC_SEQ_CST);
        }
    }
    for (Operation& op : ops) op.site.Restore();
    return EndTransaction(NO_ERROR);
}

PVOID WINAPI DetourFindFunction(LPCSTR module, LPCSTR function) {
    if (!module || !function) return nullptr;
    std::u16string wide;
    for (const char* c = module; *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
    HMODULE handle = GetModuleHandleW(wide.c_str());
    if (!handle) return nullptr;
    return reinterpret_cast<PVOID>(GetProcAddress(handle, function));
}

} // extern "C"
