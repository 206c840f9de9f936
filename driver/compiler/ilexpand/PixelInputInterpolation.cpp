/*
 * Builds, at the end of a pixel program's entry block, the definitions of values the hardware
 * supplies and the instructions that turn attribute parameters into interpolated values. Each
 * definition carries a kind and a key, and the shared list in the place is searched before another
 * is made, so declarations and later reads meet at the same instruction. Declaring an attribute
 * makes its four parameter definitions and updates the stage record. Interpolating it needs those
 * definitions to exist already, and gathers the per-component results into one value.
 */
#include "PixelInputInterpolation.h"

#include "ExpansionInfo.h"

#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCShaderInfoPS.h"

#include <algorithm>
#include <bit>

namespace sc {

namespace {

constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeInputDefinition = 320;
constexpr uint32_t kOpcodeScalarMove = 447;
constexpr uint32_t kOpcodeInterpMove = 720;
constexpr uint32_t kOpcodeInterpFirst16 = 721;
constexpr uint32_t kOpcodeInterpFirst = 723;
constexpr uint32_t kOpcodeInterpSecond16 = 724;
constexpr uint32_t kOpcodeInterpSecond = 725;
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kCodeFrontFace = 6;
constexpr uint32_t kCodeCoverage = 5;
// The two kinds kept in op0ArgA. They decide how op0ArgB reads: a system value's code, or an
// attribute's component plus four times its input register.
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kDefinitionAttribute = 40;
// The primitive's parameter mask, which every interpolation reads; the
// stage's prologue says where the hardware puts it, so it is a temporary
// until then.
constexpr uint32_t kCodePrimitiveMask = 24;
// An attribute definition's record is set once: this bit marks it set.
constexpr uint32_t kRecordSet = 0x100;
// The parameter a flat input takes: the provoking vertex's.
constexpr uint32_t kParameterProvoking = 2;

// The bit of the shader's interpolation-mode set a record takes; sample
// takes precedence over centroid.
uint32_t InterpolationModeBit(uint8_t record) {
    // The three perspective modes take bits 0x1, 0x2 and 0x4, and the linear ones the same bits
    // moved up by three. A linear record at the center gives 0x2 << 3 = 0x10; a record with
    // neither the sample nor the center bit counts as centroid.
    const bool linear = record & ExpansionInfo::kInterpNoPerspective;
    uint32_t bit = 0x2; // center
    if (record & ExpansionInfo::kInterpSample)
        bit = 0x1;
    else if (!(record & ExpansionInfo::kInterpCenter))
        bit = 0x4; // centroid
    return linear ? bit << 3 : bit;
}

// Registered instructions are the ones the back end keeps whatever reads
// them; a combine is kept only while something reads its value.
void Place(const InputDefinitionPlace& place, SCInst* inst) {
    // Instructions land in call order, so whatever defines a value has to be placed before its
    // reader.
    place.entry->Append(inst);
    if (!inst->IsAlu() && inst->opcode != kOpcodeCombine) place.compiler->MachineCFG()->FindOrAddInstById(inst);
}

// Callers use the result without a null check, so a failed creation has to leave through Fail.
SCInst* NewInst(const InputDefinitionPlace& place, uint32_t opcode) {
    SCInst* inst = SCInst::Create(*place.compiler, opcode);
    if (!inst) place.compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    return inst;
}

// The match is on the destination's register number, component + 4 * slot, and not on the key,
// which is built from the input register instead. The cast relies on the list holding definitions
// with the internal operand layout, which is what NewInputDefinition appends.
SCInst* FindAttribute(const InputDefinitionPlace& place, int32_t reg) {
    for (uint32_t i = 0; i < place.definitions->Size(); ++i) {
        auto* def = static_cast<SCInstInternalOp0*>(place.definitions->At(i));
        if (def->op0ArgA == kDefinitionAttribute && def->GetDst(0)->number == reg) return def;
    }
    return nullptr;
}

} // namespace

// Sample wins over center here too, as in InterpolationModeBit, so the pair read and the mode
// recorded agree. Perspective pairs are 8 to 10 and linear ones 11 to 13: a record with the center
// and no-perspective bits gives 12. The flat bit is not looked at, so callers test it first.
uint32_t BarycentricCode(uint8_t record) {
    const bool center = record & ExpansionInfo::kInterpCenter;
    const bool sample = record & ExpansionInfo::kInterpSample;
    if (record & ExpansionInfo::kInterpNoPerspective) return sample ? 11 : center ? 12 : 13;
    return sample ? 8 : center ? 9 : 10;
}

// Several kinds share a code and therefore one definition: 9 and 17 both give 6, the code an
// undeclared read of the front face uses as well. A kind without a case gives 15.
uint32_t SystemInputCode(uint32_t kind) {
    switch (kind) {
    case 0:
    case 10: return 0;
    case 5: return 5;
    case 9:
    case 17: return 6;
    case 18:
    case 20:
    case 21: return 7;
    case 22: return 4;
    default: return 15;
    }
}

bool IsVectorSystemInput(uint32_t kind) { return kind == 0 || kind == 10 || kind == 17 || kind == 22; }

// The size follows the number of declared components: a mask of 0b0111 has three bits set and asks
// for 12 bytes. If the code is already defined, BarycentricInput returns that definition, widened
// where it is smaller.
SCInst* DeclarePixelSystemInput(const InputDefinitionPlace& place, uint32_t kind, uint8_t components, uint8_t record,
                                uint32_t flagBits) {
    SCInst* def = BarycentricInput(place, SystemInputCode(kind), 4u * static_cast<uint32_t>(std::popcount(components)));
    auto* info = static_cast<SCShaderInfoPS*>(place.compiler->ShaderInfo());
    if (kind == 0 || kind == 10) {
        info->positionComponents |= components;
        if (record & ExpansionInfo::kInterpSample)
            info->sampleMode = 2;
        else if (flagBits & 8u)
            info->sampleMode = 1;
    }
    if (kind == 17) info->frontFace = true;
    if (kind == 22) info->sampleIndex = true;
    return def;
}

// The move for dword c writes component c and keeps the others, so together the moves fill the
// value. In the mask, 0x44 ^ 0x33 = 0x77 marks the written byte: for c = 1 the result is
// 0x44447744. The loop stops at four even for a larger definition, since the value has four
// components.
void ReadSystemInput(MachineSession* compiler, SCInst* definition, VRegInfo* value, SCBlock* block) {
    SCOperand* dst = definition->GetDst(0);
    for (uint32_t c = 0; c < dst->GetDwordCount() && c < 4; ++c) {
        SCInst* move = SCInst::Create(*compiler, kOpcodeMove);
        if (!move) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeMove);
        move->SetSrcOperandSub(0, dst, static_cast<int32_t>(4 * c), 4, *compiler, 0);
        move->SetDstValue(0, value);
        *move->GetDstRegNumRef(0) = static_cast<int32_t>(0x44444444u ^ (0x33u << (8 * c)));
        block->Append(move);
        if (!move->IsAlu()) compiler->MachineCFG()->FindOrAddInstById(move);
    }
}

