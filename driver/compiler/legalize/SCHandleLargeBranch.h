#pragma once
// Marks the branches the short form cannot reach for the long one, before
// register allocation: a far branch gets a scalar register pair that the
// assembler builds the target address in.
//
//   before:  op364 B9                (B9 more than 8191 dwords away)
//   after:   t4 = op364 B9           (t4: 8-byte scalar temporary)
//
// Sizes are estimates (two dwords an instruction), so a marked branch may
// still fit; the assembler shrinks those back to one word. A branch that
// already writes something keeps it as destination 1 and gains VCC as
// destination 2, which the long form of a conditional branch clobbers.
#include <cstdint>
#include <vector>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;

class SCHandleLargeBranch {
public:
    explicit SCHandleLargeBranch(MachineSession& compiler) : compiler_(compiler) {}
    virtual ~SCHandleLargeBranch() = default;

    // True when it gave any instruction a destination.
    bool Run();

private:
    // A label a branch names, with where the branch's block ends; a
    // jump-table branch goes long in any large program and has one entry of
    // kAnyDistance.
    struct Reach {
        SCInst* branch;
        int32_t from;
        uint32_t target;
    };
    static constexpr uint32_t kAnyDistance = UINT32_MAX;
    // A block holding a call, a jump, a kill or a branch: its place in the
    // layout, where it ends with two dwords an instruction, its count of
    // such instructions and its last instruction.
    struct BlockEnd {
        uint32_t index;
        int32_t end;
        uint32_t controls;
        SCInst* last;
    };
    // A block whose instructions count other than two dwords each, by its
    // place in the layout, and what the blocks after it move by.
    struct Shift {
        uint32_t index;
        int32_t shift;
    };

    // The program's estimated size in dwords; sets the start of every block
    // as if every instruction counted two dwords and notes the labels every
    // branch names.
    int32_t ComputeOffsets();
    void ShiftStarts();
    bool MarkFarBranches(uint32_t blocks, int32_t hi, int32_t lo);
    void NoteBranch(const SCBlock& block, SCInst* branch, int32_t end, int32_t shift, bool forkBackJump);
    void AddAddressPair(SCInst* inst, bool keepWrites);

    MachineSession& compiler_;
    // Each block's start by block id: a dense table in place of a record
    // hung on each block, which the pass would write and clear on every
    // block besides reading.
    std::vector<int32_t> starts_;
    std::vector<BlockEnd> ends_;
    std::vector<Shift> shifts_;
    // Noted by the size walk, which has each block's last instruction at
    // hand: marking reads them in place of a second walk of every block.
    std::vector<Reach> reaches_;
    std::vector<SCInst*> killList_;
    bool rewroteFork_ = false;
};

} // namespace sc
