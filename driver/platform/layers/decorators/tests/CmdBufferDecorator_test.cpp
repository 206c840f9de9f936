// The command buffer's decorator: each recording operation reaches the
// command buffer below with its arguments, memories, events and images
// replaced by the ones below, and answers come back. A barrier goes down as
// a copy naming the images and events below, its entries past the inline
// room in a block of the platform's callbacks; without the block nothing
// goes down and the command buffer below is told the recording failed with
// -4.
#include "PlainMemory.h"
#include "TestDoubles.h"

#include "core/CmdBuffer.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "layers/decorators/CmdBufferDecorator.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PlatformDecorator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace Platform;

// Objects below a decorator that only need to be told apart.
class PlainEvent final : public IGpuEvent {
public:
    void Destroy() override {}
    Result GetStatus() const override { return Success; }
    Result Set() override { return Success; }
    Result Reset() override { return Success; }
    // The tests tell events apart by the address of the IGpuEvent itself, so there is no base
    // object to hand out.
    GpuEvent* BaseGpuEvent() override { return nullptr; }
    const GpuEvent* BaseGpuEvent() const override { return nullptr; }
};

// Like the event above, an image matters here by its address: its answers are fixed and a bind
// keeps nothing. A test that needs to see arguments arrive must use a double that records them.
class PlainImage final : public IImage {
public:
    void Destroy() override {}
    Result GetGpuMemoryRequirements(GpuMemoryRequirements*) const override { return Success; }
    Result BindGpuMemory(IGpuMemory*, uint64_t) override { return Success; }
    // Hands out a reference to the member, so the image must outlive whoever keeps the layout.
    const ImageLayoutSummary& GetMemoryLayout() const override { return summary; }
    Result GetSubresourceLayout(const SubresId&, SubresourceLayout*) const override { return Success; }
    Image* BaseImage() override { return nullptr; }
    const Image* BaseImage() const override { return nullptr; }
    ImageLayoutSummary summary = {};
};

// A pool below a decorator that answers each operation with its own word:
// the decorator must pass the arguments and the answer through unchanged.
class PlainQueryPool final : public IQueryPool {
public:
    // Only counts, since the pool is a local of the test and frees itself at the end of the scope.
    // A count, unlike a flag, would also show a second destruction.
    void Destroy() override { ++destroyed; }
    Result GetGpuMemoryRequirements(QueryPoolMemoryRequirements* out) const override {
        // Written through the caller's pointer, so that the test sees 4096 only if the decorator
        // handed down the same structure or copied the result back.
        out->size = 4096;
        // The three answers differ (3, 4 and 5) and none is Success, so a decorator that returned
        // a fixed result or the answer of another operation would be noticed.
        return Result(3);
    }
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override {
        // Keeps the pointer as it arrived. The test compares it with the memory below, which fails
        // if the decorator passes on the wrapped memory it was given.
        bound = memory;
        boundOffset = offset;
        return Result(4);
    }
    Result GetResults(uint32_t flags, uint32_t type, uint32_t first, uint32_t count, const void* mapped, uint64_t* size,
                      void* data, uint64_t stride) override {
        // The four numbers are kept in argument order, so two of them swapped on the way down no
        // longer match the expected list.
        asked = {flags, type, first, count};
        // The pointers are kept for comparison and not read, which lets the test pass a data
        // buffer without contents.
        askedMapped = mapped;
        askedData = data;
        askedStride = stride;
        *size = 77;
        return Result(5);
    }
    QueryPool* BaseQueryPool() override { return base; }
    const QueryPool* BaseQueryPool() const override { return base; }
    // An address with no object behind it: it can be compared, but must not be dereferenced.
    QueryPool* base = reinterpret_cast<QueryPool*>(uintptr_t{0x8200});
    IGpuMemory* bound = nullptr;
    uint64_t boundOffset = 0;
    std::vector<uint32_t> asked;
    const void* askedMapped = nullptr;
    void* askedData = nullptr;
    uint64_t askedStride = 0;
    int destroyed = 0;
};

// A state object below a decorator, counting its destructions.
class PlainState final : public IStateObject {
public:
    void Destroy() override { ++destroyed; }
    const StateObject* BaseState() const override { return base; }
    // As with the pool's base, a bare address for comparison, distinct from the pool's so that the
    // two cannot be confused.
    const StateObject* base = reinterpret_cast<const StateObject*>(uintptr_t{0x8300});
    int destroyed = 0;
};

// A command buffer below a decorator that writes down each call with its
// arguments, naming the objects it is given.
class RecordingCmdBuffer final : public ICmdBuffer {
public:
    // One line for each logged call in the order of arrival. Tests compare the whole list, so a
    // missing, repeated or reordered call shows as well as a wrong argument.
    std::vector<std::string> calls;
    // Names by address. The lookup works because an object and its interface share one address
    // under the single inheritance used by the doubles here; a double with its interface at
    // another offset would come out as "unknown".
    std::map<const void*, std::string> names;
    // What Begin, End and Reset return. A test sets it to check that a failure comes up through
    // the decorator as well as a success.
    Result answer = Success;
    // Set by the tests alone: Begin, End and Reset leave it as it is, so a test that needs the
    // building state has to put it there.
    CmdBufferState state = CmdBufferExecutable;
    CmdBuffer* base = reinterpret_cast<CmdBuffer*>(uintptr_t{0x9000});
    // Deep copies of the barriers that came down.
    std::vector<BarrierInfo> barriers;
    // The copies in `barriers` are shallow: their array pointers may name room that lasts no
    // longer than the call. The entries themselves are therefore copied into these three lists,
    // where index i belongs to the barrier at index i.
    std::vector<std::vector<BarrierTransition>> transitions;
    std::vector<std::vector<const IImage*>> targets;
    std::vector<std::vector<const IGpuEvent*>> events;
    // Errors reported from above, kept apart from `calls` so that tests can check and clear them
    // on their own.
    std::vector<Result> reported;

    // Turns an object into its registered name. An object nobody registered becomes "unknown",
    // which is how a decorator that leaks down in place of the object below it makes the
    // comparison fail.
    std::string N(const void* object) const {
        const auto it = names.find(object);
        // The search with a null key above is harmless; null is told apart here so that an absent
        // optional object reads differently from an unexpected one.
        return object == nullptr ? "null" : it != names.end() ? it->second : "unknown";
    }
    // Builds one line from the call's name and its arguments, joined by colons: Log("copy", "A",
    // "B", 2, "regions") with the names as strings gives "copy:A:B:2:regions". The fold runs left
    // to right, and with no arguments it adds nothing, so Log("else") gives plain "else".
    template <typename... Args> void Log(const char* what, Args... args) {
        std::string line = what;
        ((line += ":" + Text(args)), ...);
        calls.push_back(line);
    }
    // For strings this overload wins over the template below. A bare string literal would pick the
    // template, which cannot convert it, so names have to come as std::string, as N returns them.
    static std::string Text(const std::string& s) { return s; }
    // Numbers take the form of std::to_string, which the expected lists must match: true becomes
    // "1", 1.5f becomes "1.500000", and hexadecimal arguments appear in decimal, so 0xAB becomes
    // "171".
    template <typename T> static std::string Text(T value) { return std::to_string(value); }