// Going through BarycentricInput keeps this read on the definition of a declared input with the
// same code, if there is one. The flag in the stage record is set here because no declaration may
// have done so.
void ReadUndeclaredPixelSystemValue(const InputDefinitionPlace& place, bool frontFace, VRegInfo* value,
                                    uint32_t component) {
    SCInst* def = BarycentricInput(place, frontFace ? kCodeFrontFace : kCodeCoverage, 4);
    auto* info = static_cast<SCShaderInfoPS*>(place.compiler->ShaderInfo());
    (frontFace ? info->frontFace : info->sampleCoverage) = true;
    SCInst* move = SCInst::Create(*place.compiler, kOpcodeMove);
    if (!move) place.compiler->Fail(CompileSession::kErrorGeneric, kOpcodeMove);
    // Only the first dword is read, even when a declaration made the definition wider.
    move->SetSrcOperandSub(0, def->GetDst(0), 0, 4, *place.compiler, 0);
    move->SetDstValue(0, value);
    *move->GetDstRegNumRef(0) = static_cast<int32_t>(0x44444444u ^ (0x33u << (8 * (component & 3u))));
    place.entry->Append(move);
}

// Appending to the list is what lets later lookups find the definition; this function itself does
// not look for duplicates, so callers search first.
SCInst* NewInputDefinition(const InputDefinitionPlace& place, uint32_t kind, uint32_t key, uint32_t operandKind,
                           int32_t number, int32_t bytes) {
    auto* def = static_cast<SCInstInternalOp0*>(NewInst(place, kOpcodeInputDefinition));
    def->op0ArgA = kind;
    def->op0ArgB = key;
    def->SetDst(0, operandKind, number, bytes);
    Place(place, def);
    place.definitions->PushBack(def);
    SCShaderInfo* info = place.compiler->ShaderInfo();
    // Tracks the last vector register that system inputs occupy, with bytes rounded up to whole
    // dwords: number 0 with 12 bytes gives 0 + 3 - 1 = 2.
    if (kind == kDefinitionSystem && operandKind == OPERAND_VECTOR_REG && info != nullptr)
        info->highestSystemVectorInput = std::max(info->highestSystemVectorInput, number + (bytes + 3) / 4 - 1);
    return def;
}

