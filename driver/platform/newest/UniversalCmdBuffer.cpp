/*
 * Records universal-engine work into two streams, one for the draw engine and one for the constant
 * engine. ResetState puts the kept state back to that of a new recording, BeginCommandStreams
 * opens both streams, the preamble writes the first register values, and the postamble
 * synchronises the two engines and closes the streams. In between, binding index data sets dirty
 * bits for a later draw, while the constant-engine RAM calls write their packets at once. Packets
 * are written between a ReserveCommands and a CommitCommands on the same stream. Failures met
 * while recording are kept with SetRecordingError.
 */
#include "newest/UniversalCmdBuffer.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/Pm4Packet.h"
#include "newest/Engines.h"
#include "newest/GraphicsPipeline.h"
#include "newest/Packets.h"
#include "newest/SettingsLoader.h"
#include "newest/UncompressedImages.h"

#include <algorithm>
#include <cstring>

namespace Ardo4 {

using Platform::Type3Header;

namespace {

constexpr uint32_t OpMemoryAtomic = 0x1E;
constexpr uint32_t OpContextControl = 0x28;
constexpr uint32_t OpDrawAuto = 0x2D;
constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpIncrementCeCounter = 0x84;
constexpr uint32_t OpIncrementDeCounter = 0x85;
constexpr uint32_t OpWaitOnCeCounter = 0x86;
constexpr uint32_t OpWaitOnDeCounterDiff = 0x88;

constexpr uint32_t EventPrologue = 0x19;
constexpr uint32_t EventGraphicsDone = 0x407;
constexpr uint32_t EventEpilogueFlush = 0x410;
// Both reset values contain QueryResetWait (bit 9) and leave DmaPending (bit 6) clear; 700 also
// contains DmaPendingTail (bit 7), which 828 does not.
constexpr uint32_t GfxStateFlagsReset = 700;
constexpr uint32_t GfxStateFlagsResetEarly = 828;

// Dwords of one RAM write packet that fit a stream reservation.
constexpr uint32_t CeRamWritePiece = ::Platform::CmdStream::ReserveLimit - 2;

// The count given to Type3Header is the number of dwords after the header, here one. The other
// packets built in place below follow the same rule, and a count that disagrees with the dwords
// written would make the command processor misread what follows.
uint32_t* WriteEvent(uint32_t event, uint32_t* p) {
    p[0] = Type3Header(OpEventWrite, 1);
    p[1] = event;
    return p + 2;
}

} // namespace

uint32_t CachedSettingsWord(const Settings& s, const ::Platform::CoreSettings& core, uint32_t publicSettings) {
    uint32_t w = core.universalStateBits & 7u;
    // Not every bit is set by a true setting: bits 3 and 4 are inverted, and bits 7 and 12 are set
    // when their setting is zero.
    w |= (!s.h849586198 ? 1u : 0u) << 3;
    w |= (!s.h1805524835 ? 1u : 0u) << 4;
    w |= (s.h2613455003 ? 1u : 0u) << 5;
    w |= (s.h2160640426 ? 1u : 0u) << 6;
    w |= (s.h3574331626 == 0 ? 1u : 0u) << 7;
    w |= (s.h3256572933 ? 1u : 0u) << 8;
    w |= (s.h3837697457 ? 1u : 0u) << 9;
    w |= (s.h1253898010 ? 1u : 0u) << 10;
    w |= (s.h1364069097 ? 1u : 0u) << 11;
    w |= (s.h3279973116 == 0 ? 1u : 0u) << 12;
    w |= (s.h4032484395 ? 1u : 0u) << 13;
    w |= (s.h522975064 ? 1u : 0u) << 14;
    w |= (s.h2065357817 & 3u) << 15;
    w |= (s.h677348793 ? 1u : 0u) << 17;
    // Reads bits 5 and 7 back from the word, so it must stay after the lines that set them: either
    // of them set keeps bit 18 clear.
    w |= (s.h3435751213 && (w & (1u << 5 | 1u << 7)) == 0 ? 1u : 0u) << 18;
    w |= (s.h3580876344 ? 1u : 0u) << 19;
    // Every draw and dispatch is reported when the GPU profiler traces
    // them.
    w |= (core.gpuProfilerMode > 1 && (core.gpuProfilerFlags & 2u) != 0 ? 1u : 0u) << 20;
    w |= (s.h3367458304 ? 1u : 0u) << 21;
    w |= (publicSettings & 1u) << 22;
    return w;
}

uint32_t BinningDefaults(const Settings& s) {
    // The first two fields hold the value minus one: 3 in the first is stored as 2 << 10, 0x800,
    // and 32 in the second as 31 << 13, 0x3E000. The masks keep a field from spilling into its
    // neighbours, so a 9 in the first wraps to 0.
    return ((s.h608721679 - 1) & 7u) << 10 | ((s.h1552476445 - 1) & 0x1Fu) << 13 | (s.h2355869131 & 0xFFu) << 19 |
           (s.h3624290521 ? 1u : 0u) << 27;
}

UniversalCmdBuffer::UniversalCmdBuffer(::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo)
    : UniversalCmdBuffer(device, createInfo, EffectiveSettings(device)) {}

// The base receives the addresses of the prefetch control and both streams before these members
// are constructed, so its constructor may store them but not use them. Members are initialised in
// the order the class declares them: prefetchControl_ before prefetcher_, and streamSetup_ before
// the streams that point to it.
UniversalCmdBuffer::UniversalCmdBuffer(::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo,
                                       const Settings& settings)
    : ::Platform::UniversalCmdBuffer(device, createInfo, &prefetchControl_, &deCmdStream_, &ceCmdStream_, false),
      streamSetup_{nullptr, 0, settings.h1463768592}, packetBuilder_(PacketBuilder::SetupOf(device)),
      prefetcher_(PrefetchRecord{settings.h3028994822, device->GetCoreSettings().shaderPrefetchMinSize,
                                 device->GetCoreSettings().shaderPrefetchClampSize},
                  &prefetchControl_),
      deCmdStream_(device, &streamSetup_, ::Platform::CmdAllocator::Of(createInfo.cmdAllocator), createInfo.engineType,
                   0, (createInfo.flags & 1u) != 0, false),
      ceCmdStream_(device, &streamSetup_, ::Platform::CmdAllocator::Of(createInfo.cmdAllocator), createInfo.engineType,
                   1, (createInfo.flags & 1u) != 0, false),
      nested_((createInfo.flags & 1u) != 0), hwLevel_(device->GetChipProperties().gfxIpLevel) {
    blendCacheCleared_ = settings.h522975064;
    noTargetFlushEvent_ = settings.h2613455003;
    nullDepthControl_ = (settings.h2613455003 ? 0x2u : 0u) | (settings.h152448562 ? 0x4u : 0u);
    gsEnterEvent_ = settings.h833237955;
    gsVertexEvent_ = settings.h2643144139;
    cachedSettings_ = CachedSettingsWord(settings, device->GetCoreSettings(), 0);
    if (settings.h3574331626 == 1) {
        // The upper half of the setting goes first: 0x00800040 gives 128 and 64.
        customBinSize_[0] = static_cast<uint16_t>(settings.h2849727856 >> 16);
        customBinSize_[1] = static_cast<uint16_t>(settings.h2849727856);
    }
    SetSupportedEngineMask(UniversalEngines);
    funcTable.setUserData[0] = &WriteComputeUserData;
    funcTable.setUserData[1] = &StoreGraphicsUserData;
    binningDefaults_ = BinningDefaults(settings);
    const auto tableLog2 = [](uint32_t count) -> uint8_t {
        return count == 1 ? 0 : count == 2 ? 1 : count == 4 ? 2 : 3;
    };
    const ::Platform::NewestChipProperties& chip = device->GetChipProperties().newest;
    log2Se_ = tableLog2(chip.numShaderEngines);
    log2Sh_ = tableLog2(chip.numShaderArrays);
    DrawTime::SelectDrawFunctions(*this);
}

UniversalCmdBuffer::~UniversalCmdBuffer() = default;

void UniversalCmdBuffer::UnavailableUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t, uint32_t, const uint32_t*) {
    static_cast<UniversalCmdBuffer*>(cmdBuffer)->SetRecordingError(::Platform::ErrorUnavailable);
}

