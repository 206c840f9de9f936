#pragma once
// The passes over the SSA machine IR that the back end's order runs through
// the pass manager.
#include "passes/Pass.h"

namespace sc {

// Value numbering; with option 17 it also removes the instructions whose
// value a dominating instruction already computed.
extern const PassInfo kValueNumberingPass;

} // namespace sc
