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
    // The program's estimated size in dwords; sets the offsets of every
    // block.
    int32_t ComputeOffsets();

private:
    struct BlockOffsets {
        int32_t start = -1;
        int32_t end = -1;
    };
    const BlockOffsets& Offsets(const SCBlock* block) const;
    bool MarkFarBranches(uint32_t blocks, int32_t hi, int32_t lo);
    void AddAddressPair(SCInst* inst, bool keepWrites);
    bool NeedsLongForm(const SCBlock* block, const SCInst& branch, int32_t hi, int32_t lo) const;

    MachineSession& compiler_;
    // By block id: a dense table in place of a record hung on each block,
    // which the pass would write and clear on every block besides reading.
    std::vector<BlockOffsets> offsets_;
    std::vector<SCInst*> killList_;
    bool rewroteFork_ = false;
};

} // namespace sc
