#pragma once
#include "SCExpander.h"

#include <cstdint>

namespace sc {

// The late expansion stage, after the memory passes and before legalisation:
// it first makes each non-uniform clause run once per distinct value of its
// marked source, then offers every instruction to its visits.
class SCExpanderLate : public SCExpander {
public:
    using SCExpander::SCExpander;

    bool Run() override;
    void VisitVectorOp1(SCInstVectorOp1& inst) override;
    void VisitVectorOp2(SCInstVectorOp2& inst) override;
    void VisitVectorOp3(SCInstVectorOp3& inst) override;
    void VisitVectorOp3Packed(SCInstVectorOp3Packed& inst) override;
    void VisitScalarOp2(SCInstScalarOp2& inst) override;
    void VisitScalarOpk(SCInstScalarOpk& inst) override;
    void VisitMemBuf(SCInstMemBuf& inst) override;
    void VisitUbufAtomic(SCInstUbufAtomic& inst) override;
    void VisitDescriptorInfo(SCInstDescriptorInfo& inst) override;
    void VisitDataShareAtomic(SCInstDataShareAtomic& inst) override;
    void VisitScalarMem(SCInstScalarMem& inst) override;
    void VisitImage(SCInstImage& inst) override;

    // 16-bit multiply (838, 845) as a multiply-add of 0 (the given opcode).
    bool ExpandMul16ToMad(SCInst* inst, uint32_t newOpcode);
    // A shift in the target's operand order: the opcode changes in place and
    // the two sources swap.
    bool SwapToReversedOpcode(SCInst* inst, uint32_t newOpcode);

    // The id of the hardware identification register's `fields` (the lowest
    // first) in place of the instruction: one field read for each run of
    // fields adjacent in the register, joined from the highest down.
    bool ReadHwIdFields(SCInst* inst, const uint8_t* fields, uint32_t count);

private:
    void RunClause(SCInst* first, SCInst* last, uint32_t sourceSlot);
};

} // namespace sc
