#pragma once
#include "SCInstVisitor.h"
#include "SCOperand.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
class SCTargetInfo;

// Compare condition codes: the relation of source 0 to source 1; signedness
// and width come from the opcode.
enum SCCompareCondition : uint32_t {
    kCondEqual = 1,
    kCondNotEqual = 2,
    kCondGreater = 3,
    kCondGreaterEqual = 4,
    kCondLess = 5,
    kCondLessEqual = 6,
};

// Base of the expansion stages: the instruction factories every expansion
// routine uses and the protocol by which new instructions take the place of
// an expanded one. A stage overrides the visit operations it handles.
class SCExpander : public SCInstVisitor {
public:
    explicit SCExpander(MachineSession& compiler);

    // Visits every instruction of the graph in block order; answers whether
    // a visit rewrote anything.
    virtual bool Run();

    // Factories: a fresh unlinked instruction of the opcode whose destination
    // 0 is a new temporary of the kind each name says.
    SCInst* NewVectorInst(uint32_t opcode);
    SCInst* NewVectorInst64(uint32_t opcode);
    SCInst* NewMaskInst(uint32_t opcode);
    SCInst* NewCompareInst(uint32_t opcode, uint32_t condition);
    SCInst* NewScalarInst(uint32_t opcode);

    // Links a new instruction right before another one, in that one's block.
    static void InsertBefore(SCInst* before, SCInst* inst);
    // Links a new instruction at the end of a block.
    static void AppendTo(SCBlock* block, SCInst* inst);
    // The last new instruction takes over the expanded one: its result
    // operand, its place and its source position; the expanded one leaves
    // its block. Always answers true.
    bool Replace(SCInst* expanded, SCInst* last);
    // Assembles a 64-bit result from two 32-bit halves with a combine that
    // takes over the expanded instruction.
    bool ReplaceWith64BitResult(SCInst* expanded, SCInst* low, SCInst* high);

    MachineSession* compiler;
    SCTargetInfo* target;
    uint8_t changed = 0;

private:
    SCInst* NewWithTemp(uint32_t opcode, uint32_t kind, int size);
};

// Destination N of an instruction set to a register of a template: kind,
// byte size (-1: the target's size for the kind), number (-1: the next
// number of the kind).
struct SCOperandTemplate {
    uint32_t kind;
    int32_t size;
    int32_t number;
};
void SetDstOperandOfKind(const SCOperandTemplate& tmpl, MachineSession& compiler, SCInst* inst, uint32_t n);

// The instruction's first destination (growing an empty destination list to one entry).
SCOperand* GetFirstDst(SCInst* inst);
// Source slot N of the target reads the first destination of the source instruction.
void SetSrcFromInst(SCInst* target, uint32_t n, SCInst* source);

} // namespace sc
