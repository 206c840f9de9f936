/*
 * Builds the pixel stage's packets in two passes and copies them out at bind. BuildHeaders lays
 * down packet headers, register offsets and read-modify-write masks; Init then fills the gaps
 * between them with values from the code object and the device. BuildHeaders must run first,
 * because it resets both lengths and would cut off the extra register and the interpolants that
 * Init appends. After a successful Init, WriteCommands emits the shader part with the current
 * limits and WriteContextCommands copies the context part.
 */
#include "newest/StageImagePs.h"

#include "core/Pm4Packet.h"
#include "newest/CmdStream.h"
#include "newest/Packets.h"

#include <cstring>

namespace Ardo4 {

using Platform::ContextRegBase;
using Platform::ShRegBase;
using Platform::Type3Header;

namespace {

// Positions in the built parts that Init fills.
constexpr uint32_t ProgramAt = 2; // 0x2C08..0x2C0B values
// These positions mirror the layout of BuildHeaders: a six-dword program packet, then a
// three-dword table packet whose value sits at 8. Change both together.
constexpr uint32_t TableAt = 8;
constexpr uint32_t ExtraAt = 9;

// The context part: {register, count} of each set packet, in order, then
// the two read-modify-writes, then the interpolants.
struct ContextRun {
    uint32_t reg;
    uint32_t count;
};
// Init walks this same table to find the value slots, so headers and values stay aligned only
// while both loops advance alike. The six runs take 20 dwords.
constexpr ContextRun ContextRuns[] = {{0xA1C4, 2}, {0xA1B8, 1}, {0xA1B3, 2}, {0xA203, 1}, {0xA310, 1}, {0xA312, 1}};
constexpr uint32_t Interpolant0 = 0xA191;

bool Need(Platform::CodeObjectReader* reader, uint32_t reg, uint32_t* value) {
    return reader->RegisterValue(reg, value);
}

} // namespace

void StageImagePs::BuildHeaders(const StageDeviceInfo& device) {
    uint32_t n = 0;
    shader_[n++] = Type3Header(OpSetShReg, 5);
    shader_[n++] = 0x2C08 - ShRegBase;
    // Leaves room for the four program values Init writes.
    n += 4;
    shader_[n++] = Type3Header(OpSetShReg, 2);
    shader_[n++] = 0x2C0D - ShRegBase;
    n += 1;
    shaderDwords_ = n;
    // The extra register is added by Init only when the notes hold it.
    (void)device;
    cu_[0] = Type3Header(OpSetShReg, 2);
    cu_[1] = 0x2C07 - ShRegBase;
    n = 0;
    for (const ContextRun& run : ContextRuns) {
        context_[n++] = Type3Header(OpSetContextReg, run.count + 1);
        context_[n++] = run.reg - ContextRegBase;
        n += run.count;
    }
    context_[n++] = Type3Header(OpContextRegRmw, 3);
    context_[n++] = 0xA2F8 - ContextRegBase;
    // Only the bits set in this mask change in the register; the dword skipped after it receives
    // the new value.
    context_[n++] = 0x0C000000u;
    n += 1;
    context_[n++] = Type3Header(OpContextRegRmw, 3);
    context_[n++] = 0xA313 - ContextRegBase;
    context_[n++] = 0x00200020u;
    n += 1;
    contextDwords_ = n;
}

Platform::Result StageImagePs::Init(Platform::CodeObjectReader* reader, const StageUpload& upload,
                                    const StageDeviceInfo& device) {
    const Platform::PipelineSymbol* entry = reader->Symbol(Platform::SymbolEntryPoint(Platform::HwStagePs));
    if (entry == nullptr) {
        return Platform::ErrorBadCodeObject;
    }
    const uint64_t program = upload.codeGpuAddress + entry->value;
    codeAddress_ = program;
    codeSize_ = entry->size;
    const Platform::PipelineSymbol* disasm = reader->Symbol(Platform::SymbolDisassembly(Platform::HwStagePs));
    disasmSize_ = disasm == nullptr ? 0 : disasm->size;
    const Platform::PipelineSymbol* table = reader->Symbol(Platform::SymbolInternalTable(Platform::HwStagePs));

    uint32_t r2c0a = 0;
    uint32_t r2c0b = 0;
    if (!Need(reader, 0x2C0A, &r2c0a) || !Need(reader, 0x2C0B, &r2c0b)) {
        return Platform::ErrorBadCodeObject;
    }
    shader_[ProgramAt] = static_cast<uint32_t>(program >> 8);
    shader_[ProgramAt + 1] = static_cast<uint32_t>(program >> 40);
    // A wave setting of 0 forces bit 24 on; otherwise the code object's own bit stands.
    shader_[ProgramAt + 2] = device.pixelWaveSetting == 0 ? r2c0a | 1u << 24 : r2c0a;
    shader_[ProgramAt + 3] = r2c0b;
    shader_[TableAt] = static_cast<uint32_t>(upload.dataGpuAddress + (table == nullptr ? 0 : table->value));
    // Restarting from the fixed length drops an extra packet left by an earlier Init.
    shaderDwords_ = ExtraAt;
    uint32_t extra = 0;
    if (device.extraShaderRegister && reader->RegisterValue(0x2C06, &extra)) {
        shader_[shaderDwords_++] = Type3Header(OpSetShReg, 2);
        shader_[shaderDwords_++] = 0x2C06 - ShRegBase;
        shader_[shaderDwords_++] = extra;
    }
    cu_[2] = device.pixelCuMask == 0 ? 0xFFFFFFFFu : device.pixelCuMask;

    uint32_t n = 0;
    for (const ContextRun& run : ContextRuns) {
        n += 2;
        for (uint32_t i = 0; i < run.count; ++i) {
            const uint32_t reg = run.reg + i;
            if (reg == 0xA312) {
                const uint32_t value1 = upload.useSampleValueB ? device.sampleValueB : device.sampleValueA;
                // Both fields store the value minus one, so 4 and 2 give 0x00010003. Neither input
                // may be 0, as the subtraction would wrap.
                context_[n++] = (value1 - 1) | (device.sampleValue2 - 1) << 16;
            } else if (!Need(reader, reg, &context_[n++])) {
                return Platform::ErrorBadCodeObject;
            }
        }
    }
    uint32_t rmw = 0;
    if (!Need(reader, 0xA2F8, &rmw)) {
        return Platform::ErrorBadCodeObject;
    }
    // Steps over the header, offset and mask that BuildHeaders wrote, landing on the value dword.
    n += 3;
    context_[n++] = rmw;
    if (!Need(reader, 0xA313, &rmw)) {
        return Platform::ErrorBadCodeObject;
    }
    n += 3;
    context_[n++] = device.clearPixelBit21 != 0 ? rmw & ~(1u << 21) : rmw;
    // Interpolants run until the first register the notes lack; the packet
    // always carries at least one.
    uint32_t count = 0;
    // The values are read straight into place, two dwords ahead, since the header needs the final
    // count. The fixed part ends at 28, so three interpolants give a length of 33, and the maximum
    // of 32 gives 62 of the 64 available.
    uint32_t* values = &context_[n + 2];
    while (count < MaxInterpolants && reader->RegisterValue(Interpolant0 + count, &values[count])) {
        ++count;
    }
    if (count == 0) {
        values[0] = 0;
        count = 1;
    }
    context_[n] = Type3Header(OpSetContextReg, count + 1);
    context_[n + 1] = Interpolant0 - ContextRegBase;
    contextDwords_ = n + 2 + count;
    perfRegister_ = upload.perfDataRegister;
    perfValue_ = upload.perfDataValue;
    return Platform::Success;
}

uint32_t* StageImagePs::WriteCommands(CmdStream* stream, uint32_t* space, const DynamicLimits& limits) const {
    // Works on a local copy so the limits of one bind never carry into the next. With all bits
    // set, wave limit 5 and mask 0xF produce 0xFFC5000F.
    uint32_t cu = (cu_[2] & ~(0x3Fu << 16)) | (limits.waveLimit & 0x3Fu) << 16;
    if (limits.cuMask != 0) {
        cu = (cu & 0xFFFF0000u) | (cu & limits.cuMask & 0xFFFFu);
    }
    space = stream->WriteCommands(shaderDwords_, shader_, space);
    space = stream->WriteSetShRegs(0x2C07, 0x2C07, 0, &cu, space);
    if (perfRegister_ != 0) {
        space = stream->WriteSetOneShReg(perfRegister_, perfValue_, space);
    }
    return space;
}

// The caller must provide room for ContextDwords() dwords; the return value is the end of the
// copy.
uint32_t* StageImagePs::WriteContextCommands(uint32_t* space) const {
    std::memcpy(space, context_, uint64_t{contextDwords_} * 4);
    return space + contextDwords_;
}

} // namespace Ardo4
