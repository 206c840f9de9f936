// A driver for the loader's tests: the four exports, a two-GPU instance table
// and one object whose every slot answers with its own number.
#include "FakeIcd.h"

#include <array>
#include <utility>

namespace {

// Shared by every entry point here without a lock, so the tests call the driver from one thread at
// a time.
FakeIcdState g_state;
// Made-up addresses that are compared but not dereferenced, so no records need to exist behind
// them.
GrPhysicalGpuRecord* const kGpus[2] = {reinterpret_cast<GrPhysicalGpuRecord*>(0x1000),
                                       reinterpret_cast<GrPhysicalGpuRecord*>(0x2000)};

// Each slot number gets its own instantiation, so the answer tells which table entry was reached:
// core slot 32 returns 0x50000 + 32 = 0x50020. Only the first two arguments are recorded, whatever
// the real function takes.
template <GR_RESULT Base, int N> GR_RESULT Slot(GR_OBJECT handle, const void* argument) {
    g_state.lastHandle = handle;
    g_state.lastArgument = argument;
    return Base + N;
}

// The pack expands in index order, which puts the function answering Base + N at element N.
template <GR_RESULT Base, size_t... N> std::array<void*, sizeof...(N)> Slots(std::index_sequence<N...>) {
    return {reinterpret_cast<void*>(&Slot<Base, N>)...};
}

const auto kPresent = Slots<FakePresentAnswer>(std::make_index_sequence<GR_PRESENT_SLOT_COUNT>());
const auto kExtension = Slots<FakeExtensionAnswer>(std::make_index_sequence<GR_EXTENSION_SLOT_COUNT>());

// The presentation table pointer comes before the core slots, so with 8-byte pointers core slot N
// lies at byte 8 + 8 * N of the block.
struct Block {
    const void* present;
    std::array<void*, GR_CORE_SLOT_COUNT> core;
};
const Block kBlock{kPresent.data(), Slots<FakeCoreAnswer>(std::make_index_sequence<GR_CORE_SLOT_COUNT>())};
// The layout a handle points to: the first word leads to the core block, and through it to the
// presentation table; the second leads to the extension table.
const void* g_object[2] = {&kBlock, kExtension.data()};

GR_RESULT GetGpuInfo(GR_PHYSICAL_GPU gpu, GR_ENUM, GR_SIZE*, void*) {
    g_state.lastHandle = reinterpret_cast<GR_OBJECT>(gpu);
    return FakeInstanceAnswer;
}
GR_RESULT GetExtensionSupport(GR_PHYSICAL_GPU, const GR_CHAR*) { return FakeInstanceAnswer + 1; }
GR_RESULT CreateDevice(void* context, GR_PHYSICAL_GPU, GR_UINT64 ignored, const GR_DEVICE_CREATE_INFO*,
                       GR_DEVICE* device) {
    g_state.createContext = context;
    // The loader passes a constant 0 here, an argument that the public grCreateDevice does not
    // have.
    g_state.createIgnored = ignored;
    *device = g_state.object;
    return FakeInstanceAnswer + 2;
}
GR_RESULT GetGpuPairCompatibility(GR_PHYSICAL_GPU, GR_PHYSICAL_GPU, void*) { return FakeInstanceAnswer + 3; }

// The order must match the slot numbers 0 to 3 that the loader's instance functions use.
const void* const kInstance[4] = {reinterpret_cast<void*>(&GetGpuInfo), reinterpret_cast<void*>(&GetExtensionSupport),
                                  reinterpret_cast<void*>(&CreateDevice),
                                  reinterpret_cast<void*>(&GetGpuPairCompatibility)};

} // namespace

extern "C" {

__attribute__((visibility("default"))) FakeIcdState* FakeIcdStateOf() {
    // Set here as well as in IcdInit, so a test gets a usable handle whichever runs first.
    g_state.object = reinterpret_cast<GR_OBJECT>(g_object);
    return &g_state;
}

__attribute__((visibility("default"))) GR_RESULT IcdInit(const GR_APPLICATION_INFO* appInfo,
                                                         const GR_HOST_CALLBACKS* callbacks, GR_UINT32* version,
                                                         const void* const** table, GR_UINT32* count,
                                                         GR_PHYSICAL_GPU* gpus) {
    // A repeated call returns before it writes any output, until a detach sets the counter back to
    // 0.
    if (g_state.initCalls++ > 0) {
        return GR_RESULT_ERROR_ALREADY_INITIALIZED;
    }
    g_state.object = reinterpret_cast<GR_OBJECT>(g_object);
    g_state.appInfoGiven = appInfo != nullptr;
    if (appInfo != nullptr) {
        g_state.appInfo = *appInfo;
    }
    // Read without a null check: the loader passes a record of its own even when its caller gave
    // none.
    g_state.callbacks = *callbacks;
    // Runs while the loader still holds its driver lock. The recorder takes just the separate
    // message lock, so this does not deadlock.
    callbacks->pfnMessage(GR_DBG_MSG_WARNING, GR_VALIDATION_LEVEL_0, nullptr, 7, 530, "fake driver up");
    *version = GR_API_VERSION;
    *table = kInstance;
    *count = 2;
    if (gpus != nullptr) {
        gpus[0] = kGpus[0];
        gpus[1] = kGpus[1];
    }
    return GR_RESULT_SUCCESS;
}

// The loader refuses a driver that lacks this export, so it has to exist even though it just
// reports unavailable.
__attribute__((visibility("default"))) GR_RESULT IcdSetCallbackProcs(void*, void*, const void*) {
    return GR_RESULT_ERROR_UNAVAILABLE;
}

__attribute__((visibility("default"))) GR_RESULT IcdPresentBuffers(const void*) { return 0; }

__attribute__((visibility("default"))) int DllMain(void*, uint32_t reason, void*) {
    // Reason 0 is process detach. Resetting initCalls lets a library that stays mapped be
    // initialised again, while detachCalls keeps counting.
    if (reason == 0) {
        ++g_state.detachCalls;
        g_state.initCalls = 0;
    }
    return 1;
}

} // extern "C"
