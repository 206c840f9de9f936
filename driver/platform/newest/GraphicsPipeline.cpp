/*
 * Turns a graphics pipeline's code object and create info into ready-made register packets and
 * writes them when the pipeline is bound. InitHardwareState does the work once: it reads the
 * registers, uploads the code, derives the register values, builds the context and stream-out
 * images, sets up the hardware stages, hashes the context state and offers the ring sizes the
 * pipeline needs. WriteContextCommands then copies one prepared image, while WriteShCommands forms
 * the wave limits anew on each call. Two facts steer most branches: whether the GS stage is used
 * and whether vertex work runs on it.
 */
#include "newest/GraphicsPipeline.h"

#include "core/Device.h"
#include "core/MetroHash64.h"
#include "gfxip/NewestDevice.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/CmdStream.h"
#include "newest/DeviceFlags.h"
#include "newest/Packets.h"
#include "newest/Settings.h"
#include "newest/SettingsLoader.h"

#include <algorithm>

namespace Ardo4 {

using ::Platform::CodeObjectReader;
using ::Platform::ContextRegBase;
using ::Platform::Result;
using ::Platform::ShRegBase;
using ::Platform::Type3Header;

namespace {

constexpr uint32_t OpEventWrite = 0x46;

} // namespace

// Register values of the code object the images are built from.
struct GraphicsPipeline::CodeValues {
    // A field's name is its register's address in hex, so a204 holds register 0xA204 and c258
    // register 0xC258.
    uint32_t a204, a206, a2f9, a293, a2d5, a2ad, a1b6, a1b1, a08f, a203;
    uint32_t a210, a290, a2db, a2d6, a2e5, a2e6, a1b5, c258;
    uint32_t strides[4];
    uint32_t a207; // the VS stage's
};

GraphicsPipelineSetup GraphicsPipelineSetup::Of(GfxIp::Device* device) {
    ::Platform::Device* platform = device->GetPlatformDevice();
    const ::Platform::ChipProperties& chip = platform->GetChipProperties();
    GraphicsPipelineSetup setup = {};
    setup.hwLevel = chip.gfxIpLevel;
    setup.cuPerShaderArray = chip.newest.numCuPerShaderArray;
    setup.shaderEngines = chip.newest.numShaderEngines;
    setup.addrConfig = chip.newest.addrConfig;
    setup.defaultLimit = 0xFFFFFFFF;
    setup.forceDefaultLimit = false;
    setup.clientWaves = 0;
    const uint32_t flags = DeviceFlagsOf(chip);
    setup.exportFormatRegisters = (flags & DeviceFlagExportFormats) != 0;
    setup.exportOverride = false;
    setup.extraShaderRegisters = (flags & DeviceFlagExtraShaderRegisters) != 0;
    setup.coreStateBits = platform->GetCoreSettings().universalStateBits;
    // The cast holds only for a device of the newest family. Other families get no ring-size
    // record, and InitHardwareState then offers no sizes.
    setup.ringSizes =
        device->Family() == ::Platform::GfxIpFamilyNewest ? &static_cast<Device*>(device)->RingSizes() : nullptr;
    return setup;
}

GraphicsPipeline::GraphicsPipeline(::Platform::Device* device, const Settings& settings,
                                   const GraphicsPipelineSetup& setup)
    : ::Platform::GraphicsPipeline(device), settings_(settings), setup_(setup) {
    userData_.spillThreshold = 0xFFFF;
}

void GraphicsPipeline::BuildContextImage(const ::Platform::GraphicsPipelineCreateInfo& c, const CodeValues& code,
                                         const ColorOutput& color, bool exportPacket) {
    const bool level5 = setup_.hwLevel == 5;
    for (uint32_t t = 0; t < 8; ++t) {
        // A target the shader writes no channel of is not exported to.
        const bool exported = ((color.a08e >> (4 * t)) & 0xFu) != 0;
        // An exported target with format 0 is recorded as 1, so 0 stands only for a target that is
        // not exported. With a08e equal to 0xF0, target 1 alone is exported and fills entry 2.
        targetExports_[2 * t] = exported ? std::max(c.targets[t].format, 1u) : 0u;
        targetWriteMasks_[t] = c.targets[t].writeMask;
    }
    uint32_t* p = contextImage_;
    // Writes one context register in 3 dwords: the header, the register's offset from the context
    // base, and the value.
    auto one = [&p](uint32_t reg, uint32_t value) {
        p[0] = Type3Header(OpSetContextReg, 2);
        p[1] = reg - ContextRegBase;
        p[2] = value;
        p += 3;
    };
    // InitHardwareState forms this same value for ComputeC258Values, so the two expressions must
    // be changed together.
    const uint32_t a2a6 = level5 ? (c.optA2A6Bit0 ? 1u : 0u) | (c.optA2A6Bit2 ? 4u : 0u) : 0;
    // Bit 0 comes from the VS stage's register at level 5 only. optA2A6Bit2 sets bits 1 and 2
    // together, giving 6, while optA20DBit2 alone gives 4.
    const uint32_t a20d =
        (level5 ? (code.a207 >> 27) & 1u : 0u) | (c.optA2A6Bit2 ? 2u : 0u) | (c.optA2A6Bit2 || c.optA20DBit2 ? 4u : 0u);
    one(0xA2D5, code.a2d5);
    one(0xA2A6, a2a6);
    one(0xA20D, a20d);
    one(0xA290, code.a290);
    one(0xA2AD, code.a2ad);
    one(0xA2DB, code.a2db);
    one(0xA202, color.a202);
    // 0xA08E and 0xA08F are neighbours, so one packet sets both; its count of 3 is the offset and
    // two values.
    p[0] = Type3Header(OpSetContextReg, 3);
    p[1] = 0xA08E - ContextRegBase;
    p[2] = color.a08e;
    p[3] = color.a08f;
    p += 4;
    one(0xA204, code.a204);
    one(0xA2F9, code.a2f9);
    one(0xA206, code.a206);
    one(0xA2F7,
        0x1000u | (c.optA2F7Bit9 ? 1u << 9 : 0u) | (c.optA2F7Bit10 ? 1u << 10 : 0u) | (c.optA2F7Bit11 ? 1u << 11 : 0u));
    if (level5) {
        bool viewIndex = false;
        for (uint16_t reg : userData_.viewIdRegs) {
            viewIndex = viewIndex || reg != 0;
        }
        const uint32_t a210 = ViewInstancingA210(code.a210, ViewCount(), c.viewWords, viewIndex);
        one(0xA210, a210);
        // The mode may already be on from the code object's metadata; a non-zero field in bits 13
        // to 16 can turn it on but not off.
        viewportIndexMode_ = viewportIndexMode_ || ((a210 >> 13) & 0xFu) != 0;
    }
    // Bit 0 is taken from the create info, and bit 14 too, but only when the shader set bit 1.
    // With 0x4003 from the code object and both options 0, the result is 0x0002.
    uint32_t a1b5 = (code.a1b5 & ~1u) | (c.optA1B5Bit0 == 1 ? 1u : 0u);
    if ((a1b5 & 2u) != 0) {
        a1b5 = (a1b5 & ~(1u << 14)) | (c.optA1B5Bit14 != 0 ? 1u << 14 : 0u);
    }
    one(0xA1B5, a1b5);
    // A read-modify-write changes only the masked bits 6, 12 and 16 and leaves the rest of the
    // register as it was. Bit 12 is in the mask but not in the data, so it is cleared. With a203
    // equal to 0x21 and optMaskedBit16 equal to 1, the data is 0x10040.
    p[0] = Type3Header(OpContextRegRmw, 3);
    p[1] = 0x003;
    p[2] = 0x00011040;
    p[3] = (((code.a203 >> 4) & 3u) == 2 ? 1u << 6 : 0u) |
           (c.optMaskedBit16 == 1 && (code.a203 & 1u) != 0 ? 1u << 16 : 0u);
    p += 4;
    one(0xA316, settings_.h2495259643 >= 32 && level5 ? 30u : 14u);
    p[0] = Type3Header(OpEventWrite, 1);
    p[1] = 0x12;
    p += 2;
    if (exportPacket) {
        p[0] = Type3Header(OpSetContextReg, 4);
        p[1] = 0xA1D5 - ContextRegBase;
        p[2] = color.exportFormat[0];
        p[3] = color.exportFormat[1];
        p[4] = color.exportFormat[2];
        p += 5;
    }
    contextDwords_ = static_cast<uint32_t>(p - contextImage_);
}

// The steps depend on each other: flags and register values come first, the user-data layout
// before the context image, and the stages before the hash and the prepared commands. A failure
// returns at once with members already changed, so a pipeline that failed here must not be bound.
Result GraphicsPipeline::InitHardwareState(const ::Platform::GraphicsPipelineCreateInfo& c, CodeObjectReader* reader) {
    CodeValues code = {};
    struct Required {
        uint32_t reg;
        uint32_t* value;
    };
    const Required required[] = {{0xA204, &code.a204}, {0xA206, &code.a206}, {0xA2F9, &code.a2f9}, {0xA293, &code.a293},
                                 {0xA2D5, &code.a2d5}, {0xA2AD, &code.a2ad}, {0xA1B6, &code.a1b6}, {0xA1B1, &code.a1b1},
                                 {0xA08F, &code.a08f}, {0xA203, &code.a203}, {0xA207, &code.a207}};
    for (const Required& r : required) {
        if (!reader->RegisterValue(r.reg, r.value)) {
            return ::Platform::ErrorBadCodeObject;
        }
    }
    // This bit says that vertex work runs on the GS stage. No copy shader is then set up or
    // prefetched, and the VS program registers are not required.
    vertexOnGs_ = (code.a2d5 & (1u << 13)) != 0;
    valueA2D5_ = code.a2d5;
    reader->RegisterValue(0xA2F8, &psA2F8_);
    const bool hasGs = (Flags() & HasGs) != 0;
    const bool hasTess = (Flags() & HasTess) != 0;
    const Required optional[] = {{0xA290, &code.a290}, {0xA2DB, &code.a2db}, {0xA2D6, &code.a2d6},
                                 {0xA2E5, &code.a2e5}, {0xA1B5, &code.a1b5}, {0xC258, &code.c258}};
    // The results are ignored on purpose: a code object may lack these registers.
    for (const Required& r : optional) {
        reader->RegisterValue(r.reg, r.value);
    }
    if (setup_.hwLevel == 5) {
        reader->RegisterValue(0xA210, &code.a210);
    }
    // A non-zero 0xA2E5 means stream-out is in use, which turns the registers read here from
    // optional into required.
    if (code.a2e5 != 0) {
        if (!reader->RegisterValue(0xA2E6, &code.a2e6)) {
            return ::Platform::ErrorBadCodeObject;
        }
        for (uint32_t i = 0; i < 4; ++i) {
            if (!reader->RegisterValue(0xA2B5 + i, &code.strides[i])) {
                return ::Platform::ErrorBadCodeObject;
            }
        }
    }
    uint32_t vsRsrc1 = 0;
    uint32_t vsRsrc2 = 0;
    uint32_t psRsrc2 = 0;
    // Without vertex work on the GS stage the VS stage runs the vertex or
    // copy shader, whose program registers the limit reads.
    if ((!vertexOnGs_ && (!reader->RegisterValue(0x2C4A, &vsRsrc1) || !reader->RegisterValue(0x2C4B, &vsRsrc2))) ||
        !reader->RegisterValue(0x2C0B, &psRsrc2)) {
        return ::Platform::ErrorBadCodeObject;
    }
    // The flag has to be set before the GS stage's setup reads it further down.
    if (hasGs && ((code.a290 >> 21) & 3u) == 3u) {
        SetFlags(GsOnChip);
    }

    uint64_t codeAddress = 0;
    uint64_t dataAddress = 0;
    // Each stage's Init takes the two addresses that the upload returns.
    Result result = UploadCode(reader, &codeAddress, &dataAddress);
    if (result != ::Platform::Success) {
        return result;
    }

    valueA1B1_ = code.a1b1;
    // Bits 1 to 5 hold a count less one. A field of 31 means 32, which sets bit 6 when the setting
    // is 16 but not when it is 32.
    if (((code.a1b1 >> 1) & 0x1Fu) + 1 > settings_.h2495259643) {
        valueA1B1_ |= 1u << 6;
    }
    valueA1B6_ = code.a1b6;
    valueA2D6_ = code.a2d6;
    if (setup_.hwLevel == 5) {
        // The pipeline's own limit wins over the device default when LimitOverride is set. With
        // vertex work on the GS stage the field is 0, as the VS program registers that the limit
        // needs were not read.
        const uint32_t limit = (Flags() & LimitOverride) != 0 ? c.limitOverrideValue : setup_.defaultLimit;
        const uint32_t field = vertexOnGs_
                                   ? 0
                                   : WaveLimit2C47({vsRsrc1, vsRsrc2, psRsrc2, limit, setup_.forceDefaultLimit,
                                                    setup_.defaultLimit, setup_.cuPerShaderArray, setup_.clientWaves});
        sh47_[0] = Type3Header(OpSetShReg, 2);
        sh47_[1] = 0x47;
        sh47_[2] = field;
        sh47Dwords_ = 3;
    }
    ColorOutputInput colorIn = {};
    colorIn.internalOptions = (Flags() >> OptionShift) & 0xFu;
    colorIn.targetMask = code.a08f;
    for (uint32_t k = 0; k < 8; ++k) {
        colorIn.writeMasks[k] = c.targets[k].writeMask;
        colorIn.formats[k] = c.targets[k].format;
    }
    colorIn.optA2A6Bit0 = c.optA2A6Bit0;
    colorIn.dualSourceBlend = c.dualSourceBlend;
    colorIn.logicOp = c.logicOp;
    colorIn.exportFormatsSetting = settings_.h639180784;
    // The image carries the export-format packet only on chips with those registers, and a
    // pipeline with optA2A6Bit0 set goes without it unless overridden.
    const bool exportPacket = setup_.exportFormatRegisters && (!c.optA2A6Bit0 || setup_.exportOverride);
    colorIn.exportPacket = exportPacket;
    colorIn.internalPipeline = ((Flags() >> OptionShift) & 0xFu) != 0;
    colorIn.coreSetting440136999 = setup_.coreStateBits;
    const ColorOutput color = ComputeColorOutput(colorIn);
    colorOutput_ = color;
    valueA08F_ = color.a08f;
    psA203_ = code.a203;
    binningMode_ = c.binningMode;

    // The three fields filled in below are cleared first, so that OR-ing cannot mix them with the
    // code object's bits.
    valueA293_ = code.a293 & ~(7u << 28 | 1u << 27 | 7u << 4);
    // The field is 3 bits wide; clamping to 7 keeps a larger setting from spilling into bit 31.
    valueA293_ |= std::min(settings_.h1839281642, 7u) << 28;
    if (c.optA293Bit27 && settings_.h2065357817 != 0) {
        valueA293_ |= 1u << 27;
    }
    valueA293_ |= ((setup_.addrConfig & 7u) > 1 ? 3u : 2u) << 4;
    const uint32_t a2a6 = setup_.hwLevel == 5 ? (c.optA2A6Bit0 ? 1u : 0u) | (c.optA2A6Bit2 ? 4u : 0u) : 0u;
    result = ComputeC258Values({code.c258, code.a2d6, code.a2d5, code.a2db, a2a6, hasGs, hasTess, code.a2e5 != 0,
                                setup_.shaderEngines, setup_.hwLevel, settings_.h3279973116},
                               valueC258_);
    if (result != ::Platform::Success) {
        return result;
    }

    uint32_t entry = 0;
    if (reader->MetadataValue(75, &entry) && entry != 0) {
        SetFlags(StreamOut);
    }
    if (reader->MetadataValue(80, &entry) && entry != 0) {
        SetFlags(ViewportIndex);
    }
    // Set before BuildContextImage, which may still turn it on for view instancing.
    viewportIndexMode_ = (Flags() & ViewportIndex) != 0;
    // Has to come before BuildContextImage, which looks through the viewIdRegs of this layout.
    BuildGraphicsUserDataLayout(reader, {hasTess, GsStageUsed(), !vertexOnGs_, 0x2D0C, 0x2CCC}, &userData_);
    BuildContextImage(c, code, color, exportPacket);
    // These two registers are written even when both are 0, so that a previous pipeline's
    // stream-out state does not linger. The image is 4 dwords without stream-out and 16 with it,
    // as each of the four strides adds a packet of 3.
    streamoutImage_[0] = Type3Header(OpSetContextReg, 3);
    streamoutImage_[1] = 0xA2E5 - ContextRegBase;
    streamoutImage_[2] = code.a2e5;
    streamoutImage_[3] = code.a2e6;
    streamoutDwords_ = 4;
    if (code.a2e5 != 0) {
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t* p = streamoutImage_ + streamoutDwords_;
            p[0] = Type3Header(OpSetContextReg, 2);
            p[1] = 0xA2B5 + 4 * i - ContextRegBase;
            p[2] = code.strides[i];
            streamOutStrides_[i] = code.strides[i];
            streamoutDwords_ += 3;
        }
    }
    if (hasTess) {
        result = hs_.Init(reader, codeAddress, dataAddress, setup_.extraShaderRegisters);
        if (result != ::Platform::Success) {
            return result;
        }
        hsStage_.codeSize = hs_.CodeSize();
    }
    // Either the GS stage or the VS stage is set up, never both. With the GS stage in use,
    // vsStage_ records the size of the copy shader.
    if (GsStageUsed()) {
        GsStageSetup gsSetup = {};
        gsSetup.hwLevel = setup_.hwLevel;
        gsSetup.extraShaderRegister = setup_.extraShaderRegisters;
        gsSetup.noCopyShader = vertexOnGs_;
        gsSetup.gsOnChip = (Flags() & GsOnChip) != 0;
        gsSetup.gsReg1000000A = userData_.gsReg1000000A;
        gsSetup.vsReg1000000A = userData_.vsReg1000000A;
        gsSetup.bit24Setting = settings_.h4156712597;
        gsSetup.copyWaveSetting = settings_.h500094222;
        gsSetup.noCopyWaveSetting = settings_.h25680884;
        gsSetup.cuMaskSetting = settings_.h1209868797;
        result = gs_.Init(reader, codeAddress, dataAddress, gsSetup);
        if (result != ::Platform::Success) {
            return result;
        }
        gsStage_.codeSize = gs_.GsCodeSize();
        vsStage_.codeSize = gs_.CopyCodeSize();
    } else {
        const VsStageSetup vsSetup{setup_.extraShaderRegisters, settings_.h1373800440 != 0, setup_.defaultLimit != 0,
                                   settings_.h1593704846};
        result = vs_.Init(reader, codeAddress, dataAddress, vsSetup);
        if (result != ::Platform::Success) {
            return result;
        }
        vsStage_.codeSize = vs_.CodeSize();
        vsStage_.disassemblySize = vs_.DisassemblySize();
    }
    StageDeviceInfo psDevice = {};
    psDevice.pixelCuMask = settings_.h1073203284 & 0xFFFFu;
    psDevice.pixelWaveSetting = settings_.h1161534418 ? 1 : 0;
    psDevice.sampleValueA = settings_.h3595245251;
    psDevice.sampleValueB = settings_.h3074921727;
    psDevice.sampleValue2 = settings_.h2052449;
    psDevice.clearPixelBit21 = settings_.h3826833505 ? 1 : 0;
    psDevice.extraShaderRegister = setup_.extraShaderRegisters;
    ps_.BuildHeaders(psDevice);
    result = ps_.Init(reader, {codeAddress, dataAddress, 0, 0, false}, psDevice);
    if (result != ::Platform::Success) {
        return result;
    }
    psStage_.codeSize = ps_.CodeSize();
    psStage_.disassemblySize = ps_.DisassemblySize();

