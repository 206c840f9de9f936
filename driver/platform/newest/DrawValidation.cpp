// Draw-time validation: every register a draw depends on is written only
// when it differs from what the command buffer last wrote.
#include "core/BindTargetParams.h"
#include "core/Formats.h"
#include "gfxip/ViewImage.h"
#include "newest/ColorTargetView.h"
#include "newest/DepthStencilView.h"
#include "core/Pm4Packet.h"
#include "newest/Binning.h"
#include "newest/ColorBlendState.h"
#include "newest/DepthStencilState.h"
#include "newest/DrawTime.h"
#include "newest/GraphicsPipeline.h"
#include "newest/MsaaState.h"
#include "newest/UniversalCmdBuffer.h"
#include "newest/UserDataValidators.h"

#include <algorithm>

namespace Ardo4 {

namespace {

using ::Platform::ContextRegBase;
using ::Platform::ShRegBase;
using ::Platform::Type3Header;
using ::Platform::UConfigRegBase;

// Opcodes of the type-3 packets built by hand below. The count given to Type3Header is the number
// of words after the header, so a single-register write passes 2 and advances w by 3.
constexpr uint32_t OpSetContextReg = 0x69;
constexpr uint32_t OpSetShReg = 0x76;
constexpr uint32_t OpSetConfigReg = 0x79;
constexpr uint32_t OpContextRegRmw = 0x51;
constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpIndexBase = 0x26;
constexpr uint32_t OpIndexBufferSize = 0x13;
constexpr uint32_t OpNumInstances = 0x2F;
// Register constants are absolute. Packets carry offsets from the base of their range, so the
// direct writers subtract that base, while the stream's filtering writers take the absolute
// number.
constexpr uint32_t RegIndexUserData = 0x2C82;
constexpr uint32_t RegDepthSampleCheck = 0xA018;
constexpr uint32_t CeSyncSampleFieldValid = 1u << 6;
constexpr uint32_t CeSyncRasterOverride = 1u << 8;
constexpr uint32_t A2D5VertexOnGs = 1u << 13;
// A two-bit mask: the tests below compare against zero, so either bit is enough.
constexpr uint32_t A2D5AutoIndex = 0x180000;
// The hardware index types 16, 32 and 8 bits as log2 of their bytes.
constexpr uint32_t Log2IndexSize[4] = {1, 2, 0, 0};

bool IsIndexed(uint32_t kind) { return kind == DrawKindIndexed || kind == DrawKindIndexedIndirect; }
// Relies on both indirect kinds being numbered after the direct ones; a new direct kind appended
// to the enum would be taken for an indirect one.
bool IsIndirect(uint32_t kind) { return kind >= DrawKindIndirect; }

// offsetWord is already relative to UConfigRegBase and may carry an index in its top bits, as
// 0x40000258 and 0x20000243 do, so nothing is subtracted here. There is no filtered variant;
// callers decide whether the write is needed.
uint32_t* ConfigPacket(uint32_t offsetWord, uint32_t value, uint32_t* w) {
    w[0] = Type3Header(OpSetConfigReg, 2);
    w[1] = offsetWord;
    w[2] = value;
    return w + 3;
}

// One context register, through the filter or as it is (then the stream
// remembers that a context register was written).
uint32_t* ContextReg(CmdStream& de, bool filter, uint32_t reg, uint32_t value, uint32_t* w) {
    if (filter) {
        return de.WriteSetOneContextReg(reg, value, w);
    }
    w[0] = Type3Header(OpSetContextReg, 2);
    w[1] = reg - ContextRegBase;
    w[2] = value;
    de.MarkContextWritten();
    return w + 3;
}

// Replaces just the bits set in mask and leaves the rest of the register alone, so data may hold
// bits outside the mask. The direct path has to mark the context as written, just as ContextReg
// does.
uint32_t* ContextRmw(CmdStream& de, bool filter, uint32_t reg, uint32_t mask, uint32_t data, uint32_t* w) {
    if (filter) {
        return de.WriteContextRegRmw(reg, mask, data, w);
    }
    w[0] = Type3Header(OpContextRegRmw, 3);
    w[1] = reg - ContextRegBase;
    w[2] = mask;
    w[3] = data;
    de.MarkContextWritten();
    return w + 4;
}

// For user-data registers. These are not context registers, so the direct path does not mark the
// context as written.
uint32_t* ShReg(CmdStream& de, bool filter, uint32_t reg, uint32_t value, uint32_t* w) {
    if (filter) {
        return de.WriteSetOneShReg(reg, value, w);
    }
    w[0] = Type3Header(OpSetShReg, 2);
    w[1] = reg - ShRegBase;
    w[2] = value;
    return w + 3;
}

// A write that goes out only when the value differs from its shadow or the
// shadow is not trusted.
bool Changed(uint32_t* valid, uint32_t bit, uint32_t* shadow, uint32_t value) {
    // An answer of true has already updated the shadow and its valid bit, so the caller must then
    // emit the write, or later draws will skip a value the hardware never received. With the bit
    // clear, even an equal value counts as changed.
    if ((*valid & bit) != 0 && *shadow == value) {
        return false;
    }
    *valid |= bit;
    *shadow = value;
    return true;
}

} // namespace

// Answers an index, 0 or 1, into the pipeline's ValueC258 pair. The topology and restart tests
// apply to every draw; the draw's own counts matter only when settings bit 12 is on.
uint32_t DrawTime::SelectPrimGroupValue(const UniversalCmdBuffer& cb, const DrawInfo& info) {
    const uint32_t topology = cb.inputAssembly_.topology;
    if (topology == 11 || topology == 13) {
        return 1;
    }
    if (cb.inputAssembly_.primitiveRestartEnable && topology != 0 && topology != 2 && topology != 4) {
        return 1;
    }
    if ((cb.cachedSettings_ & (1u << 12)) != 0) {
        // Indirect draws arrive here with a count of zero, so under this setting they take value
        // 1. The test also comes before the division, where a zero count would otherwise pass for
        // a small draw.
        if (info.count == 0) {
            return 1;
        }
        // A patch list without control points has no primitive size: it
        // takes the value that suits small draws.
        const uint32_t perPrimitive = cb.graphicsPipeline_->VerticesPerPrimitive();
        if (perPrimitive == 0) {
            return 1;
        }
        // The low 16 bits of the first value plus one are the limit in primitives per instance. If
        // they hold 127, an instanced draw of 300 vertices at 3 per primitive gives 100, within
        // 128, and answers 1; 600 vertices give 200 and answer 0.
        if (info.count / perPrimitive <= (cb.graphicsPipeline_->ValueC258()[0] & 0xFFFFu) + 1 &&
            info.instanceCount > 1) {
            return 1;
        }
    }
    return 0;
}

// Works from a snapshot of the dirty bits: state-dependent packets go first, then
// WriteDrawRegisters compares the values computed here with the shadows, then scissors and the
// engine handshake follow. The dirty bits are cleared only at the end because steps all the way
// down still test them. The bound graphics pipeline is dereferenced without a check, so one must
// be bound.
uint32_t* DrawTime::ValidateDraw(UniversalCmdBuffer& cb, uint32_t kind, const DrawInfo& info, uint32_t* w) {
    CmdStream& de = cb.deCmdStream_;
    const GraphicsPipeline& pipeline = *cb.graphicsPipeline_;
    const bool filter = de.FiltersOnWrite();
    const bool pd = (cb.pipelineDirty_ & UniversalCmdBuffer::PipelineDirtyGraphics) != 0;
    const uint32_t d = cb.stateDirty_;
    const uint32_t a2d5 = pipeline.ValueA2D5();
    const bool upload = (a2d5 & A2D5VertexOnGs) != 0;
    const bool indexUserData = upload && (a2d5 & A2D5AutoIndex) != 0;
    const uint32_t cached = cb.cachedSettings_;
    // A reference, not a copy: the sample-field bit set below must last into later draws, and the
    // dump test near the end must see the flags as they stand by then.
    uint32_t& ceSync = cb.ceTables_.Sync().ceSyncFlags;
    DrawRegisterShadows& s = cb.drawShadows_;

    // The second dirty word lands from bit 16 upwards, so its bit 1 becomes bit 17, which
    // WriteDrawRegisters tests for a bound index buffer. This has to run before that call and
    // before the dirty words are cleared.
    cb.stateDirtyAccum_ |= d | uint32_t{cb.stateDirty2_} << 16;

    // User data: the driver tables the shaders read.
    if (cb.ceTables_.HasTables() && cb.graphicsLayout_ != nullptr) {
        const GraphicsUserDataContext c = {
            &cb.ceTables_, cb.graphicsLayout_, &cb.graphicsUserData_, &cb.ceCmdStream_, &de, nullptr};
        w = ValidateGraphicsUserData(c, w);
    }
    // The result depends on the pipeline's exports and write masks as well as on the blend state,
    // so a change of either repeats it.
    if (cb.colorBlendState_ != nullptr && (pd || (d & 0x1) != 0)) {
        BlendOptPair cache[8];
        for (uint32_t t = 0; t < 8; ++t) {
            cache[t] = {cb.blendCache_[t][0], cb.blendCache_[t][1]};
        }
        const bool optimize = (cached & (1u << 14)) != 0;
        w = filter ? cb.colorBlendState_->WriteBlendOptimizations(de, pipeline.TargetExports(),
                                                                  pipeline.TargetWriteMasks(), optimize, cache, w)
                   : cb.colorBlendState_->WriteBlendOptimizationsDirect(
                         de, pipeline.TargetExports(), pipeline.TargetWriteMasks(), optimize, cache, w);
        // Copied back so that the next draw starts from the pairs this one left behind.
        for (uint32_t t = 0; t < 8; ++t) {
            cb.blendCache_[t][0] = cache[t].lowOpt;
            cb.blendCache_[t][1] = cache[t].highOpt;
        }
    }
    if ((d & 0x10) != 0) {
        w = filter ? cb.WriteViewportsFiltered(w) : cb.WriteViewports(w);
    }

    uint32_t a293;
    // Reuse needs an unchanged pipeline, a trusted shadow and none of the dirty bits that feed the
    // value. The shadow already includes the bit 27 decision and any raster override made when it
    // was stored.
    if (!pd && (cb.shadowValid_ & DrawShadowA293) != 0 && (d & 0x583) == 0) {
        a293 = s.regA293;
    } else {
        a293 = pipeline.ValueA293();
        // The decision can only add bit 27; a pipeline value that already has it skips the work.
        if ((a293 & (1u << 27)) == 0) {
            // No depth view is tracked yet, so the decision sees none.
            A293Bit27Input in = {};
            in.mode = (cached >> 15) & 3u;
            in.entry29 = (pipeline.Flags() & ::Platform::GraphicsPipeline::Entry29) != 0;
            in.depthStencilBound = cb.depthStencilState_ != nullptr;
            in.depthStencilFlags = cb.depthStencilState_ != nullptr ? cb.depthStencilState_->Flags() : 0;
            in.nestedOrOcclusion = cb.nested_;
            in.colorBlendBound = cb.colorBlendState_ != nullptr;
            if (ComputeA293Bit27(in)) {
                a293 |= 1u << 27;
            }
        }
        if ((ceSync & CeSyncRasterOverride) != 0) {
            // Clears bit 3 and sets bit 0, so 0x18 becomes 0x11.
            a293 = (a293 & ~8u) | 1u;
        }
    }

    uint32_t a001 = s.regA001;
    if ((d & 0x104) != 0) {
        const uint32_t l = cb.msaaState_ != nullptr ? cb.msaaState_->Log2SamplesC() & 7u : 0u;
        if (cb.nested_) {
            // Bits 4 to 6 hold the log2 sample count. Starting from the assumed 0x11000100, a
            // count of 2 gives 0x11000120; a count of 0 matches and writes nothing.
            if (((a001 >> 4) & 7u) != l) {
                a001 = (a001 & ~0x70u) | l << 4;
                w = ContextRmw(de, filter, 0xA001, 0x70, a001, w);
            }
        } else {
            // Clears bits 8 to 11 and bit 1, then sets bit 0: the reset value 0x11000100 becomes
            // 0x11000001. Nothing is emitted here; WriteDrawRegisters sends the value if it
            // differs from the shadow.
            a001 = (a001 & 0xFFFFF0FDu) | 1u;
        }
    }

    // With settings bit 12 the choice between the two values depends on the draw's counts, so it
    // cannot be carried over from the previous draw and is made again each time.
    if (pd || (d & 0x40) != 0 || (cached & (1u << 12)) != 0) {
        if (cb.hwLevel_ == 5) {
            w = ConfigPacket(0x40000258, pipeline.ValueC258()[SelectPrimGroupValue(cb, info)], w);
        }
        if (filter) {
            w = de.WriteSetIndexedContextReg(pipeline.ValueA2D6(), w);
        } else {
            w[0] = Type3Header(OpSetContextReg, 2);
            w[1] = 0x200002D6;
            w[2] = pipeline.ValueA2D6();
            w += 3;
            de.MarkContextWritten();
        }
    }

    // The sample field of 0xA2F8: coverage samples, one more when the
    // pixel shader runs per sample.
    const uint32_t samples = (cb.msaaState_ != nullptr ? cb.msaaState_->Log2CoverageSamples() : 0u) +
                             (((pipeline.PsA2F8() >> 26) & 3u) == 1 ? 1u : 0u);
    // The sync flag acts as the valid bit of lastSampleField. Comparing the sum also catches a
    // pipeline change that alters only the per-sample part: log2 coverage 2 with a per-sample
    // shader gives 3, and without one gives 2.
    if ((d & 0x4) != 0 || samples != s.lastSampleField || (ceSync & CeSyncSampleFieldValid) == 0) {
        ceSync |= CeSyncSampleFieldValid;
        s.lastSampleField = samples;
        w = ContextRmw(de, filter, 0xA2F8, 7, samples & 7u, w);
    }

    // The depth-sample check; without its setting only pipelines that ask
    // for it get the write (no depth target is tracked yet). Its flag keeps
    // bit 18 of the bin size.
    bool keep = (cached & (1u << 5)) != 0;
    if (!keep && pd && (cached & (1u << 6)) != 0 &&
        (pipeline.Flags() & (::Platform::GraphicsPipeline::Entry29 | ::Platform::GraphicsPipeline::Entry30)) != 0) {
        keep = true;
        if (cb.hwLevel_ == 5) {
            // Sets the low two bits of the register to 2. This packet bypasses the filter even
            // when filtering is on, so the context is marked by hand in both cases.
            w[0] = Type3Header(OpContextRegRmw, 3);
            w[1] = RegDepthSampleCheck - ContextRegBase;
            w[2] = 3;
            w[3] = 2;
            w += 4;
            de.MarkContextWritten();
        }
    }
    if (pd || (d & 0x607) != 0) {
        w = ValidateBinning(cb, pd, d, keep, filter, w);
    }

    // Restart matters only to indexed draws, so a direct draw clears the bit even while restart is
    // enabled. The value passed for 0xC24B is therefore 3 for an indexed draw with restart and 2
    // otherwise.
    s.iaConstants[0] = IsIndexed(kind) && cb.inputAssembly_.primitiveRestartEnable ? 1u : 0u;
    s.iaConstants[2] = 1;
    w = WriteDrawRegisters(cb, kind, filter, indexUserData, a293, a001, 2u | s.iaConstants[0], info, w);

    if ((a2d5 & A2D5AutoIndex) != 0) {
        w[0] = Type3Header(OpEventWrite, 1);
        w[1] = 0x13;
        w += 2;
    }
    bool scissors = (d & 0x20) != 0;
    // Settings bit 19 makes scissors follow any other register change, so this must come after the
    // writes above. An unfiltered stream also consults the dirty bits; the mask 0xFD leaves out
    // bit 1 of the second word, the index buffer's.
    if (!scissors && (cached & (1u << 19)) != 0) {
        scissors = de.RegistersChanged() ||
                   (!filter && ((d & 0x6DF) != 0 || (cb.stateDirty2_ & 0xFDu) != 0 || (cb.pipelineDirty_ & 3u) != 0));
    }
    if (scissors) {
        w = filter ? cb.WriteScissorsFiltered(w) : cb.WriteScissors(w);
    }
    // Pipelines with vertex work on the GS stage read the viewport-state
    // table.
    if (upload) {
        w = cb.UploadViewportStateTable(w);
    }

    // The handshake has to follow the table work and precede the draw packet. It advances both
    // streams: the constant engine's commands get their own reservation here, while w stays in the
    // one the caller holds.
    if ((ceSync & CeSyncDumpWritten) != 0) {
        uint32_t* ce = cb.ceCmdStream_.ReserveCommands();
        cb.ceTables_.SyncAfterDumps(&ce, &w);
        cb.ceCmdStream_.CommitCommands(ce);
    }

    // The accumulated dirty bits, drawDirty_ and the shadows stay as they are: they describe the
    // recording so far, and drawDirty_ bits are cleared as their packets are written.
    cb.stateDirty_ = 0;
    cb.stateDirty2_ = 0;
    cb.pipelineDirty_ &= ~UniversalCmdBuffer::PipelineDirtyGraphics;
    de.ClearRegistersChanged();
    return w;
}

// Gathers the bound state, decides whether to bin, and derives the bin size from the color and
// depth targets. The draw that turns binning off still writes the register once; later draws with
// it off return early.
uint32_t* DrawTime::ValidateBinning(UniversalCmdBuffer& cb, bool pd, uint32_t, bool keep, bool filter, uint32_t* w) {
    const GraphicsPipeline& pipeline = *cb.graphicsPipeline_;
    if (pd) {
        cb.pipelineBinningMode_ = pipeline.BinningMode();
    }
    // Targets come from the graphics state: the views this layer binds.
    const ::Platform::BindTargetParams& targets = cb.GetGraphicsState().targets;
    const auto* depthView = DepthStencilView::Of(targets.depthTarget.view);
    BinningState state = {};
    state.cachedSettings = cb.cachedSettings_;
    state.psA203 = pipeline.PsA203();
    state.pipelineA08F = pipeline.ValueA08F();
    // The clamp keeps the loop below inside its array of MaxColorTargets entries.
    state.colorTargetCount = std::min(targets.colorTargetCount, ::Platform::MaxColorTargets);
    state.msaaBound = cb.msaaState_ != nullptr;
    state.depthStencilBound = cb.depthStencilState_ != nullptr;
    state.depthStencilFlags = state.depthStencilBound ? cb.depthStencilState_->Flags() : 0;
    state.depthTargetBound = depthView != nullptr;
    if (depthView != nullptr) {
        state.viewFlagDepth = (depthView->ViewFlags() & DepthStencilView::ViewReadOnlyDepth) != 0;
        state.viewFlagStencil = (depthView->ViewFlags() & DepthStencilView::ViewReadOnlyStencil) != 0;
    }
    state.blendBound = cb.colorBlendState_ != nullptr;
    state.blendEnableMask = state.blendBound ? cb.colorBlendState_->BlendEnableMask() : 0;
    state.dstReadMask = state.blendBound ? cb.colorBlendState_->DstReadMask() : 0;
    const uint32_t mode = cb.pipelineBinningMode_;
    // Mode 0 leaves the decision to the bound state, 2 forces binning on, and other values force
    // it off.
    const bool enable = mode == 0 ? Binning::ShouldEnable(state) : mode == 2;
    if (!enable && cb.binningEnabledLast_ == 0) {
        return w;
    }
    cb.binningEnabledLast_ = enable ? 1 : 0;
    BinColorTarget colorTargets[::Platform::MaxColorTargets] = {};
    for (uint32_t i = 0; i < state.colorTargetCount; ++i) {
        const auto* view = ColorTargetView::Of(targets.colorTargets[i].view);
        // An empty slot keeps its zeroed entry, and a format without information counts as 0 bits.
        if (view != nullptr) {
            const ::Platform::FormatInfo* format = ::Platform::GetFormatInfo(view->Format());
            colorTargets[i] = {true, format != nullptr ? format->bitsPerElement : 0, view->Image()->Info().fragments};
        }
    }
    const uint32_t colorBytes =
        Binning::ColorBytesPerPixel(colorTargets, state.colorTargetCount, (pipeline.ValueA293() & (1u << 16)) != 0);
    const BinSize color = Binning::ColorTableSize(cb.log2Se_, cb.log2Sh_, colorBytes);
    // Used as the depth size when no depth view is bound.
    BinSize depth = {512, 512};
    if (depthView != nullptr) {
        const BinDepthTarget target = {true, depthView->Image()->Info().samples};
        depth = Binning::DepthTableSize(cb.log2Se_, cb.log2Sh_, Binning::DepthBytesPerPixel(state, target));
    }
    const BinSize size = Binning::Choose(enable, {cb.customBinSize_[0], cb.customBinSize_[1]}, color, depth);
    // The shadow is stored without being compared to its old value, so every call that gets this
    // far asks for the write.
    cb.binSizeShadow_ = Binning::PackRegister(state, size, cb.binningDefaults_, keep);
    return ContextReg(cb.deCmdStream_, filter, Binning::BinSizeRegister, cb.binSizeShadow_, w);
}

// Sends only what changed. Registers with shadows go through Changed, while index type, address
// and count use the drawDirty_ bits, which are cleared as each packet is written.
uint32_t* DrawTime::WriteDrawRegisters(UniversalCmdBuffer& cb, uint32_t kind, bool filter, bool indexUserData,
                                       uint32_t a293, uint32_t a001, uint32_t c24b, const DrawInfo& info, uint32_t* w) {
    CmdStream& de = cb.deCmdStream_;
    DrawRegisterShadows& s = cb.drawShadows_;
    uint32_t& valid = cb.shadowValid_;
    if (Changed(&valid, DrawShadowC24B, &s.regC24B, c24b)) {
        w = ConfigPacket(0xC24B - UConfigRegBase, c24b, w);
    }
    if (Changed(&valid, DrawShadowA293, &s.regA293, a293)) {
        w = ContextReg(de, filter, 0xA293, a293, w);
    }
    if (Changed(&valid, DrawShadowA001, &s.regA001, a001)) {
        w = ContextReg(de, filter, 0xA001, a001, w);
    }
    // Bit 0x8 concerns indexed draws only: if it alone is set, a direct draw leaves it pending and
    // the next indexed draw sends the type. Whichever bit triggers the packet, both are then
    // cleared.
    const uint32_t typeDirty =
        IsIndexed(kind) ? UniversalCmdBuffer::DrawDirtyIndexType | 0x8u : UniversalCmdBuffer::DrawDirtyIndexType;
    if ((cb.drawDirty_ & typeDirty) != 0) {
        w = ConfigPacket(0x20000243, cb.indexTypeWord_ & 3u, w);
        cb.drawDirty_ &= ~(UniversalCmdBuffer::DrawDirtyIndexType | 0x8u);
    }
    // An indexed indirect draw takes its index buffer from the engine: only
    // an index buffer bound in this recording is sent.
    if (kind == DrawKindIndexedIndirect && (cb.stateDirtyAccum_ & (1u << 17)) != 0) {
        if ((cb.drawDirty_ & UniversalCmdBuffer::DrawDirtyIndexAddress) != 0) {
            w[0] = Type3Header(OpIndexBase, 2);
            w[1] = static_cast<uint32_t>(cb.indexAddress_);
            w[2] = static_cast<uint32_t>(cb.indexAddress_ >> 32);
            w += 3;
            cb.drawDirty_ &= ~UniversalCmdBuffer::DrawDirtyIndexAddress;
            // WriteIndexUserData does not compare addresses for indexed indirect draws, so
            // dropping the valid bit here is what makes it send the new address to the shaders.
            valid &= ~UniversalCmdBuffer::ShadowValidIndexAddress;
        }
        if ((cb.drawDirty_ & UniversalCmdBuffer::DrawDirtyIndexCount) != 0) {
            w[0] = Type3Header(OpIndexBufferSize, 1);
            w[1] = cb.indexCount_;
            w += 2;
            cb.drawDirty_ &= ~UniversalCmdBuffer::DrawDirtyIndexCount;
        }
    }
    // Zero means the pipeline has no such register. Otherwise the vertex offset goes to this
    // register and the first instance to the one after it.
    const uint32_t v = cb.pipelineUserDataRegs_[0];
    if (!IsIndirect(kind)) {
        // A pipeline without a vertex-offset register reads neither value.
        if (v != 0 &&
            Changed(&valid, UniversalCmdBuffer::ShadowValidVertexOffset, &s.vertexOffset, info.vertexOffset)) {
            w = ShReg(de, filter, v, info.vertexOffset, w);
        }
        if (v != 0 &&
            Changed(&valid, UniversalCmdBuffer::ShadowValidFirstInstance, &s.firstInstance, info.firstInstance)) {
            w = ShReg(de, filter, v + 1, info.firstInstance, w);
        }
        if (Changed(&valid, DrawShadowInstanceCount, &s.instanceCount, info.instanceCount)) {
            w[0] = Type3Header(OpNumInstances, 1);
            w[1] = info.instanceCount;
            w += 2;
        }
    } else {
        // The command processor loads these values from memory, so the shadows no longer match the
        // hardware. The next direct draw then sends them again, even when its arguments equal
        // those of the last direct draw.
        valid &= ~(UniversalCmdBuffer::ShadowValidFirstInstance | UniversalCmdBuffer::ShadowValidVertexOffset |
                   DrawShadowInstanceCount);
    }
    if (indexUserData) {
        w = WriteIndexUserData(cb, kind, filter, info, w);
    }
    return w;
}

uint32_t* DrawTime::WriteIndexUserData(UniversalCmdBuffer& cb, uint32_t kind, bool filter, const DrawInfo& info,
                                       uint32_t* w) {
    CmdStream& de = cb.deCmdStream_;
    DrawRegisterShadows& s = cb.drawShadows_;
    uint32_t& valid = cb.shadowValid_;
    const uint64_t address = cb.indexAddress_;
    constexpr uint32_t AddressValid = UniversalCmdBuffer::ShadowValidIndexAddress;
    // Clearing the valid bit does not write anything; it requests the address write that closes
    // this method.
    if (kind == DrawKindIndexed) {
        if (address != s.indexAddress || (valid & AddressValid) == 0) {
            valid &= ~AddressValid;
            s.indexAddress = address;
        }
    } else if (kind != DrawKindIndexedIndirect) {
        if (s.indexAddress != 0 || (valid & AddressValid) == 0) {
            valid &= ~AddressValid;
            s.indexAddress = 0;
        }
    }
    const uint32_t sizeReg = cb.indexSizeUserDataReg_;
    // The shader gets the size as log2 of the bytes: index type 1, 32 bits, becomes 2. Changed has
    // stored the new value by the time the write reads it from the shadow.
    if (IsIndexed(kind) && sizeReg != 0 &&
        Changed(&valid, UniversalCmdBuffer::ShadowValidIndexType, &s.log2IndexSize,
                Log2IndexSize[cb.indexTypeWord_ & 3u])) {
        w = ShReg(de, filter, sizeReg, s.log2IndexSize, w);
    }
    const uint32_t firstReg = cb.firstIndexUserDataReg_;
    // The first index of an indirect draw comes from memory, so the shadow is dropped and the next
    // direct draw sends its own.
    if (IsIndirect(kind)) {
        valid &= ~UniversalCmdBuffer::ShadowValidFirstIndex;
    } else if (firstReg != 0 &&
               Changed(&valid, UniversalCmdBuffer::ShadowValidFirstIndex, &s.firstIndex, info.firstIndex)) {
        w = ShReg(de, filter, firstReg, info.firstIndex, w);
    }
    // Reached with the bit clear after a change noted above, after an index base packet, or when
    // the shadow was never valid. The address fills two consecutive registers, low half first:
    // 0x123456000 is sent as 0x23456000 and 0x1.
    if ((valid & AddressValid) == 0) {
        valid |= AddressValid;
        const uint32_t values[2] = {static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32)};
        if (filter) {
            w = de.WriteSetShRegs(RegIndexUserData, RegIndexUserData + 1, 0, values, w);
        } else {
            w[0] = Type3Header(OpSetShReg, 3);
            w[1] = RegIndexUserData - ShRegBase;
            w[2] = values[0];
            w[3] = values[1];
            w += 4;
        }
    }
    return w;
}

// Makes the first draw send its index type and, where it uses them, the index address and count.
// nested_ must already be set, because it decides which shadows start out trusted.
void DrawTime::ResetShadows(UniversalCmdBuffer& cb) {
    cb.drawShadows_ = DrawRegisterShadows{};
    cb.drawShadows_.regA001 = NestedA001;
    cb.drawDirty_ = UniversalCmdBuffer::DrawDirtyIndexType | UniversalCmdBuffer::DrawDirtyIndexAddress |
                    UniversalCmdBuffer::DrawDirtyIndexCount;
    // A nested command buffer trusts the assumed 0xA001 value, so an unchanged one is not written;
    // any other command buffer writes it on its first draw.
    cb.shadowValid_ = 0x4u | (cb.nested_ ? DrawShadowA001 : 0u);
}

} // namespace Ardo4
