#pragma once
#include "SCExpander.h"
#include "SCInstBuffer.h"

#include <cstdint>

namespace sc {

class SCOperand;

// The stage after wave control flow is lowered, when the lane mask is an
// explicit operand: what must look at all 64 lanes saves the mask, enables
// every lane, works and puts the mask back, which only now stays undone by
// the control-flow lowering.
class SCExpanderPostWaveCF : public SCExpander {
public:
    explicit SCExpanderPostWaveCF(MachineSession& compiler);

    bool Run() override;

    void VisitVectorOp1(SCInstVectorOp1& inst) override;
    void VisitVectorWaveReduction(SCInstVectorWaveReduction& inst) override;
    void VisitVectorWaveScan(SCInstVectorWaveScan& inst) override;
    void VisitInternalOpn(SCInstInternalOpn& inst) override;
    // Image instructions and data-share atomics whose flag asks for one lane.
    void VisitImage(SCInstImage& inst) override;
    void VisitDataShareAtomic(SCInstDataShareAtomic& inst) override;
    // The message of kind 7, sent under the lane mask its source 0 holds.
    void VisitScalarOppMisc(SCInstScalarOppMisc& inst) override;

    // Runs the instruction on the lowest live lane of the entry block's lane
    // mask alone, putting the mask back after it.
    void ExpandSingleLane(SCInst* inst);

    // The lane-active test (303): a lane mask of where the lane its source 0
    // names is active under the lane mask and the masks it is given.
    void ExpandLaneActive(SCInst* inst);

    // The active-lane count (265) into a scalar and each lane's rank among
    // the active lanes (266), of EXEC and the lane masks among the sources.
    static constexpr uint32_t kActiveLaneCount = 265, kRankAmongActive = 266;
    void ExpandLaneCount(SCInst* inst);
    // The lane's index within the wave (304), of every lane whether it runs
    // or not.
    static constexpr uint32_t kLaneIndex = 304;
    void ExpandLaneIndex(SCInst* inst);

    // Both wave visits: the lane-exchange family where the option asks for
    // it and the generation has the lane-exchange form, else the swizzle one.
    void VisitVectorWaveOp(SCInst* inst);

    // Which sequence a wave operation becomes, and with what.
    enum class WaveRoutine : uint8_t {
        None,
        Reduction32,
        Scan32,
        ReductionAdd64,
        ScanAdd64,
        ReductionFloat64,
        ScanFloat64,
        ReductionBitwise64,
        ScanBitwise64,
        ReductionMinMax64,
        ScanMinMax64,
        ReductionMul64,
        ScanMul64,
    };
    struct WavePlan {
        WaveRoutine routine = WaveRoutine::None;
        uint32_t vectorOpcode = 0;
        uint32_t scalarOpcode = 0;
        uint64_t identity = 0;
        uint32_t conversion = 0;
        uint32_t typeClass = 0;
        int size = 0;
    };
    // The plan from the wave operation table with the generation's
    // fallbacks; routine None where the table has no combination.
    WavePlan PlanWaveOp(const SCInst* inst) const;
    // The swizzle-family expansion: answers whether the instruction was
    // replaced. A plan whose sequence is not available leaves it in place,
    // so the encoder refuses it rather than miscompiling it.
    bool ExpandWaveOp(SCInst* inst);

    struct PreparedOperand {
        SCInst* save;
        SCInst* low;
        SCInst* high;
    };
    // Brings the value into the working register(s), gives the inactive
    // lanes the identity and enables all lanes.
    PreparedOperand PrepareWaveOperand(SCInstBuffer& buffer, SCRegTemplate low, SCRegTemplate high, SCInst* inst,
                                       uint64_t identity, uint32_t conversion, bool wide);
    // The value in the form the sequence combines: extended to 32 bits or
    // half converted to single precision, by the plan's conversion.
    SCInst* WidenWaveOperand(SCInstBuffer& buffer, SCRegTemplate t, SCInst* inst, uint32_t conversion);
    // Links the buffered sequence after the wave instruction in order, then
    // unlinks the wave instruction.
    void SpliceOver(SCInstBuffer& buffer, SCInst* inst);

    // The lane mask the entry block sets first; null when it sets none.
    SCOperand* entryExecOperand = nullptr;
    // The first of the six numbered vector registers every wave sequence
    // works in: past every numbered register the shader uses when the run
    // begins (found by the run's snapshot walk), or, called outside a run,
    // when it is first asked for.
    int32_t FirstWaveRegister();

    // The reduction of values up to four bytes wide into the instruction's
    // destination; false where the plan's form is not built.
    bool ExpandWaveReduction32(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);
    // The exclusive or inclusive scan of values up to four bytes wide into
    // the instruction's destination.
    bool ExpandWaveScan32(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);
    // The eight-byte scans of every kind.
    bool ExpandWaveScan64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);
    // The eight-byte and, or, xor and integer add reductions.
    bool ExpandWaveReductionBitwise64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);
    bool ExpandWaveReductionAdd64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);
    // The eight-byte float, integer minimum, maximum and multiply
    // reductions.
    bool ExpandWaveReductionFloat64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);
    bool ExpandWaveReductionMinMax64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);
    bool ExpandWaveReductionMul64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);

private:
    struct HalfTotals {
        SCInst* lower;
        SCInst* upper;
    };
    HalfTotals ReadHalfTotals(SCInstBuffer& buffer, SCInst* low, SCInst* high);
    bool BuildSequence(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst);

protected:
    void Recorded(const SCInst& inst) override;

private:
    void NoteWaveRegisters(const SCInst& inst);
    int32_t highestWaveRegister_ = -1;
    bool waveRegistersKnown_ = false;
    bool notingWaveRegisters_ = false;
};

} // namespace sc