    // Every context register the pipeline sets goes into the hash, so equal
    // hashes mean binding the second needs no context writes.
    ::Platform::MetroHash64 hash;
    if (hasTess) {
        const uint64_t hsCount = StageImageHs::ContextDwords;
        hash.Update(hs_.ContextPart(), 4 * StageImageHs::ContextDwords);
        hash.Update(&hsCount, 8);
    }
    if (GsStageUsed()) {
        const uint64_t gsCount = StageImageGs::ContextDwords;
        hash.Update(gs_.ContextPart(), 4 * StageImageGs::ContextDwords);
        hash.Update(&gsCount, 8);
    } else {
        // Unlike the HS and GS parts, the VS part is hashed with a zero dword behind it and the
        // fixed count 9.
        const uint64_t vsCount = 9;
        const uint32_t zero = 0;
        hash.Update(vs_.ContextPart(), StageImageVs::ContextDwords * sizeof(uint32_t));
        hash.Update(&zero, 4);
        hash.Update(&vsCount, 8);
    }
    // The pixel part can vary in length, so it is copied into a zeroed array of fixed size and the
    // unused end hashes the same each time.
    uint32_t psContext[StageImagePs::ContextHashBytes / 4] = {};
    std::copy(ps_.ContextPart(), ps_.ContextPart() + ps_.ContextDwords(), psContext);
    hash.Update(psContext, sizeof psContext);
    const uint64_t counts[2] = {contextDwords_, streamoutDwords_};
    // The whole array is hashed, not just the dwords in use, so its tail counts towards the hash
    // too; the used length follows as a separate value. The stream-out image is treated alike.
    hash.Update(contextImage_, sizeof contextImage_);
    hash.Update(&counts[0], 8);
    hash.Update(streamoutImage_, sizeof streamoutImage_);
    hash.Update(&counts[1], 8);
    uint8_t digest[8];
    hash.Finalize(digest);
    contextHash_ = 0;
    // The digest's first byte becomes the lowest one, which makes the value independent of the
    // host's byte order.
    for (uint32_t i = 0; i < 8; ++i) {
        contextHash_ |= uint64_t{digest[i]} << (8 * i);
    }
    // Copies the finished parts, so it has to follow the stages' Init and both images.
    PrepareContextCommands();

