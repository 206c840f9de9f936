/*
 * Packs instruction fields into the 32-bit words of one hardware encoding and translates the
 * compiler's operation kinds into its opcodes. The Encode functions build a word, write it, and
 * update statistics and hazard windows only if the write succeeded. The Get functions are pure
 * lookups that mostly answer 0 for input they do not cover, though in some of them 0 is also a
 * regular result. Layout hands out the field positions in which this encoding is described.
 */
#include "SCDurnokEmitter.h"

#include "SCEmitterFields.h"
#include "SCHwOpcodes.h"
#include "SCInstInternal.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sc {

namespace {

using OpcodePair = std::pair<uint32_t, uint32_t>;

// Zero is neither a key nor a result in the tables below, so a failed lookup stays 0 when it is
// fed into the next one.
template <size_t N> uint32_t LookUp(const OpcodePair (&table)[N], uint32_t op) {
    for (const auto& p : table)
        if (p.first == op) return p.second;
    return 0;
}

// The four tables can be chained in the order offset, bias, compare, clamp: 32 becomes 48, then
// 53, then 61, then 62. Other orders break off, since clamp results are keys in none of the tables
// and compare results are keys only in the clamp table.
constexpr OpcodePair kImageOffset[] = {{32, 48}, {34, 50}, {36, 52}, {39, 55},
                                       {64, 80}, {68, 84}, {71, 87}, {104, 108}};
constexpr OpcodePair kImageBias[] = {{32, 37}, {48, 53}, {64, 69}, {80, 85}};
constexpr OpcodePair kImageCompare[] = {{32, 40}, {34, 42}, {36, 44},   {37, 45},  {39, 47}, {48, 56},
                                        {50, 58}, {52, 60}, {53, 61},   {55, 63},  {64, 72}, {71, 79},
                                        {80, 88}, {87, 95}, {104, 106}, {108, 110}};
constexpr OpcodePair kImageClamp[] = {{32, 33},   {34, 35},   {37, 38},   {40, 41},  {42, 43}, {45, 46},
                                      {48, 49},   {50, 51},   {53, 54},   {56, 57},  {58, 59}, {61, 62},
                                      {64, 65},   {69, 70},   {72, 73},   {80, 81},  {85, 86}, {88, 89},
                                      {104, 105}, {106, 107}, {108, 109}, {110, 111}};

constexpr SCFormatLayout kDurnokLayout = {
    .vop3OpShift = 17,
    .vop3OpWidth = 9,
    .vop3ClampShift = 11,
    .vop3OpSelWidth = 0,
    .vop3SDstClamp = false,
    .dsGdsShift = 17,
    .dsOpShift = 18,
    .mtbufOpShift = 16,
    .mtbufOpWidth = 3,
    .bufferAddr64 = true,
    .mubufSlcInWord0 = false,
    .mimgD16 = false,
    .vintrpBase = 0xC8000000u,
    .expBase = 0xF8000000u,
};

} // namespace

const SCFormatLayout& SCDurnokEmitter::Layout() const { return kDurnokLayout; }

bool SCDurnokEmitter::Emit64(uint32_t word0, uint32_t word1) {
    // A failed write must not move the hazard windows, because no instruction slot was used.
    if (!Write64(word0, word1)) return false;
    HazardSteps(1);
    return true;
}

bool SCDurnokEmitter::Emit32(uint32_t word) {
    if (!Write32(word)) return false;
    HazardSteps(1);
    return true;
}

void SCDurnokEmitter::EncodeVOP1(uint32_t op, uint32_t vdst, uint32_t src0) {
    // Source in bits 0 to 8, opcode in 9 to 16, destination in 17 to 24. Opcode 1 with destination
    // 2 and source 259 gives 0x7E040303.
    const uint32_t word = 0x7E000000u | Field(src0, 9) | Field(op, 8) << 9 | Field(vdst, 8) << 17;
    if (!Write32(word)) return;
    CountVector();
    if ((op & 0xFFu) == 1) {
        Bump(&ShaderStats::uNumVMovInst);
        Bump(&ShaderStats::uNumMovInst);
    }
}