SCInst* BarycentricInput(const InputDefinitionPlace& place, uint32_t code, uint32_t bytes) {
    for (uint32_t i = 0; i < place.definitions->Size(); ++i) {
        auto* def = static_cast<SCInstInternalOp0*>(place.definitions->At(i));
        if (def->op0ArgA != kDefinitionSystem || def->op0ArgB != code) continue;
        // A later declaration that reads more of it widens it.
        if (def->GetDst(0)->size < bytes) def->GetDst(0)->size = static_cast<uint16_t>(bytes);
        return def;
    }
    return NewInputDefinition(place, kDefinitionSystem, code, OPERAND_VECTOR_REG, 0, static_cast<int32_t>(bytes));
}

SCInst* AttributeInput(const InputDefinitionPlace& place, uint32_t slot, uint32_t number, uint32_t component) {
    // Slot 3, component 2 is register 14. A definition found under that register is returned as it
    // is, and `number` then has no effect.
    const int32_t reg = static_cast<int32_t>(component + 4 * slot);
    if (SCInst* def = FindAttribute(place, reg)) return def;
    return NewInputDefinition(place, kDefinitionAttribute, component + 4 * number, OPERAND_KIND_13, reg, 4);
}

// The interpolation instructions read the primitive mask from M0, not from
// the scalar register the wave starts with: the mask is copied into an
// M0-bound value, which the register allocator turns into the write of M0.
// The definition is the pixel stage's entry value: the user-data layout puts
// it in the first scalar register after the user data.
SCInst* PrimitiveMask(const InputDefinitionPlace& place) {
    // Later calls return the same copy, so the entry block gets a single write of the mask for its
    // interpolations.
    if (*place.primitiveMask) return *place.primitiveMask;
    MachineSession* compiler = place.compiler;
    SCInst* system = NewInputDefinition(place, kDefinitionSystem, kCodePrimitiveMask, OPERAND_SCALAR_TEMP,
                                        static_cast<int32_t>(compiler->RegisterCounter(OPERAND_SCALAR_TEMP)++), 4);
    SCInst* copy = NewInst(place, kOpcodeScalarMove);
    copy->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(compiler->RegisterCounter(OPERAND_SCALAR_TEMP)++), 4);
    copy->SetSrcOperand(0, system->GetDst(0));
    Place(place, copy);
    if (SCCFG* graph = compiler->MachineCFG()) {
        graph->SetMarkedSlot(SCCFG::kSlotPixelPrimitiveMask, system);
        graph->SetMarkedSlot(SCCFG::kSlotPixelPrimitiveMaskM0, copy);
    }
    *place.primitiveMask = copy;
    return copy;
}