    if (setup_.ringSizes != nullptr) {
        // One scratch size serves all the stages, so the largest of the four metadata entries
        // counts, and missing entries are skipped. Entries of 1024 and 4096 lead to an offer of
        // 1024 after the division by 4.
        uint32_t scratch = 0;
        for (uint32_t id : {69u, 71u, 72u, 73u}) {
            uint32_t v = 0;
            if (reader->MetadataValue(id, &v)) {
                scratch = std::max(scratch, v);
            }
        }
        const uint64_t sizes[GfxIp::RingSizeRecord::SizeCount] = {0,
                                                                  0,
                                                                  scratch / 4,
                                                                  hasGs ? gs_.A2acValue() & 0x7FFFu : 0u,
                                                                  hasTess ? 1u : 0u,
                                                                  hasTess ? settings_.h2896241920 : 0u};
        // Offered last, so a pipeline that failed earlier does not raise the device's rings. An
        // engine that shares this record picks the sizes up in UpdateRingTable.
        setup_.ringSizes->Offer(sizes);
    }
    return ::Platform::Success;
}

// API stages can share a hardware stage: with tessellation VS and HS both answer the HS stage, and
// with the GS stage in use the last vertex stage answers that one. With tessellation and a
// geometry shader, DS and GS therefore give the same info. A stage the pipeline lacks gives null.
const ::Platform::ShaderStageInfo* GraphicsPipeline::GetShaderStageInfo(uint32_t apiStage) const {
    const bool hasTess = (Flags() & HasTess) != 0;
    const ::Platform::ShaderStageInfo* vertexStage = GsStageUsed() ? &gsStage_ : &vsStage_;
    switch (apiStage) {
    case ::Platform::ApiStageVs: return hasTess ? &hsStage_ : vertexStage;
    case ::Platform::ApiStageHs: return hasTess ? &hsStage_ : nullptr;
    case ::Platform::ApiStageDs: return hasTess ? vertexStage : nullptr;
    case ::Platform::ApiStageGs: return (Flags() & HasGs) != 0 ? &gsStage_ : nullptr;
    case ::Platform::ApiStagePs: return &psStage_;
    default: return nullptr;
    }
}

