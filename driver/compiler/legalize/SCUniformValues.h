#pragma once
// Which values every running lane of a wave holds alike. Scalar registers
// hold one value for the wave; a vector value is uniform when an ALU
// instruction makes it from uniform values; a lane mask's bits are uniform
// when a vector compare of uniform values makes it, or mask logic of
// uniform masks, or a move of none or all lanes. A phi at the join of an if
// is uniform when its values are and the if's condition is (every running
// lane took the same arm); a loop header's phi when its values are (lanes
// that left take no part). A value made in a loop and read outside it is
// taken as varying: lanes may have left at different iterations.
//
// Optimistic: everything starts uniform and a worklist over the readers
// marks what a varying source reaches, so the loop-carried values settle.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc {

class CFRegion;
class SCBlock;
class SCCFG;
class SCInst;
class SCOperand;

class SCUniformValues {
public:
    explicit SCUniformValues(SCCFG& cfg) : cfg_(cfg) {}
    // Sets the pass data of the regions it noted its facts in back to null,
    // which the passes after it take as none made yet.
    ~SCUniformValues();
    SCUniformValues(const SCUniformValues&) = delete;
    SCUniformValues& operator=(const SCUniformValues&) = delete;

    void Run();

    // Whether every lane running `at` holds the same bit of the lane mask.
    bool IsUniformMask(const SCOperand* op, const SCBlock* at) const;
    // How many instructions of the program as it was read the
    // instruction's results.
    size_t ReaderCount(const SCInst* inst) const;

    // Whether the block runs in an arm of an if (the header of its own
    // region runs before the arms).
    bool InsideAnArm(const SCBlock* block) const;

private:
    struct RegionFacts {
        // The innermost loop the region is or lies in, its depth in the
        // region tree, whether it lies in an arm of an if.
        const CFRegion* loop = nullptr;
        int depth = 0;
        bool inArm = false;
    };
    RegionFacts Facts(const CFRegion* region) const;
    struct FactsEntry {
        const CFRegion* region = nullptr;
        RegionFacts facts;
    };
    // The region's entry, or null before its facts are worked out.
    const FactsEntry* Found(const CFRegion* region) const;
    // Every loop the definition runs in also runs the reader.
    bool ReadInDefiningLoops(const SCInst* def, const SCBlock* at) const;
    // The innermost loop the block runs in (a loop's exit block carries the
    // loop as its region but runs after it).
    const CFRegion* LoopRunning(const SCBlock* block) const;
    // Whether the region is or lies in the other one.
    bool Within(const CFRegion* region, const CFRegion* outer) const;
    bool IsUniformValue(const SCOperand* op, const SCBlock* at) const;
    bool Varies(const SCInst* inst) const;
    bool VariesAsPhi(const SCInst* phi) const;
    // The condition of the if a join closes, or null.
    const SCInst* JoinCondition(const SCBlock* join) const;
    void MarkVarying(const SCInst* inst, std::vector<const SCInst*>& work);
    bool IsVarying(const SCInst* inst) const;
    // The readers of the instruction's results, a run of the pooled list.
    const SCInst* const* ReadersBegin(const SCInst* inst) const;
    const SCInst* const* ReadersEnd(const SCInst* inst) const;

    SCCFG& cfg_;
    // By instruction slot (Slot in the source): whether it varies, and where
    // its readers start in the one list that holds every instruction's.
    std::vector<uint8_t> varying_;
    std::vector<uint32_t> readerStart_;
    std::vector<const SCInst*> readers_;
    // Worked out once per region: deep nests of ifs would make walks up the
    // region chain from every value quadratic. In the order they were worked
    // out, each region's pass-data holding its place: a lookup reads the
    // region, which its caller has at hand, and one entry of a dense array,
    // where a table by address read an entry at a random place in a table
    // twice the size. A place is the region's only when the entry there
    // names it, so a pass-data left by an earlier pass reads as none.
    mutable std::vector<FactsEntry> facts_;
};

} // namespace sc
