#pragma once
// The records of the simulated kernel's objects, one map of each kind in
// Kernel, and the rules every file of the kernel keeps with them:
// - Kernel::lock_ guards every map, record, log and counter of Kernel. Each
//   entry point takes it once (std::lock_guard, or std::unique_lock where it
//   waits) and calls the private helpers with it held; no helper takes it.
//   An entry point that answers through another (Lock2, Unlock2, the "2"
//   forms of GPU waits and signals) calls that one without holding it.
// - Blocking calls (CPU waits on synchronisation objects, keyed-mutex
//   acquires, waits for a device to go idle) sleep on Kernel::changed_, which
//   releases the lock; whoever lands a signal, releases a keyed mutex or
//   destroys what a wait may be held back by (WakeWaiters) notifies it.
// - The simulated GPU's thread lands delayed signals holding the lock and
//   sleeps on changed_ between them; Reset and the destructor stop it and
//   join it with the lock released.
// - Records name each other by handle, never by pointer, so destroying one
//   leaves nothing dangling: a handle that no longer resolves reads as gone
//   (a destroyed synchronisation object holds no waiter back, a destroyed
//   allocation takes no fence write). Only the state that opened handles
//   share (fence values, keyed mutexes) is held by shared_ptr.
// - What callers are given an address of (allocation memory, fence values,
//   command buffers and lists) keeps its address while its object lives, or
//   until a render call hands out resized buffers in its place.
// - The Windows layer's calls made under the lock (SetEvent, the registry)
//   never call back into this library.
#include "GpuCounters.h"
#include "LegacyBatch.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace kmt {

// A long-running client keeps only its latest submissions and GPU-side sync
// entries in the logs; a ring small enough to stay in the caches keeps
// logging cheap beside the submission itself.
constexpr size_t kLogLimit = 256;

// Allocation memory comes zeroed from calloc, so large allocations cost
// nothing until they are touched.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

struct VaRange {
    uint64_t size;
    D3DKMT_HANDLE allocation;
};

// Pages mapped by GPU virtual-address updates: a run of an allocation's
// pages from an offset on.
struct PageRun {
    uint64_t size;
    D3DKMT_HANDLE allocation;
    uint64_t offset;
};

struct Adapter {
    size_t desc;
    KMT_LUID luid;
    std::map<uint64_t, VaRange> va;
    std::map<uint64_t, PageRun> pages;
};

struct Device {
    D3DKMT_HANDLE adapter;
    bool hung = false;
    bool dmaFault = false;
    uint32_t queuedLimit = 0;
    uint32_t displayFormat = 0; // the private format set for its displays
};

// What lands when GPU work completes: synchronisation-object values, and
// for the older interface fence values written into allocations and the
// events set after them.
struct Signal {
    std::vector<D3DKMT_HANDLE> objects;
    std::vector<uint64_t> values;
    std::vector<LegacyFenceWrite> writes;
    std::vector<HANDLE> events;
    std::chrono::steady_clock::time_point due;
};

struct Context {
    Context(D3DKMT_HANDLE d, bool v) : device(d), virtualAddressing(v) {}
    D3DKMT_HANDLE device;
    bool virtualAddressing;
    // On the copy engine of a chip whose copy packets the simulated GPU
    // runs (the newest chips); other contexts run the command processor.
    bool copyEngine = false;
    // What the context's draws and dispatches have counted so far.
    GpuCounters counters;
    uint32_t policy = KmtFenceImmediate;
    uint32_t delayMs = 0;
    bool exceptionNext = false;
    std::vector<uint8_t> commandBuffer;
    std::vector<KMT_ALLOCATIONLIST> allocationList;
    std::vector<KMT_PATCHLOCATIONLIST> patchList;
    // The latest kLogLimit submissions in a ring: once it is full, the
    // oldest sits at logHead. Reusing the slots keeps a long-running
    // client from paying for memory on every submission.
    std::vector<KmtSubmission> log;
    // Beside each log slot: the bytes of every IB as the GPU read them.
    std::vector<std::vector<std::vector<uint8_t>>> ibBytes;
    size_t logHead = 0;
    uint64_t dropped = 0;
    std::deque<Signal> pending;
    std::vector<KmtGpuSync> syncLog;
    uint32_t syncCount = 0;
};

struct Allocation {
    D3DKMT_HANDLE device;
    uint64_t size;
    uint64_t gpuVa;
    std::unique_ptr<uint8_t[], FreeDeleter> memory;
    uint32_t priority = 0;
    uint32_t locks = 0;
    uint32_t cpuAccesses = 0;
    // Made resident and not yet evicted, counted as the kernel counts them.
    uint32_t residency = 0;
    std::vector<uint8_t> privateData;
    // A page-table block of the older interface: its address names the span
    // of the address space it backs, which other allocations occupy; the
    // block itself is reached through no GPU address.
    bool backsSpan = false;
};

// The state of a keyed mutex, shared by every handle opened to it.
struct KeyedMutexState {
    bool held = false;
    uint64_t key = 0; // the key it was released with (or is held by)
    uint64_t fence = 0; // the fence value of the last release
};

struct SharedResource {
    D3DKMT_HANDLE device;
    D3DKMT_HANDLE globalShare; // 0 for a resource opened from another
    std::vector<D3DKMT_HANDLE> allocations;
    std::vector<uint8_t> privateData;
    std::vector<uint8_t> runtimeData;
    D3DKMT_HANDLE keyedMutexShare = 0;
    D3DKMT_HANDLE syncShare = 0;
};

// A shared surface the kernel mapped for a device, known by the two
// address values that describe it.
struct SharedSurface {
    uint64_t size;
    uint64_t values[2];
    uint64_t gpuVa;
};

struct SyncObject {
    D3DKMT_HANDLE device;
    uint32_t type;
    uint32_t count;
    uint32_t maxCount;
    std::shared_ptr<uint64_t> value; // a stable address the CPU may read; shared by opened handles
};

struct PagingQueue {
    D3DKMT_HANDLE device;
    D3DKMT_HANDLE syncObject;
    uint64_t lastFence = 0;
};

// What presents left in a window: B, G, R, A pixels, rows of width; it
// grows to cover every rectangle presented into it.
struct WindowPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    void Grow(uint32_t newWidth, uint32_t newHeight);
};

// A rectangle of a present or a surface update as the X window draws it:
// 0xRRGGBB pixels, rows of the rectangle's width.
struct PresentBlock {
    RECT rect;
    std::vector<uint32_t> pixels;
};

// The surface the window manager redirects a window into: a linear B, G, R,
// A allocation of the whole window's size (rows of width * 4 bytes), shared
// by global handle, the value its updates name it by, and where the client
// area lies on it.
struct RedirectionSurface {
    D3DKMT_HANDLE allocation = 0;
    D3DKMT_HANDLE resource = 0;
    D3DKMT_HANDLE globalShare = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t updateValue = 0;
    RECT client = {};
};

// A CPU wait that sets an event instead of blocking its caller.
struct AsyncWait {
    std::vector<D3DKMT_HANDLE> objects;
    std::vector<uint64_t> values;
    HANDLE event;
};

} // namespace kmt
