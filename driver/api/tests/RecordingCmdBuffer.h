/*
 * A test makes a RecordingSwap around the API calls it wants to watch, then reads the text lines
 * and typed vectors they left from Fake(). The swap's constructor points the API command buffer's
 * platform slot at the recorder, or at a chain of decorators that ends in it. Commands reach the
 * recorder through function table entries or virtual overrides, and both ways append to the same
 * log, so their relative order is kept. The destructor puts the saved pointer back and the
 * recorder dies with the swap, so results must be read or copied before the scope ends.
 */
#pragma once
// A platform command buffer that writes down what it is given, one line per
// call, so a test sees exactly what an API entry recorded. It stands in for
// the hardware layer's command buffer behind a real API command buffer.
#include "api/CmdBuffer.h"
#include "core/CmdBuffer.h"
#include "core/GpuMemory.h"
#include "layers/decorators/CmdBufferDecorator.h"

#include <cstdio>
#include <string>
#include <vector>

namespace apitest {

// Most numbers are logged as hex; floats and scissor rectangles are decimal. Tests compare whole
// lines, so a change to spacing, field order or number format changes what they must expect.
class RecordingCmdBuffer final : public Platform::CmdBuffer {
public:
    RecordingCmdBuffer(Platform::Device* device, Platform::CmdAllocator* allocator, uint32_t queueType)
        : CmdBuffer(device, {allocator, queueType, queueType, 0}, nullptr) {
        // These commands are dispatched through the function table, not by virtual call, so static
        // functions are installed here. The table index and the template argument must match,
        // because the argument is what the log shows as the bind point.
        funcTable.setUserData[0] = &SetUserData<0>;
        funcTable.setUserData[1] = &SetUserData<1>;
        funcTable.cmdDraw = &Draw;
        funcTable.cmdDrawIndexed = &DrawIndexed;
        funcTable.cmdDrawIndirectMulti = &DrawIndirect<false>;
        funcTable.cmdDrawIndexedIndirectMulti = &DrawIndirect<true>;
        funcTable.cmdDispatch = &Dispatch;
        funcTable.cmdDispatchIndirect = &DispatchIndirect;
        funcTable.cmdDispatchOffset = &DispatchOffset;
    }

    // One entry per call, in the order point size, line width, minimum and maximum point size.
    std::vector<std::vector<float>> pointLineStates;
    // Lines in the order the commands arrived. One command may add several lines, as a resolve
    // does for its regions.
    std::vector<std::string> calls;
    // The images of each barrier's transitions, then of its target waits,
    // as they reached this command buffer.
    std::vector<const Platform::IImage*> barrierImages;
    // Each target bind as it reached this command buffer.
    std::vector<Platform::BindTargetParams> targetBinds;

    // Memory is named by its GPU address, which tests know.
    static std::string Hex(uint64_t v) {
        // The longest result is "0x", sixteen digits and the terminator, 19 bytes, so 24 never
        // truncates.
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
        return text;
    }
    // The fold over the comma operator appends the values from left to right, so Log("Dispatch",
    // 1, 2, 16) records "Dispatch 0x1 0x2 0x10". Each value is widened to 64 bits first: a bool
    // prints as 0x0 or 0x1, and a negative signed value would be sign-extended to sixteen digits.
    // With no values the line is just the name.
    template <typename... A> void Log(const char* name, A... values) {
        std::string line = name;
        ((line += " " + Hex(static_cast<uint64_t>(values))), ...);
        calls.push_back(line);
    }
    // Null maps to 0, so optional memory shows up as 0x0 in a line.
    static uint64_t Va(const Platform::GpuMemory* m) { return m != nullptr ? m->GpuVirtAddr() : 0; }

