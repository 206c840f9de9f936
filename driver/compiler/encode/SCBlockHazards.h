#pragma once
#include <cstdint>

namespace sc {

class Arena;
class SCDataHazard;
class SCInst;

// The nine wait-state trackers of a block, with the windows of the
// generation (in wait states: the hardware's cycles over four).
struct SCBlockHazards {
    SCDataHazard* sgprReadBySmemHazard;
    SCDataHazard* vgprWriteHazard;
    SCDataHazard* execWriteHazard;
    SCDataHazard* sgprReadByVmemHazard;
    SCDataHazard* m0WriteHazard;
    SCDataHazard* vgprReadByLaneHazard;
    SCDataHazard* hwRegWriteHazard;
    SCDataHazard* storeDataHazard;
    SCDataHazard* vccWriteHazard;

    static SCBlockHazards* Create(Arena& arena, int family);

    // One instruction slot passed for every tracker.
    void Advance();
    // Nothing pending in any tracker, as when made.
    void Clear();
    // Adds a predecessor's pending writes (all trackers but VCC's, whose
    // writes the hardware does not carry across a branch).
    void MergeFrom(const SCBlockHazards& predecessor);
    // The wait states an instruction owes before it issues, and the writes
    // it leaves behind once it issued. option114 and option172 are the
    // compiler options that turn the scalar-memory and lane-read checks on.
    int Owed(const SCInst& inst, bool option114, bool option172) const;
    void NoteWrites(const SCInst& inst);
};

} // namespace sc
