#pragma once
#include <cstdint>

namespace sc {

class Arena;
class MachineSession;
class SCInst;
class SCBlock;

enum SCOperandKind : uint32_t {
    OPERAND_NONE = 0,
    OPERAND_VECTOR_REG = 1,
    OPERAND_SCALAR_REG = 2,
    OPERAND_M0 = 3,
    OPERAND_EXEC = 4,
    OPERAND_VCC = 5,
    OPERAND_SCC = 6,
    OPERAND_FLAT_SCRATCH = 7,
    OPERAND_HW_REG = 8,
    OPERAND_VECTOR_TEMP = 9,
    OPERAND_SCALAR_TEMP = 10,
    OPERAND_LANE_MASK_TEMP = 11,
    OPERAND_KIND_12 = 12,
    OPERAND_KIND_13 = 13,
    // Export targets; the number is the target's index.
    OPERAND_POSITION_EXPORT = 15,
    OPERAND_DEPTH_EXPORT = 16,
    OPERAND_COLOR_EXPORT = 17,
    OPERAND_PARAM_EXPORT = 18,
    OPERAND_OBJECT_DESCRIPTOR = 28,
    OPERAND_KIND_29 = 29,
    OPERAND_IMMEDIATE = 31,
    OPERAND_BLOCK_LABEL = 32,
    OPERAND_CF_CONSTRUCT = 33,
    OPERAND_EXITING_WAVE_ID = 34,
    OPERAND_SHARED_BASE = 35,
    OPERAND_SHARED_LIMIT = 36,
    OPERAND_PRIVATE_BASE = 37,
    OPERAND_PRIVATE_LIMIT = 38,
    OPERAND_VALUE_REF = 39,
    OPERAND_KIND_41 = 41,
    OPERAND_KIND_42 = 42,
    OPERAND_UNDEFINED = 43,
};

// One operand object: a register, temporary, special register, immediate,
// block label or reference. Destinations point back to their definer through
// the payload; immediates keep their bits there.
class SCOperand {
public:
    uint32_t kind = OPERAND_NONE;
    int32_t number = -1;
    uint16_t size = 0;
    // Where the operand use map last entered this operand: a hint the map
    // checks before trusting, so a second map costs only a lookup. It is
    // never reset, so its first value says no map holds the operand. It sits
    // in the padding before the payload.
    mutable uint32_t useMapSlot = UINT32_MAX;
    uint64_t payload = 0;
    void* passData = nullptr;

    // A fresh operand record carved from the arena (kind 0, number -1),
    // without the owner word (Arena::OwnerOf does not apply to it).
    static SCOperand* Allocate(Arena& arena);

    SCInst* Definer() const { return reinterpret_cast<SCInst*>(payload); }
    void SetDefiner(SCInst* inst) { payload = reinterpret_cast<uint64_t>(inst); }
    SCBlock* Block() const { return reinterpret_cast<SCBlock*>(payload); }

    bool IsImmediate() const { return kind == OPERAND_IMMEDIATE; }
    uint32_t GetDwordCount() const { return (static_cast<uint32_t>(size) + 3) / 4; }
    bool NeedsLiteral(MachineSession& compiler, bool allow16) const;

    static int CompareForEquality(const SCOperand* a, const SCOperand* b);
    static uint32_t Hash(const SCOperand* op);
    static bool IsNonRegisterKind(uint32_t kind);
    static bool IsScalarSideKind(uint32_t kind);
    static bool IsVectorSideKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }
    static bool IsTempKind(uint32_t kind) {
        return kind == OPERAND_VECTOR_TEMP || kind == OPERAND_SCALAR_TEMP || kind == OPERAND_LANE_MASK_TEMP;
    }
    static bool IsLaneMaskLikeKind(uint32_t kind) {
        return kind == OPERAND_EXEC || kind == OPERAND_VCC || kind == OPERAND_LANE_MASK_TEMP || kind == OPERAND_KIND_29;
    }
};

// Four operands to two cache lines: the fields above fill the record.
static_assert(sizeof(SCOperand) == 32);

// Operand, byte offset inside it and byte size, as the instruction builders
// take and return them.
struct SCOperandRef {
    SCOperand* operand = nullptr;
    int32_t subLoc = 0;
    int32_t size = 0;

    static SCOperandRef FromInst(SCInst* inst, int32_t subLoc, int32_t size);
};

// Register size of an operand kind: 8 bytes for the lane-mask-sized kinds.
int OperandKindSize(uint32_t kind);

} // namespace sc
