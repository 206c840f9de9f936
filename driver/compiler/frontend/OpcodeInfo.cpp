/*
 * Turns the constant rows of the opcode table into descriptors and answers from them how an
 * instruction is set up, counted, folded and handed to the assembler. Make finds the row and
 * builds the descriptor, InitInst fills in a new instruction, and Translate later picks the
 * emitter. Instructions of one opcode share the descriptor, so what the quad and scratch-load
 * initialisers write into it changes the answers for the whole opcode. InitInst therefore has to
 * come before questions that depend on propertyWord_, flags_ or extra_.
 */
#include "OpcodeInfo.h"

#include "CFG.h"
#include "IRInst.h"
#include "MachineAssembler.h"
#include "support/Arena.h"
#include "FrontEndSession.h"
#include "HwLimits.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace sc {

// The row is kept by pointer and must outlive the descriptor, while the property word, flags and
// extra value are copied because InitInst may change them.
OpcodeInfo::OpcodeInfo(const OpcodeRow& row, FrontEndSession* compiler)
    : row_(&row), opcode_(row.opcode), operandClass_(row.operandClass), propertyWord_(row.propertyWord),
      compiler_(compiler), extra_(row.extra) {
    std::memcpy(flags_, row.flags, sizeof(flags_));
}

OpcodeInfo* OpcodeInfo::Make(uint32_t opcode, FrontEndSession* compiler) {
    const OpcodeRow* row = OpcodeTable::Find(opcode);
    if (!row) return nullptr;
    return compiler->EnsureArena(CompileSession::kArenaFrontEnd)->New<OpcodeInfo>(*row, compiler);
}

// Works in two steps: the switch sets what is special to the kind, then the tail applies the row's
// destination, source count and mark. Cases that break get the tail; kDefault and the exports
// return before it. Though const, it writes the mutable descriptor fields for quads and scratch
// loads.
void OpcodeInfo::InitInst(IRInst* inst, FrontEndSession* compiler) const {
    using Init = OpcodeRow::Init;
    // The higher of the two bits is the one SinkIntoBranches tests, so an instruction given it
    // here is not sunk into an if arm.
    constexpr uint32_t kValueProducing = (1u << 15) | (1u << 16);
    switch (row_->init) {
    case Init::kDefault: return;
    case Init::kPlain: break;
    case Init::kLoadConst:
        inst->SetFlags(kValueProducing);
        inst->KindData(1) = 0xFFFFFFFFu;
        inst->SetOperandRegister(0, 0, 2, compiler);
        break;
    case Init::kLoad:
        inst->SetFlags(kValueProducing);
        inst->KindData(3) = 0;
        inst->SetOperandRegister(0, 0, 29, compiler);
        if (compiler->TestOption(154)) inst->SetFlags(IRInst::kFlagOrdered | IRInst::kFlagMarked);
        break;
    case Init::kLoadInterp:
        inst->SetFlags(kValueProducing);
        inst->KindData(7) = 0;
        inst->KindData(4) = 52;
        inst->KindData(5) = 0;
        for (int word = 0; word < 4; ++word) inst->KindData(word) = 0x60000;
        break;
    case Init::kPhi:
        inst->SetFlags(kValueProducing);
        inst->KindData(8) &= ~0xFFu;
        if (CFG* cfg = compiler->GetFrontEndCFG()) cfg->CountPhi();
        break;
    case Init::kExport:
    case Init::kRing: {
        // Exports are kept whatever reads them, but a geometry stage's
        // exports are marked by its stream lowering instead.
        constexpr uint32_t kFlagExport = 1u << 1;
        inst->SetFlags(kFlagExport | IRInst::kFlagMarked);
        if (compiler->CurrentStage() != 2) {
            if (CFG* cfg = compiler->GetFrontEndCFG()) cfg->MarkInst(inst);
        }
        // Set here because the return below skips the tail: the row's destination, initSources and
        // marks have no effect on an export.
        inst->SetOperandCount(1);
        if (row_->init == Init::kRing)
            inst->SetFlags2(IRInst::kFlag2Destination);
        else
            inst->SetOperandSwizzle(0, 0x44444444u);
        // Clears two bits and leaves the rest. On a ring export MarkOutputRelevant later reads the
        // whole low byte of this word and takes operand 1 as an output value only when the byte is
        // zero.
        inst->KindData(7) &= ~3u;
        inst->KindData(4) = 52;
        for (int word = 0; word < 4; ++word) inst->KindData(word) = 0x60000;
        return;
    }
    case Init::kTexture:
    case Init::kGradient: InitTextureFetch(inst, compiler); break;
    case Init::kQuad:
        SetSwizzleWord(inst, 8);
        // Derivatives read their neighbours' values: the whole stage's
        // descriptor says so from the first one on.
        propertyWord_ |= 2u;
        break;
    case Init::kBuffer: {
        for (int32_t word = 4; word <= 6; ++word) inst->KindData(word) = 0;
        SetSwizzleWord(inst, IsUntypedViewLoad() ? 4 : 8);
        inst->SetOperandRegister(0, 0, 0, compiler);
        inst->SetOperandSwizzle(0, IRInst::kWriteAll);
        constexpr int32_t kTypeSI = 34;
        inst->SetOperandRegister(1, 0, kTypeSI, compiler);
        break;
    }
    case Init::kUavLoad:
        SetSwizzleWord(inst, 4);
        SetSwizzleWord(inst, 8);
        break;
    case Init::kUavReadXchg: inst->KindData(11) |= 1u; break;
    case Init::kScratchLoad: {
        inst->KindData(6) = 0;
        SetSwizzleWord(inst, 8);
        // The hardware switch: with indexed scratch the load goes through
        // the indexed emitter and reads a resource; without, it orders
        // against memory like a store. It holds for the whole stage.
        const HwLimits* hardware = compiler->HardwareObject();
        // Without a hardware object the load is treated as one without indexed scratch. extra_
        // then keeps the row's value, and Translate chooses the emitter by it.
        if (hardware && hardware->CapabilityO()) {
            flags_[8] |= 1u << 1;
            flags_[3] |= 1u << 3;
            extra_ = kScratchLoadIndexed;
        } else {
            flags_[9] |= 1u << 2;
        }
        break;
    }
    default: compiler->RefuseConstruct(opcode_);
    }
    if (row_->destination > 0) inst->SetFlags2(IRInst::kFlag2Destination);
    inst->SetOperandCount(row_->initSources);
    if (row_->marks) {
        inst->SetFlags(IRInst::kFlagMarked);
        if (CFG* cfg = compiler->GetFrontEndCFG()) cfg->MarkInst(inst);
    }
}

