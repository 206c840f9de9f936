// Pipeline binds of the universal command buffer: the pipeline's register
// images, the context image only when another context image is in the
// registers, the graphics user-data writer of the pipeline's stages, the
// user data written again for stages whose register mapping changed (and
// the compute user data for a compute map that changed), the spill table
// refilled for a layout that spills more, the viewport mode and the
// registers draws write their own values into.
#include "core/Pm4Packet.h"
#include "newest/ComputePipeline.h"
#include "newest/GraphicsPipeline.h"
#include "newest/Packets.h"
#include "newest/UniversalCmdBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <tuple>

namespace Ardo4 {

using Platform::Type3Header;

namespace {

constexpr uint32_t kRegA1B1 = 0xA1B1;
constexpr uint32_t kRegA1B6 = 0xA1B6;
// cachedSettings bit 22: the two registers keep the larger of their fields.
constexpr uint32_t kCachedKeepLargerFields = 1u << 22;
// cachedSettings bit 21: a new pixel shader is announced to the engine.
constexpr uint32_t kCachedPixelShaderEvent = 1u << 21;
constexpr uint32_t kEventGsEnter = 0x24;
constexpr uint32_t kEventGsVertex = 0x40F;
constexpr uint32_t kEventPixelShader = 0x0E;
constexpr uint32_t OpEventWrite = 0x46;
// 0xA1B6 bit 7: the pipeline's vertex work needs no announcement.
constexpr uint32_t kA1B6QuietGsVertex = 1u << 7;
constexpr uint16_t kNoSpill = 0xFFFF;

uint32_t LargerField(uint32_t value, uint32_t shadow, uint32_t mask) {
    return (value & ~mask) | std::max(value & mask, shadow & mask);
}

uint32_t* WriteEvent(uint32_t event, uint32_t* p) {
    p[0] = Type3Header(OpEventWrite, 1);
    p[1] = event;
    return p + 2;
}

// The layouts a bind point has while no pipeline is bound: nothing mapped,
// nothing spilled.
constexpr ComputeUserDataLayout kEmptyComputeLayout = {{}, 0, 0, 0, 0, kNoSpill, 0};
constexpr GraphicsUserDataLayout MakeEmptyGraphicsLayout() {
    GraphicsUserDataLayout layout = {};
    layout.spillThreshold = kNoSpill;
    return layout;
}
constexpr GraphicsUserDataLayout kEmptyGraphicsLayout = MakeEmptyGraphicsLayout();

// A new layout spills more than the bound one when it spills from a lower
// entry or up to a higher one.
bool SpillsMore(uint32_t threshold, uint32_t limit, uint32_t boundThreshold, uint32_t boundLimit) {
    return threshold != kNoSpill && (threshold < boundThreshold || limit > boundLimit);
}

// Entries past the spill table (or the values the command buffer keeps)
// have no RAM of their own: a layout that names more is cut there rather
// than writing into the tables behind it. "No spill" stays as it is.
uint32_t SpillBound(uint32_t entry, const CeRamTable& table) {
    if (entry == kNoSpill) {
        return entry;
    }
    return std::min({entry, table.size, UserDataShadow::EntryCount});
}

// A driver table whose address a layout takes in another user-data entry
// (stored as entry + 1, 0 for none) must be sent again; when that entry
// spills, the spill table changed too.
void MarkTableEntryMoved(uint32_t entryPlusOne, uint32_t boundEntryPlusOne, uint32_t spillThreshold, CeRamTable* table,
                         CeRamTable* spill) {
    if (entryPlusOne == 0 || entryPlusOne == boundEntryPlusOne) {
        return;
    }
    table->address |= CeRamTable::AddressChanged;
    if (entryPlusOne - 1 >= spillThreshold) {
        spill->address |= CeRamTable::ContentsChanged;
    }
}

// The fixed compute registers: entries 0-11 from the first register past
// the driver's two tables; 12-15 have none.
constexpr std::array<uint16_t, 16> MakeFixedComputeRegs() {
    std::array<uint16_t, 16> regs = {};
    for (uint32_t i = 0; i < UniversalCmdBuffer::ComputeUserDataRegisters; ++i) {
        regs[i] = static_cast<uint16_t>(UniversalCmdBuffer::RegComputeUserData0 + i);
    }
    return regs;
}
constexpr std::array<uint16_t, 16> kFixedComputeRegs = MakeFixedComputeRegs();

bool MapsAnyEntry(const ComputeUserDataLayout& layout) {
    return std::any_of(std::begin(layout.regs), std::end(layout.regs), [](uint16_t reg) { return reg != 0; });
}

// Entries [first, first + count) of the mask, values[i] being entry
// first + i's, into the registers the map names: one packet per run of
// entries whose registers follow each other, since the compiler places
// each value where it chooses. Unmapped entries are not loaded.
uint32_t* WriteComputeUserDataRuns(CmdStream& stream, const uint16_t* regs, uint32_t first, uint32_t count,
                                   const uint32_t* values, uint32_t mask, uint32_t* p) {
    for (uint32_t i = 0; i < count;) {
        const uint32_t reg = regs[first + i];
        if (reg == 0 || ((mask >> (first + i)) & 1u) == 0) {
            ++i;
            continue;
        }
        uint32_t n = 1;
        while (i + n < count && regs[first + i + n] == reg + n && ((mask >> (first + i + n)) & 1u) != 0) {
            ++n;
        }
        p = stream.WriteSetShRegs(reg, reg + n - 1, UniversalCmdBuffer::ShaderTypeCompute, values + i, p);
        i += n;
    }
    return p;
}

bool SamePixelShader(const GraphicsPipeline& a, const GraphicsPipeline& b) {
    const ::Platform::ShaderHash& x = a.GetInfo().shaderHashes[::Platform::ApiStagePs];
    const ::Platform::ShaderHash& y = b.GetInfo().shaderHashes[::Platform::ApiStagePs];
    return x.lower == y.lower && x.upper == y.upper;
}

} // namespace

void UniversalCmdBuffer::CmdBindPipeline(uint32_t bindPoint, const ::Platform::Pipeline* pipeline) {
    switch (bindPoint) {
    case 0:
        BindComputePipeline(pipeline != nullptr ? static_cast<const ComputePipeline*>(
                                                      static_cast<const ::Platform::ComputePipeline*>(pipeline))
                                                : nullptr);
        return;
    case 1:
        BindGraphicsPipeline(pipeline != nullptr ? static_cast<const GraphicsPipeline*>(
                                                       static_cast<const ::Platform::GraphicsPipeline*>(pipeline))
                                                 : nullptr);
        return;
    default:
        // No engine state answers another bind point.
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
}

void UniversalCmdBuffer::BindComputePipeline(const ComputePipeline* pipeline) {
    computePipeline_ = pipeline;
    pipelineDirty_ |= PipelineDirtyCompute;
    if (pipeline == nullptr) {
        computeLayout_ = nullptr;
        computeUserDataRegs_ = nullptr;
        return;
    }
    uint32_t* p = deCmdStream_.ReserveCommands();
    p = pipeline->WriteCommands(deCmdStream_, ComputeDynamicInfo{}, p);
    p = prefetcher_.Prefetch(0, pipeline->CodeAddress(), pipeline->CodeSize(), p);

    const ComputeUserDataLayout& next = pipeline->UserData();
    // Entries already written sit where the previous map put them; a
    // pipeline reading them elsewhere gets them again in its registers.
    const uint16_t* regs = MapsAnyEntry(next) ? next.regs : nullptr;
    const uint16_t* nextRegs = regs != nullptr ? regs : kFixedComputeRegs.data();
    if (!std::equal(nextRegs, nextRegs + 16, ComputeUserDataRegs())) {
        p = WriteComputeUserDataRuns(deCmdStream_, nextRegs, 0, 16, computeUserData_.values,
                                     computeUserData_.written[0], p);
    }
    computeUserDataRegs_ = regs;
    deCmdStream_.CommitCommands(p);

    const ComputeUserDataLayout& bound = computeLayout_ != nullptr ? *computeLayout_ : kEmptyComputeLayout;
    CeRamTable& spill = ceTables_.ComputeSpill();
    if (SpillsMore(next.spillThreshold, next.userDataLimit, bound.spillThreshold, bound.userDataLimit)) {
        // The spill table must hold every entry the new layout reads from
        // it before the next dispatch dumps it.
        uint32_t* ce = ceCmdStream_.ReserveCommands();
        ceCmdStream_.CommitCommands(
            RewriteSpill(&spill, computeUserData_.values, SpillBound(bound.spillThreshold, spill),
                         SpillBound(bound.userDataLimit, spill), SpillBound(next.spillThreshold, spill),
                         SpillBound(next.userDataLimit, spill), ce));
        ceTables_.GraphicsSpill().address |= CeRamTable::ContentsChanged;
    }
    MarkTableEntryMoved(next.entry76, bound.entry76, next.spillThreshold, &ceTables_.Indirect(), &spill);
    computeLayout_ = &next;
}

void UniversalCmdBuffer::BindGraphicsPipeline(const GraphicsPipeline* pipeline) {
    const GraphicsPipeline* previous = graphicsPipeline_;
    graphicsPipeline_ = pipeline;
    pipelineDirty_ |= PipelineDirtyGraphics;
    if (pipeline == nullptr) {
        // Values set now are kept for the next pipeline.
        graphicsLayout_ = nullptr;
        funcTable.setUserData[1] = &StoreGraphicsUserData;
        DrawTime::SelectDrawFunctions(*this);
        return;
    }
    // No limits are asked at bind: every stage may fill the machine.
    static constexpr StageLimits kNoLimits[5] = {};
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(pipeline->WriteShCommands(deCmdStream_, kNoLimits, p));
    if (pipeline->VertexOnGs()) {
        // The engine learns that vertex work moves onto the geometry stage,
        // from tessellation without one or from the vertex stage.
        p = deCmdStream_.ReserveCommands();
        const uint32_t before = previous != nullptr ? previous->Flags() : 0;
        const bool tessWithoutGs = (before & ::Platform::GraphicsPipeline::HasTess) != 0 &&
                                   (before & ::Platform::GraphicsPipeline::HasGs) == 0;
        if (gsEnterEvent_ && (previous == nullptr || tessWithoutGs)) {
            p = WriteEvent(kEventGsEnter, p);
        }
        if (gsVertexEvent_ && (pipeline->ValueA1B6() & kA1B6QuietGsVertex) == 0 &&
            (previous == nullptr || !previous->VertexOnGs())) {
            p = WriteEvent(kEventGsVertex, p);
        }
        deCmdStream_.CommitCommands(p);
        // Kept for the life of the object: the queue asks it of every
        // submission.
        pipelineFlags_ |= 1u;
    }
    if (previous == nullptr || previous->ContextHash() != pipeline->ContextHash()) {
        p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(pipeline->WriteContextCommands(deCmdStream_, p));
    }
    if ((cachedSettings_ & kCachedPixelShaderEvent) != 0 &&
        (previous == nullptr || !SamePixelShader(*previous, *pipeline))) {
        p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(WriteEvent(kEventPixelShader, p));
    }

    uint32_t a1b1 = pipeline->ValueA1B1();
    uint32_t a1b6 = pipeline->ValueA1B6();
    if ((cachedSettings_ & kCachedKeepLargerFields) != 0) {
        a1b1 = LargerField(a1b1, shadowA1B1_, 0x3Eu);
        a1b6 = LargerField(a1b6, shadowA1B6_, 0x3Fu);
    }
    // Written unfiltered, so the engine holds exactly what the shadows say.
    p = deCmdStream_.ReserveCommands();
    for (const auto& [reg, value, shadow] :
         {std::tuple{kRegA1B1, a1b1, &shadowA1B1_}, std::tuple{kRegA1B6, a1b6, &shadowA1B6_}}) {
        if (previous == nullptr || value != *shadow) {
            p[0] = Type3Header(OpSetContextReg, 2);
            p[1] = reg - ::Platform::ContextRegBase;
            p[2] = value;
            p += 3;
            deCmdStream_.MarkContextWritten();
        }
        *shadow = value;
    }
    deCmdStream_.CommitCommands(p);

    BindGraphicsUserData(*pipeline);
    BindViewportIndexMode(*pipeline);
    BindDrawUserDataRegisters(pipeline->UserData());
    graphicsLayout_ = &pipeline->UserData();
    DrawTime::SelectDrawFunctions(*this);

    // Draws on the GS stage fetch indices their own way: the index type is
    // validated again when that changes.
    const uint32_t onGs = pipeline->VertexOnGs() ? 1u : 0u;
    if (((indexTypeWord_ >> 8) & 1u) != onGs) {
        drawDirty_ |= DrawDirtyIndexType;
        indexTypeWord_ = (indexTypeWord_ & ~0x100u) | onGs << 8;
    }
    p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(pipeline->RequestCodePrefetch(prefetcher_, p));
}

void UniversalCmdBuffer::BindGraphicsUserData(const GraphicsPipeline& pipeline) {
    const GraphicsUserDataLayout& layout = pipeline.UserData();
    const GraphicsUserDataLayout& bound = graphicsLayout_ != nullptr ? *graphicsLayout_ : kEmptyGraphicsLayout;
    const uint32_t flags = pipeline.Flags();
    const uint32_t stages =
        UserDataStagesOf((flags & ::Platform::GraphicsPipeline::HasGs) != 0,
                         (flags & ::Platform::GraphicsPipeline::HasTess) != 0, pipeline.VertexOnGs());
    const bool spills = layout.spillThreshold != kNoSpill;
    // Without constant-engine tables (the device gave the command buffer
    // no dump memory) spilled entries have nowhere to go.
    funcTable.setUserData[1] = !spills                 ? &WriteGraphicsUserData
                               : ceTables_.HasTables() ? &WriteSpillingGraphicsUserData
                                                       : &UnavailableUserData;
    graphicsStages_ = stages;

    CeRamTable& spill = ceTables_.GraphicsSpill();
    if (spills || (flags & GraphicsPipeline::StreamOut) != 0) {
        uint32_t* ce = ceCmdStream_.ReserveCommands();
        if (SpillsMore(layout.spillThreshold, layout.userDataLimit, bound.spillThreshold, bound.userDataLimit)) {
            ce = RewriteSpill(&spill, graphicsUserData_.values, SpillBound(bound.spillThreshold, spill),
                              SpillBound(bound.userDataLimit, spill), SpillBound(layout.spillThreshold, spill),
                              SpillBound(layout.userDataLimit, spill), ce);
            ceTables_.ComputeSpill().address |= CeRamTable::ContentsChanged;
        } else {
            spill.address |= CeRamTable::AddressChanged;
        }
        if ((flags & GraphicsPipeline::StreamOut) != 0) {
            ce = UpdateStreamOutStrides(pipeline, ce);
        }
        ceCmdStream_.CommitCommands(ce);
    }
    MarkTableEntryMoved(layout.entry75, bound.entry75, layout.spillThreshold, &ceTables_.StreamOut(), &spill);
    MarkTableEntryMoved(layout.entry76, bound.entry76, layout.spillThreshold, &ceTables_.Indirect(), &spill);

    // Stages whose register mapping differs from the bound one's get the
    // current values again.
    const uint32_t count = std::min<uint32_t>(layout.userDataLimit, 16);
    if (count != 0) {
        uint32_t* p = deCmdStream_.ReserveCommands();
        for (uint32_t s = 0; s < 4; ++s) {
            if ((stages & (1u << s)) != 0 &&
                (graphicsLayout_ == nullptr || graphicsLayout_->stage[s].hash != layout.stage[s].hash)) {
                p = WriteUserDataRegisters(deCmdStream_, layout, 1u << s, 0, count, graphicsUserData_.values, p);
            }
        }
        deCmdStream_.CommitCommands(p);
    }
}

void UniversalCmdBuffer::BindViewportIndexMode(const GraphicsPipeline& pipeline) {
    // Switching between one viewport and one per primitive changes what the
    // draw-time writers send: viewports and scissors that are set go again.
    const uint32_t v = pipeline.ViewportIndexMode() ? 1u : 0u;
    if (v == (validatedState_ & 1u)) {
        return;
    }
    if (viewports_.count != 0) {
        stateDirty_ |= 0x10;
        ceTablesDirty_ |= 1;
    }
    if (scissors_.count != 0) {
        stateDirty_ |= 0x20;
        ceTablesDirty_ |= 2;
    }
    validatedState_ = (validatedState_ & ~3u) | v | v << 1;
}

void UniversalCmdBuffer::BindDrawUserDataRegisters(const GraphicsUserDataLayout& layout) {
    // The draw-time shadows of registers the new pipeline moved no longer
    // say what its registers hold.
    if (layout.vertexOffsetReg != pipelineUserDataRegs_[0]) {
        shadowValid_ &= ~(ShadowValidFirstInstance | ShadowValidVertexOffset);
        pipelineUserDataRegs_[0] = layout.vertexOffsetReg;
    }
    pipelineUserDataRegs_[1] = layout.drawIndexReg;
    if (layout.reg10000005 != firstIndexUserDataReg_) {
        shadowValid_ &= ~ShadowValidFirstIndex;
        firstIndexUserDataReg_ = layout.reg10000005;
    }
    if (layout.reg10000009 != indexSizeUserDataReg_) {
        shadowValid_ &= ~ShadowValidIndexType;
        indexSizeUserDataReg_ = layout.reg10000009;
    }
}

void UniversalCmdBuffer::StoreGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                               const uint32_t* values) {
    auto* self = static_cast<UniversalCmdBuffer*>(cmdBuffer);
    if (!self->UserDataFits(first, count)) {
        return;
    }
    StoreUserData(&self->graphicsUserData_, first, count, values);
}

void UniversalCmdBuffer::WriteGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                               const uint32_t* values) {
    static_cast<UniversalCmdBuffer*>(cmdBuffer)->WriteGraphicsUserDataEntries(first, count, values, false);
}