uint32_t* GraphicsPipeline::RequestCodePrefetch(const ShaderPrefetcher& prefetcher, uint32_t* p) const {
    const bool tess = (Flags() & HasTess) != 0;
    if (tess) {
        p = prefetcher.Prefetch(2, hs_.CodeAddress(), hs_.CodeSize(), p);
    }
    if (GsStageUsed()) {
        p = prefetcher.Prefetch(4, gs_.GsCodeAddress(), gs_.GsCodeSize(), p);
        if (!vertexOnGs_) {
            p = prefetcher.Prefetch(6, gs_.CopyCodeAddress(), gs_.CopyCodeSize(), p);
        }
    } else {
        // The VS hardware stage runs the domain shader under tessellation and the vertex shader
        // otherwise, hence the two ids.
        p = prefetcher.Prefetch(tess ? 3 : 1, vs_.CodeAddress(), vsStage_.codeSize, p);
    }
    return prefetcher.Prefetch(5, ps_.CodeAddress(), ps_.CodeSize(), p);
}

Result GraphicsPipeline::GetShaderStats(uint32_t apiStage, ::Platform::ShaderStats* stats) {
    return StageStats(apiStage, stats);
}

uint32_t* GraphicsPipeline::WriteShCommands(CmdStream& stream, const StageLimits (&limits)[5], uint32_t* space) const {
    // Scales a wave limit by the compute units per shader array in steps of 16 and keeps it within
    // 1 to 63; no limit (0) gives 63. With 10 units, 32 waves give 20, while 1 wave gives 0 and is
    // raised to 1, since a small limit must not turn into 0. The 64-bit product cannot overflow.
    auto field = [this](uint32_t waves) {
        if (waves == 0) {
            return 63u;
        }
        const uint32_t w = static_cast<uint32_t>(uint64_t{waves} * setup_.cuPerShaderArray / 16);
        return std::min(std::max(w, 1u), 63u);
    };
    // Two API stages on one hardware stage: the smaller non-zero wave count
    // and both masks.
    auto combine = [](const StageLimits& a, const StageLimits& b) {
        // Zero means no limit, so it must not win the minimum: 0 and 20 give 20, 8 and 20 give 8.
        // A compute unit stays enabled only if both masks allow it.
        const uint32_t waves = a.waves == 0 ? b.waves : (b.waves == 0 ? a.waves : std::min(a.waves, b.waves));
        return StageLimits{waves, a.cuMask & b.cuMask};
    };
    const bool hasTess = (Flags() & HasTess) != 0;
    // limits is ordered VS, HS, DS, GS, PS. Under tessellation VS shares the HS stage with HS, so
    // the stage that feeds the GS or VS hardware is DS.
    const StageLimits& vertex = hasTess ? limits[2] : limits[0];
    if (hasTess) {
        const StageLimits l = combine(limits[0], limits[1]);
        space = hs_.WriteCommands(&stream, {field(l.waves), l.cuMask}, space);
    }
    if (GsStageUsed()) {
        const StageLimits l = combine(vertex, limits[3]);
        // The copy shader's limit is not formed: its wave field stays 0.
        space = gs_.WriteCommands(&stream, {field(l.waves), l.cuMask}, {0, 0}, space);
    } else {
        space = vs_.WriteCommands(&stream, {field(vertex.waves), vertex.cuMask}, space);
    }
    space = ps_.WriteCommands(&stream, space, {field(limits[4].waves), limits[4].cuMask});
    return stream.WriteCommands(sh47Dwords_, sh47_, space);
}