namespace {

// What a texture instruction's fetch control starts as: the values the
// translator reads when nothing in the program sets them.
struct FetchControl {
    // Five words and a half-word make 22 bytes, padded to 24 by alignment. SamplingState lays
    // eight half-words over words 0 to 3, the sampler id over word 4 and its two flag bytes over
    // extra, so changing one layout means changing both.
    uint32_t words[5] = {1, 1, 0, 0, 0};
    uint16_t extra = 0;
};

} // namespace

// The record's address is stored in two 32-bit words. The instruction must be one whose words 4
// and 5 hold that address or zero: an export, for example, keeps 52 in word 4, which would be read
// as half of a pointer.
const uint32_t* OpcodeInfo::FetchControlWords(const IRInst* inst) {
    static_assert(sizeof(FetchControl*) == 2 * sizeof(uint32_t));
    const uint32_t words[2] = {inst->KindData(4), inst->KindData(5)};
    const FetchControl* control = nullptr;
    std::memcpy(&control, words, sizeof(control));
    return control ? control->words : nullptr;
}

// The record read as the sampling state: the same 22 bytes.
static_assert(sizeof(OpcodeInfo::SamplingState) == sizeof(FetchControl));

const OpcodeInfo::SamplingState* OpcodeInfo::GetSamplingState(const IRInst* inst) {
    return reinterpret_cast<const SamplingState*>(FetchControlWords(inst));
}

bool OpcodeInfo::SetSamplingState(IRInst* inst, const uint8_t state[8], uint32_t sampler, bool resourceLoaded,
                                  bool samplerLoaded) {
    auto* record = const_cast<SamplingState*>(GetSamplingState(inst));
    if (!record) return false;
    // Bytes are widened without sign: an offset of -1 comes in as 0xFF and is stored as 0x00FF, so
    // a reader wanting the signed offset must narrow to eight bits first.
    for (int i = 0; i < 8; ++i) record->words[i] = state[i];
    record->sampler = sampler;
    record->resourceLoaded = resourceLoaded ? 1 : 0;
    record->samplerLoaded = samplerLoaded ? 1 : 0;
    return true;
}

bool OpcodeInfo::IsUntypedViewLoad() const { return Flag(4, 6) && !Flag(0, 0); }

void OpcodeInfo::SetSwizzleWord(IRInst* inst, int32_t word) {
    inst->KindData(word) = static_cast<uint32_t>(IRInst::kIdentitySwizzle);
    inst->KindData(word + 1) = 0;
}