void UniversalCmdBuffer::WriteSpillingGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                                       const uint32_t* values) {
    static_cast<UniversalCmdBuffer*>(cmdBuffer)->WriteGraphicsUserDataEntries(first, count, values, true);
}

void UniversalCmdBuffer::WriteGraphicsUserDataEntries(uint32_t first, uint32_t count, const uint32_t* values,
                                                      bool spill) {
    if (!UserDataFits(first, count)) {
        return;
    }
    uint32_t changedFirst = first;
    uint32_t changedCount = count;
    const uint32_t* changed = values;
    if (!TrimUnchangedUserData(graphicsUserData_, &changedFirst, &changedCount, &changed)) {
        StoreUserData(&graphicsUserData_, first, count, values);
        return;
    }
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(WriteUserDataRegisters(deCmdStream_, *graphicsLayout_, graphicsStages_, changedFirst,
                                                       changedCount, changed, p));
    if (spill) {
        uint32_t* ce = ceCmdStream_.ReserveCommands();
        ceCmdStream_.CommitCommands(
            WriteGraphicsSpill(ceTables_, *graphicsLayout_, changedFirst, changedCount, changed, ce));
    }
    StoreUserData(&graphicsUserData_, first, count, values);
}

void UniversalCmdBuffer::WriteComputeUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                              const uint32_t* values) {
    auto* self = static_cast<UniversalCmdBuffer*>(cmdBuffer);
    if (count == 0 || !self->UserDataFits(first, count)) {
        return;
    }
    StoreUserData(&self->computeUserData_, first, count, values);
    // Entries the register map names are written at once; the rest reach
    // the shader through the spill table.
    if (first < 16) {
        CmdStream& stream = self->deCmdStream_;
        uint32_t* p = stream.ReserveCommands();
        stream.CommitCommands(WriteComputeUserDataRuns(stream, self->ComputeUserDataRegs(), first,
                                                       std::min(count, 16 - first), values, 0xFFFFu, p));
    }
    const ComputeUserDataLayout* layout = self->computeLayout_;
    if (layout == nullptr || layout->spillThreshold == kNoSpill || first + count <= layout->spillThreshold ||
        first >= layout->userDataLimit) {
        return;
    }
    // Spilled entries reach the shader through the spill table in
    // constant-engine RAM; without tables they have nowhere to go.
    CeTables& tables = self->ceTables_;
    if (!tables.HasTables()) {
        self->SetRecordingError(::Platform::ErrorUnavailable);
        return;
    }
    CeRamTable& spill = tables.ComputeSpill();
    const uint32_t begin = std::max<uint32_t>(first, layout->spillThreshold);
    const uint32_t end = std::min<uint32_t>(first + count, SpillBound(layout->userDataLimit, spill));
    if (begin < end) {
        uint32_t* ce = self->ceCmdStream_.ReserveCommands();
        self->ceCmdStream_.CommitCommands(
            CeTables::WriteCeRamEntries(&spill, begin, end - begin, values + (begin - first), end, ce));
    }
    tables.GraphicsSpill().address |= CeRamTable::ContentsChanged;
}

const uint16_t* UniversalCmdBuffer::ComputeUserDataRegs() const {
    return computeUserDataRegs_ != nullptr ? computeUserDataRegs_ : kFixedComputeRegs.data();
}

bool UniversalCmdBuffer::UserDataFits(uint32_t first, uint32_t count) {
    // Entries past the shadow have nowhere to go: the recording fails
    // rather than write past it.
    if (first > UserDataShadow::EntryCount || count > UserDataShadow::EntryCount - first) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return false;
    }
    return true;
}

} // namespace Ardo4
