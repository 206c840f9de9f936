#pragma once
// Whether an instruction must stay where it is: value numbering never
// removes it in favour of an equal one elsewhere, and code motion never
// moves it.
namespace sc {

class SCCFG;
class SCInst;

// A load whose memory nothing writes (unchangingMemory) is pinned only by
// the rules for every instruction: its sources, block and flags.
bool IsPinned(const SCCFG& cfg, const SCInst* inst, bool allowDataShareLoads, bool unchangingMemory = false);

} // namespace sc
