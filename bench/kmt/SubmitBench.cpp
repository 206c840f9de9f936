// Submission of an empty batch to the simulated kernel driver, with a GPU
// signal of a monitored fence and a CPU wait for it, on the GPU-address
// interface (SubmitCommand) and the older one (Render with a patch).
#include "../floors/OwnMachineRoot.h"

#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Handles that outlive the opening step: the device is what the CPU wait is made on, and the fence
// is shared by the GPU signal and that wait.
struct Opened {
    D3DKMT_HANDLE adapter = 0;
    D3DKMT_HANDLE device = 0;
    D3DKMT_HANDLE fence = 0;
};

// Both benchmarks call this first, but only the first call does the work. The root must exist
// before the JSON path is asked for, and the file must be written before the reset.
void UseCatalogue() {
    static bool done = false;
    if (done) {
        return;
    }
    // Static, because the destructor deletes the directory: an automatic object would remove it on
    // return, before the benchmarks run.
    static bench_floors::OwnMachineRoot root("valtor-bench-kmt");
    valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"kmt": {"adapters": [{"path": "gpuva", "gpus": [{}]}, {"path": "legacy", "interface": "legacy", "gpus": [{}]}]}})");
    KmtReset();
    done = true;
}

// Each call takes the handle the previous one filled in: adapter, then device, then fence. The
// path must be one of the two written by UseCatalogue.
Opened Open(const char16_t* path) {
    Opened o;
    D3DKMT_OPENADAPTERFROMDEVICENAME open{path, 0, {}};
    D3DKMTOpenAdapterFromDeviceName(&open);
    D3DKMT_CREATEDEVICE cd{open.hAdapter, 0, 0};
    D3DKMTCreateDevice(&cd);
    D3DKMT_CREATESYNCHRONIZATIONOBJECT2 so{cd.hDevice, KMT_SYNC_MONITORED_FENCE, 0, 0, 0, 0, nullptr, 0};
    D3DKMTCreateSynchronizationObject2(&so);
    o.adapter = open.hAdapter;
    o.device = cd.hDevice;
    o.fence = so.hSyncObject;
    return o;
}

// The signal is queued on the context that took the batch. The value must rise on every call,
// since a wait for a value the fence has already reached returns at once.
void SignalAndWait(const Opened& o, D3DKMT_HANDLE context, uint64_t value) {
    D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU s{context, 1, &o.fence, &value};
    D3DKMTSignalSynchronizationObjectFromGpu(&s);
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU w{o.device, 1, &o.fence, &value, nullptr};
    D3DKMTWaitForSynchronizationObjectFromCpu(&w);
}

void BM_SubmitCommandEmptyBatch(benchmark::State& state) {
    UseCatalogue();
    const Opened o = Open(u"gpuva");
    D3DKMT_CREATECONTEXTVIRTUAL cv{o.device, 0, 1, 0, nullptr, 0, 0};
    D3DKMTCreateContextVirtual(&cv);
    D3DKMT_SUBMITCOMMAND sc{};
    sc.BroadcastContextCount = 1;
    sc.BroadcastContext[0] = cv.hContext;
    // Every run opens a new fence, so counting restarts here and the first value signalled is 1.
    uint64_t value = 0;
    for (auto _ : state) {
        D3DKMTSubmitCommand(&sc);
        SignalAndWait(o, cv.hContext, ++value);
    }
}
BENCHMARK(BM_SubmitCommandEmptyBatch);

// The older interface's empty batch as its queues send it: the two opening
// patch entries, the header and one end record.
void BM_RenderEmptyBatch(benchmark::State& state) {
    UseCatalogue();
    const Opened o = Open(u"legacy");
    D3DKMT_CREATECONTEXT cc{};
    cc.hDevice = o.device;
    D3DKMTCreateContext(&cc);
    auto* patches = static_cast<KMT_PATCHLOCATIONLIST*>(cc.pPatchLocationList);
    static_cast<KMT_ALLOCATIONLIST*>(cc.pAllocationList)[0] = {0, 0};
    patches[0] = {0, 29u * 1024 + 3, 0, 0, 0, 0};
    patches[1] = {0, 150u * 1024, 0, 0, 0, 0};
    // 18 dwords, the last 13 zero, so CommandLength becomes 72 bytes.
    const uint32_t batch[2 + 16] = {0, 1, 1, 64, 0x4000};
    std::memcpy(cc.pCommandBuffer, batch, sizeof batch);
    D3DKMT_RENDER r{};
    r.hContext = cc.hContext;
    r.CommandLength = sizeof batch;
    r.AllocationCount = 1;
    r.PatchLocationCount = 2;
    uint64_t value = 0;
    for (auto _ : state) {
        // Without this check, a refused batch would be timed as if it had been submitted.
        if (D3DKMTRender(&r) != KMT_STATUS_SUCCESS) {
            state.SkipWithError("the batch was refused");
            break;
        }
        SignalAndWait(o, cc.hContext, ++value);
    }
}
BENCHMARK(BM_RenderEmptyBatch);

} // namespace

BENCHMARK_MAIN();
