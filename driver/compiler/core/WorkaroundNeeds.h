// Whether a stage holds what the hardware workarounds and bounds checks of
// the back end would change. Those passes are not built; a program they
// would change is refused by the pass manager rather than compiled without
// the workaround the driver asked for.
#pragma once

namespace sc {

class MachineSession;
class SCCFG;
class SCInst;
class SCTargetInfo;

// A buffer store of at most a dword that addresses memory through an index
// or offset register: the store-coalescing workaround gives it an explicit
// in-bounds lane mask.
bool NeedsStoreBoundsMask(const SCInst& inst, MachineSession& session);
bool HasStoreNeedingBoundsMask(const SCCFG& cfg, MachineSession& session);
// A scratch array exists: its accesses would get in-bounds lane masks.
bool HasScratchArrays(const SCCFG& cfg);
// A floating-point minimum or maximum whose result reaches a reader that
// does not flush denormals itself: the workaround multiplies it by 1.0.
bool HasMinMaxNeedingDenormFlush(const SCCFG& cfg, const SCTargetInfo& target);

} // namespace sc
