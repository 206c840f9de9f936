#pragma once
// Runs machine IR whose control flow has been lowered for a whole wave: 64
// lanes, each an SCEvaluator, under the EXEC mask. Vector instructions run
// on the lanes EXEC holds; scalar ones and the lane-mask operations once for
// the wave; the EXEC branches, jumps and the loop pseudos steer the wave
// through the blocks in layout order. A phi gives each lane the value of the
// predecessor that lane ran last.
#include "SCEvaluator.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sc {

class SCWaveEvaluator {
public:
    static constexpr int kLanes = 64;

    SCEvaluator& Lane(int n) { return lanes_[n]; }
    // Allocated code: every lane reads its registers by number, a scalar
    // pair of 8 bytes is a lane mask held in its registers, and a kept call
    // only jumps to its body and back (its inputs and results are in the
    // registers the allocation gave them).
    void SetPhysical(bool on) {
        physical_ = on;
        for (SCEvaluator& lane : lanes_) lane.SetPhysical(on);
    }
    // Runs from the first block with every lane of `exec` live.
    bool Run(SCCFG& cfg, uint64_t exec);
    // The value of a lane mask (EXEC included) after the run.
    uint64_t Mask(const SCOperand* op) const {
        if (op != nullptr && op->kind == OPERAND_EXEC) return exec_;
        auto it = masks_.find(Key(op));
        return it == masks_.end() ? 0 : it->second;
    }
    const std::string& Error() const { return error_; }
    // The number of the last wave ahead of this one to leave its ordered
    // section, as the hardware reports it: `first` at the start, one more
    // after each sleep (the waves ahead leave while this one sleeps).
    void SetExitingWave(uint32_t first) { exitingWave_ = first; }
    int Sleeps() const { return sleeps_; }
    // The kinds of the messages the wave sent to the hardware, in order.
    const std::vector<uint32_t>& Messages() const { return messages_; }
    // EXEC when the instruction last ran; 0 when it never ran. Samples and
    // buffer stores run nothing here: they only record it (data-share
    // stores go to each live lane's own data share).
    uint64_t RanOn(const SCInst* inst) const {
        auto it = ranOn_.find(inst);
        return it == ranOn_.end() ? 0 : it->second;
    }
    // The wave's buffer memory by byte address (one view, whatever the
    // descriptor): the dwords the 32-bit buffer atomics read and write.
    void SetBufferDword(uint64_t address, uint32_t value) { buffer_[address] = value; }
    const std::map<uint64_t, uint32_t>& Buffer() const { return buffer_; }

private:
    const SCOperand* Key(const SCOperand* op) const;
    bool IsLaneMask(const SCOperand* op) const;
    bool ReadMask(const SCInst& inst, uint32_t slot, uint64_t& value);
    int LastRunPredecessor(const SCBlock* block) const;
    bool RunPhis(SCBlock* block);
    void WriteMaskHalf(const SCInst& inst);
    bool RunVector(const SCInst& inst);
    bool RunCrossLane(const SCInst& inst);
    bool RunBufferAtomic(const SCInst& inst);
    static uint64_t ReturnAddress(const SCInst& call);

    std::array<SCEvaluator, kLanes> lanes_;
    std::map<const SCOperand*, uint64_t> masks_;
    std::map<const SCInst*, uint64_t> ranOn_;
    uint64_t exec_ = 0;
    uint32_t exitingWave_ = 0;
    int sleeps_ = 0;
    std::vector<uint32_t> messages_;
    std::map<uint64_t, uint32_t> buffer_;
    bool physical_ = false;
    // One key per scalar register pair and one for VCC, allocated code's
    // masks (their operands are not shared between writes and reads).
    std::array<char, 256> scalarKeys_{};
    char vccKey_ = 0;
    // Per lane, the step at which it last entered each block live.
    std::array<std::map<const SCBlock*, int>, kLanes> entered_;
    std::string error_;
};

} // namespace sc