    // The whole barrier becomes one line. The words "pipe" and "caches" are written even when
    // their lists are empty: wait point 1, reason 2, one pipe point 4 and no transitions give
    // "Barrier wait 0x1 reason 0x2 pipe 0x4 caches".
    void CmdBarrier(const Platform::BarrierInfo& b) override {
        std::string line = "Barrier wait " + Hex(b.waitPoint) + " reason " + Hex(b.reason) + " pipe";
        for (uint32_t i = 0; i < b.pipePointWaitCount; ++i) {
            line += " " + Hex(b.pipePoints[i]);
        }
        line += " caches";
        for (uint32_t i = 0; i < b.transitionCount; ++i) {
            const Platform::BarrierTransition& t = b.transitions[i];
            line += " " + Hex(t.srcCacheMask) + "/" + Hex(t.dstCacheMask);
            // A transition without an image logs just its cache masks and adds nothing to
            // barrierImages, so an index into that vector is not a transition index.
            if (t.image != nullptr) {
                barrierImages.push_back(t.image);
                line += " (aspect " + Hex(t.range.aspect) + " mips " + Hex(t.range.baseMipLevel) + "+" +
                        Hex(t.range.mipLevelCount) + " slices " + Hex(t.range.baseArraySlice) + "+" +
                        Hex(t.range.arraySize) + " layout " + Hex(t.oldLayout) + "->" + Hex(t.newLayout) + ")";
            }
        }
        // The count in the line tells how many of the images this barrier added last are target
        // waits. The vector keeps growing over successive barriers.
        if (b.targetWaitCount != 0) {
            line += " targets " + Hex(b.targetWaitCount);
            barrierImages.insert(barrierImages.end(), b.targets, b.targets + b.targetWaitCount);
        }
        calls.push_back(line);
    }
    void CmdCopyMemory(const Platform::GpuMemory& src, const Platform::GpuMemory& dst, uint32_t count,
                       const Platform::MemoryCopyRegion*) override {
        // The number of regions is logged, but not their contents.
        Log("CopyMemory", Va(&src), Va(&dst), count);
    }
    // The layouts, mode and count, then each region: source aspect, slice
    // and offset, destination aspect, level, slice and offset, extent and
    // slice count.
    void CmdResolveImage(const Platform::Image&, uint32_t srcLayout, const Platform::Image&, uint32_t dstLayout,
                         Platform::ResolveMode mode, uint32_t count, const Platform::ResolveRegion* regions,
                         uint32_t flags) override {
        Log("ResolveImage", srcLayout, dstLayout, mode, count, flags);
        for (uint32_t i = 0; i < count; ++i) {
            const Platform::ResolveRegion& r = regions[i];
            // Each region is its own entry in calls, so a resolve with two regions adds three
            // entries. The leading space marks them as belonging to the line before.
            Log(" region", r.srcAspect, r.srcSlice, r.srcOffset.x, r.srcOffset.y, r.dstAspect, r.dstMipLevel,
                r.dstSlice, r.dstOffset.x, r.dstOffset.y, r.extent.width, r.extent.height, r.numSlices);
        }
    }
    // Kept apart from the calls: every universal recording starts with it.
    void CmdSetPointLineRasterState(const Platform::PointLineRasterStateParams& p) override {
        pointLineStates.push_back({p.pointSize, p.lineWidth, p.pointSizeMin, p.pointSizeMax});
    }
    // Stored by value and without a line in calls, so the log does not show where a bind fell
    // among other commands.
    void CmdBindTargets(const Platform::BindTargetParams& p) override { targetBinds.push_back(p); }
    // State objects by kind and the object below every layer; the dynamic
    // state with its values (floats as %g).
    void CmdBindStateObject(Platform::StateKind kind, const Platform::StateObject* state) override {
        // Null is stored too, which keeps the nth entry here in step with the nth BindStateObject
        // line. The line itself says just whether there was an object, as a pointer value would
        // differ between runs.
        boundStates.push_back(state);
        Log("BindStateObject", static_cast<uint32_t>(kind), state != nullptr);
    }
    void CmdSetViewports(const Platform::ViewportParams& p) override {
        std::string line = "SetViewports " + Hex(p.count);
        for (uint32_t i = 0; i < p.count; ++i) {
            const auto& v = p.viewports[i];
            // Floats puts a space before each value, so the pieces join without separators. One 64
            // by 32 viewport at the origin with depth 0 to 1 and flip 0 gives "SetViewports 0x1 0
            // 0 64 32 0 1 0x0", then a bar and the four tail values.
            line += Floats({v.originX, v.originY, v.width, v.height, v.minDepth, v.maxDepth}) + " " + Hex(v.flip);
        }
        calls.push_back(line + " |" + Floats({p.tail[0], p.tail[1], p.tail[2], p.tail[3]}));
    }
    void CmdSetScissorRects(const Platform::ScissorRectParams& p) override {
        // Decimal here, unlike the other integer lines: one rectangle reads "SetScissorRects 1
        // 0,0,64,32".
        std::string line = "SetScissorRects " + std::to_string(p.count);
        for (uint32_t i = 0; i < p.count; ++i) {
            const auto& r = p.scissors[i];
            line += " " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                    std::to_string(r.height);
        }
        calls.push_back(line);
    }
    void CmdSetTriangleRasterState(const Platform::TriangleRasterStateParams& p) override {
        Log("SetTriangleRasterState", p.fillMode, p.cullMode, p.frontFace, p.provokingVertex, p.depthBiasEnable);
    }
    void CmdSetDepthBiasState(const Platform::DepthBiasParams& p) override {
        calls.push_back("SetDepthBiasState" + Floats({p.depthBias, p.depthBiasClamp, p.slopeScaledDepthBias}));
    }
    void CmdSetStencilRefMasks(const Platform::StencilRefMaskParams& p) override {
        // All eight bytes are logged whatever the update mask selects; the mask comes last.
        const uint8_t* v = p.values;
        Log("SetStencilRefMasks", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], p.updateMask);
    }
    void CmdSetBlendConst(const float (&c)[4]) override {
        calls.push_back("SetBlendConst" + Floats({c[0], c[1], c[2], c[3]}));
    }
    void CmdSetDepthBounds(float minDepth, float maxDepth) override {
        calls.push_back("SetDepthBounds" + Floats({minDepth, maxDepth}));
    }
    void CmdSetMsaaQuadSamplePattern(uint32_t samples, const Platform::MsaaQuadSamplePattern& p) override {
        // The pattern goes into the vector and the sample count into the line, one of each per
        // call, so the two can be matched by order.
        samplePatterns.push_back(p);
        Log("SetMsaaQuadSamplePattern", samples);
    }
    std::vector<const Platform::StateObject*> boundStates;
    std::vector<Platform::MsaaQuadSamplePattern> samplePatterns;
    // Floats({0.5f, 1.0f}) gives " 0.5 1". %g keeps six significant digits, so values that differ
    // beyond those print the same.
    static std::string Floats(std::initializer_list<float> values) {
        std::string text;
        for (const float v : values) {
            char one[32];
            std::snprintf(one, sizeof one, " %g", static_cast<double>(v));
            text += one;
        }
        return text;
    }
    void CmdBindPipeline(uint32_t bindPoint, const Platform::Pipeline* pipeline) override {
        Log("BindPipeline", bindPoint, pipeline != nullptr);
    }
    void CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType) override {
        Log("BindIndexData", gpuAddr, indexCount, indexType);
    }
    void CmdMemoryAtomic(const Platform::GpuMemory& dst, uint64_t offset, uint64_t data, uint32_t op) override {
        // Address and offset stay separate numbers here and in the other memory commands; they are
        // not added together.
        Log("MemoryAtomic", Va(&dst), offset, data, op);
    }
    void CmdWriteTimestamp(uint32_t pipePoint, const Platform::GpuMemory& dst, uint64_t offset) override {
        Log("WriteTimestamp", pipePoint, Va(&dst), offset);
    }
    void CmdUpdateGds(uint32_t pipePoint, uint32_t gdsOffset, uint32_t size, const uint32_t* data) override {
        // Just the first dword of the data is logged, with 0 for null. Data that is not null must
        // hold at least one dword, even if size is 0.
        Log("UpdateGds", pipePoint, gdsOffset, size, data != nullptr ? data[0] : 0);
    }
    void CmdLoadGds(uint32_t pipePoint, uint32_t gdsOffset, const Platform::GpuMemory& src, uint64_t offset,
                    uint32_t size) override {
        Log("LoadGds", pipePoint, gdsOffset, Va(&src), offset, size);
    }
    void CmdStoreGds(uint32_t pipePoint, uint32_t gdsOffset, const Platform::GpuMemory& dst, uint64_t offset,
                     uint32_t size, bool wait) override {
        Log("StoreGds", pipePoint, gdsOffset, Va(&dst), offset, size, wait);
    }
    void CmdSetPredication(const Platform::PredicationParams& p) override {
        Log("SetPredication", p.queryPool != nullptr, p.slot, Va(p.memory), p.offset, p.predicateType, p.polarity,
            p.waitResults, p.accumulate);
    }
    // Blocks are logged flat, without a check that they balance; nesting shows through the order
    // of If, Else, EndIf, While and EndWhile lines.
    void CmdIf(const Platform::GpuMemory& m, uint64_t offset, uint64_t data, uint64_t mask, uint32_t f) override {
        Log("If", Va(&m), offset, data, mask, f);
    }
    void CmdElse() override { Log("Else"); }
    void CmdEndIf() override { Log("EndIf"); }
    void CmdWhile(const Platform::GpuMemory& m, uint64_t offset, uint64_t data, uint64_t mask, uint32_t f) override {
        Log("While", Va(&m), offset, data, mask, f);
    }
    void CmdEndWhile() override { Log("EndWhile"); }
    void CmdWaitRegisterValue(uint32_t reg, uint32_t data, uint32_t mask, uint32_t f) override {
        Log("WaitRegisterValue", reg, data, mask, f);
    }
    void CmdWaitMemoryValue(const Platform::GpuMemory& m, uint64_t offset, uint32_t data, uint32_t mask,
                            uint32_t f) override {
        Log("WaitMemoryValue", Va(&m), offset, data, mask, f);
    }
    void CmdCopyRegisterToMemory(uint32_t reg, const Platform::GpuMemory& dst, uint64_t offset) override {
        Log("CopyRegisterToMemory", reg, Va(&dst), offset);
    }
    void CmdInsertTraceMarker(uint32_t type, uint32_t data) override { Log("InsertTraceMarker", type, data); }

    void AddStreamChunkReferences() override {}
    // The recorder has no command streams, so the count is zero and the lookup below returns null
    // for any index.
    uint32_t GetCmdStreamCount() const override { return 0; }
    Platform::CmdStream* GetCmdStream(uint32_t) const override { return nullptr; }
    Platform::Result AddPreamble() override { return Platform::Success; }
    void WriteEventCmd(Platform::GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) override {
        Log("Event", Va(memory), offset, pipePoint, value);
    }

