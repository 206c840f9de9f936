#include "SCCBase.h"

namespace sc {

// The two graphs the compiler walks: blocks (code motion, the value-numbering
// block walk) and instructions over use-to-definition edges.
template class SCC_BASE<SCBlock>;
template class SCC_BASE<SCInst>;

} // namespace sc