void SCDurnokEmitter::EncodeVOP2(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t vsrc1) {
    // The opcode fills bits 25 to 30. Values 62 and 63 would produce the fixed prefixes of
    // EncodeVOPC and EncodeVOP1, so they are not usable here.
    const uint32_t word = Field(src0, 9) | Field(vsrc1, 8) << 9 | Field(vdst, 8) << 17 | Field(op, 6) << 25;
    if (Write32(word)) CountVector();
}

void SCDurnokEmitter::EncodeVOPC(uint32_t op, uint32_t src0, uint32_t vsrc1) {
    // The opcode sits where the other vector forms keep their destination, as a compare word has
    // no destination field.
    const uint32_t word = 0x7C000000u | Field(src0, 9) | Field(vsrc1, 8) << 9 | Field(op, 8) << 17;
    if (Write32(word)) CountVector();
}

uint32_t SCDurnokEmitter::SOP1Word(uint32_t op, uint32_t sdst, uint32_t ssrc0) {
    return 0xBE800000u | Field(sdst, 7) << 16 | Field(op, 8) << 8 | Field(ssrc0, 8);
}

uint32_t SCDurnokEmitter::SOP2Word(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) {
    // The opcode field shares its bits with the prefixes of the other scalar forms: values from 96
    // up read as SOPK, and 125, 126 and 127 as SOP1, SOPC and SOPP. A two-source opcode therefore
    // has to stay below 96.
    return 0x80000000u | Field(op, 7) << 23 | Field(sdst, 7) << 16 | Field(ssrc1, 8) << 8 | Field(ssrc0, 8);
}

uint32_t SCDurnokEmitter::SOPKWord(uint32_t op, uint32_t sdst, uint32_t simm16) {
    // Opcodes 29 to 31 would run into the SOP1, SOPC and SOPP prefixes, so 28 is the highest
    // usable one.
    return 0xB0000000u | Field(op, 5) << 23 | Field(sdst, 7) << 16 | SignedField(simm16, 16);
}

void SCDurnokEmitter::EncodeSOP1(uint32_t op, uint32_t sdst, uint32_t ssrc0) {
    if (!Write32(SOP1Word(op, sdst, ssrc0))) return;
    // Reduced to the eight bits of the opcode field, so that the statistics tests compare what the
    // field can hold.
    op &= 0xFFu;
    CountScalarAlu(op == 3 || op == 4 || (op >= 46 && op <= 49));
    if ((op >= 31 && op <= 33) || op == 50) {
        // The program-counter operations count as branches and twice as instructions.
        Bump(&ShaderStats::uNumBranchInst);
        Bump(&ShaderStats::uNumCFlowInst);
        Bump(&ShaderStats::NumInst);
    }
}

void SCDurnokEmitter::EncodeSOP2(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) {
    if (!Write32(SOP2Word(op, sdst, ssrc0, ssrc1))) return;
    // Opcode 43 is counted as a branch, and the early return keeps it out of the scalar ALU count.
    if ((op & 0x7Fu) == 43) {
        CountBranch();
        return;
    }
    CountScalarAlu(false);
}

void SCDurnokEmitter::EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) {
    if (!Write32(SOPKWord(op, sdst, simm16))) return;
    op &= 0x1Fu;
    CountScalarAlu(op >= 3 && op <= 6);
}

void SCDurnokEmitter::EncodeSOPC(uint32_t op, uint32_t ssrc0, uint32_t ssrc1) {
    const uint32_t word = 0xBF000000u | Field(op, 7) << 16 | Field(ssrc1, 8) << 8 | Field(ssrc0, 8);
    if (Write32(word)) CountScalarAlu(false);
}

void SCDurnokEmitter::EncodeSOPP(uint32_t op, uint32_t simm16) {
    const uint32_t imm = SignedField(simm16, 16);
    if (!Write32(0xBF800000u | Field(op, 7) << 16 | imm)) return;
    op &= 0x7Fu;
    // A no-op of n + 1 wait states moves the hazard windows on by as many.
    HazardSteps(op == 0 ? imm + 1 : 1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumCFlowInst);
    if (op == 2 || (op >= 4 && op <= 9)) Bump(&ShaderStats::uNumBranchInst);
}

