/*
 * Turns a code object's symbols and register notes into ready-made packets for the GS stage and
 * its optional copy shader. Init does the lookups and address checks once, then stores fixed
 * packets, base values for the registers finished at bind, and a context block. WriteCommands
 * replays the packets and merges in the wave and compute-unit limits known only at bind. It needs
 * a successful Init first, since a failing one can stop with the arrays half filled. The context
 * block is not part of that stream; callers fetch it through ContextPart.
 */
#include "newest/StageImageGs.h"

#include "core/Pm4Packet.h"
#include "newest/CmdStream.h"
#include "newest/Packets.h"

#include <initializer_list>

namespace Ardo4 {

using Platform::ContextRegBase;
using Platform::ShRegBase;
using Platform::Type3Header;

namespace {

constexpr uint32_t MetadataGsOnChip = 79;
// A program address is split into bits 8-39 and bits 40-47, so anything at or above 2^48 cannot be
// expressed. Bits 0-7 are dropped, so programs must start on a 256-byte boundary.
constexpr uint64_t ProgramAddressLimit = 1ull << 48;

struct ContextRun {
    uint32_t reg;
    uint32_t count;
};
// Eighteen values plus two leading dwords for each of the twelve runs make 42, which must match
// ContextDwords. Order matters too: the first three runs fill dwords 0-8, so the 0xA2AB run has
// its values at 11 and 12, and A2acValue reads index 12.
constexpr ContextRun ContextRuns[] = {{0xA2CE, 1}, {0xA29B, 1}, {0xA2E4, 1}, {0xA2AB, 2}, {0xA298, 3}, {0xA297, 1},
                                      {0xA2D7, 4}, {0xA2A5, 1}, {0xA291, 1}, {0xA1C3, 1}, {0xA207, 1}, {0xA2A1, 1}};

// Appends one packet and returns the position after it. The count covers the register offset plus
// the values, so two values give a count of 3 and four dwords in all.
uint32_t* Sh(uint32_t* p, uint32_t reg, std::initializer_list<uint32_t> values) {
    p[0] = Type3Header(OpSetShReg, static_cast<uint32_t>(values.size()) + 1);
    p[1] = reg - ShRegBase;
    p += 2;
    for (uint32_t v : values) {
        *p++ = v;
    }
    return p;
}

// Replaces the wave field in bits 16-21, while the mask can only remove units from bits 0-15. For
// example, 0xFFFD with wave limit 5 and mask 0xFF becomes 0x000500FD.
uint32_t ApplyLimits(uint32_t value, const DynamicLimits& limits) {
    value = (value & ~(0x3Fu << 16)) | (limits.waveLimit & 0x3Fu) << 16;
    if (limits.cuMask != 0) {
        value = (value & 0xFFFF0000u) | (value & limits.cuMask & 0xFFFFu);
    }
    return value;
}

} // namespace

Platform::Result StageImageGs::Init(Platform::CodeObjectReader* reader, uint64_t codeAddress, uint64_t dataAddress,
                                    const GsStageSetup& setup) {
    setup_ = setup;
    const Platform::PipelineSymbol* gsEntry = reader->Symbol(Platform::SymbolEntryPoint(Platform::HwStageGs));
    const Platform::PipelineSymbol* copyEntry = reader->Symbol(Platform::SymbolEntryPoint(Platform::HwStageVs));
    if (gsEntry == nullptr || (!setup.noCopyShader && copyEntry == nullptr)) {
        return Platform::ErrorBadCodeObject;
    }
    const uint64_t gsProgram = codeAddress + gsEntry->value;
    const uint64_t copyProgram = copyEntry == nullptr ? 0 : codeAddress + copyEntry->value;
    if (gsProgram >= ProgramAddressLimit || copyProgram >= ProgramAddressLimit) {
        return Platform::ErrorBadCodeObject;
    }
    gsCodeAddress_ = gsProgram;
    copyCodeAddress_ = setup.noCopyShader ? 0 : copyProgram;
    gsCodeSize_ = gsEntry->size;
    copyCodeSize_ = setup.noCopyShader ? 0 : copyEntry->size;
    auto table = [&](uint32_t stage) {
        const Platform::PipelineSymbol* s = reader->Symbol(Platform::SymbolInternalTable(stage));
        // Without a table symbol the register points at the start of the data; only the low 32
        // address bits are kept.
        return static_cast<uint32_t>(dataAddress + (s == nullptr ? 0 : s->value));
    };
    uint32_t r2c8a = 0;
    uint32_t r2c8b = 0;
    if (!reader->RegisterValue(0x2C8A, &r2c8a) || !reader->RegisterValue(0x2C8B, &r2c8b)) {
        return Platform::ErrorBadCodeObject;
    }
    // The device setting decides bit 24 whatever the code object holds.
    r2c8a = (r2c8a & ~(1u << 24)) | (setup.bit24Setting ? 1u << 24 : 0u);
    uint32_t gsOnChip = 0;
    reader->MetadataValue(MetadataGsOnChip, &gsOnChip);

    uint32_t* p = image_;
    p = Sh(p, 0x2C84, {static_cast<uint32_t>(gsProgram >> 8), static_cast<uint32_t>(gsProgram >> 40) & 0xFFu});
    p = Sh(p, 0x2CCD, {table(Platform::HwStageGs)});
    p = Sh(p, 0x2C8A, {r2c8a, r2c8b});
    if (!setup.noCopyShader) {
        uint32_t r2c4a = 0;
        uint32_t r2c4b = 0;
        if (!reader->RegisterValue(0x2C4A, &r2c4a) || !reader->RegisterValue(0x2C4B, &r2c4b)) {
            return Platform::ErrorBadCodeObject;
        }
        p = Sh(
            p, 0x2C48,
            {static_cast<uint32_t>(copyProgram >> 8), static_cast<uint32_t>(copyProgram >> 40) & 0xFFu, r2c4a, r2c4b});
        p = Sh(p, 0x2C4D, {table(Platform::HwStageVs)});
        // With this packet the image reaches 23 dwords, so image_ has room for one more and no
        // further packet.
        if (setup.gsOnChip && setup.vsReg1000000A != 0) {
            p = Sh(p, setup.vsReg1000000A, {gsOnChip});
        }
    }
    imageDwords_ = static_cast<uint32_t>(p - image_);
    extraDwords_ = 0;
    if ((setup.noCopyShader || setup.gsOnChip) && setup.gsReg1000000A != 0) {
        Sh(extra_, setup.gsReg1000000A, {gsOnChip});
        extraDwords_ = 3;
    }
    const uint32_t c = setup.noCopyShader ? 2u : 0u;
    // If the setting leaves no unit, it is ignored. Without a copy shader bit 1 is barred, so a
    // setting of 0x2 gives 0 and the result falls back to 0xFFFD.
    const uint32_t masked = ~c & setup.cuMaskSetting;
    dynamic2C87_ = (masked != 0 ? masked : ~c) & 0xFFFFu;
    uint32_t r2c81 = 0;
    reader->RegisterValue(0x2C81, &r2c81);
    const uint32_t waves = (setup.noCopyShader ? setup.noCopyWaveSetting : setup.copyWaveSetting) & 0x7Fu;
    value2C81_ = (r2c81 & ~(0x7Fu << 7)) | waves << 7;
    uint32_t r2c46 = 0;
    reader->RegisterValue(0x2C46, &r2c46);
    dynamic2C46_ = r2c46;
    if (setup.extraShaderRegister) {
        reader->RegisterValue(0x2C80, &value2C80_);
    }

    uint32_t n = 0;
    for (const ContextRun& run : ContextRuns) {
        context_[n++] = Type3Header(OpSetContextReg, run.count + 1);
        context_[n++] = run.reg - ContextRegBase;
        for (uint32_t i = 0; i < run.count; ++i) {
            const uint32_t reg = run.reg + i;
            uint32_t value = 0;
            // This register is optional: it stays 0 below or above level 5, yet its slot is still
            // filled so the block keeps its fixed layout.
            if (reg == 0xA2A5) {
                if (setup.hwLevel == 5) {
                    reader->RegisterValue(reg, &value);
                }
            } else if (!reader->RegisterValue(reg, &value)) {
                return Platform::ErrorBadCodeObject;
            }
            context_[n++] = value;
        }
    }
    return Platform::Success;
}

uint32_t* StageImageGs::WriteCommands(CmdStream* stream, const DynamicLimits& gs, const DynamicLimits& copy,
                                      uint32_t* space) const {
    space = stream->WriteCommands(imageDwords_, image_, space);
    space = stream->WriteCommands(extraDwords_, extra_, space);
    space = stream->WriteSetOneShReg(0x2C87, ApplyLimits(dynamic2C87_, gs), space);
    if (setup_.hwLevel == 5) {
        space = stream->WriteSetOneShReg(0x2C81, value2C81_, space);
    }
    if (!setup_.noCopyShader) {
        space = stream->WriteSetOneShReg(0x2C46, ApplyLimits(dynamic2C46_, copy), space);
    }
    if (setup_.extraShaderRegister) {
        space = stream->WriteSetOneShReg(0x2C80, value2C80_, space);
    }
    return space;
}

} // namespace Ardo4
