#pragma once

// Leaving a loop from the end of an if arm, as both ways into machine IR
// build it: the arm's edge to the if's join goes to the loop's exit, and
// the ifs it passes become regions that may leave their loop.
namespace sc {

class CFRegion;
class MachineSession;
class SCBlock;

// The if's region becomes one that may leave its loop, over the same
// blocks and inner regions: the new region (the same one when it already
// may).
CFRegion* MarkIfMayBreak(MachineSession& session, CFRegion* ifRegion);

// The arm ending at `current` (then or else; `elseSeen` when the if has an
// else arm) leaves through the loop's `exit`. The arm's last block leads to
// the join alone (after an inner if, through the empty blocks the builders
// left on the way); without an else the else arm is one empty block, which
// goes. The if's region is marked as one that may leave; the exit is
// dominated by what all its breaks share. Returns the if's new region, or
// null with nothing changed when the arm is not of that form.
CFRegion* LeaveLoopFromIfArm(MachineSession& session, CFRegion* ifRegion, SCBlock* current, bool elseSeen,
                             SCBlock* exit);

} // namespace sc
