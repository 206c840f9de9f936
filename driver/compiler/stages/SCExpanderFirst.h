#pragma once
#include "SCExpander.h"

namespace sc {

// The first expansion stage, right after the stage inputs are read. It walks
// each block in place, so what a visit inserts after the visited instruction
// is visited in the same run. Its visit of integer division and remainder
// comes with the division sequences; until then those instructions stay and
// the encoder refuses an opcode the target cannot run.
class SCExpanderFirst : public SCExpander {
public:
    using SCExpander::SCExpander;

    bool Run() override;
};

} // namespace sc