void DeclareInterpolatedAttribute(const InputDefinitionPlace& place, uint32_t slot, int32_t number, uint32_t usage,
                                  uint32_t tableNumber, uint8_t record, bool custom) {
    for (uint32_t c = 0; c < 4; ++c) {
        auto* def = static_cast<SCInstInternalOp0*>(AttributeInput(place, slot, static_cast<uint32_t>(number), c));
        // The first declaration of a component keeps its record; a repeated one changes nothing.
        // The set bit lies above the eight record bits, so even a record of 0 counts as set.
        if (!(def->op0ArgC & kRecordSet)) def->op0ArgC = kRecordSet | record;
    }
    // Making the pair at the declaration gives the stage its definition even if the attribute is
    // never read. A flat input reads a vertex parameter directly and needs none.
    if (!(record & ExpansionInfo::kInterpFlat)) BarycentricInput(place, BarycentricCode(record), 8);
    auto* info = static_cast<SCShaderInfoPS*>(place.compiler->ShaderInfo());
    info->RecordShaderIo(slot, usage, tableNumber, record & ExpansionInfo::kInterpFlat, custom, 0xF, 0,
                         (record & ExpansionInfo::kInterp16Bit) != 0, false, slot);
    // The modes accumulate over the declarations, so the set covers the whole shader.
    info->interpolationModes |= InterpolationModeBit(record);
}

SCInst* InterpolateAttribute(const InputDefinitionPlace& place, uint32_t slot, uint8_t record, VRegInfo* value) {
    SCInst* attributes[4] = {};
    // All four parameters are checked before anything is created, so the null return leaves the
    // entry block and the register counters untouched.
    for (uint32_t c = 0; c < 4; ++c) {
        attributes[c] = FindAttribute(place, static_cast<int32_t>(c + 4 * slot));
        if (!attributes[c]) return nullptr;
    }
    MachineSession* compiler = place.compiler;
    SCInst* combine = NewInst(place, kOpcodeCombine);
    // The mask and the pair are fetched before the loop, which places any definition made here
    // ahead of the steps that read it.
    SCOperand* mask = PrimitiveMask(place)->GetDst(0);
    SCOperand* pair = (record & ExpansionInfo::kInterpFlat)
                          ? nullptr
                          : BarycentricInput(place, BarycentricCode(record), 8)->GetDst(0);
    // Each step gets a fresh vector temporary, so no two steps write the same register number.
    auto newStep = [&](uint32_t opcode) {
        SCInst* step = NewInst(place, opcode);
        step->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(compiler->RegisterCounter(OPERAND_VECTOR_TEMP)++), 4);
        return step;
    };
    for (uint32_t c = 0; c < 4; ++c) {
        SCOperand* parameter = attributes[c]->GetDst(0);
        SCInst* last = nullptr;
        if (record & ExpansionInfo::kInterpFlat) {
            last = newStep(kOpcodeInterpMove);
            last->SetSrcOperand(0, parameter);
            last->SetSrcImmed(1, kParameterProvoking);
            last->SetSrcOperand(2, mask);
            Place(place, last);
        } else {
            const bool half = record & ExpansionInfo::kInterp16Bit;
            SCInst* first = newStep(half ? kOpcodeInterpFirst16 : kOpcodeInterpFirst);
            first->SetSrcOperand(0, parameter);
            // The first step takes the pair's first dword (bytes 0 to 3) and the second step the
            // other one (bytes 4 to 7), which is why the pair is asked for with 8 bytes.
            first->SetSrcOperandSub(1, pair, 0, 4, *compiler, 0);
            first->SetSrcOperand(2, mask);
            Place(place, first);
            last = newStep(half ? kOpcodeInterpSecond16 : kOpcodeInterpSecond);
            last->SetSrcOperand(0, parameter);
            last->SetSrcOperandSub(1, pair, 4, 4, *compiler, 0);
            // The 16-bit second step has the first step's result as source 2 and the mask as
            // source 3; the full-precision one has them the other way round.
            if (half) {
                last->SetSrcOperand(2, first->GetDst(0));
                last->SetSrcOperand(3, mask);
            } else {
                // The second step adds to the first step's result in place.
                last->SetSrcOperand(2, mask);
                last->SetSrcOperand(3, first->GetDst(0));
            }
            Place(place, last);
        }
        combine->SetSrcOperand(c, last->GetDst(0));
    }
    combine->SetDstValue(0, value);
    // The combine was created first but is placed last, after the steps whose results it reads.
    Place(place, combine);
    return combine;
}

} // namespace sc
