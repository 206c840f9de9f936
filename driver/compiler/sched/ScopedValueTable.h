#pragma once
#include <cstdint>

namespace sc {

class ArenaHashSet;
class MachineSession;
class SCBlock;

// The value table of a value-numbering walk over the dominator tree: a value
// inserted while a block's scope is open is visible to the blocks it
// dominates and disappears when the scope closes. Values live in a hash set
// the creator installs (with its own hash and compare callbacks); the set's
// elements are the table's chain nodes, so the callbacks see a ChainNode
// both as element and as key.
class ScopedValueTable {
public:
    struct ChainNode {
        void* value;
        // The chain head before this insert: the values of the open scope,
        // newest first.
        ChainNode* next;
    };
    struct Scope {
        ChainNode* outerChainHead;
        Scope* outer;
        SCBlock* block;
    };

    explicit ScopedValueTable(MachineSession& compiler);

    void SetHashSet(ArenaHashSet* set) { set_ = set; }
    ArenaHashSet* HashSet() const { return set_; }

    // Opens the scope of a block: later inserts belong to it.
    void PushScope(SCBlock* block);
    // Adds a value to the open scope and the hash set; returns its node.
    ChainNode* Insert(void* value);
    // Closes the open scope: its values leave the hash set, newest first, so
    // an equal value of an outer scope becomes visible again.
    void PopScope();

    ChainNode* ChainHead() const { return chainHead_; }
    Scope* CurrentScope() const { return scope_; }

private:
    ChainNode* chainHead_ = nullptr;
    Scope* scope_ = nullptr;
    MachineSession* compiler_;
    ArenaHashSet* set_ = nullptr;
};

} // namespace sc
