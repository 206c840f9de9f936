/*
 * Turns a compute code object into register packets that a bind can copy. ComputePipelineSetup::Of
 * gathers the chip facts and settings first; InitHardwareState then uploads the code, lays the
 * packets out in shImage_, fills them from the code object's symbols and registers, and has
 * ComputeUserDataLayout::Build map the user data last. The limits value is kept apart because part
 * of it is known just at bind time. WriteCommands sends the image, then the finished limits, then
 * a new LDS size if one is given.
 */
#include "newest/ComputePipeline.h"

#include "core/Device.h"
#include "core/MetroHash64.h"
#include "gfxip/NewestDevice.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/CmdStream.h"
#include "newest/Packets.h"
#include "newest/SettingsLoader.h"

#include <algorithm>
#include <cstring>

namespace Ardo4 {

using ::Platform::CodeObjectReader;
using ::Platform::Result;

namespace {

constexpr uint32_t ComputeShaderType = 1;
constexpr uint32_t WaveSize = 64;
// The program address is written in 256-byte units: 32 bits low, then the
// high byte (address bits 40-47), as the graphics stages write theirs. Code
// above 2^40 with a zero high byte would run from the wrong place, and the
// library's own pipelines are made wherever the device's memory lies (a
// null device's at host addresses), so the byte is written rather than the
// pipeline refused; only code past 48 bits cannot be named.
constexpr uint64_t ProgramAddressLimit = 1ull << 48;
constexpr uint32_t MetadataScratchCs = 74;
constexpr uint32_t MetadataUserDataLimit = 26;
constexpr uint32_t MetadataSpillThreshold = 32;
constexpr uint32_t MetadataEntry76 = 76;

uint32_t ShHeader(uint32_t registers) { return ::Platform::Type3Header(OpSetShReg, registers + 1, ComputeShaderType); }

} // namespace

// Registers absent from the code object leave their entries as they were, so the layout must come
// in initialised. If two registers name the same entry, the higher register wins.
void ComputeUserDataLayout::Build(CodeObjectReader* reader, ComputeUserDataLayout* layout) {
    for (uint32_t reg = 0x2E40; reg <= 0x2E4F; ++reg) {
        uint32_t v = 0;
        if (!reader->RegisterValue(reg, &v)) {
            continue;
        }
        if (v < 16) {
            layout->regs[v] = static_cast<uint16_t>(reg);
        } else if (v == 0x10000002) {
            layout->spillTableReg = static_cast<uint16_t>(reg);
        } else if (v == 0x10000006) {
            layout->reg10000006 = static_cast<uint16_t>(reg);
        }
    }
    // The hash covers the 16 entry registers and the spill table register, 34 bytes together. The
    // metadata values read below are not part of it, so layouts that differ just in those hash
    // alike.
    uint8_t bytes[34];
    std::memcpy(bytes, layout->regs, 32);
    std::memcpy(bytes + 32, &layout->spillTableReg, 2);
    layout->hash = ::Platform::MetroHash64::Hash64(bytes, sizeof bytes);
    uint32_t v = 0;
    if (reader->MetadataValue(MetadataEntry76, &v)) {
        layout->entry76 = static_cast<uint16_t>(v);
    }
    if (reader->MetadataValue(MetadataSpillThreshold, &v)) {
        layout->spillThreshold = static_cast<uint16_t>(v);
    }
    if (reader->MetadataValue(MetadataUserDataLimit, &v)) {
        layout->userDataLimit = static_cast<uint16_t>(v);
    }
}

ComputePipelineSetup ComputePipelineSetup::Of(GfxIp::Device* device) {
    ::Platform::Device* platform = device->GetPlatformDevice();
    const ::Platform::ChipProperties& chip = platform->GetChipProperties();
    const Settings& settings = EffectiveSettings(platform);
    ComputePipelineSetup setup = {};
    setup.hwLevel = chip.gfxIpLevel;
    setup.cuPerShaderArray = chip.newest.numCuPerShaderArray;
    setup.shaderArraysPerEngine = chip.newest.numShaderArrays;
    // The core reports neither the extra register nor a trap handler yet.
    setup.extraRegister = false;
    setup.trapHandler = false;
    setup.ldsLimitSetting = settings.h2815557665;
    setup.waveGroupOverride = settings.h3026220909;
    setup.ringSizes =
        device->Family() == ::Platform::GfxIpFamilyNewest ? &static_cast<Device*>(device)->RingSizes() : nullptr;
    return setup;
}

ComputePipeline::ComputePipeline(::Platform::Device* device, const ComputePipelineSetup& setup, uint32_t flags)
    : ::Platform::ComputePipeline(device, flags), setup_(setup) {
    // Stays at the highest 16-bit value unless the metadata names a threshold.
    userData_.spillThreshold = 0xFFFF;
}

Result ComputePipeline::InitHardwareState(const ::Platform::ComputePipelineCreateInfo&, CodeObjectReader* reader) {
    uint64_t codeAddress = 0;
    uint64_t dataAddress = 0;
    Result result = UploadCode(reader, &codeAddress, &dataAddress);
    if (result != ::Platform::Success) {
        return result;
    }
    uint32_t* p = shImage_;
    // Reserves one packet and returns where its values go. The order of the calls below fixes
    // ProgramLowIndex and Rsrc2Index: the group size takes dwords 0 to 4, the program 5 to 8 with
    // its values from 7, the resources 9 to 12. With the extra register the image fills its 19
    // dwords exactly.
    auto packet = [&p](uint32_t firstReg, uint32_t count) {
        p[0] = ShHeader(count);
        p[1] = firstReg - ::Platform::ShRegBase;
        uint32_t* values = p + 2;
        p += 2 + count;
        return values;
    };
    uint32_t* groupSize = packet(0x2E07, 3);
    uint32_t* program = packet(0x2E0C, 2);
    uint32_t* resources = packet(0x2E12, 2);
    uint32_t* table = packet(0x2E41, 1);
    uint32_t* extra = setup_.extraRegister ? packet(0x2E2A, 1) : nullptr;
    shImageDwords_ = static_cast<uint32_t>(p - shImage_);
    limitsPacket_[0] = ShHeader(1);
    limitsPacket_[1] = 0x2E15 - ::Platform::ShRegBase;

    uint32_t scratch = 0;
    if (reader->MetadataValue(MetadataScratchCs, &scratch) && setup_.ringSizes != nullptr) {
        const uint64_t sizes[GfxIp::RingSizeRecord::SizeCount] = {scratch / 4, 0, 0, 0, 0, 0};
        setup_.ringSizes->Offer(sizes);
    }
    if (const ::Platform::PipelineSymbol* entry = reader->Symbol(::Platform::SymbolEntryPoint(::Platform::HwStageCs))) {
        const uint64_t address = codeAddress + entry->value;
        if (address >= ProgramAddressLimit) {
            return ::Platform::ErrorBadCodeObject;
        }
        // The low 8 bits are dropped, so the entry must be 256-byte aligned: 0x012345678900 is
        // stored as 0x23456789 and 0x01, which CodeAddress joins again.
        program[0] = static_cast<uint32_t>(address >> 8);
        program[1] = static_cast<uint32_t>(address >> 40);
        codeSize_ = entry->size;
    }
    if (const ::Platform::PipelineSymbol* tableSymbol =
            reader->Symbol(::Platform::SymbolInternalTable(::Platform::HwStageCs))) {
        table[0] = static_cast<uint32_t>(dataAddress + tableSymbol->value);
    }
    // The compile bridge always writes these; a code object without them
    // would run with whatever the last pipeline left.
    const uint32_t required[5] = {0x2E12, 0x2E13, 0x2E07, 0x2E08, 0x2E09};
    uint32_t values[5] = {};
    for (uint32_t i = 0; i < 5; ++i) {
        if (!reader->RegisterValue(required[i], &values[i])) {
            return ::Platform::ErrorBadCodeObject;
        }
    }
    resources[0] = values[0];
    resources[1] = values[1];
    for (uint32_t i = 0; i < 3; ++i) {
        groupSize[i] = values[2 + i];
        threadGroupSize_[i] = values[2 + i] & 0xFFFFu;
    }
    // Widened to 64 bits because three 16-bit sizes can multiply to 48 bits. Threads round up to
    // waves of 64: 8x8x1 is one wave, 16x16x1 is four and so sets bit 22.
    const uint64_t threads = uint64_t{threadGroupSize_[0]} * threadGroupSize_[1] * threadGroupSize_[2];
    const uint64_t waves = (threads + WaveSize - 1) / WaveSize;
    uint32_t limits = 0;
    if (waves % 4 == 0) {
        limits |= 1u << 22;
    }
    if ((setup_.cuPerShaderArray * setup_.shaderArraysPerEngine) % 4 != 0 && waves == 1) {
        limits |= 1u << 23;
    }
    // Set in the image itself, so the bit is kept when WriteCommands rebuilds 0x2E13 from it.
    if (setup_.trapHandler && setup_.hwLevel == 5) {
        resources[1] |= 1u << 6;
    }
    // A setting of 100 is stored as 25, and anything from 252 up as 63, the most that six bits
    // hold.
    limits |= std::min(setup_.ldsLimitSetting / 4, 63u) << 16;
    // Comes after the wave count test so that the setting has the last word on bit 22.
    if (setup_.waveGroupOverride == 1) {
        limits |= 1u << 22;
    } else if (setup_.waveGroupOverride == 2) {
        limits &= ~(1u << 22);
    }
    limitsPacket_[2] = limits;
    if (extra != nullptr) {
        reader->RegisterValue(0x2E2A, extra);
    }
    ComputeUserDataLayout::Build(reader, &userData_);
    return ::Platform::Success;
}

uint32_t* ComputePipeline::WriteCommands(CmdStream& stream, const ComputeDynamicInfo& dynamicInfo,
                                         uint32_t* space) const {
    // The image goes out first: the LDS write below repeats register 0x2E13 and must come later to
    // take effect.
    space = stream.WriteCommands(shImageDwords_, shImage_, space);
    uint32_t limits = limitsPacket_[2] & ~(0x3FFu | 0xFu << 12);
    // Zero means no limit and becomes the field's maximum, while 10 waves on 8 compute units per
    // array give 80. Larger products are capped at 1023, and the thread-group limit at 15, so
    // neither spills into other bits.
    const uint32_t waves =
        dynamicInfo.maxWaves == 0 ? 1023u : std::min(dynamicInfo.maxWaves * setup_.cuPerShaderArray, 1023u);
    limits |= waves | std::min(dynamicInfo.threadGroupLimit, 15u) << 12;
    space = stream.WriteSetOneShRegTyped(0x2E15, limits, space);
    if (dynamicInfo.ldsBytes != 0 && setup_.hwLevel == 5) {
        // Whole dwords are rounded up to 512-byte blocks: 512 bytes give 1020 / 512 = 1 block, 516
        // give 1024 / 512 = 2. With zero bytes the size from the code object stays.
        const uint32_t blocks = ((dynamicInfo.ldsBytes & ~3u) + 508) / 512;
        const uint32_t rsrc2 = (shImage_[Rsrc2Index] & ~(0x1FFu << 15)) | (blocks & 0x1FFu) << 15;
        space = stream.WriteSetOneShRegTyped(0x2E13, rsrc2, space);
    }
    return space;
}

Result ComputePipeline::GetShaderStats(uint32_t apiStage, ::Platform::ShaderStats* stats) {
    return StageStats(apiStage, stats);
}

} // namespace Ardo4
