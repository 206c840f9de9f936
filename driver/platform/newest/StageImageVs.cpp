/*
 * Prepares the VS stage's packets and adds the bind-time limits when they are written. Init
 * resolves the program and table addresses, gathers the required registers and fills the shader
 * image, the base unit mask and the context packets. WriteCommands sends the image followed by the
 * one register that combines that mask with the caller's limits. The context packets are left for
 * callers to take through ContextPart.
 */
#include "newest/StageImageVs.h"

#include "core/Pm4Packet.h"
#include "newest/CmdStream.h"
#include "newest/Packets.h"

namespace Ardo4 {

using Platform::ContextRegBase;
using Platform::ShRegBase;
using Platform::Type3Header;

Platform::Result StageImageVs::Init(Platform::CodeObjectReader* reader, uint64_t codeAddress, uint64_t dataAddress,
                                    const VsStageSetup& setup) {
    const Platform::PipelineSymbol* entry = reader->Symbol(Platform::SymbolEntryPoint(Platform::HwStageVs));
    if (entry == nullptr) {
        return Platform::ErrorBadCodeObject;
    }
    const uint64_t program = codeAddress + entry->value;
    // The program registers hold address bits 8-47; code past them would
    // run from the wrong place.
    if (program >= (1ull << 48)) {
        return Platform::ErrorBadCodeObject;
    }
    codeAddress_ = program;
    codeSize_ = entry->size;
    if (const Platform::PipelineSymbol* listing = reader->Symbol(Platform::SymbolDisassembly(Platform::HwStageVs))) {
        disassemblySize_ = listing->size;
    }
    const Platform::PipelineSymbol* table = reader->Symbol(Platform::SymbolInternalTable(Platform::HwStageVs));
    uint32_t rsrc1 = 0;
    uint32_t rsrc2 = 0;
    uint32_t context[3] = {};
    // All five are read before the image is touched, so a missing one leaves the packets as they
    // were.
    if (!reader->RegisterValue(0x2C4A, &rsrc1) || !reader->RegisterValue(0x2C4B, &rsrc2) ||
        !reader->RegisterValue(0xA1C3, &context[0]) || !reader->RegisterValue(0xA207, &context[1]) ||
        !reader->RegisterValue(0xA2A1, &context[2])) {
        return Platform::ErrorBadCodeObject;
    }
    if (setup.programBit26) {
        rsrc1 |= 1u << 26;
    }
    image_[0] = Type3Header(OpSetShReg, 5);
    image_[1] = 0x2C48 - ShRegBase;
    image_[2] = static_cast<uint32_t>(program >> 8);
    image_[3] = static_cast<uint32_t>(program >> 40) & 0xFFu;
    image_[4] = rsrc1;
    image_[5] = rsrc2;
    image_[6] = Type3Header(OpSetShReg, 2);
    image_[7] = 0x2C4D - ShRegBase;
    image_[8] = static_cast<uint32_t>(dataAddress + (table == nullptr ? 0 : table->value));
    imageDwords_ = 9;
    if (setup.extraShaderRegister) {
        uint32_t r2c45 = 0;
        // A missing note is no error here: the packet is still written, with r2c45 starting at 0.
        reader->RegisterValue(0x2C45, &r2c45);
        image_[9] = Type3Header(OpSetShReg, 2);
        image_[10] = 0x2C45 - ShRegBase;
        image_[11] = r2c45;
        imageDwords_ = 12;
    }
    const uint32_t m = setup.limited ? 0xFFFFFFFDu : 0xFFFFFFFFu;
    // A setting that would leave no unit is dropped. When limited, 0xF becomes 0xD, but 0x2 leaves
    // nothing and falls back to 0xFFFD.
    const uint32_t masked = m & setup.cuMaskSetting;
    dynamic_ = (masked != 0 ? masked : m) & 0xFFFFu;
    const uint32_t regs[3] = {0xA1C3, 0xA207, 0xA2A1};
    // The registers are not adjacent, so each gets its own three-dword packet, nine dwords in all.
    for (uint32_t i = 0; i < 3; ++i) {
        context_[3 * i] = Type3Header(OpSetContextReg, 2);
        context_[3 * i + 1] = regs[i] - ContextRegBase;
        context_[3 * i + 2] = context[i];
    }
    return Platform::Success;
}

uint32_t* StageImageVs::WriteCommands(CmdStream* stream, const DynamicLimits& limits, uint32_t* space) const {
    space = stream->WriteCommands(imageDwords_, image_, space);
    // Init keeps only the low 16 bits of dynamic_, so the wave field needs no clearing first. The
    // limit must already fit its six bits. For example, 0xFFFD with wave limit 3 gives 0x0003FFFD.
    uint32_t value = dynamic_ | limits.waveLimit << 16;
    if (limits.cuMask != 0) {
        value = (value & 0xFFFF0000u) | (value & limits.cuMask & 0xFFFFu);
    }
    return stream->WriteSetOneShReg(0x2C46, value, space);
}

} // namespace Ardo4
