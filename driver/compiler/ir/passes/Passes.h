#pragma once

#include "Pass.h"

namespace sc {

// The machine-IR passes, each defined beside its code.
extern const PassInfo kPropagateCopiesPass;

} // namespace sc
