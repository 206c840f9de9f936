#pragma once
// Every block's successors in block-list order, as a test states the graph
// it expects: "B0>B1 B1>B2,B3 ...".
#include "SCBlock.h"
#include "SCCFG.h"

#include <string>

namespace sc::test {

inline std::string Edges(SCCFG& cfg) {
    std::string out;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        out += (out.empty() ? "B" : " B") + std::to_string(b->id) + ">";
        for (uint32_t i = 0; i < b->SuccessorCount(); ++i)
            out += (i == 0 ? "B" : ",B") + std::to_string(b->Successor(i)->id);
    }
    return out;
}

} // namespace sc::test