private:
    // The cast is unchecked. It holds because the static functions that use it are private and are
    // installed by this class's constructor in its own table.
    static RecordingCmdBuffer* Self(Platform::CmdBuffer* cb) { return static_cast<RecordingCmdBuffer*>(cb); }
    // The table signature carries no bind point, so the template argument supplies it.
    // SetUserData<1> with first 2 and values 5 and 6 records "SetUserData 0x1 0x2 0x2 0x5 0x6".
    template <int BindPoint>
    static void SetUserData(Platform::CmdBuffer* cb, uint32_t first, uint32_t count, const uint32_t* values) {
        std::string line = "SetUserData " + Hex(BindPoint) + " " + Hex(first) + " " + Hex(count);
        for (uint32_t i = 0; i < count; ++i) {
            line += " " + Hex(values[i]);
        }
        Self(cb)->calls.push_back(line);
    }
    static void Draw(Platform::CmdBuffer* cb, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Self(cb)->Log("Draw", a, b, c, d);
    }
    static void DrawIndexed(Platform::CmdBuffer* cb, uint32_t a, uint32_t b, int32_t c, uint32_t d, uint32_t e) {
        // Without the cast to 32 bits, Log would sign-extend a negative value: -1 prints as
        // 0xffffffff instead of sixteen digits.
        Self(cb)->Log("DrawIndexed", a, b, static_cast<uint32_t>(c), d, e);
    }
    // One body serves both table entries; the flag changes just the name. A null count memory is
    // logged as 0x0.
    template <bool Indexed>
    static void DrawIndirect(Platform::CmdBuffer* cb, const Platform::GpuMemory& m, uint64_t offset, uint32_t stride,
                             uint32_t count, const Platform::GpuMemory* countMemory, uint64_t countOffset) {
        Self(cb)->Log(Indexed ? "DrawIndexedIndirect" : "DrawIndirect", Va(&m), offset, stride, count, Va(countMemory),
                      countOffset);
    }
    static void Dispatch(Platform::CmdBuffer* cb, uint32_t x, uint32_t y, uint32_t z) {
        Self(cb)->Log("Dispatch", x, y, z);
    }
    static void DispatchIndirect(Platform::CmdBuffer* cb, const Platform::GpuMemory& m, uint64_t offset) {
        Self(cb)->Log("DispatchIndirect", Va(&m), offset);
    }
    static void DispatchOffset(Platform::CmdBuffer* cb, uint32_t a, uint32_t b, uint32_t c, uint32_t x, uint32_t y,
                               uint32_t z) {
        Self(cb)->Log("DispatchOffset", a, b, c, x, y, z);
    }
};

