/*
 * Prepares the HS stage's register packets from a code object and completes them at bind. Init
 * checks the entry point and the four required registers before it touches the image, then packs
 * table, program and context values. WriteCommands sends the image and adds one register that
 * depends on the current limits.
 */
#include "newest/StageImageHs.h"

#include "core/Pm4Packet.h"
#include "newest/CmdStream.h"
#include "newest/Packets.h"

namespace Ardo4 {

using Platform::Type3Header;

Platform::Result StageImageHs::Init(Platform::CodeObjectReader* reader, uint64_t codeAddress, uint64_t dataAddress,
                                    bool extraShaderRegister) {
    const Platform::PipelineSymbol* entry = reader->Symbol(Platform::SymbolEntryPoint(Platform::HwStageHs));
    if (entry == nullptr) {
        return Platform::ErrorBadCodeObject;
    }
    const uint64_t program = codeAddress + entry->value;
    if (program >= (1ull << 48)) {
        return Platform::ErrorBadCodeObject;
    }
    codeAddress_ = program;
    codeSize_ = entry->size;
    const Platform::PipelineSymbol* table = reader->Symbol(Platform::SymbolInternalTable(Platform::HwStageHs));
    uint32_t r2d0a = 0;
    uint32_t r2d0b = 0;
    uint32_t a286 = 0;
    uint32_t a287 = 0;
    if (!reader->RegisterValue(0x2D0A, &r2d0a) || !reader->RegisterValue(0x2D0B, &r2d0b) ||
        !reader->RegisterValue(0xA286, &a286) || !reader->RegisterValue(0xA287, &a287)) {
        return Platform::ErrorBadCodeObject;
    }
    uint32_t* p = image_;
    // Reserves a packet, moves p past it and hands back the slots for its values, which the caller
    // must fill. Offsets here are already relative to the register base, so 0x10A receives the
    // 0x2D0A value.
    auto sh = [&p](uint32_t offset, uint32_t count) {
        p[0] = Type3Header(OpSetShReg, count + 1);
        p[1] = offset;
        uint32_t* values = p + 2;
        p += 2 + count;
        return values;
    };
    sh(0x10D, 1)[0] = static_cast<uint32_t>(dataAddress + (table == nullptr ? 0 : table->value));
    uint32_t* rsrc = sh(0x10A, 2);
    rsrc[0] = r2d0a;
    rsrc[1] = r2d0b;
    uint32_t* pgm = sh(0x104, 2);
    pgm[0] = static_cast<uint32_t>(program >> 8);
    pgm[1] = static_cast<uint32_t>(program >> 40) & 0xFFu;
    // These three dwords bring the image to 14, the full size of image_.
    if (extraShaderRegister) {
        uint32_t r2d00 = 0;
        reader->RegisterValue(0x2D00, &r2d00);
        sh(0x100, 1)[0] = r2d00;
    }
    imageDwords_ = static_cast<uint32_t>(p - image_);
    uint32_t r2d07 = 0;
    reader->RegisterValue(0x2D07, &r2d07);
    // All sixteen mask bits start set, whatever the notes hold, so only the bind-time mask narrows
    // them.
    dynamic_ = r2d07 | 0xFFFF0000u;
    context_[0] = Type3Header(OpSetContextReg, 3);
    context_[1] = 0x286;
    context_[2] = a286;
    context_[3] = a287;
    return Platform::Success;
}

uint32_t* StageImageHs::WriteCommands(CmdStream* stream, const DynamicLimits& limits, uint32_t* space) const {
    space = stream->WriteCommands(imageDwords_, image_, space);
    uint32_t value = (dynamic_ & ~0x3Fu) | (limits.waveLimit & 0x3Fu);
    if (limits.cuMask != 0) {
        // The shift binds tighter than the AND. From 0xFFFF0000, wave limit 5 and mask 0xFF give
        // 0x00FF0005; a mask of 0 skips this step.
        value = (value & 0xFFFFu) | (value & limits.cuMask << 16 & 0xFFFF0000u);
    }
    return stream->WriteSetOneShReg(0x2D07, value, space);
}

} // namespace Ardo4