void SCDurnokEmitter::EncodeScalarMemImm(uint32_t op, uint32_t, uint32_t sdst, uint32_t, uint32_t sbase,
                                         uint32_t offset, uint32_t) {
    // The field holds the dword offset of the byte offset.
    SC_FIELD_FITS((offset & 3u) == 0);
    // Bit 8 marks the offset as an immediate. Eight bits of dwords reach 255, so the largest byte
    // offset is 1020; a byte offset of 16 is stored as 4.
    const uint32_t word = 0xC0000000u | Field(offset >> 2, 8) | 1u << 8 | Field(sbase, 6) << 9 | Field(sdst, 7) << 15 |
                          Field(op, 5) << 22;
    if (!Write32(word)) return;
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumSMemInst);
}

void SCDurnokEmitter::EncodeScalarMemReg(uint32_t op, uint32_t, uint32_t sdst, uint32_t, uint32_t sbase,
                                         uint32_t offset, uint32_t) {
    // Bit 8 stays clear, so the offset field names a register and goes in unshifted, unlike the
    // byte offset of the immediate form.
    const uint32_t word =
        0xC0000000u | Field(offset, 8) | Field(sbase, 6) << 9 | Field(sdst, 7) << 15 | Field(op, 5) << 22;
    if (!Write32(word)) return;
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumSMemInst);
}

uint32_t SCDurnokEmitter::GetSopkMoveOpcode(uint32_t sop1) const { return sop1 == 5 ? 2 : 0; }

uint32_t SCDurnokEmitter::GetSopkArithOpcode(uint32_t sop2) const {
    if (sop2 == 2) return 15;
    return sop2 == 38 ? 16 : 0;
}

// The twelve compare kinds map in order onto opcodes 3 to 14, directly below the arithmetic ones
// at 15 and 16.
uint32_t SCDurnokEmitter::GetSopkCompareOpcode(uint32_t kind) const { return kind <= 11 ? kind + 3 : 0; }

uint32_t SCDurnokEmitter::GetImageClampOpcode(uint32_t op) const { return LookUp(kImageClamp, op); }
uint32_t SCDurnokEmitter::GetImageBiasOpcode(uint32_t op) const { return LookUp(kImageBias, op); }
uint32_t SCDurnokEmitter::GetImageCompareOpcode(uint32_t op) const { return LookUp(kImageCompare, op); }
uint32_t SCDurnokEmitter::GetImageOffsetOpcode(uint32_t op) const { return LookUp(kImageOffset, op); }

uint32_t SCDurnokEmitter::GetImageAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat) const {
    // The signed flag wins over the float flag for maximum and minimum.
    static const uint32_t kPlain[12] = {0, 23, 21, 17, 28, 27, 19, 18, 15, 24, 25, 26};
    // Keeps the index inside the twelve entries; 0 stands for no operation.
    if (kind == 0 || kind > 11) return 0;
    if (kind == 1) return isSigned ? 22 : (isFloat ? 31 : 23);
    if (kind == 2) return isSigned ? 20 : (isFloat ? 30 : 21);
    return kPlain[kind];
}

uint32_t SCDurnokEmitter::GetBufferAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const {
    static const uint32_t kPlain[12] = {0, 56, 54, 50, 61, 60, 52, 51, 48, 57, 58, 59};
    if (kind == 0 || kind > 11) return 0;
    uint32_t op = kPlain[kind];
    if (kind == 1) op = isSigned ? 55 : (isFloat ? 64 : 56);
    if (kind == 2) op = isSigned ? 53 : (isFloat ? 63 : 54);
    // The 64-bit forms lie 32 above the 32-bit ones: kind 3 gives 50, or 82 when 64 bits wide.
    return op != 0 && is64 ? op + 32 : op;
}

