// Bytes written into the machine root's table of kernel objects, the shared
// segment every process of the root maps, as a faulty or hostile process
// could write them: slots with any type, count, owner, name length or
// waiter list, holder records and waiter blocks of any content. Then the
// objects are used through the calls the programs make: opening by name,
// waits that do not sleep, signalling, releasing, creating and closing.
// Input: patches over the first records of each table (see SegmentPatch.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "SegmentPatch.h"
#include "kernel/KernelTable.h"

namespace {

fuzz::SegmentPatch* g_patch = nullptr;
HANDLE g_event = nullptr;
HANDLE g_mutex = nullptr;
HANDLE g_semaphore = nullptr;
HANDLE g_timer = nullptr;
HANDLE g_mapping = nullptr;

// The calls below use the lowest slots and holder records and this thread's
// waiter block; these many of each are patched and put back.
constexpr size_t kRecordsPatched = 16;

void Use(HANDLE handle) {
    if (handle) WaitForSingleObject(handle, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_event = CreateEventW(nullptr, TRUE, FALSE, u"FuzzEvent");
    g_mutex = CreateMutexW(nullptr, FALSE, u"FuzzMutex");
    g_semaphore = CreateSemaphoreW(nullptr, 1, 4, u"FuzzSemaphore");
    g_timer = CreateWaitableTimerW(nullptr, TRUE, u"FuzzTimer");
    g_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"FuzzMapping");
    if (!g_event || !g_mutex || !g_semaphore || !g_timer || !g_mapping) {
        std::fprintf(stderr, "no kernel objects to fuzz with\n");
        std::abort();
    }
    // This thread's waiter block exists before the table is kept.
    WaitForSingleObject(g_event, 0);
    using namespace win32;
    g_patch =
        new fuzz::SegmentPatch(fuzz::MapSegment("kernel.v2", sizeof(KernelLayout)),
                               {{offsetof(KernelLayout, slots), sizeof(ObjectSlot), kRecordsPatched},
                                {offsetof(KernelLayout, holders), sizeof(HolderRecord), kRecordsPatched},
                                {offsetof(KernelLayout, waiters), sizeof(WaiterBlock), kRecordsPatched},
                                {offsetof(KernelLayout, names), sizeof(KernelLayout::names[0]), kRecordsPatched}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_patch->Apply(data, size);
    for (HANDLE handle : {g_event, g_mutex, g_semaphore, g_timer, g_mapping}) Use(handle);
    const HANDLE both[] = {g_event, g_semaphore};
    WaitForMultipleObjects(2, both, FALSE, 0);
    WaitForMultipleObjects(2, both, TRUE, 0);
    SetEvent(g_event);
    ResetEvent(g_event);
    ReleaseMutex(g_mutex);
    LONG previous = 0;
    ReleaseSemaphore(g_semaphore, 1, &previous);
    LARGE_INTEGER due{};
    due.QuadPart = -1;
    SetWaitableTimer(g_timer, &due, 0, nullptr, nullptr, FALSE);
    CancelWaitableTimer(g_timer);
    if (void* view = MapViewOfFile(g_mapping, FILE_MAP_READ, 0, 0, 0)) UnmapViewOfFile(view);

    for (HANDLE opened :
         {OpenEventW(EVENT_ALL_ACCESS, FALSE, u"FuzzEvent"), OpenMutexW(SYNCHRONIZE, FALSE, u"FuzzMutex"),
          OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, u"FuzzSemaphore"),
          OpenWaitableTimerW(TIMER_ALL_ACCESS, FALSE, u"FuzzTimer"),
          OpenFileMappingW(FILE_MAP_READ, FALSE, u"FuzzMapping")}) {
        Use(opened);
        if (opened) CloseHandle(opened);
    }
    // A new object, named and not, takes a free slot (or finds a patched one
    // of the name) and gives it back.
    for (HANDLE created :
         {CreateEventW(nullptr, FALSE, TRUE, u"FuzzEvent"), CreateEventW(nullptr, FALSE, TRUE, u"FuzzNew"),
          CreateMutexW(nullptr, TRUE, nullptr), CreateSemaphoreW(nullptr, 0, 1, u"FuzzMutex")}) {
        Use(created);
        if (created) CloseHandle(created);
    }
    return 0;
}