void OpcodeInfo::InitTextureFetch(IRInst* inst, FrontEndSession* compiler) const {
    constexpr int32_t kOpcodeFetchTextureMapKill = 93;
    inst->KindData(0) = 0xFFFFFFFFu;
    inst->KindData(3) = 0xFFFFFFFFu;
    // Byte 40 of a texture opcode's words, byte 52 of the others'.
    inst->KindData(Flag(0, 0) ? 10 : 13) &= ~1u;
    inst->SetOperandRegister(0, 0, 0, compiler);
    inst->SetOperandRegister(1, 0, 0, compiler);
    // The record lives as long as its instruction, in the front-end arena.
    FetchControl* control = compiler->EnsureArena(CompileSession::kArenaFrontEnd)->New<FetchControl>();
    // Copies the pointer itself, not the record, over words 4 and 5, which have to lie next to
    // each other in memory.
    std::memcpy(&inst->KindData(4), &control, sizeof(control));
    SetSwizzleWord(inst, IsUntypedViewLoad() ? 4 : 8);
    if (row_->init == OpcodeRow::Init::kTexture && opcode_ == kOpcodeFetchTextureMapKill)
        inst->SetFlags(IRInst::kFlagOrdered);
}

// The answer can be smaller than the instruction's own operand count, and OwnSourceCount relies on
// that: it replaces -1 by the instruction's count and treats operands past a real answer as chain
// links. For kExtra rows the descriptor's current extra_ counts, not the row's.
int32_t OpcodeInfo::GetOperandCount(const IRInst* inst) const {
    using Sources = OpcodeRow::Sources;
    switch (row_->sources) {
    case Sources::kDefault: return -1;
    case Sources::kFixed: return row_->sourceCount;
    case Sources::kExtra: return extra_;
    default: return inst->OperandCount();
    }
}

namespace {

bool IsNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

float F(uint32_t bits) { return std::bit_cast<float>(bits); }

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

uint32_t Mask(bool value) { return value ? 0xFFFFFFFFu : 0u; }

} // namespace

// On false, result is left unwritten. Sources are numbered from 1, so values[0] is not read.
bool OpcodeInfo::EvalConstant(uint32_t* result, const uint64_t values[], FrontEndSession*) const {
    if (!row_->folds) return false;
    const uint32_t a = static_cast<uint32_t>(values[1]);
    // Opcodes with one source get b = 0 so that values[2] is not read for them; zero is also not a
    // NaN, which leaves the nan test below to a alone.
    const uint32_t b = row_->opcode == 24 || row_->opcode == 40 || row_->opcode == 47 || row_->opcode == 48 ||
                               row_->opcode == 143 || row_->opcode == 170 || row_->opcode == 171
                           ? 0
                           : static_cast<uint32_t>(values[2]);
    const auto sa = static_cast<int32_t>(a);
    const auto sb = static_cast<int32_t>(b);
    const bool nan = IsNaN(a) || IsNaN(b);
    switch (row_->opcode) {
    case 17: // IrAddFloat
    case 41: // IrAdd
        *result = nan ? 0xFFFFFFFFu : Bits(F(a) + F(b));
        return true;
    case 18: // IrMulFloat: +0.0 wins over everything, NaN included
        // Tests bits, so only +0.0 counts: 0 times NaN folds to 0, while -0.0 (0x80000000) goes on
        // to the ordinary product.
        if (a == 0 || b == 0) {
            *result = 0;
            return true;
        }
        [[fallthrough]];
    case 43: // IrMul
    case 130: // IrMulIEEE
        *result = nan ? 0xFFFFFFFFu : Bits(F(a) * F(b));
        return true;
    case 24: { // IrTruncFloat
        // Rounds toward zero: 2.7 has floor 2 and keeps it; -2.7 has floor -3, which is negative,
        // so ceil gives -2. A NaN fails the comparison and stays a NaN through ceil.
        float floor = std::floor(F(a));
        *result = Bits(floor >= 0.0f ? floor : std::ceil(F(a)));
        return true;
    }
    case 30: // IrCndEFloat
        *result = a == 0 ? b : static_cast<uint32_t>(values[3]);
        return true;
    case 40: // IrMovFloat
        *result = a;
        return true;
    case 47: // IrLogClamp
    case 48: // IrLogIEEE
        if (a == 0x3F800000u) {
            *result = 0;
            return true;
        }
        // Has to precede the sign test: a NaN with its top bit set, such as 0xFFFFFFFF, is
        // negative as an integer and would otherwise be refused.
        if (IsNaN(a)) {
            *result = 0xFFFFFFFFu;
            return true;
        }
        if (sa <= 0) return false;
        *result = Bits(std::log(F(a)) / std::log(2.0f));
        return true;
    case 81: // IrSetE: bit patterns
        *result = nan ? 0 : Mask(a == b);
        return true;
    case 133: // IrSetE_Dx10
        *result = nan ? 0 : Mask(F(a) == F(b));
        return true;
    case 84: // IrSetNE
        *result = nan ? 0 : Mask(F(a) != F(b));
        return true;
    // A NaN makes this one true, where opcode 84 answers false; with a NaN, 84 is therefore not
    // the inverse of an equality compare.
    case 136: // IrSetNE_Dx10
        *result = nan ? 0xFFFFFFFFu : Mask(F(a) != F(b));
        return true;
    case 83: // IrSetGE
    case 135: // IrSetGE_Dx10
        *result = nan ? 0 : Mask(F(a) >= F(b));
        return true;
    case 82: // IrSetGT
    case 134: // IrSetGTDx10
        *result = nan ? 0 : Mask(F(a) > F(b));
        return true;
    case 140: *result = a & b; return true;
    case 141: *result = a | b; return true;
    case 142: *result = a ^ b; return true;
    case 143: *result = ~a; return true;
    case 144: *result = a + b; return true;
    case 150: *result = a - b; return true;
    // Signed and unsigned forms differ on the top bit: for 0xFFFFFFFF and 1 the signed maximum is
    // 1, the unsigned one 0xFFFFFFFF.
    case 146: *result = static_cast<uint32_t>(sa > sb ? sa : sb); return true;
    case 147: *result = static_cast<uint32_t>(sa < sb ? sa : sb); return true;
    case 148: *result = a > b ? a : b; return true;
    case 149: *result = a < b ? a : b; return true;
    case 152: *result = Mask(sa == sb); return true;
    case 157: *result = Mask(sa != sb); return true;
    case 153: *result = Mask(sa > sb); return true;
    case 154: *result = Mask(sa >= sb); return true;
    case 155: *result = Mask(a > b); return true;
    case 156: *result = Mask(a >= b); return true;
    case 170: *result = static_cast<uint32_t>(std::popcount(a)); return true;
    case 171: *result = static_cast<uint32_t>(std::popcount(a & 0xFFFFu)); return true;
    default: return false;
    }
}