// Puts a recording command buffer behind an API command buffer for the
// scope, and the hardware layer's one back after it.
class RecordingSwap {
public:
    // Under debug layers the fake sits below as many decorators as the real
    // command buffer does, each of the same device decorator, so what an
    // entry records goes through them.
    explicit RecordingSwap(GR_CMD_BUFFER cmdBuffer)
        : cmd_(Gr::ObjectAs<Gr::CmdBuffer>(cmdBuffer)), top_(*cmd_->PlatformSlot()), real_(cmd_->PlatformCmdBuffer()),
          fake_(real_->GetDevice(), real_->Allocator(), real_->QueueType()) {
        // Walks the chain saved in top_ before the slot is overwritten.
        const std::vector<Layers::DeviceDecorator*> devices = DevicesOf(top_);
        // Reserved whole: each decorator holds the address of the one below.
        decorators_.reserve(devices.size());
        Platform::ICmdBuffer* above = &fake_;
        // The devices are listed top first, so the reverse walk builds from the bottom up. For
        // devices A, B, the decorator for B wraps the recorder, A's wraps B's, and the slot gets
        // A's. Without layers the loop does not run and the slot points straight at the recorder.
        for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
            decorators_.emplace_back(above, *it);
            above = &decorators_.back();
        }
        *cmd_->PlatformSlot() = above;
    }
    // The slot is restored in the body, before any member is destroyed, so it never points at a
    // dead decorator or recorder.
    ~RecordingSwap() {
        fake_.Reset(nullptr, true);
        *cmd_->PlatformSlot() = top_;
    }
    // A copy would restore the slot a second time, and its decorators would still point into the
    // original.
    RecordingSwap(const RecordingSwap&) = delete;
    RecordingSwap& operator=(const RecordingSwap&) = delete;
    // The reference is valid as long as the swap lives.
    RecordingCmdBuffer& Fake() { return fake_; }

private:
    // The device decorator of each layer, top first.
    static std::vector<Layers::DeviceDecorator*> DevicesOf(Platform::ICmdBuffer* top) {
        std::vector<Layers::DeviceDecorator*> devices;
        // The cast gives null at the first object that is not a decorator, which ends the walk. An
        // undecorated command buffer yields an empty list.
        while (auto* d = dynamic_cast<Layers::CmdBufferDecorator*>(top)) {
            devices.push_back(d->GetDevice());
            top = d->GetNext();
        }
        return devices;
    }

    Gr::CmdBuffer* cmd_;
    // What the slot held before the swap, decorated or not; the destructor writes it back.
    Platform::ICmdBuffer* top_;
    Platform::CmdBuffer* real_;
    // Declaration order matters: real_ must come before the recorder, which is built from it, and
    // decorators_ after, so that they are destroyed before the object they point to.
    RecordingCmdBuffer fake_;
    std::vector<Layers::CmdBufferDecorator> decorators_;
};

} // namespace apitest
