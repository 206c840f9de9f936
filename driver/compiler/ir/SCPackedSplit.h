#pragma once
// A packed instruction computes two 16-bit halves in one; where the
// generation has an unpacked counterpart, it can be replaced by one
// instruction per half the program reads (the encoding stage does so when
// only one half is read, which spares the packed form's extra cost).
#include <utility>

namespace sc {

class Arena;
class MachineSession;
class SCInst;
class SCOperandUseMap;

// The unpacked halves asked for, each with a fresh one-dword temporary and
// the packed instruction's sources 2i (low) or 2i + 1 (high), linked before
// the packed instruction; a half not asked for is null.
std::pair<SCInst*, SCInst*> BuildUnpackedHalves(MachineSession& compiler, SCInst* packed, bool wantLow, bool wantHigh);

// Replaces the packed instruction by its halves: each reader reads the half
// its sub-location falls in (bytes 2-3 the high half, as bytes 0-1 of it),
// or the immediate 0 where that half was not asked for; the use map, the
// caller's, follows. The snapshot of the readers is carved from `arena`.
std::pair<SCInst*, SCInst*> SplitPackedInst(MachineSession& compiler, SCInst* packed, Arena& arena,
                                            SCOperandUseMap& uses, bool wantLow, bool wantHigh);

} // namespace sc
