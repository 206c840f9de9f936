#pragma once

#include "ir/SCInstPrefetch.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Compiler;
class FuncRegion;
class SCBlock;
class SCInst;
class SCOperand;
class VRegInfo;

// Where the components of one definition of an IL register live: per
// component an operand, its byte size and its byte offset in the operand.
struct ValueComponents {
    SCOperand* operand[4];
    uint8_t size[4];
    uint8_t offset[4];
};

// Turns the value references that still name the IL registers into machine
// registers in SSA form: each definition gets a fresh register, each read
// the register (or the part of one) that holds the reaching definition of
// the component it reads. Walks the dominator tree with one stack of names
// per value. Lives in the pass arena for one run.
class SSARenaming {
public:
    explicit SSARenaming(Compiler& compiler);

    void Run();
    // Whether an instruction the run checked still names an IL register:
    // every one it renamed but the blocks' leading phis, which the
    // predecessors fill, so a walk after the run checks them
    // (PhisNameILRegister).
    bool LeftILRegister() const { return left_; }
    static bool PhisNameILRegister(const SCBlock* block);
    void RenameBlock(SCBlock* block, SCBlock* regionEntry);
    void PushNewName(SCInst* inst, uint32_t dst);
    // Drops the names pushed since the log held `first` of them.
    void PopNames(uint32_t first);

private:
    ArenaVector<ValueComponents*>& Stack(const VRegInfo* value);
    ValueComponents* Top(const VRegInfo* value);
    SCOperand* NewRegister(uint32_t kind, int32_t number, uint32_t size);
    SCOperand* DefaultValue(SCBlock* regionEntry);
    void RenameSource(SCInst* inst, uint32_t i);
    void ReadComponent(SCInst* inst, uint32_t i, const ValueComponents* t, uint32_t component, uint32_t size);
    void ReadUndefined(SCInst* inst, uint32_t i, uint32_t offset, uint32_t size);
    void ReadCombined(SCInst* inst, uint32_t i, const ValueComponents* t, int32_t swizzle);
    void FixSuccessorPhis(SCBlock* block);
    SCInst* CompareWithZero(SCInst* inst, const ValueComponents* t, uint32_t sel);

    Compiler& compiler_;
    FuncRegion* region_ = nullptr;
    SCBlock* regionEntry_ = nullptr;
    ArenaVector<ArenaVector<ValueComponents*>*> stacks_;
    // Every value named, in push order: what to pop when a subtree is done.
    ArenaVector<VRegInfo*> pushed_;
    // The renaming's walk asks for the memory ahead of it; it goes on from
    // one block to the next one of the dominator tree, which mostly follows
    // the layout.
    StreamAhead stream_;
    bool left_ = false;
};

} // namespace sc
