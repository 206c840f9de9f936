#pragma once
// After allocation, on the allocated registers: code whose results nothing
// reads goes, and so does an EXEC save and narrowing undone at once by the
// restore that follows it (what an if leaves whose arms became empty), with
// the compare and constants only it read, and a restore of EXEC to what it
// already holds.
namespace sc {

class MachineSession;

// Returns how many instructions went.
unsigned RemoveDeadCodeAfterAllocation(MachineSession& compiler);

} // namespace sc