::Platform::Result UniversalCmdBuffer::Init(const ::Platform::CmdBufferInternalCreateInfo& info) {
    ::Platform::Result result = ::Platform::UniversalCmdBuffer::Init(info);
    if (result == ::Platform::Success) {
        result = deCmdStream_.Init();
    }
    if (result == ::Platform::Success) {
        result = ceCmdStream_.Init();
    }
    if (result == ::Platform::Success) {
        result = InitCeTables(DeviceCeTables(GetDevice()));
    }
    return result;
}

::Platform::Result UniversalCmdBuffer::InitCeTables(const CeTableParams& params) {
    // The tables are given indirectUserData_ as their backing array, so the layout may not ask for
    // more entries than it holds.
    if (params.indirectEntries > MaxIndirectUserData) {
        return ::Platform::ErrorInvalidValue;
    }
    return ceTables_.Init(params, indirectUserData_);
}

void UniversalCmdBuffer::CmdSetIndirectUserData(uint32_t tableId, uint32_t dwordOffset, uint32_t dwordCount,
                                                const uint32_t* values) {
    // Refused whole before anything is written, then written in pieces that
    // fit one reservation of the stream.
    if (tableId != 0 || !ceTables_.HasTables() || uint64_t(dwordOffset) + dwordCount > ceTables_.Indirect().size) {
        // Offsets that would wrap end up here too: the sum is taken in 64 bits, so 0xFFFFFFFF plus
        // 2 stays too large instead of becoming 1.
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
    for (uint32_t done = 0; done < dwordCount;) {
        const uint32_t piece = std::min(dwordCount - done, CeRamWritePiece);
        uint32_t* ce = ceCmdStream_.ReserveCommands();
        ceTables_.SetIndirectUserData(0, dwordOffset + done, piece, values + done, &ce);
        ceCmdStream_.CommitCommands(ce);
        done += piece;
    }
}

void UniversalCmdBuffer::CmdSetIndirectUserDataWatermark(uint32_t tableId, uint32_t watermark) {
    const ::Platform::Result result = ceTables_.SetIndirectUserDataWatermark(tableId, watermark);
    if (result != ::Platform::Success) {
        SetRecordingError(result);
    }
}

void UniversalCmdBuffer::CmdLoadCeRam(const ::Platform::GpuMemory* memory, uint64_t offset, uint32_t ramOffset,
                                      uint32_t dwordCount) {
    uint32_t* ce = ceCmdStream_.ReserveCommands();
    ceCmdStream_.CommitCommands(CeTables::LoadCeRam(memory->GpuVirtAddr() + offset, ramOffset, dwordCount, ce));
}

void UniversalCmdBuffer::CmdWriteCeRam(const uint32_t* values, uint32_t ramOffset, uint32_t dwordCount) {
    for (uint32_t done = 0; done < dwordCount;) {
        const uint32_t piece = std::min(dwordCount - done, CeRamWritePiece);
        uint32_t* ce = ceCmdStream_.ReserveCommands();
        // ramOffset counts bytes while done counts dwords: after 100 dwords the next piece starts
        // 400 bytes further on. The dwordOffset of CmdSetIndirectUserData counts dwords and needs
        // no factor.
        ceCmdStream_.CommitCommands(CeTables::WriteCeRam(values + done, ramOffset + 4 * done, piece, ce));
        done += piece;
    }
}

void UniversalCmdBuffer::CmdDumpCeRam(const ::Platform::GpuMemory* memory, uint64_t offset, uint32_t ramOffset,
                                      uint32_t dwordCount, uint32_t ringPosition, uint32_t ringSize) {
    uint32_t* ce = ceCmdStream_.ReserveCommands();
    ce = ceTables_.DumpCeRam(memory->GpuVirtAddr() + offset, ramOffset, dwordCount, ringPosition, ringSize, ce);
    ceCmdStream_.CommitCommands(ce);
}

::Platform::Result UniversalCmdBuffer::Reset(::Platform::CmdAllocator* allocator, bool returnMemory) {
    // The base resets both streams after its own reset succeeds.
    const ::Platform::Result result = ::Platform::UniversalCmdBuffer::Reset(allocator, returnMemory);
    for (auto& entry : blendCache_) {
        entry[0] = entry[1] = blendCacheCleared_ ? 0u : 1u;
    }
    return result;
}

::Platform::Result UniversalCmdBuffer::End() {
    const ::Platform::Result result = ::Platform::GfxCmdBuffer::End();
    if (result == ::Platform::Success) {
        graphicsState_.leak |= graphicsState_.dirty;
    }
    return result;
}

::Platform::Result UniversalCmdBuffer::BeginCommandStreams(uint32_t streamFlags, bool resetFirst) {
    ::Platform::GfxCmdBuffer::BeginCommandStreams(streamFlags, resetFirst);
    if (resetFirst) {
        deCmdStream_.Reset(Allocator(), true);
        ceCmdStream_.Reset(Allocator(), true);
    }
    ::Platform::Result result = deCmdStream_.Begin(streamFlags, LinearAllocator());
    if (result == ::Platform::Success) {
        result = ceCmdStream_.Begin(streamFlags, LinearAllocator());
    }
    return result;
}

// Returns the kept state to that of a new recording, after the base has done its part. Settings
// read in the constructor are left alone. A member that describes bound state or a shadowed
// register has to be cleared here, or a new recording could skip a write the hardware still needs.
void UniversalCmdBuffer::ResetState() {
    ::Platform::UniversalCmdBuffer::ResetState();
    gfxStateFlags_ = hwLevel_ > 1 ? GfxStateFlagsReset : GfxStateFlagsResetEarly;
    ceTables_.ResetState(nested_);
    stateDirty_ = 0;
    stateDirty2_ = 0;
    std::memset(pointLineRaster_, 0, sizeof pointLineRaster_);
    barrierTracking_ = BarrierTracking{};
    // The assignment above replaced the whole record, including the timestamp address, so the
    // pointers are set again and the next barrier allocates a new dword.
    barrierTracking_.pendingWork = &gfxStateFlags_;
    // No image of this layer carries compression metadata yet.
    barrierTracking_.services = &UncompressedImages::Instance();
    funcTable.setUserData[1] = &StoreGraphicsUserData;
    computePipeline_ = nullptr;
    graphicsPipeline_ = nullptr;
    graphicsLayout_ = nullptr;
    computeLayout_ = nullptr;
    computeUserDataRegs_ = nullptr;
    std::memset(pipelineUserDataRegs_, 0, sizeof pipelineUserDataRegs_);
    firstIndexUserDataReg_ = 0;
    indexSizeUserDataReg_ = 0;
    graphicsStages_ = 0;
    pipelineDirty_ = 0;
    shadowA1B1_ = 0;
    shadowA1B6_ = 0;
    std::memset(&graphicsUserData_, 0, sizeof graphicsUserData_);
    std::memset(&computeUserData_, 0, sizeof computeUserData_);
    viewports_.count = 0;
    scissors_.count = 0;
    validatedState_ = 0;
    indexAddress_ = 0;
    indexCount_ = 0;
    indexType_ = 0;
    indexTypeWord_ = 0;
    ceTablesDirty_ = 0;
    ResetStreamOutDescriptors();
    msaaState_ = nullptr;
    colorBlendState_ = nullptr;
    depthStencilState_ = nullptr;
    predicateEnable_ = false;
    boundTargetMask_ = 0;
    DrawTime::ResetShadows(*this);
    DrawTime::SelectDrawFunctions(*this);
}

void UniversalCmdBuffer::CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType) {
    // The hardware numbers index sizes 16, 32, 8 bits as 0, 1, 2. The API's
    // "no type" has no hardware number: it keeps the 8-bit one, the
    // smallest fetch.
    static constexpr uint32_t kHardwareIndexType[4] = {2, 0, 1, 2};
    // The register shadow has to lose its valid bit together with the change, or a draw could take
    // the old address for current and skip the write.
    if (gpuAddr != indexAddress_) {
        drawDirty_ |= DrawDirtyIndexAddress;
        shadowValid_ &= ~ShadowValidIndexAddress;
    }
    if (indexCount != indexCount_) {
        drawDirty_ |= DrawDirtyIndexCount;
    }
    if (indexType != indexType_) {
        drawDirty_ |= DrawDirtyIndexType;
        shadowValid_ &= ~ShadowValidIndexType;
        // Replaces the low two bits and keeps the rest of the word: API types 1, 2 and 3 become 0,
        // 1 and 2.
        indexTypeWord_ = (indexTypeWord_ & ~3u) | kHardwareIndexType[indexType & 3];
    }
    stateDirty2_ |= 0x2;
    indexAddress_ = gpuAddr;
    indexCount_ = indexCount;
    indexType_ = indexType;
}

