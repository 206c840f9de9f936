#pragma once

#include "PixelInputInterpolation.h"

#include <cstdint>

namespace sc {

struct StageDeclarations;

// A combine of the definition's dwords `used` (a bit per component, the
// others 0) into `value`, for the caller to place.
SCInst* NewInputCombine(MachineSession* compiler, SCInst* definition, uint32_t used, VRegInfo* value);

// The compute stage's thread and group ids as both paths make them, each
// once, in the entry block, from the registers the wave starts with:
//
//   tid  = op320 v[0:2]                         the thread id in the group
//   I_TID  = op307 tid.x|0, tid.y|0, tid.z|0, 0  (0 where the group is 1 wide)
//   I_TIDF.x = mad24(tid.z, X*Y, tid.x);  I_TIDF.x = mad24(tid.y, X, I_TIDF.x)
//   gid  = op320 s[n:n+2]                       the group id, after the user data
//   T_BIDF.x = the group id flattened by the group counts (declared, or the
//              driver's dispatch constants in element 0 of its own buffer)
//   A_TID  = mad24(T_BID, (X, Y, Z), I_TID);  A_TIDF.x = mad24(T_BIDF, X*Y*Z, I_TIDF)
//
// A path gives the builder its new values, its placement of an instruction
// in the entry block and its load of an element of the driver's own
// constant buffer there.
class ComputeIds {
public:
    class Host {
    public:
        virtual VRegInfo* NewValue() = 0;
        virtual void PlaceInEntry(SCInst* inst) = 0;
        virtual VRegInfo* InternalConstant(uint32_t element) = 0;

    protected:
        ~Host() = default;
    };

    ComputeIds(const InputDefinitionPlace& place, const StageDeclarations& declarations, Host* host)
        : place_(place), decl_(declarations), host_(host) {}

    // Whether a register of table type `type` is one of the ids.
    static bool IsComputeId(int32_t type);
    // The id a register of table type `type` reads; null for another type.
    VRegInfo* ValueOf(int32_t type);
    // The input definitions of the thread id in the group (three dwords of
    // vector registers from v0) and of the group id (three scalar dwords
    // after the user data), each with the stage facts it sets; a path makes
    // each once.
    static SCInst* ThreadIdInput(const InputDefinitionPlace& place);
    static SCInst* GroupIdInput(const InputDefinitionPlace& place);

private:
    struct Operand {
        VRegInfo* value;
        uint32_t swizzle;
        bool immediate;
        uint32_t bits;
    };
    static Operand Read(VRegInfo* value, uint32_t swizzle) { return {value, swizzle, false, 0}; }
    static Operand Immediate(uint32_t bits) { return {nullptr, 0, true, bits}; }
    void Emit(uint32_t opcode, VRegInfo* dst, uint32_t mask, const Operand* sources, uint32_t count);
    void Flatten(VRegInfo* value, VRegInfo* id, const Operand& plane, const Operand& row);
    bool GroupDimensionsDeclared() const;
    VRegInfo* ThreadIdInGroup();
    VRegInfo* GroupId();
    VRegInfo* GroupSize();
    VRegInfo* FlatThreadIdInGroup();
    VRegInfo* FlatGroupId();
    VRegInfo* AbsoluteThreadId();
    VRegInfo* FlatAbsoluteThreadId();

    InputDefinitionPlace place_;
    const StageDeclarations& decl_;
    Host* host_;
    VRegInfo* threadId_ = nullptr;
    VRegInfo* groupId_ = nullptr;
    VRegInfo* groupSize_ = nullptr;
    VRegInfo* flatThreadId_ = nullptr;
    VRegInfo* flatGroupId_ = nullptr;
    VRegInfo* absoluteId_ = nullptr;
    VRegInfo* flatAbsoluteId_ = nullptr;
};

} // namespace sc
