#include "SCKeptDominators.h"

#include "DominatorBase.h"
#include "SCCFG.h"

#include <cstring>

namespace sc {

bool SCKeptDominators::Current(const SCCFG& graph) const {
    if (!kept_ || graph.edgeEdits != edgeEdits_ || graph.listEdits != listEdits_ || graph.blockCount != blockCount_)
        return false;
    // The roots as the build's walk finds them, no further than one past
    // those it found: a region edited into a cycle of functions ends here.
    const SCBlock* root = nullptr;
    for (uint32_t i = 0; i < roots_.Size(); ++i) {
        root = SCDominator::RootAfter(graph, root);
        if (root != roots_.At(i)) return false;
    }
    if (SCDominator::RootAfter(graph, root) != nullptr) return false;
    const SCBlockTreeLinks::Links* links = graph.treeLinks.Data(SCBlockTreeLinks::kDominators);
    return std::memcmp(links, links_.Data(), sizeof(SCBlockTreeLinks::Links) * links_.Size()) == 0;
}

void SCKeptDominators::Keep(const SCCFG& graph) {
    edgeEdits_ = graph.edgeEdits;
    listEdits_ = graph.listEdits;
    blockCount_ = graph.blockCount;
    // A build that ended on a root met twice kept nothing, so the roots
    // of one that linked are distinct and the walk ends.
    roots_.Clear();
    for (SCBlock* root = SCDominator::RootAfter(graph, nullptr); root != nullptr;
         root = SCDominator::RootAfter(graph, root))
        roots_.PushBack(root);
    const auto count = static_cast<uint32_t>(blockCount_);
    links_.Clear();
    links_.Reserve(count);
    if (count > 0) {
        links_.Grow(count - 1);
        const SCBlockTreeLinks::Links* links = graph.treeLinks.Data(SCBlockTreeLinks::kDominators);
        std::memcpy(links_.Data(), links, sizeof(SCBlockTreeLinks::Links) * count);
    }
    kept_ = true;
}

} // namespace sc
