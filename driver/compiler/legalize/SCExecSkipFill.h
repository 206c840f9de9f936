#pragma once
// After allocation a block often ends with a write of EXEC and the branch
// taken when no lane is left, which skips the code the remaining lanes run.
// The first vector instructions of that code move into the gap between the
// EXEC write and the branch, where they run under the EXEC just written and
// hide the write's latency before the branch reads it.

namespace sc {

class MachineSession;

// Answers whether any instruction moved.
bool HoistAboveExecSkipBranch(MachineSession& compiler);

} // namespace sc
