#pragma once
// What the direct path's SSA steps share: the IL register types they tell
// apart, the component words of value references, and the per-block data
// that liveness fills and phi placement and renaming read.
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "support/ArenaVector.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sc {

class Compiler;
class VRegInfo;

namespace ssa {

// IL register types (the front end's register-type table rows).
enum RegType : int32_t {
    kTypeR = 0,
    kTypeC = 2,
    kTypeLiteral = 13,
    kTypeP = 19,
    kTypeKN = 36,
    kTypePIVO = 41,
    kTypeMEM = 48,
    kTypeSMB = 61,
    kTypeCB = 63,
    kTypeG = 77,
    kTypeLDS = 85,
    kTypeGDS = 86,
    kTypeTFBuf = 88,
    kTypeUAV = 92,
    kTypeImgDesc = 117,
    kTypeImgUavDesc = 120,
    kTypeBufUavDesc = 121,
    kTypeEntityId = 125,
};

// Machine opcodes the steps make or look for.
enum Opcode : uint32_t {
    kOpRingExport = 278,
    kOpBufferStoreByte = 37,
    kOpBufferStoreDword = 39,
    kOpBufferStoreShort = 56,
    kOpTypedStoreX = 528,
    kOpInterfaceRead = 280,
    kOpCombine = 307,
    kOpPhi = 311,
    kOpUndefined = 325,
    kOpVectorCompare = 604,
    kOpCndmask = 609,
    kOpMove = 824,
};

bool IsMemoryStateType(int32_t type);

// The value a value-reference operand names; null for any other operand.
// Inline: every step asks this of every operand of the program.
inline VRegInfo* ValueOf(const SCOperand* op) {
    return op != nullptr && op->kind == OPERAND_VALUE_REF ? reinterpret_cast<VRegInfo*>(op->payload) : nullptr;
}
inline VRegInfo* DstValue(const SCInst* inst, uint32_t n) {
    return n < inst->GetDstCount() ? ValueOf(inst->GetDst(n)) : nullptr;
}
inline VRegInfo* SrcValue(const SCInst* inst, uint32_t n) {
    return n < inst->SrcSlotCount() ? ValueOf(inst->GetSrcOperand(n)) : nullptr;
}
// True while a source or destination still names an IL register.
bool NamesILRegister(const SCInst* inst);
// One dword no instruction writes, at the program's entry after its header
// pseudos, made on the first ask and kept in `made`: the splits read it for
// the components nothing writes, so those components merge as one value.
SCOperand* EntryUndefinedDword(Compiler& compiler, SCOperand*& made);

// A destination's write mask: one byte per component, 'w' where written.
constexpr uint32_t kWritten = 'w';
inline bool Writes(int32_t mask, uint32_t c) { return ((static_cast<uint32_t>(mask) >> (8 * c)) & 0xffu) == kWritten; }
inline uint32_t WrittenCount(int32_t mask) {
    uint32_t n = 0;
    for (uint32_t c = 0; c < 4; ++c) n += Writes(mask, c) ? 1 : 0;
    return n;
}
// A source's swizzle: byte c names the component channel c reads.
inline uint32_t Selector(int32_t swizzle, uint32_t c) { return (static_cast<uint32_t>(swizzle) >> (8 * c)) & 0xffu; }
// The swizzle that reads component c in every channel.
inline uint32_t ComponentSelect(uint32_t c) { return (c & 3u) * 0x01010101u; }

// A set of value ids held as an ascending list in the pass arena.
struct ValueIdList {
    const uint32_t* ids = nullptr;
    uint32_t count = 0;

    const uint32_t* begin() const { return ids; }
    const uint32_t* end() const { return ids + count; }
    bool Test(uint32_t id) const { return std::binary_search(begin(), end(), id); }
};

// Per-block data of the SSA steps, hung on the block's pass data: the
// values the block defines and those live into it, each a list over the
// value ids issued when its region's liveness was computed (`valueCount`),
// and the region's undefined default (entry blocks only, set by the
// renaming). A block's lists cost what it holds: a bit of every value of
// the program in every block no longer fits the cache over hundreds of
// loops.
struct SCBlockSSAPhaseData {
    ValueIdList defs;
    ValueIdList liveIn;
    uint32_t valueCount = 0;
    SCOperand* defaultValue = nullptr;
};

// After the renaming: splits the phis of merged values (`phis`, four
// dwords each) per component where some component is undefined at every
// way into the phis they read from one another.
void SplitUnwrittenComponentPhis(Compiler& compiler, const std::vector<SCInst*>& phis);

} // namespace ssa
} // namespace sc