void OpcodeInfo::Translate(IRInst* inst, MachineAssembler* assembler, Block* block, FrontEndSession* compiler) const {
    using T = OpcodeRow::Translate;
    switch (row_->translate) {
    case T::kNone: return;
    case T::kGeneric: assembler->TranslateInst(inst, block, compiler); return;
    case T::kQuad:
        if (Flag(0, 7)) {
            assembler->TranslateInst(inst, block, compiler);
            return;
        }
        [[fallthrough]];
    case T::kTexture: assembler->EmitTextureOp(inst, block, compiler); return;
    case T::kBuffer: assembler->EmitBufferLoad(inst, block, compiler); return;
    case T::kKill: assembler->EmitKill(inst, block, compiler); return;
    case T::kCompareKill: assembler->EmitCompareKill(inst, block, compiler); return;
    case T::kMove: assembler->EmitMove(inst, block, compiler); return;
    case T::kIndexedMove: assembler->EmitIndexedMove(inst, block, compiler); return;
    case T::kExport: assembler->EmitExport(inst, block, compiler); return;
    case T::kScratchLoad:
        // extra_ is the row's value unless InitInst has switched the descriptor to indexed
        // scratch; a value other than these two emits nothing.
        if (extra_ == kScratchLoadConstantBuffer)
            assembler->EmitConstantBufferLoad(inst, block, compiler);
        else if (extra_ == kScratchLoadIndexed)
            assembler->EmitIndexedScratchLoad(inst, block, compiler);
        return;
    case T::kScratchStore: assembler->EmitScratchStore(inst, block, compiler); return;
    case T::kCalleeDef: assembler->EmitCalleeDef(inst, block, compiler); return;
    case T::kUavLoad: assembler->EmitUavLoad(inst, block, compiler); return;
    case T::kUavAtomic: assembler->EmitUavAtomic(inst, block, compiler); return;
    }
}

void OpcodeInfo::StoreCompareResult(uint32_t* out, bool value) const {
    // The set-on-compare opcodes: the bit-pattern, float and integer
    // compares.
    switch (opcode_) {
    case 81:
    case 82:
    case 83:
    case 84:
    case 133:
    case 134:
    case 135:
    case 136:
    case 152:
    case 153:
    case 154:
    case 155:
    case 156:
    case 157: *out = value ? 0xFFFFFFFFu : 0u; return;
    // For an opcode outside the list, out keeps what the caller put there.
    default: return;
    }
}

int32_t OpcodeInfo::GetTextureVariant() const {
    switch (opcode_) {
    case 89: // IrFetchMultiSample
    case 90: // IrGetCompTexLod
        return 8;
    case 92: // IrFetchTextureMapBias
    case 119: // IrFetchTextureLOD
        return 11;
    default: return 0;
    }
}

} // namespace sc