// The commands were laid out by InitHardwareState, so binding only copies them.
uint32_t* GraphicsPipeline::WriteContextCommands(CmdStream& stream, uint32_t* space) const {
    return stream.WritePrepared(contextCommands_, space);
}

void GraphicsPipeline::PrepareContextCommands() {
    // Every part fits: the capacity holds the largest of each (of the GS
    // and VS parts, one is written), so no Append below can fail.
    static_assert(StageImageHs::ContextDwords + std::max(StageImageGs::ContextDwords, StageImageVs::ContextDwords) +
                      StageImagePs::ContextCapacity + ContextImageCapacity + StreamoutImageCapacity <=
                  PreparedImage::CapacityDwords);
    // Starting from empty keeps a repeated call from appending behind the old parts.
    contextCommands_.Clear();
    if ((Flags() & HasTess) != 0) {
        contextCommands_.Append(hs_.ContextPart(), StageImageHs::ContextDwords);
    }
    if (GsStageUsed()) {
        contextCommands_.Append(gs_.ContextPart(), StageImageGs::ContextDwords);
    } else {
        contextCommands_.Append(vs_.ContextPart(), StageImageVs::ContextDwords);
    }
    contextCommands_.Append(ps_.ContextPart(), ps_.ContextDwords());
    contextCommands_.Append(contextImage_, contextDwords_);
    contextCommands_.Append(streamoutImage_, streamoutDwords_);
}

} // namespace Ardo4
