#pragma once
// The newest generation's command buffer of the universal engine: a
// draw-engine and a constant-engine stream, the recorded state that binding
// marks dirty for the next draw, and the prologue and epilogue around every
// recording.
#include "core/CmdBuffer.h"
#include "core/CoreSettings.h"
#include "newest/Barrier.h"
#include "newest/CeTables.h"
#include "newest/CmdStream.h"
#include "newest/PacketBuilder.h"

#include <cstdint>

namespace Ardo4 {

struct Settings;

// The settings word the command buffer folds its settings into once, at
// construction.
uint32_t CachedSettingsWord(const Settings& settings, const ::Platform::CoreSettings& core, uint32_t publicSettings);
// Binning fields packed as the draw-time code reads them.
uint32_t BinningDefaults(const Settings& settings);

class UniversalCmdBuffer final : public ::Platform::CmdBuffer {
public:
    // cachedSettings bits the prologue and epilogue read.
    static constexpr uint32_t CachedFillModeMask = 0x7;
    static constexpr uint32_t CachedClearA003Bit1 = 1u << 3;
    static constexpr uint32_t CachedClearA003Bits3And5 = 1u << 4;
    static constexpr uint32_t CachedBinSizeBit18 = 1u << 5;
    static constexpr uint32_t CachedGsModeReset = 1u << 17;
    static constexpr uint32_t CachedDeveloperCallback = 1u << 20;

    // gfxStateFlags bits.
    static constexpr uint32_t DmaPending = 1u << 6;
    // ceSyncFlags bit 5: the draw engine must count after its next work.
    static constexpr uint32_t CeWaitedOnCe = CeSyncIncrementDe;
    // Entries of the indirect user-data table the object keeps a copy of.
    static constexpr uint32_t MaxIndirectUserData = 256;
    // beginFlags bit 6: no constant-engine wait at begin and end.
    static constexpr uint32_t BeginNoCeWait = 1u << 6;

    // The settings are the device's (their defaults on a device of another
    // layer); they are copied, so later changes do not reach this object.
    UniversalCmdBuffer(::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo);
    UniversalCmdBuffer(::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo,
                       const Settings& settings);
    ~UniversalCmdBuffer() override;

    ::Platform::Result Init(const ::Platform::CmdBufferInternalCreateInfo& info) override;
    ::Platform::Result Reset(::Platform::CmdAllocator* allocator, bool returnMemory) override;

    void AddStreamChunkReferences() override;
    uint32_t GetCmdStreamCount() const override { return 2; }
    // 0 the constant-engine stream, 1 the draw-engine stream.
    ::Platform::CmdStream* GetCmdStream(uint32_t index) const override;
    ::Platform::Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst) override;
    void ResetState() override;
    ::Platform::Result AddPreamble() override;
    ::Platform::Result AddPostamble() override;
    void WriteEventCmd(::Platform::GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) override;
    uint32_t* WriteNops(uint32_t* writePtr, uint32_t dwords) const override;
    // Never predicated: the barrier runs with predication off and puts it
    // back on every path. A failure inside it stays in the status.
    void CmdBarrier(const ::Platform::BarrierInfo& barrier) override;

    // Lays out the constant-engine tables; Init gives the device's layout.
    // -9 for more indirect entries than the object holds or rings the
    // tables cannot use.
    ::Platform::Result InitCeTables(const CeTableParams& params);
    // Indirect user data (table 0) and the client's constant-engine RAM.
    // A failure is left in the recording error.
    void CmdSetIndirectUserData(uint32_t tableId, uint32_t dwordOffset, uint32_t dwordCount, const uint32_t* values);
    void CmdSetIndirectUserDataWatermark(uint32_t tableId, uint32_t watermark);
    void CmdLoadCeRam(const ::Platform::GpuMemory* memory, uint64_t offset, uint32_t ramOffset, uint32_t dwordCount);
    void CmdWriteCeRam(const uint32_t* values, uint32_t ramOffset, uint32_t dwordCount);
    void CmdDumpCeRam(const ::Platform::GpuMemory* memory, uint64_t offset, uint32_t ramOffset, uint32_t dwordCount,
                      uint32_t ringPosition, uint32_t ringSize);

    // A pipeline that runs its vertex work on the geometry stage was bound
    // at some time in this object's life.
    bool UsesGsVertexPipelines() const { return (pipelineFlags_ & 1u) != 0; }

    CmdStream& DrawEngineStream() { return deCmdStream_; }
    CmdStream& ConstantEngineStream() { return ceCmdStream_; }
    const PacketBuilder& Packets() const { return packetBuilder_; }
    uint32_t CachedSettings() const { return cachedSettings_; }
    uint32_t GetBinningDefaults() const { return binningDefaults_; }
    uint32_t GfxStateFlags() const { return gfxStateFlags_; }
    uint32_t StateDirty() const { return stateDirty_; }
    uint32_t StateDirty2() const { return stateDirty2_; }
    uint32_t StateDirtyAccum() const { return stateDirtyAccum_; }
    uint32_t CeSyncFlags() const { return ceTables_.Sync().ceSyncFlags; }
    CeTables& GetCeTables() { return ceTables_; }
    const uint32_t* IndirectUserData() const { return indirectUserData_; }
    uint32_t BinSizeShadow() const { return binSizeShadow_; }
    uint32_t BlendCacheWord(uint32_t target, uint32_t word) const { return blendCache_[target][word]; }
    bool IsNested() const { return nested_; }
    bool PredicateEnable() const { return predicateEnable_; }
    void SetPredicateEnable(bool enable) { predicateEnable_ = enable; }
    const BarrierTracking& GetBarrierTracking() const { return barrierTracking_; }

private:
    void WritePrologue();
    void WriteEpilogue();
    // The atomic add of 1 to a chunk's completion counter.
    uint32_t* WriteCounterIncrement(uint64_t address, uint32_t* p) const;
    // Operations whose bodies come with later work record nothing and leave
    // "unavailable" in the command buffer's status.
    static void UnavailableUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t, uint32_t, const uint32_t*);
    static void UnavailableDraw(::Platform::CmdBuffer* cmdBuffer, uint32_t, uint32_t, uint32_t, uint32_t);
    static void UnavailableDispatch(::Platform::CmdBuffer* cmdBuffer, uint32_t, uint32_t, uint32_t);

    CmdStreamSetup streamSetup_;
    PacketBuilder packetBuilder_;
    CmdStream deCmdStream_;
    CmdStream ceCmdStream_;
    bool nested_;
    uint32_t hwLevel_;
    bool blendCacheCleared_;
    uint32_t cachedSettings_ = 0;
    uint32_t binningDefaults_ = 0;
    uint16_t customBinSize_[2] = {};
    uint32_t gfxStateFlags_ = 0;
    CeTables ceTables_;
    uint32_t indirectUserData_[MaxIndirectUserData] = {};
    uint16_t stateDirty_ = 0;
    uint16_t stateDirty2_ = 0;
    uint32_t stateDirtyAccum_ = 0;
    uint32_t binSizeShadow_ = 0;
    uint8_t binningEnabledLast_ = 0;
    uint8_t pipelineFlags_ = 0;
    // The bound graphics pipeline runs its vertex work on the geometry
    // stage; binding comes with the state-binding commands.
    bool gsVertexPipelineBound_ = false;
    // Point and line state as the prologue may set it: point size, line
    // width, minimum and maximum point size.
    float pointLineRaster_[4] = {};
    uint32_t blendCache_[8][2] = {};
    bool predicateEnable_ = false;
    BarrierTracking barrierTracking_;
};

} // namespace Ardo4
