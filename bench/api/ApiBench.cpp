// The cost of reaching a driver entry: a game's call through the loader's
// trampoline and the handle's dispatch block, beside a direct call of the
// same empty entry.
#include "api/Dispatch.h"
#include "api/Object.h"
#include "gr/GrApi.h"

#include <benchmark/benchmark.h>
#include <new>

namespace {

class BenchObject : public Gr::Object {
public:
    explicit BenchObject(GR_OBJECT handle) : handle_(handle) {}
    GR_RESULT GetInfo(uint32_t, GR_SIZE*, void*) override { return GR_RESULT_UNSUPPORTED; }
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_CMD_BUFFER; }
    Gr::Object* GetDevice() const override { return nullptr; }
    GR_RESULT Destroy(uint32_t* keep) override {
        *keep = 0;
        return GR_RESULT_SUCCESS;
    }
    GR_RESULT BindMemory(Gr::Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_ERROR_UNAVAILABLE; }

private:
    GR_OBJECT handle_;
};

// A command buffer's block whose marker slot holds the empty entry, as the
// core variant of every command-buffer block does.
const Gr::DispatchBlock& MarkerBlock() {
    static const Gr::DispatchBlock block = Gr::BuildBlock({{98, Gr::AsEntry(&Gr::EmptyEntry)}}, {});
    return block;
}

GR_CMD_BUFFER MakeCmdBuffer() {
    void* allocation = Gr::AllocApiObject(sizeof(BenchObject), &MarkerBlock(), &Gr::PlainExtensionTable());
    GR_OBJECT handle = Gr::HandleOfPlacement(allocation);
    new (Gr::ObjectPlacement(allocation)) BenchObject(handle);
    return handle;
}

void BM_DirectEmptyEntry(benchmark::State& state) {
    GR_CMD_BUFFER cmd = MakeCmdBuffer();
    // Through a pointer the compiler cannot see into, as a call into another
    // module would be.
    auto* volatile entry = reinterpret_cast<void (*)(GR_CMD_BUFFER, const GR_CHAR*)>(&Gr::EmptyEntry);
    for (auto _ : state) {
        entry(cmd, "m");
    }
    Gr::FreeApiObject(cmd);
}
BENCHMARK(BM_DirectEmptyEntry);

void BM_TrampolineEmptyEntry(benchmark::State& state) {
    GR_CMD_BUFFER cmd = MakeCmdBuffer();
    for (auto _ : state) {
        grCmdDbgMarkerBegin(cmd, "m");
        benchmark::ClobberMemory();
    }
    Gr::FreeApiObject(cmd);
}
BENCHMARK(BM_TrampolineEmptyEntry);

} // namespace

BENCHMARK_MAIN();