::Platform::Result UniversalCmdBuffer::AddPreamble() {
    WritePrologue();
    return ::Platform::Success;
}

void UniversalCmdBuffer::WritePrologue() {
    uint32_t* p = deCmdStream_.ReserveCommands();
    p = WriteEvent(EventPrologue, p);
    uint32_t a003 = (cachedSettings_ & CachedClearA003Bit1) != 0 ? 0x2u : 0u;
    a003 |= (cachedSettings_ & CachedClearA003Bits3And5) != 0 ? 0x28u : 0u;
    p = deCmdStream_.WriteSetOneContextReg(0xA003, a003, p);
    if (hwLevel_ == 5) {
        p = deCmdStream_.WriteSetOneUconfigReg(0xC2B5, 0, p);
    }
    if ((deCmdStream_.Flags() & ::Platform::CmdStream::FlagOptimizeRegisters) != 0) {
        p = deCmdStream_.WriteSetOneContextReg(0xA313, 0, p);
        // RegAaConfig and the two registers from RegStencilRefMaskFront on are zeroed in a primary
        // recording; a nested one does not write them here and so leaves the values it runs under.
        if (!nested_) {
            p = deCmdStream_.WriteSetOneContextReg(0xA2F8, 0, p);
            const uint32_t zeros[2] = {};
            p = deCmdStream_.WriteSetContextRegs(0xA10C, 0xA10D, zeros, p);
        }
    }
    binningEnabledLast_ = 0;
    // The shadow holds exactly what is written: 3, or 0x40003 with bit 18 set. Changing one
    // without the other would make later comparisons against the shadow wrong.
    binSizeShadow_ = 3u | ((cachedSettings_ & CachedBinSizeBit18) != 0 ? 0x40000u : 0u);
    p = deCmdStream_.WriteSetOneContextReg(0xA311, binSizeShadow_, p);
    deCmdStream_.CommitCommands(p);
    if ((cachedSettings_ & CachedFillModeMask) == 2) {
        // Point and line state safe for wireframe: bound like any other,
        // written at the next draw.
        pointLineRaster_[0] = 1.0f;
        pointLineRaster_[1] = 1.0f;
        pointLineRaster_[2] = 0.0f;
        pointLineRaster_[3] = 0.0f;
        stateDirty2_ |= 0x20;
    }
}

