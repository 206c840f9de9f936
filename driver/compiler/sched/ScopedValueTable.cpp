/*
 * Keeps a stack of scopes over one hash set, which must be installed before the first insert.
 * PushScope saves the current chain and starts an empty one; PopScope removes the chain's nodes
 * from the set and restores the saved chain.
 */
#include "ScopedValueTable.h"

#include "IRContext.h"
#include "support/ArenaHashSet.h"

namespace sc {

ScopedValueTable::ScopedValueTable(MachineSession& compiler) : compiler_(&compiler) {}

void ScopedValueTable::PushScope(SCBlock* block) {
    scope_ = ir::PassArena(*compiler_).New<Scope>(Scope{chainHead_, scope_, block});
    chainHead_ = nullptr;
}

ScopedValueTable::ChainNode* ScopedValueTable::Insert(void* value) {
    auto* node = ir::PassArena(*compiler_).New<ChainNode>(ChainNode{value, chainHead_});
    set_->Insert(node);
    chainHead_ = node;
    return node;
}

void ScopedValueTable::PopScope() {
    // The set removes the newest equal element first, which is this node.
    for (ChainNode* node = chainHead_; node != nullptr; node = node->next) set_->Remove(node);
    // Values inserted outside any scope were removed above too, so the chain must be emptied.
    if (scope_ == nullptr) {
        chainHead_ = nullptr;
        return;
    }
    chainHead_ = scope_->outerChainHead;
    scope_ = scope_->outer;
}

} // namespace sc