    // Writes the call down and frees nothing, so the recorder can still be read after the
    // decorator above has destroyed it.
    void Destroy() override { Log("destroy"); }
    Result Begin(const CmdBufferBuildInfo& info) override {
        Log("begin", info.flags);
        return answer;
    }
    Result End() override {
        Log("end");
        return answer;
    }
    Result Reset(CmdAllocator* allocator, bool returnMemory) override {
        Log("reset", N(allocator), returnMemory);
        return answer;
    }
    // Not logged, so a decorator may ask for the state as often as it likes without disturbing the
    // expected list of calls.
    CmdBufferState State() const override { return state; }
    void ReportRecordingError(Result error) override { reported.push_back(error); }
    void CmdSetEvent(const IGpuEvent* event, uint32_t pipePoint) override { Log("setEvent", N(event), pipePoint); }
    void CmdResetEvent(const IGpuEvent* event, uint32_t pipePoint) override { Log("resetEvent", N(event), pipePoint); }
    // Logs the barrier's own address by name first. A barrier handed through unchanged shows its
    // registered name, while a rewritten copy shows "unknown".
    void CmdBarrier(const BarrierInfo& barrier) override {
        Log("barrier", N(&barrier));
        barriers.push_back(barrier);
        // A list with a null pointer and a count of zero gives an empty vector, since adding zero
        // to null is allowed. A count above zero needs that many readable entries, and they are
        // read before the call returns.
        transitions.emplace_back(barrier.transitions, barrier.transitions + barrier.transitionCount);
        targets.emplace_back(barrier.targets, barrier.targets + barrier.targetWaitCount);
        events.emplace_back(barrier.gpuEvents, barrier.gpuEvents + barrier.gpuEventWaitCount);
    }
    // Names the structure by its address, so the test accepts only the caller's own parameters and
    // not an equal copy of them.
    void CmdBindTargets(const BindTargetParams& params) override { Log("targets", N(&params)); }
    void CmdCopyMemory(const IGpuMemory& src, const IGpuMemory& dst, uint32_t count,
                       const MemoryCopyRegion* regions) override {
        Log("copy", N(&src), N(&dst), count, N(regions));
    }
    void CmdUpdateMemory(const IGpuMemory& dst, uint64_t offset, uint64_t size, const uint32_t* data) override {
        Log("update", N(&dst), offset, size, N(data));
    }
    void CmdFillMemory(const IGpuMemory& dst, uint64_t offset, uint64_t size, uint32_t data) override {
        Log("fill", N(&dst), offset, size, data);
    }
    void CmdResolveImage(const IImage& src, uint32_t srcLayout, const IImage& dst, uint32_t dstLayout, ResolveMode mode,
                         uint32_t count, const ResolveRegion* regions, uint32_t flags) override {
        // The mode is turned into its number first, so ResolveMode(1) is logged as "1".
        Log("resolve", N(&src), srcLayout, N(&dst), dstLayout, uint32_t{mode}, count, N(regions), flags);
    }
    void CmdBindPipeline(uint32_t bindPoint, const Pipeline* pipeline) override {
        Log("pipeline", bindPoint, N(pipeline));
    }
    void CmdBindIndexData(uint64_t gpuAddr, uint32_t count, uint32_t type) override {
        Log("index", gpuAddr, count, type);
    }
    void CmdSetInputAssemblyState(const InputAssemblyStateParams& params) override {
        Log("inputAssembly", params.topology, params.primitiveRestartIndex, params.primitiveRestartEnable);
    }
    void CmdSetPointLineRasterState(const PointLineRasterStateParams& params) override {
        Log("pointLine", params.pointSize, params.lineWidth, params.pointSizeMin, params.pointSizeMax);
    }
    void CmdBindMsaaState(const IStateObject* state) override { Log("msaa", N(state)); }
    void CmdBindColorBlendState(const IStateObject* state) override { Log("blend", N(state)); }
    void CmdBindDepthStencilState(const IStateObject* state) override { Log("depthStencil", N(state)); }
    // Four of the fields are written down; the test's {2, 1, 1, 0, 0} becomes "raster:2:1:1:0".
    void CmdSetTriangleRasterState(const TriangleRasterStateParams& params) override {
        Log("raster", params.fillMode, params.cullMode, params.frontFace, params.provokingVertex);
    }
    void CmdSetDepthBiasState(const DepthBiasParams& params) override {
        Log("depthBias", params.depthBias, params.depthBiasClamp, params.slopeScaledDepthBias);
    }
    void CmdSetStencilRefMasks(const StencilRefMaskParams& params) override {
        // The first and the eighth value stand for the array: the test sets them to 9 and 3 with
        // zeros between, so a shortened or shifted copy would show.
        Log("stencil", params.values[0], params.values[7], params.updateMask);
    }
    // The parameter is a reference to an array of exactly four floats, so an array of another
    // length does not compile. The two ends are logged.
    void CmdSetBlendConst(const float (&constants)[4]) override { Log("blendConst", constants[0], constants[3]); }
    void CmdSetDepthBounds(float minDepth, float maxDepth) override { Log("depthBounds", minDepth, maxDepth); }
    // Viewports and scissors log their count alone; the contents of the entries are not compared.
    void CmdSetViewports(const ViewportParams& params) override { Log("viewports", params.count); }
    void CmdSetScissorRects(const ScissorRectParams& params) override { Log("scissors", params.count); }
    void CmdSetMsaaQuadSamplePattern(uint32_t samples, const MsaaQuadSamplePattern& pattern) override {
        // Reads one entry deep in the table instead of the first, so a pattern that was only
        // partly carried over would not give the expected value.
        Log("samplePattern", samples, pattern.positions[3][15][1]);
    }
    void CmdMemoryAtomic(const IGpuMemory& dst, uint64_t offset, uint64_t data, uint32_t operation) override {
        Log("atomic", N(&dst), offset, data, operation);
    }
    void CmdWriteTimestamp(uint32_t pipePoint, const IGpuMemory& dst, uint64_t offset) override {
        Log("timestamp", pipePoint, N(&dst), offset);
    }
    void CmdUpdateGds(uint32_t pipePoint, uint32_t gdsOffset, uint32_t size, const uint32_t* data) override {
        Log("updateGds", pipePoint, gdsOffset, size, N(data));
    }
    void CmdLoadGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& src, uint64_t offset,
                    uint32_t size) override {
        Log("loadGds", pipePoint, gdsOffset, N(&src), offset, size);
    }
    void CmdStoreGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& dst, uint64_t offset, uint32_t size,
                     bool wait) override {
        Log("storeGds", pipePoint, gdsOffset, N(&dst), offset, size, wait);
    }
    void CmdSetPredication(const PredicationParams& params) override { Log("predication", N(&params)); }
    void CmdIf(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask, uint32_t func) override {
        Log("if", N(&memory), offset, data, mask, func);
    }
    void CmdElse() override { Log("else"); }
    void CmdEndIf() override { Log("endIf"); }
    void CmdWhile(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask, uint32_t func) override {
        Log("while", N(&memory), offset, data, mask, func);
    }
    void CmdEndWhile() override { Log("endWhile"); }
    void CmdWaitRegisterValue(uint32_t reg, uint32_t data, uint32_t mask, uint32_t func) override {
        Log("waitRegister", reg, data, mask, func);
    }
    void CmdWaitMemoryValue(const IGpuMemory& memory, uint64_t offset, uint32_t data, uint32_t mask,
                            uint32_t func) override {
        Log("waitMemory", N(&memory), offset, data, mask, func);
    }
    void CmdCopyRegisterToMemory(uint32_t reg, const IGpuMemory& dst, uint64_t offset) override {
        Log("copyRegister", reg, N(&dst), offset);
    }
    void CmdInsertTraceMarker(uint32_t type, uint32_t data) override { Log("marker", type, data); }
    void CmdBeginQuery(IQueryPool& pool, uint32_t type, uint32_t slot, uint32_t flags) override {
        Log("beginQuery", N(&pool), type, slot, flags);
    }
    void CmdEndQuery(IQueryPool& pool, uint32_t type, uint32_t slot) override { Log("endQuery", N(&pool), type, slot); }
    void CmdResetQueryPool(IQueryPool& pool, uint32_t first, uint32_t count) override {
        Log("resetQueries", N(&pool), first, count);
    }
    void CmdCopyQueryResults(IQueryPool& pool, uint32_t type, uint32_t first, uint32_t count, const IGpuMemory& dst,
                             uint64_t offset, uint32_t flags) override {
        Log("copyQueries", N(&pool), type, first, count, N(&dst), offset, flags);
    }
    void CmdSetUserData(uint32_t bindPoint, uint32_t first, uint32_t count, const uint32_t* values) override {
        Log("userData", bindPoint, first, count, N(values));
    }
    void CmdDraw(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { Log("draw", a, b, c, d); }
    // The third argument is signed, unlike its neighbours: -7 has to arrive as "-7" and not as a
    // large unsigned number.
    void CmdDrawIndexed(uint32_t a, uint32_t b, int32_t c, uint32_t d, uint32_t e) override {
        Log("drawIndexed", a, b, c, d, e);
    }
    void CmdDrawIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride, uint32_t maximum,
                              const IGpuMemory* count, uint64_t countOffset) override {
        // The count memory is optional and comes as a pointer, so null is a valid argument and is
        // logged as "null". The argument memory is a reference and has no such case.
        Log("drawIndirect", N(&memory), offset, stride, maximum, N(count), countOffset);
    }
    void CmdDrawIndexedIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride, uint32_t maximum,
                                     const IGpuMemory* count, uint64_t countOffset) override {
        Log("drawIndexedIndirect", N(&memory), offset, stride, maximum, N(count), countOffset);
    }
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override { Log("dispatch", x, y, z); }
    void CmdDispatchIndirect(const IGpuMemory& memory, uint64_t offset) override {
        Log("dispatchIndirect", N(&memory), offset);
    }
    void CmdDispatchOffset(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) override {
        Log("dispatchOffset", a, b, c, d, e, f);
    }
    CmdBuffer* BaseCmdBuffer() override { return base; }
    const CmdBuffer* BaseCmdBuffer() const override { return base; }
};