// Writes nine dwords at p without reserving, so the caller needs that much room left. The address
// goes low half first: 0x123456789 becomes 0x23456789 and 0x1.
uint32_t* UniversalCmdBuffer::WriteCounterIncrement(uint64_t address, uint32_t* p) const {
    p[0] = Type3Header(OpMemoryAtomic, 8);
    p[1] = 15;
    p[2] = static_cast<uint32_t>(address);
    p[3] = static_cast<uint32_t>(address >> 32);
    p[4] = 1;
    p[5] = 0;
    p[6] = 0;
    p[7] = 0;
    p[8] = 0;
    return p + 9;
}

// Ends the recording in a fixed order: geometry-stage reset, pending DMA, engine synchronisation,
// then the completion counters. The draw-engine packets share one reservation, p, that is
// committed at the very end, so the branches taken together have to fit it.
void UniversalCmdBuffer::WriteEpilogue() {
    uint32_t* p = deCmdStream_.ReserveCommands();
    if ((cachedSettings_ & CachedGsModeReset) != 0 && graphicsPipeline_ != nullptr && graphicsPipeline_->VertexOnGs()) {
        p = deCmdStream_.WriteSetOneContextReg(0xA2D5, 0, p);
        p[0] = Type3Header(OpSetUconfigReg, 2);
        p[1] = 0x20000243u;
        p[2] = 0;
        p[3] = Type3Header(OpDrawAuto, 2);
        p[4] = 0;
        p[5] = 2;
        p += 6;
    }
    // An otherwise empty transfer with cpSync makes the command processor wait for DMA started
    // earlier. The flag is cleared afterwards because the wait has been recorded.
    if ((gfxStateFlags_ & DmaPending) != 0) {
        MemoryTransferInfo sync = {};
        sync.dstSel = 2;
        sync.cpSync = true;
        p += PacketBuilder::BuildMemoryTransfer(sync, p);
        gfxStateFlags_ &= ~DmaPending;
    }
    const ::Platform::CmdStreamChunk* ceFirst = ceCmdStream_.FirstChunk();
    // Checks the open chunk as well as the total. With an empty constant-engine stream the whole
    // handshake is left out, since there is nothing to wait for.
    const bool ceHoldsCommands = ceCmdStream_.TotalDwords() != 0 || (ceCmdStream_.CurrentChunk() != nullptr &&
                                                                     ceCmdStream_.CurrentChunk()->usedDwords != 0);
    const bool noCeWait = (BuildFlags() & BeginNoCeWait) != 0;
    if (ceHoldsCommands) {
        uint32_t* ce = ceCmdStream_.ReserveCommands();
        const bool ceCounter = ceFirst != nullptr && ceFirst->busyTrackerGpuAddr != 0;
        // The constant engine counts up and the draw engine waits for that count. A tracked chunk
        // needs this even under BeginNoCeWait, because its counter is raised from the draw engine
        // further down and must not run ahead of the constant engine.
        if (ceCounter || !noCeWait) {
            ce[0] = Type3Header(OpIncrementCeCounter, 1);
            ce[1] = 1;
            ce += 2;
            p[0] = Type3Header(OpWaitOnCeCounter, 1);
            p[1] = 0;
            p += 2;
            ceTables_.Sync().ceSyncFlags |= CeWaitedOnCe;
        }
        if (!noCeWait) {
            // The opposite direction: keeps the constant engine from getting too far ahead of the
            // draw engine's counter.
            ce[0] = Type3Header(OpWaitOnDeCounterDiff, 1);
            ce[1] = 1;
            ce += 2;
            // Engine mask bit 1 is always set: this command buffer runs graphics.
            p = WriteEvent(EventGraphicsDone, p);
            p = WriteEvent(EventEpilogueFlush, p);
            if (hwLevel_ == 5) {
                CacheActionInfo flush = {};
                flush.engineType = EngineType();
                flush.cacheSync = 8;
                flush.size = ~uint64_t{0};
                p += packetBuilder_.BuildCacheAction(flush, p);
            }
        }
        // The flag may come from the branch above or from earlier in the recording. The draw
        // engine counts once for the wait, and clearing the flag prevents a second count.
        if ((ceTables_.Sync().ceSyncFlags & CeWaitedOnCe) != 0) {
            p[0] = Type3Header(OpIncrementDeCounter, 1);
            p[1] = 0;
            p += 2;
            ceTables_.Sync().ceSyncFlags &= ~CeWaitedOnCe;
        }
        if (ceCounter) {
            // Written to the draw-engine stream although the chunk is the constant engine's: by
            // this point the draw engine has waited for it.
            p = WriteCounterIncrement(ceFirst->busyTrackerGpuAddr, p);
        }
        ceCmdStream_.CommitCommands(ce);
    }
    const ::Platform::CmdStreamChunk* deFirst = deCmdStream_.FirstChunk();
    if (deFirst != nullptr && deFirst->busyTrackerGpuAddr != 0) {
        p = WriteCounterIncrement(deFirst->busyTrackerGpuAddr, p);
    }
    deCmdStream_.CommitCommands(p);
}

