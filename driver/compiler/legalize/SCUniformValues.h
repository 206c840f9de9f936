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
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sc {

class SCBlock;
class SCCFG;
class SCInst;
class SCOperand;

class SCUniformValues {
public:
    explicit SCUniformValues(SCCFG& cfg) : cfg_(cfg) {}

    void Run();

    // Whether every lane running `at` holds the same bit of the lane mask.
    bool IsUniformMask(const SCOperand* op, const SCBlock* at) const;
    // How many instructions of the program as it was read the
    // instruction's results.
    size_t ReaderCount(const SCInst* inst) const;

private:
    bool IsUniformValue(const SCOperand* op, const SCBlock* at) const;
    bool Varies(const SCInst* inst) const;
    bool VariesAsPhi(const SCInst* phi) const;
    // The condition of the if a join closes, or null.
    const SCInst* JoinCondition(const SCBlock* join) const;
    void MarkVarying(const SCInst* inst, std::vector<const SCInst*>& work);

    SCCFG& cfg_;
    std::unordered_set<const SCInst*> varying_;
    std::unordered_map<const SCInst*, std::vector<const SCInst*>> readers_;
};

} // namespace sc
