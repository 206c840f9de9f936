#include "SCCopyVSGen.h"

#include "IRContext.h"
#include "SCEmitter.h"
#include "SCHwOpcodes.h"
#include "SCShaderInfoGS.h"
#include "SCTargetInfo.h"
#include "support/Arena.h"

#include <cstring>

namespace sc {

namespace {

constexpr uint32_t kOpLoadFromAddress = 426;
constexpr uint32_t kOpBufferLoad = 10;
constexpr uint32_t kOpMul24 = 839;
constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpNop = 457;
constexpr uint32_t kOpWaitcnt = 497;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpShiftRight = 433;
constexpr uint32_t kOpScalarCompareUnsigned = 391;
constexpr uint32_t kOpBranchSccClear = 378;
constexpr uint32_t kConditionEqual = 1;

// Operand codes of the instruction words.
constexpr uint32_t kInlineZero = 128;
constexpr uint32_t kInlineFour = 132;
constexpr uint32_t kInlineTwentyFour = 152;
constexpr uint32_t kInlineOne = 242; // 1.0
constexpr uint32_t kLiteral = 255;
constexpr uint32_t kTableRegister = 0;
constexpr uint32_t kDescriptorRegister = 4;
constexpr uint32_t kOffsetRegister = 8;
// With several streams: the stream-output configuration the hardware puts
// after the user data (the stream in bits 24-25), and the stream taken
// from it; the offset part moves one register up.
constexpr uint32_t kStreamConfigRegister = 2;
constexpr uint32_t kStreamIdRegister = 8;
constexpr uint32_t kUnconstrained = ~0u;
constexpr uint32_t kOffsetField = 4095;
// Wait states between a scalar write of s8 and a buffer access reading it.
constexpr uint32_t kScalarToMemoryWaits = 4;

constexpr uint32_t kPositionTarget = 12;
constexpr uint32_t kParameterTarget = 32;
constexpr uint32_t kKindPosition = 6;
// The export code of a parameter's channels in the output records.
constexpr uint32_t kParameterCode = 6;
constexpr uint32_t kOutputs = 32;

} // namespace

SCCopyVSGen::SCCopyVSGen(MachineSession& compiler, SCShaderInfoGS& info) : compiler_(compiler), info_(info) {}

int32_t SCCopyVSGen::Hw(uint32_t opcode) const {
    const int32_t hw = emitter_->GetHwOpcode(static_cast<int32_t>(opcode));
    return hw;
}

void SCCopyVSGen::WaitFor(uint32_t vectorMemory, uint32_t scalarMemory) {
    const int32_t hw = Hw(kOpWaitcnt);
    if (hw < 0) {
        failed_ = true;
        return;
    }
    emitter_->EncodeSOPP(static_cast<uint32_t>(hw),
                         emitter_->GetWaitCntImmediate(vectorMemory, kUnconstrained, scalarMemory));
}

uint32_t SCCopyVSGen::LoadSlot(uint32_t reg, uint32_t channels) {
    const uint32_t first = vectorRegisters_;
    const uint32_t vertices = info_.maxOutputVertexCount != 0 ? info_.maxOutputVertexCount : 1;
    const int32_t load = Hw(kOpBufferLoad);
    if (load < 0) failed_ = true;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(channels >> c & 1u)) continue;
        const uint32_t offset = 256 * vertices * (4 * reg + c);
        uint32_t soffset = kInlineZero;
        if (offset > kOffsetField) {
            const uint32_t high = offset & ~kOffsetField;
            if (high != highOffset_) {
                const int32_t move = Hw(kOpScalarMove);
                const int32_t nop = Hw(kOpNop);
                if (move < 0 || nop < 0) failed_ = true;
                emitter_->SetLiteral(high);
                emitter_->EncodeSOP1(static_cast<uint32_t>(move), offsetRegister_, kLiteral);
                emitter_->EncodeSOPP(static_cast<uint32_t>(nop), kScalarToMemoryWaits - 1);
                highOffset_ = high;
                if (scalarRegisters_ < offsetRegister_ + 1) scalarRegisters_ = offsetRegister_ + 1;
            }
            soffset = offsetRegister_;
        }
        emitter_->EncodeMUBUF(static_cast<uint32_t>(load), 1, 1, 1, 1, 0, 0, soffset, offset & kOffsetField,
                              vectorRegisters_, kDescriptorRegister / 4, 0, 0, 0);
        ++vectorRegisters_;
    }
    return first;
}