// Builds a decorator over `below` in raw storage owned by `keep`, with no device. The storage is
// released as plain bytes, so the decorator's destructor runs only if the test calls Destroy. With
// the device null, such a decorator suits only operations that do not need it; the barrier fixture
// further down supplies a real one.
template <typename Decorator, typename Below>
Decorator* Wrap(std::vector<std::unique_ptr<unsigned char[]>>& keep, Below* below) {
    // The block is exactly the decorator's size and stays in place when `keep` grows, because only
    // the owning pointers move. Earlier returned decorators therefore remain valid.
    keep.emplace_back(new unsigned char[sizeof(Decorator)]);
    return new (keep.back().get()) Decorator(below, nullptr);
}

// A pool's decorator hands a bind the memory below (null stays null) and
// every answer up as the pool below gave it; its destruction destroys the
// pool below.
TEST(QueryPoolDecorator, ForwardsEveryOperationWithTheMemoryBelow) {
    std::vector<std::unique_ptr<unsigned char[]>> keep;
    PlainQueryPool below;
    LayerTests::PlainMemory memory;
    // The cast makes the template see the interface type, so the decorator is given the very
    // pointer type it forwards to.
    auto* pool = Wrap<Layers::QueryPoolDecorator>(keep, static_cast<IQueryPool*>(&below));
    auto* wrapped = Wrap<Layers::GpuMemoryDecorator>(keep, static_cast<IGpuMemory*>(&memory));
    QueryPoolMemoryRequirements needs{};
    EXPECT_EQ(pool->GetGpuMemoryRequirements(&needs), Result(3));
    EXPECT_EQ(needs.size, 4096u);
    // The wrapped memory goes in and the plain one must come out below, while the offset of 256
    // and the answer pass untouched.
    EXPECT_EQ(pool->BindGpuMemory(wrapped, 256), Result(4));
    EXPECT_EQ(below.bound, &memory);
    EXPECT_EQ(below.boundOffset, 256u);
    // Run after a bind of real memory, so that `bound` has to change from &memory to null: a bind
    // that was dropped would leave the old pointer behind.
    EXPECT_EQ(pool->BindGpuMemory(nullptr, 0), Result(4));
    EXPECT_EQ(below.bound, nullptr);
    uint64_t size = 0;
    uint8_t data[16];
    const uint8_t mapped[16] = {};
    // The numbers 1 to 4 are all different, so each argument can be traced to its place; a stride
    // of 8 and two separate buffers do the same for the rest.
    EXPECT_EQ(pool->GetResults(1, 2, 3, 4, mapped, &size, data, 8), Result(5));
    EXPECT_EQ(below.asked, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(below.askedMapped, mapped);
    EXPECT_EQ(below.askedData, data);
    EXPECT_EQ(below.askedStride, 8u);
    // `size` started at 0, so 77 can only have come through the caller's pointer from the pool
    // below.
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(pool->BaseQueryPool(), below.base);
    EXPECT_EQ(Layers::QueryPoolDecorator::NextOf(pool), &below);
    EXPECT_EQ(Layers::QueryPoolDecorator::NextOf(nullptr), nullptr);
    // Kept for last, since the decorator must not be used after it has been destroyed. The pool
    // below only counts and can still be read.
    pool->Destroy();
    EXPECT_EQ(below.destroyed, 1);
}

// A palette and an experiment below their decorators, writing down each
// call with the memory a bind names.
struct RecordingPalette final : IBorderColorPalette {
    void Destroy() override { calls.push_back("destroy"); }
    // The first number is the size, the one the test checks. The query itself is not written down,
    // so it has no entry in the expected calls.
    GpuMemoryRequirements GetGpuMemoryRequirements() const override { return {64, 256, 1, {}}; }
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override {
        bound = memory;
        // The log holds the offset alone; the memory is kept in `bound`, where the test can
        // compare it by address.
        calls.push_back("bind:" + std::to_string(offset));
        return Result(4);
    }
    Result Update(uint32_t first, uint32_t count, const void* colors) override {
        calls.push_back("update:" + std::to_string(first) + ":" + std::to_string(count));
        updated = colors;
        return Result(5);
    }
    BorderColorPalette* BasePalette() override { return base; }
    BorderColorPalette* base = reinterpret_cast<BorderColorPalette*>(uintptr_t{0x5000});
    IGpuMemory* bound = nullptr;
    const void* updated = nullptr;
    std::vector<std::string> calls;
};

struct RecordingExperiment final : IPerfExperiment {
    void Destroy() override { calls.push_back("destroy"); }
    // A const operation that still writes to the log, which is why `calls` has to be mutable.
    Result GetGpuMemoryRequirements(PerfMemoryRequirements*) const override { return Log("requirements"); }
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override {
        bound = memory;
        return Log("bind:" + std::to_string(offset));
    }
    // Logs the event id, the fourth field of the structure: the test's {0, 6, 0, 9, 0, {}} gives
    // "counter:9".
    Result AddCounter(const PerfCounterInfo& info) override { return Log("counter:" + std::to_string(info.eventId)); }
    Result GetGlobalCounterLayout(uint32_t*, PerfCounterLayoutEntry*) const override { return Log("counters"); }
    Result AddThreadTrace(const ThreadTraceInfo&) override { return Log("trace"); }
    Result GetThreadTraceLayout(uint32_t*, ThreadTraceLayoutEntry*) const override { return Log("traces"); }
    Result GetSpmTraceLayout(SpmTraceLayout*, uint32_t*, SpmCounterLayoutEntry*) const override {
        return Log("spmLayout");
    }
    Result AddSpmTrace(const SpmTraceInfo&) override { return Log("spm"); }
    Result Finalize() override { return Log("finalize"); }
    PerfExperiment* BasePerfExperiment() override { return base; }
    // Writes the call down and answers with the length of the list so far, so each answer is
    // unique to its call. The first call gives Result(1), the second Result(2). Destroy writes to
    // the list directly, because it has no answer to give.
    Result Log(const std::string& call) const {
        calls.push_back(call);
        return Result(static_cast<int32_t>(calls.size()));
    }
    PerfExperiment* base = reinterpret_cast<PerfExperiment*>(uintptr_t{0x6000});
    IGpuMemory* bound = nullptr;
    mutable std::vector<std::string> calls;
};

// Each decorator hands a bind the memory below (null stays null), every
// other call and answer as they are, and its destruction to the object below.
TEST(SmallObjectDecorators, PalettesAndExperimentsForwardEveryCallWithTheMemoryBelow) {
    std::vector<std::unique_ptr<unsigned char[]>> keep;
    LayerTests::PlainMemory memory;
    // One wrapped memory serves both decorators, as the unwrapping depends on the memory's
    // decorator and not on the object it is bound to.
    auto* wrapped = Wrap<Layers::GpuMemoryDecorator>(keep, static_cast<IGpuMemory*>(&memory));

    RecordingPalette paletteBelow;
    auto* palette = Wrap<Layers::BorderColorPaletteDecorator>(keep, static_cast<IBorderColorPalette*>(&paletteBelow));
    EXPECT_EQ(palette->GetGpuMemoryRequirements().size, 64u);
    EXPECT_EQ(palette->BindGpuMemory(wrapped, 512), Result(4));
    EXPECT_EQ(paletteBelow.bound, &memory);
    // The second bind has to replace the memory noted by the first, so a null that never arrived
    // would be seen.
    EXPECT_EQ(palette->BindGpuMemory(nullptr, 0), Result(4));
    EXPECT_EQ(paletteBelow.bound, nullptr);
    const uint32_t colors[4] = {};
    EXPECT_EQ(palette->Update(1, 2, colors), Result(5));
    EXPECT_EQ(paletteBelow.updated, colors);
    EXPECT_EQ(palette->BasePalette(), paletteBelow.base);
    palette->Destroy();
    EXPECT_EQ(paletteBelow.calls, (std::vector<std::string>{"bind:512", "bind:0", "update:1:2", "destroy"}));

    RecordingExperiment experimentBelow;
    auto* experiment = Wrap<Layers::PerfExperimentDecorator>(keep, static_cast<IPerfExperiment*>(&experimentBelow));
    PerfMemoryRequirements needs{};
    uint32_t count = 0;
    // From here the expected results simply count the calls, from 1 to 10. Adding, removing or
    // moving a call shifts every later number and the list at the end.
    EXPECT_EQ(experiment->GetGpuMemoryRequirements(&needs), Result(1));
    EXPECT_EQ(experiment->BindGpuMemory(wrapped, 256), Result(2));
    EXPECT_EQ(experimentBelow.bound, &memory);
    EXPECT_EQ(experiment->AddCounter({0, 6, 0, 9, 0, {}}), Result(3));
    EXPECT_EQ(experiment->GetGlobalCounterLayout(&count, nullptr), Result(4));
    EXPECT_EQ(experiment->AddThreadTrace(ThreadTraceInfo{}), Result(5));
    EXPECT_EQ(experiment->GetThreadTraceLayout(&count, nullptr), Result(6));
    // The outer pointers are null because the recorder does not look at them; what counts is that
    // the call arrives and its answer comes back.
    EXPECT_EQ(experiment->GetSpmTraceLayout(nullptr, &count, nullptr), Result(7));
    EXPECT_EQ(experiment->AddSpmTrace(SpmTraceInfo{}), Result(8));
    EXPECT_EQ(experiment->Finalize(), Result(9));
    // Binding null comes late, as the tenth call, after real memory was bound by the second.
    EXPECT_EQ(experiment->BindGpuMemory(nullptr, 0), Result(10));
    EXPECT_EQ(experimentBelow.bound, nullptr);
    EXPECT_EQ(experiment->BasePerfExperiment(), experimentBelow.base);
    experiment->Destroy();
    EXPECT_EQ(experimentBelow.calls,
              (std::vector<std::string>{"requirements", "bind:256", "counter:9", "counters", "trace", "traces",
                                        "spmLayout", "spm", "finalize", "bind:0", "destroy"}));
}

// Makes each recording call once through the decorator, with arguments chosen so that they can be
// told apart, and compares the complete log at the end. A new operation on the interface needs a
// call here, a matching line in the list and a Log in the recorder.
TEST(CmdBufferDecorator, EveryCallReachesTheCommandBufferBelowWithTheObjectsBelow) {
    // The whole sequence runs once with success and once with a failure. The operations without a
    // result must go down the same way in both rounds, since the expected list does not depend on
    // the answer.
    for (const Result answer : {Success, ErrorUnavailable}) {
        std::vector<std::unique_ptr<unsigned char[]>> keep;
        RecordingCmdBuffer below;
        below.answer = answer;
        LayerTests::PlainMemory memoryA, memoryB;
        PlainEvent event;
        PlainImage imageA, imageB;
        auto* a = Wrap<Layers::GpuMemoryDecorator>(keep, &memoryA);
        auto* b = Wrap<Layers::GpuMemoryDecorator>(keep, &memoryB);
        auto* e = Wrap<Layers::GpuEventDecorator>(keep, &event);
        auto* ia = Wrap<Layers::ImageDecorator>(keep, &imageA);
        auto* ib = Wrap<Layers::ImageDecorator>(keep, &imageB);
        // Empty, so it names no image or event to replace and is expected to go down as the same
        // object. That also suits this decorator, which was built without a device.
        const BarrierInfo barrier = {};
        const BindTargetParams targets = {};
        const PredicationParams predication = {};
        const MemoryCopyRegion regions[2] = {};
        const ResolveRegion resolves[1] = {};
        const uint32_t data[4] = {};
        // Pipelines and allocators have no decorator in this test and are passed as they are. Both
        // are bare addresses that serve for naming and must not be dereferenced.
        const auto* pipeline = reinterpret_cast<const Pipeline*>(uintptr_t{0x8000});
        const auto* allocator = reinterpret_cast<CmdAllocator*>(uintptr_t{0x8100});
        PlainQueryPool queries;
        auto* pool = Wrap<Layers::QueryPoolDecorator>(keep, static_cast<IQueryPool*>(&queries));
        // Only the objects below are registered, not their decorators. If `a` itself went down in
        // place of memoryA, the log would read "unknown" and not "A".
        below.names = {{&memoryA, "A"},      {&memoryB, "B"},        {&event, "E"},         {&imageA, "IA"},
                       {&imageB, "IB"},      {&barrier, "barrier"},  {&targets, "targets"}, {&predication, "pred"},
                       {regions, "regions"}, {resolves, "resolves"}, {data, "data"},        {pipeline, "pipeline"},
                       {allocator, "alloc"}, {&queries, "pool"}};
        PlainState msaa, blend;
        auto* m = Wrap<Layers::StateObjectDecorator>(keep, static_cast<IStateObject*>(&msaa));
        auto* bl = Wrap<Layers::StateObjectDecorator>(keep, static_cast<IStateObject*>(&blend));
        below.names.insert({{&msaa, "msaa"}, {&blend, "blend"}});
        auto* cmd = Wrap<Layers::CmdBufferDecorator>(keep, static_cast<ICmdBuffer*>(&below));

        CmdBufferBuildInfo build = {};
        build.flags = 5;
        EXPECT_EQ(cmd->Begin(build), answer);
        cmd->CmdSetEvent(e, 3);
        // Covers the null event next to the wrapped one above: it has to arrive as null and not be
        // taken for a decorator.
        cmd->CmdResetEvent(nullptr, 4);
        cmd->CmdBarrier(barrier);
        cmd->CmdBindTargets(targets);
        cmd->CmdCopyMemory(*a, *b, 2, regions);
        cmd->CmdUpdateMemory(*b, 16, 32, data);
        cmd->CmdFillMemory(*a, 8, 64, 0xABu);
        cmd->CmdResolveImage(*ia, 1, *ib, 2, ResolveMode(1), 1, resolves, 7);
        cmd->CmdBindPipeline(1, pipeline);
        cmd->CmdBindIndexData(0x1000, 36, 2);
        cmd->CmdSetInputAssemblyState({11, 0xFFFF, true});
        cmd->CmdSetPointLineRasterState({1.5f, 2.0f, 0.25f, 8.0f});
        cmd->CmdBindMsaaState(m);
        cmd->CmdBindColorBlendState(bl);
        // A null state is valid and must stay null, while the two binds before it are unwrapped to
        // "msaa" and "blend".
        cmd->CmdBindDepthStencilState(nullptr);
        cmd->CmdSetTriangleRasterState({2, 1, 1, 0, 0});
        cmd->CmdSetDepthBiasState({1.0f, 0.5f, 0.25f});
        cmd->CmdSetStencilRefMasks({{9, 0, 0, 0, 0, 0, 0, 3}, 0xFF});
        const float constants[4] = {0.5f, 0, 0, 0.75f};
        cmd->CmdSetBlendConst(constants);
        cmd->CmdSetDepthBounds(0.125f, 0.875f);
        ViewportParams viewports = {};
        viewports.count = 3;
        cmd->CmdSetViewports(viewports);
        ScissorRectParams scissors = {};
        scissors.count = 2;
        cmd->CmdSetScissorRects(scissors);
        MsaaQuadSamplePattern pattern = {};
        // A negative value, so a sign lost on the way down would also be seen.
        pattern.positions[3][15][1] = -8;
        cmd->CmdSetMsaaQuadSamplePattern(4, pattern);
        cmd->CmdMemoryAtomic(*a, 24, 99, 21);
        cmd->CmdWriteTimestamp(2, *b, 40);
        cmd->CmdUpdateGds(1, 12, 16, data);
        cmd->CmdLoadGds(1, 8, *a, 48, 4);
        cmd->CmdStoreGds(2, 4, *b, 56, 8, true);
        cmd->CmdSetPredication(predication);
        cmd->CmdIf(*a, 64, 1, 0xFF, 2);
        cmd->CmdElse();
        cmd->CmdEndIf();
        cmd->CmdWhile(*b, 72, 3, 0xF0, 5);
        cmd->CmdEndWhile();
        cmd->CmdWaitRegisterValue(0x2C, 6, 0xF, 3);
        cmd->CmdWaitMemoryValue(*a, 80, 7, 0xFF00, 6);
        cmd->CmdCopyRegisterToMemory(0x30, *b, 88);
        cmd->CmdInsertTraceMarker(1, 0x55);
        cmd->CmdBeginQuery(*pool, 2, 3, 1);
        cmd->CmdEndQuery(*pool, 2, 3);
        cmd->CmdResetQueryPool(*pool, 4, 5);
        cmd->CmdCopyQueryResults(*pool, 0, 6, 7, *b, 104, 17);
        cmd->CmdSetUserData(1, 2, 4, data);
        cmd->CmdDraw(1, 2, 3, 4);
        cmd->CmdDrawIndexed(5, 6, -7, 8, 9);
        // This draw has a count memory and the indexed one below has none, which covers both the
        // unwrapped and the null form of the optional argument.
        cmd->CmdDrawIndirectMulti(*a, 16, 20, 3, b, 8);
        cmd->CmdDrawIndexedIndirectMulti(*b, 32, 24, 1, nullptr, 0);
        cmd->CmdDispatch(10, 11, 12);
        cmd->CmdDispatchIndirect(*a, 96);
        cmd->CmdDispatchOffset(1, 2, 3, 4, 5, 6);
        EXPECT_EQ(cmd->End(), answer);
        EXPECT_EQ(cmd->State(), CmdBufferExecutable);
        // The pointer was declared to const for the table of names, so const is taken off again to
        // fit the signature. Nothing is written through it.
        EXPECT_EQ(cmd->Reset(const_cast<CmdAllocator*>(allocator), true), answer);
        EXPECT_EQ(cmd->BaseCmdBuffer(), below.base);
        // The cast selects the const overload, which the call above on a non-const pointer does
        // not reach.
        EXPECT_EQ(static_cast<const ICmdBuffer*>(cmd)->BaseCmdBuffer(), below.base);
        EXPECT_EQ(Layers::CmdBufferDecorator::NextOf(cmd), &below);
        EXPECT_EQ(Layers::CmdBufferDecorator::NextOf(nullptr), nullptr);
        EXPECT_EQ(m->BaseState(), msaa.base);
        // Only this state is destroyed through its decorator. The other wrappers just lose their
        // storage when `keep` goes out of scope.
        m->Destroy();
        EXPECT_EQ(msaa.destroyed, 1);
        // The last call on the decorator, and expected as the last line of the log.
        cmd->Destroy();

        // The calls in their order. State, the base objects and the NextOf lookups leave no line,
        // because the recorder does not log them.
        EXPECT_EQ(below.calls, (std::vector<std::string>{"begin:5",
                                                         "setEvent:E:3",
                                                         "resetEvent:null:4",
                                                         "barrier:barrier",
                                                         "targets:targets",
                                                         "copy:A:B:2:regions",
                                                         "update:B:16:32:data",
                                                         "fill:A:8:64:171",
                                                         "resolve:IA:1:IB:2:1:1:resolves:7",
                                                         "pipeline:1:pipeline",
                                                         "index:4096:36:2",
                                                         "inputAssembly:11:65535:1",
                                                         "pointLine:1.500000:2.000000:0.250000:8.000000",
                                                         "msaa:msaa",
                                                         "blend:blend",
                                                         "depthStencil:null",
                                                         "raster:2:1:1:0",
                                                         "depthBias:1.000000:0.500000:0.250000",
                                                         "stencil:9:3:255",
                                                         "blendConst:0.500000:0.750000",
                                                         "depthBounds:0.125000:0.875000",
                                                         "viewports:3",
                                                         "scissors:2",
                                                         "samplePattern:4:-8",
                                                         "atomic:A:24:99:21",
                                                         "timestamp:2:B:40",
                                                         "updateGds:1:12:16:data",
                                                         "loadGds:1:8:A:48:4",
                                                         "storeGds:2:4:B:56:8:1",
                                                         "predication:pred",
                                                         "if:A:64:1:255:2",
                                                         "else",
                                                         "endIf",
                                                         "while:B:72:3:240:5",
                                                         "endWhile",
                                                         "waitRegister:44:6:15:3",
                                                         "waitMemory:A:80:7:65280:6",
                                                         "copyRegister:48:B:88",
                                                         "marker:1:85",
                                                         "beginQuery:pool:2:3:1",
                                                         "endQuery:pool:2:3",
                                                         "resetQueries:pool:4:5",
                                                         "copyQueries:pool:0:6:7:B:104:17",
                                                         "userData:1:2:4:data",
                                                         "draw:1:2:3:4",
                                                         "drawIndexed:5:6:-7:8:9",
                                                         "drawIndirect:A:16:20:3:B:8",
                                                         "drawIndexedIndirect:B:32:24:1:null:0",
                                                         "dispatch:10:11:12",
                                                         "dispatchIndirect:A:96",
                                                         "dispatchOffset:1:2:3:4:5:6",
                                                         "end",
                                                         "reset:alloc:1",
                                                         "destroy"}));
    }
}

// A command buffer decorator over the recorder, owned by a device decorator
// whose platform decorator allocates through a counting allocator.
class CmdBufferBarrierTest : public ::testing::Test {
protected:
    // Builds the chain from the bottom up: the allocator gives the callbacks, the platform takes
    // them, the device takes the platform, and the command buffer takes the recorder and the
    // device.
    CmdBufferBarrierTest()
        : callbacks(allocator.Callbacks()), platform(callbacks, nullptr, 0), device(&platform, nullptr),
          cmd(&below, &device) {
        // The recorder's Begin does not change its state, so the tests would otherwise see it as
        // executable, a state in which barriers are ignored.
        below.state = CmdBufferBuilding;
    }

    // `count` images, each with its decorator, kept for the test.
    std::vector<IImage*> Images(size_t count) {
        // Adds to the images already kept, so the indices of ImageBelow run on across calls. With
        // a single call in a test, entry i of the result is the decorator of ImageBelow(i).
        std::vector<IImage*> out;
        for (size_t i = 0; i < count; ++i) {
            images.push_back(std::make_unique<PlainImage>());
            // Raw storage for one decorator, built in place on the next line. The vector releases
            // the bytes without running the destructor.
            decorators.emplace_back(new unsigned char[sizeof(Layers::ImageDecorator)]);
            out.push_back(new (decorators.back().get()) Layers::ImageDecorator(images.back().get(), &device));
        }
        return out;
    }
    // The object a barrier must name below in place of the decorator with the same index.
    const IImage* ImageBelow(size_t i) const { return images[i].get(); }
    // `count` events, each with its decorator, kept for the test.
    std::vector<IGpuEvent*> Events(size_t count) {
        std::vector<IGpuEvent*> out;
        for (size_t i = 0; i < count; ++i) {
            events.push_back(std::make_unique<PlainEvent>());
            // Shares the storage list with the images; the events below are kept in a list of
            // their own, so both kinds count from zero.
            decorators.emplace_back(new unsigned char[sizeof(Layers::GpuEventDecorator)]);
            out.push_back(new (decorators.back().get()) Layers::GpuEventDecorator(events.back().get(), &device));
        }
        return out;
    }
    const IGpuEvent* EventBelow(size_t i) const { return events[i].get(); }
    // Counts the recorded allocations of one kind. Blocks already given back still count, so tests
    // compare the number before and after a barrier, while Outstanding tells whether anything is
    // still held.
    uint64_t ScratchBlocks() {
        const std::vector<uint32_t> kinds = allocator.Kinds();
        // std::count gives a signed number; the cast makes it comparable with the unsigned values
        // in the tests.
        return static_cast<uint64_t>(std::count(kinds.begin(), kinds.end(), 0x80000002u));
    }

    // The order of these members matters: they are constructed in the order of declaration, and
    // each of callbacks, platform, device and cmd uses one declared before it. Moving cmd above
    // device or below would hand it the address of an object not yet built.
    TestDoubles::CountingAllocator allocator;
    AllocCallbacks callbacks;
    Layers::PlatformDecorator platform;
    Layers::DeviceDecorator device;
    RecordingCmdBuffer below;
    Layers::CmdBufferDecorator cmd;
    // Held by pointer, so the addresses given to the decorators stay valid while the vectors grow.
    std::vector<std::unique_ptr<PlainImage>> images;
    std::vector<std::unique_ptr<PlainEvent>> events;
    std::vector<std::unique_ptr<unsigned char[]>> decorators;
};

// Sends one barrier with all lists filled, then smaller ones with a single kind of object, and
// last one with nothing to replace. All are small enough for the inline room.
TEST_F(CmdBufferBarrierTest, ABarrierReachesTheCommandBufferBelowNamingTheImagesBelow) {
    const std::vector<IImage*> mine = Images(3);
    const std::vector<IGpuEvent*> waits = Events(3);
    const uint32_t pipePoints[2] = {1, 6};
    // A null wait is skipped below and stays null.
    const IGpuEvent* eventList[3] = {waits[1], nullptr, waits[0]};
    const IGpuEvent* split = waits[2];
    // A memory transition, two image transitions, and a null target that
    // stands for all memory.
    const BarrierTransition transitions[3] = {
        {0x4, 0x8, nullptr, {}, 0, 0},
        {0x1, 0x2, mine[0], {1, 2, 3, 4, 5}, 0x10, 0x20},
        {0x3, 0x4, mine[1], {0, 0, 1, 0, 1}, 0x30, 0x40},
    };
    const IImage* targets[3] = {mine[2], nullptr, mine[0]};
    // In field order: flags 2, wait point 3, two pipe points, three event waits, three targets,
    // three transitions, the split event and reason 1. The checks below go through them in about
    // the same order.
    const BarrierInfo barrier = {2, 3, 2, pipePoints, 3, eventList, 3, targets, 3, transitions, split, 1};
    cmd.CmdBarrier(barrier);

    // An ASSERT, because the lines after it index the first entry and could not go on without it.
    ASSERT_EQ(below.barriers.size(), 1u);
    const BarrierInfo& got = below.barriers[0];
    EXPECT_NE(&got, &barrier);
    EXPECT_EQ(got.flags, 2u);
    EXPECT_EQ(got.waitPoint, 3u);
    EXPECT_EQ(got.pipePointWaitCount, 2u);
    // Pipe points name no objects, so the caller's array itself is passed on and the pointer stays
    // the same.
    EXPECT_EQ(got.pipePoints, pipePoints);
    EXPECT_EQ(got.gpuEventWaitCount, 3u);
    // The caller listed event 1 before event 0, with null between them. The order has to be kept,
    // as a result built by index alone would give 0 first.
    EXPECT_EQ(below.events[0], (std::vector<const IGpuEvent*>{EventBelow(1), nullptr, EventBelow(0)}));
    EXPECT_EQ(got.splitEvent, EventBelow(2));
    EXPECT_EQ(got.reason, 1u);
    EXPECT_EQ(below.targets[0], (std::vector<const IImage*>{ImageBelow(2), nullptr, ImageBelow(0)}));
    ASSERT_EQ(below.transitions[0].size(), 3u);
    // What each transition must name below: null for the memory transition, then the images behind
    // mine[0] and mine[1].
    const IImage* expected[3] = {nullptr, ImageBelow(0), ImageBelow(1)};
    for (uint32_t i = 0; i < 3; ++i) {
        const BarrierTransition& t = below.transitions[0][i];
        EXPECT_EQ(t.image, expected[i]) << i;
        EXPECT_EQ(t.srcCacheMask, transitions[i].srcCacheMask) << i;
        EXPECT_EQ(t.dstCacheMask, transitions[i].dstCacheMask) << i;
        // Compares the bytes of the whole range at once, so {1, 2, 3, 4, 5} has to arrive with
        // every field in its place.
        EXPECT_EQ(std::memcmp(&t.range, &transitions[i].range, sizeof t.range), 0) << i;
        EXPECT_EQ(t.oldLayout, transitions[i].oldLayout) << i;
        EXPECT_EQ(t.newLayout, transitions[i].newLayout) << i;
    }
    // Replacing the pointers in place would give the right result below, yet spoil a barrier the
    // caller may use again; these three checks rule that out for each list.
    EXPECT_EQ(transitions[1].image, mine[0]) << "the caller's barrier is left as it was";
    EXPECT_EQ(targets[0], mine[2]);
    EXPECT_EQ(eventList[0], waits[1]);

    // Events alone are the layer's too: the split event of an acquire half
    // and the waits of a barrier of no image go down as the events below.
    const BarrierInfo acquire = {2, 1, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, split, 0};
    cmd.CmdBarrier(acquire);
    EXPECT_EQ(below.barriers.back().splitEvent, EventBelow(2));
    // Takes two of the three entries of the list, so exactly event 1 and null are expected: the
    // count decides, not the length of the array.
    const BarrierInfo waitsOnly = {0, 1, 0, nullptr, 2, eventList, 0, nullptr, 0, nullptr, nullptr, 1};
    cmd.CmdBarrier(waitsOnly);
    EXPECT_EQ(below.events.back(), (std::vector<const IGpuEvent*>{EventBelow(1), nullptr}));
    // The barrier before this one had a split event; null here shows that it was not carried over.
    EXPECT_EQ(below.barriers.back().splitEvent, nullptr);

    // Naming no image, a barrier goes down as it came.
    const BarrierInfo memoryOnly = {0, 1, 2, pipePoints, 0, nullptr, 0, nullptr, 1, transitions, nullptr, 0};
    // Only this barrier's address has a name now, so the line checked below can appear only if the
    // caller's own object went down. A copy would read "barrier:unknown".
    below.names = {{&memoryOnly, "memoryOnly"}};
    cmd.CmdBarrier(memoryOnly);
    EXPECT_EQ(below.calls.back(), "barrier:memoryOnly");
    // None of the barriers so far took a block, since no list had more than three entries.
    EXPECT_EQ(ScratchBlocks(), 0u);
    EXPECT_EQ(cmd.End(), Success);
}

// Tries each list at exactly its inline room and one entry past it, first with allocations failing
// and then with them working. That fixes the boundary on both sides and shows that a failed
// barrier does not spoil the next one.
TEST_F(CmdBufferBarrierTest, EntriesPastTheInlineRoomTakeABlockOrFailTheRecordingBelow) {
    constexpr uint32_t Lists = Layers::CmdBufferDecorator::InlineBarrierEntries;
    constexpr uint32_t Records = Layers::CmdBufferDecorator::InlineBarrierTransitions;
    // The test relies on this twice. Different rooms reveal a list checked against the wrong
    // limit, and Records + 1 images are then enough to fill the targets up to Lists + 1 as well.
    static_assert(Records > Lists, "transitions have the larger room");
    const std::vector<IImage*> mine = Images(Records + 1);
    const std::vector<IGpuEvent*> waits = Events(Lists + 1);
    std::vector<BarrierTransition> transitions;
    for (IImage* image : mine) {
        // Transition i names mine[i], so the image expected below for any entry follows from its
        // index.
        transitions.push_back({0, 0, image, {}, 1, 2});
    }
    enum List { Transitions, Targets, Waits };
    // Fills one list and leaves the others empty, so a block can only be due to the list being
    // tested. The barrier points into the vectors above, which must not change while it is used.
    const auto make = [&](List list, uint32_t count) {
        BarrierInfo info{};
        if (list == Targets) {
            info.targetWaitCount = count;
            info.targets = const_cast<const IImage* const*>(mine.data());
        } else if (list == Waits) {
            info.gpuEventWaitCount = count;
            info.gpuEvents = const_cast<const IGpuEvent* const*>(waits.data());
        } else {
            info.transitionCount = count;
            info.transitions = transitions.data();
        }
        return info;
    };
    for (const List list : {Transitions, Targets, Waits}) {
        SCOPED_TRACE(list == Targets ? "targets" : list == Waits ? "events" : "transitions");
        // The number of entries that still fit without a block: the larger one for transitions,
        // the smaller one for targets and events.
        const uint32_t room = list == Transitions ? Records : Lists;
        // Cleared in each round so that the indices start again: entry 0 is then the barrier that
        // fits and entry 1 the one that took a block.
        below.barriers.clear();
        below.transitions.clear();
        below.targets.clear();
        below.events.clear();
        ASSERT_EQ(cmd.Begin({}), Success);
        // Counted after Begin, so anything allocated by Begin or by an earlier round does not
        // enter the comparison.
        const uint64_t blocks = ScratchBlocks();
        // From here the next allocation fails, until the call with -1 below lifts it. A barrier
        // that fits has to succeed even so.
        allocator.FailAfter(0);
        cmd.CmdBarrier(make(list, room));
        EXPECT_EQ(below.barriers.size(), 1u) << "the inline room needs no block";
        cmd.CmdBarrier(make(list, room + 1));
        EXPECT_EQ(below.barriers.size(), 1u) << "the barrier without its block never went down";
        allocator.FailAfter(-1);
        EXPECT_EQ(ScratchBlocks(), blocks);
        // Exactly one error: the barrier that fitted reported nothing and the one past the room
        // reported once. The call itself has no result, so this report is how the failure becomes
        // known.
        EXPECT_EQ(below.reported, std::vector<Result>{ErrorOutOfMemory});
        // Emptied so that the check at the end of the round sees only what the repeated barrier
        // reports.
        below.reported.clear();

        // The same barrier again, now with memory to be had. It has to go down whole and take
        // exactly one block.
        cmd.CmdBarrier(make(list, room + 1));
        EXPECT_EQ(ScratchBlocks(), blocks + 1);
        // Two and not three: the barrier that fitted and the repeated one. The refused one left no
        // entry, so the repeated one has index 1.
        ASSERT_EQ(below.barriers.size(), 2u);
        if (list == Waits) {
            // Index `room` is the last entry and the first past the inline room, so it shows that
            // the block was filled to its end. at() throws on a shorter list where [] would read
            // past it.
            EXPECT_EQ(below.events[1].at(room), EventBelow(room));
        } else {
            const IImage* last = list == Targets ? below.targets[1].at(room) : below.transitions[1].at(room).image;
            EXPECT_EQ(last, ImageBelow(room));
        }
        EXPECT_TRUE(below.reported.empty());
    }
    // Past the recording, the layer below ignores barriers: so does this one.
    below.state = CmdBufferExecutable;
    // With allocations failing, a decorator that still tried to take a block would have an error
    // to report, so an empty list of reports shows that it stopped before that.
    allocator.FailAfter(0);
    cmd.CmdBarrier(make(Transitions, Records + 1));
    allocator.FailAfter(-1);
    EXPECT_TRUE(below.reported.empty());
    // Sent while the command buffer is executable: a report from above is passed on whatever the
    // state, unlike the barrier just before it.
    cmd.ReportRecordingError(ErrorUnavailable);
    EXPECT_EQ(below.reported, std::vector<Result>{ErrorUnavailable}) << "a layer above's report goes down";
    // Each of the three rounds took a block, and none may still be held at this point.
    EXPECT_EQ(allocator.Outstanding(), 0u) << "every scratch block went back";
}

} // namespace