::Platform::Result UniversalCmdBuffer::AddPostamble() {
    // The epilogue still reserves space in the streams, so it has to precede the two End calls.
    // Both streams are ended even if the first fails, and the first error is kept.
    WriteEpilogue();
    ::Platform::Result result = deCmdStream_.End();
    const ::Platform::Result ce = ceCmdStream_.End();
    result = result != ::Platform::Success ? result : ce;
    if (result == ::Platform::Success) {
        // stateDirty_ fills the low half and stateDirty2_ the high half: 0x2 in the latter becomes
        // 0x20000.
        stateDirtyAccum_ |= uint32_t{stateDirty_} | uint32_t{stateDirty2_} << 16;
    }
    // Every stream's end kept room for a chain packet: the queue may send
    // the engine straight on into the next command buffer of a submission
    // instead of giving each its own indirect buffer.
    auto canChain = [](const CmdStream& stream) {
        return stream.ChunkCount() == 0 || stream.TailChainLocation() != nullptr;
    };
    SetChainable(result == ::Platform::Success && canChain(deCmdStream_) && canChain(ceCmdStream_));
    return result;
}

void UniversalCmdBuffer::CmdBarrier(const ::Platform::BarrierInfo& barrier) {
    if (State() != ::Platform::CmdBufferBuilding) {
        // A stream that has ended takes no more packets, and the status of
        // a finished recording stays what End reported.
        return;
    }
    // One dword serves the barriers of a recording: it is allocated on first use and kept until
    // ResetState replaces the record.
    if (barrierTracking_.timestampAddress == 0 &&
        CmdAllocateEmbeddedData(1, 1, &barrierTracking_.timestampAddress) == nullptr) {
        SetRecordingError(::Platform::ErrorOutOfMemory);
        return;
    }
    const bool predicated = predicateEnable_;
    predicateEnable_ = false;
    barrierTracking_.pendingWork = &gfxStateFlags_;
    // Cleared first, so the status reported below belongs to this barrier and not to an earlier
    // one.
    barrierTracking_.error = ::Platform::Success;
    DeviceBarrier::Barrier(this, deCmdStream_, packetBuilder_, barrierTracking_, barrier);
    predicateEnable_ = predicated;
    SetRecordingError(barrierTracking_.error);
}

uint32_t* UniversalCmdBuffer::WriteNops(uint32_t* writePtr, uint32_t dwords) const {
    return writePtr + WriteNopPacket(dwords, writePtr);
}

} // namespace Ardo4