bool SCCopyVSGen::Generate(ArenaVector<uint32_t>* code) {
    emitter_ = ir::Target(compiler_).CreateEmitter(compiler_, nullptr);
    if (emitter_ == nullptr) return false;
    // What the copy shader costs is not the geometry program's.
    emitter_->SetStatistics(nullptr);
    emitter_->AttachCode(code);

    // The ring's read view of the table, and the vertex's offset in bytes.
    const uint32_t loadOpcode = emitter_->GetScalarLoadOpcode(kOpLoadFromAddress, 16);
    if (loadOpcode == 0) return false;
    emitter_->EncodeScalarMemImm(loadOpcode, 1, kDescriptorRegister, kInlineZero, kTableRegister / 2,
                                 4 * kRingReadEntry, 0);
    const int32_t mul = Hw(kOpMul24);
    if (mul < 0 || HwFormatOf(HwOpcodeTableOfFamily(static_cast<int>(ir::Target(compiler_).Family())),
                              static_cast<int32_t>(kOpMul24)) != SCHwFormat::VOP2)
        return false;
    emitter_->EncodeVOP2(static_cast<uint32_t>(mul), 0, kInlineFour, 0);
    const bool streams = info_.multiStream != 0;
    // The waves of the streams the rasteriser does not take skip the
    // exports; only the rasterised stream's vertices are read.
    uint32_t skip = 0;
    const uint8_t* channels = info_.ringChannels;
    if (streams) {
        const int32_t shift = Hw(kOpShiftRight);
        if (shift < 0) return false;
        emitter_->EncodeSOP2(static_cast<uint32_t>(shift), kStreamIdRegister, kStreamConfigRegister, kInlineTwentyFour);
        scalarRegisters_ = kStreamIdRegister + 1;
        offsetRegister_ = kStreamIdRegister + 1;
        const int32_t raster = info_.rasterStream >= 0 && info_.rasterStream < 4 ? info_.rasterStream : 0;
        channels = info_.streamRingChannels[raster];
        const int32_t compare = ir::Target(compiler_).HardwareCompareOpcode(kOpScalarCompareUnsigned, kConditionEqual);
        const uint32_t compareK = compare >= 0 ? emitter_->GetSopkCompareOpcode(static_cast<uint32_t>(compare)) : 0;
        const int32_t branch = Hw(kOpBranchSccClear);
        if (compareK == 0 || branch < 0) return false;
        WaitFor(kUnconstrained, 0);
        emitter_->EncodeSOPK(compareK, kStreamIdRegister, static_cast<uint32_t>(raster));
        skip = code->Size();
        emitter_->EncodeSOPP(static_cast<uint32_t>(branch), 0);
    } else {
        WaitFor(kUnconstrained, 0);
    }

    // The position first (the hardware needs one from every vertex), then
    // the parameters in register order.
    uint32_t order[kOutputs];
    uint32_t count = 0;
    for (uint32_t reg = 0; reg < kOutputs; ++reg)
        if (channels[reg] != 0 && info_.ringKinds[reg] == kKindPosition) order[count++] = reg;
    const uint32_t positions = count;
    for (uint32_t reg = 0; reg < kOutputs; ++reg)
        if (channels[reg] != 0 && info_.ringKinds[reg] != kKindPosition) order[count++] = reg;
    uint32_t first[kOutputs];
    for (uint32_t i = 0; i < count; ++i) first[i] = LoadSlot(order[i], channels[order[i]]);
    // A vertex without a position is at (0, 0, 0, 1); without parameters
    // it sends one of (1, 1, 1, 1), as a vertex shader does.
    const int32_t move = Hw(kOpMove);
    if (move < 0) return false;
    uint32_t defaults = 0;
    if (positions == 0 || count == positions) {
        defaults = vectorRegisters_;
        emitter_->EncodeVOP1(static_cast<uint32_t>(move), defaults, kInlineZero);
        emitter_->EncodeVOP1(static_cast<uint32_t>(move), defaults + 1, kInlineOne);
        vectorRegisters_ += 2;
    }
    if (count != 0) WaitFor(0, kUnconstrained);

    auto exportSlot = [&](uint32_t target, uint32_t index, bool done) {
        const uint32_t enabled = channels[order[index]];
        uint32_t sources[4] = {};
        uint32_t next = first[index];
        for (uint32_t c = 0; c < 4; ++c)
            if (enabled >> c & 1u) sources[c] = next++;
        emitter_->EncodeEXP(enabled, target, 0, 0, sources[0], sources[1], sources[2], sources[3], done ? 1 : 0);
    };
    if (positions == 0) {
        emitter_->EncodeEXP(15, kPositionTarget, 0, 0, defaults, defaults, defaults, defaults + 1, 1);
        positions_ = 1;
    }
    for (uint32_t i = 0; i < positions && i < 4; ++i) exportSlot(kPositionTarget + i, i, i + 1 == positions);
    if (positions_ == 0) positions_ = positions < 4 ? positions : 4;
    for (uint32_t i = positions; i < count; ++i) {
        const uint32_t slot = i - positions;
        exportSlot(kParameterTarget + slot, i, false);
        const uint32_t reg = order[i];
        // The parameter slot each output reaches, so the driver can link it to
        // the pixel stage's inputs.
        info_.RecordShaderIo(slot, kParameterCode, reg, false, false, channels[reg], 0, false, false, reg);
    }
    parameters_ = count - positions;
    if (parameters_ == 0) {
        emitter_->EncodeEXP(15, kParameterTarget, 0, 0, defaults + 1, defaults + 1, defaults + 1, defaults + 1, 0);
        parameters_ = 1;
    }
    const int32_t end = Hw(kOpEndProgram);
    if (end < 0) return false;
    if (streams) emitter_->PatchBranchTarget(skip, code->Size());
    emitter_->EncodeSOPP(static_cast<uint32_t>(end), 0);
    return !failed_;
}

bool GenerateCopyShader(MachineSession& compiler) {
    auto* info = dynamic_cast<SCShaderInfoGS*>(ir::ShaderInfo(compiler));
    if (info == nullptr || info->code == nullptr) return false;
    Arena& arena = ir::InstArena(compiler);
    auto* code = arena.New<ArenaVector<uint32_t>>(&arena);
    SCCopyVSGen generator(compiler, *info);
    if (!generator.Generate(code)) return false;
    // The geometry program, then the copy shader behind it.
    const uint32_t programBytes = info->codeBytes;
    const uint32_t total = programBytes + code->Size() * 4;
    auto* words = static_cast<uint32_t*>(arena.Alloc(total));
    std::memcpy(words, info->code, programBytes);
    std::memcpy(reinterpret_cast<uint8_t*>(words) + programBytes, code->Data(), code->Size() * 4);
    info->code = words;
    info->codeBytes = total;
    info->copyShaderOffset = programBytes;
    info->copyVgprs = generator.VectorRegisterCount();
    info->copySgprs = generator.ScalarRegisterCount();
    info->copyPositionExports = generator.PositionExports();
    info->copyParameterExports = generator.ParameterExports();
    return true;
}

} // namespace sc