// Builds the opcode from a base per kind plus fixed distances for width and form. Kind 3 has base
// 0, so its plain 32-bit form answers the same 0 as an unsupported request, and a caller cannot
// tell them apart by the result.
uint32_t SCDurnokEmitter::GetLdsAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64, bool returns,
                                             bool source2) const {
    if (kind == 8) {
        // Exchange exists only in the returning form.
        if (!returns) return 0;
        return is64 ? 109 : 45;
    }
    uint32_t base;
    switch (kind) {
    case 1: base = isSigned ? 6 : (isFloat ? 19 : 8); break;
    case 2: base = isSigned ? 5 : (isFloat ? 18 : 7); break;
    case 3: base = 0; break;
    case 4: base = 4; break;
    case 5: base = 3; break;
    case 6: base = 2; break;
    case 7: base = 1; break;
    case 9: base = 9; break;
    case 10: base = 10; break;
    case 11: base = 11; break;
    default: return 0;
    }
    // An unsigned kind 1 that is 64 bits wide and returns its value gives 8 + 64 + 32 = 104. The
    // returning form takes precedence over the second source, so the two distances are never added
    // together.
    if (is64) base += 64;
    if (returns)
        base += 32;
    else if (source2)
        base += 128;
    return base;
}

int SCDurnokEmitter::GetHwOpcode(int32_t opcode) const { return HwOpcodeOf(OpcodeTable(), opcode); }

// Each doubling of the size moves to the next opcode. Opcode 426 has no case for 4 bytes, so that
// size answers 0 just as an unlisted one does.
uint32_t SCDurnokEmitter::GetScalarLoadOpcode(uint32_t opcode, uint32_t bytes) const {
    if (opcode == 426) {
        switch (bytes) {
        case 8: return 1;
        case 16: return 2;
        case 32: return 3;
        case 64: return 4;
        default: return 0;
        }
    }
    if (opcode == 371) {
        switch (bytes) {
        case 4: return 8;
        case 8: return 9;
        case 16: return 10;
        case 32: return 11;
        case 64: return 12;
        default: return 0;
        }
    }
    return 0;
}

uint32_t SCDurnokEmitter::GetBufferDataFormat(uint32_t index, uint32_t opcode) const {
    // An explicit format wins; the opcode is consulted only when the index is 0.
    if (index != 0) return index;
    if (opcode < 508 || opcode > 531) return 0;
    static const uint32_t kByComponents[4] = {4, 11, 13, 14};
    // The 24 opcodes from 508 to 531 come in groups of four, one per component count. Opcode 514
    // is the third of its group and gets 13.
    return kByComponents[(opcode - 508) % 4];
}

uint32_t SCDurnokEmitter::GetBufferNumberFormat(uint32_t index) const {
    // Indices 1 to 6 map to one less, while 0 and 7 both give 7. An index past the table gives 0,
    // the same as index 1.
    static const uint32_t kFormats[8] = {7, 0, 1, 2, 3, 4, 5, 7};
    return index < 8 ? kFormats[index] : 0;
}

uint32_t SCDurnokEmitter::MessageImmediate(uint32_t kind, uint32_t stream) {
    switch (kind) {
    case 1: return 3;
    // The stream number goes above the low byte, which holds the message itself: stream 1 gives
    // 256 + 34 = 290. Kinds 1 and 5 ignore the stream.
    case 2: return stream * 256 + 34;
    case 3: return stream * 256 + 18;
    case 4: return stream * 256 + 50;
    case 5: return 1;
    default: return 0;
    }
}

uint32_t SCDurnokEmitter::GetSendMsgImmediate(const SCInstInternalMessage& inst) const {
    return MessageImmediate(inst.messageKind, inst.messageArg);
}

uint32_t SCDurnokEmitter::GetWaitCntImmediate(uint32_t vmcnt, uint32_t expcnt, uint32_t lgkmcnt) const {
    // Counts are cut to their field width, not clamped, so a vmcnt of 16 would turn into 0;
    // callers must limit them first. The largest counts, 15, 7 and 15, give 0xF7F.
    return (vmcnt & 0xFu) | (expcnt & 0x7u) << 4 | (lgkmcnt & 0xFu) << 8;
}

} // namespace sc
