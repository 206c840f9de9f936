#pragma once
// Whether an instruction must stay where it is: value numbering never
// removes it in favour of an equal one elsewhere, and code motion never
// moves it.
namespace sc {

class SCCFG;
class SCInst;

bool IsPinned(const SCCFG& cfg, const SCInst* inst, bool allowDataShareLoads);

} // namespace sc
