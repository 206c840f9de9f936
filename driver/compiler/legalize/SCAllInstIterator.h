#pragma once
// Walks over the instructions of a vector of blocks (a post order, most
// often): the blocks in vector order, each block's instructions from its
// last to its first, so that a pass visiting uses before definitions within
// a block reads a block's code in one sweep. Unlinking the instruction being
// visited, or adding blocks to the vector, ends the walk's validity.
#include "support/ArenaVector.h"

#include "SCBlock.h"
#include "SCInst.h"

#include <cstdint>

namespace sc {

class SCAllInstIterator {
public:
    // Positioned at the last instruction of the first block that holds one;
    // at the end when no block does.
    static SCAllInstIterator Begin(const ArenaVector<SCBlock*>& blocks) {
        SCAllInstIterator it(blocks);
        it.SkipEmptyBlocks();
        return it;
    }
    bool AtEnd() const { return index_ >= blocks_->Size(); }
    SCInst* Current() const { return current_; }
    // The previous instruction of the block; after its first, the last of
    // the next block that holds one.
    void Next() {
        if (AtEnd()) return;
        current_ = current_->PrevInBlock();
        if (current_ != nullptr) return;
        ++index_;
        SkipEmptyBlocks();
    }

private:
    explicit SCAllInstIterator(const ArenaVector<SCBlock*>& blocks) : blocks_(&blocks) {}
    void SkipEmptyBlocks() {
        for (current_ = nullptr; index_ < blocks_->Size(); ++index_) {
            current_ = blocks_->Data()[index_]->LastInst();
            if (current_ != nullptr) return;
        }
    }

    const ArenaVector<SCBlock*>* blocks_;
    uint32_t index_ = 0;
    SCInst* current_ = nullptr;
};

// Walks over a block's predecessor list, passing over the entries an edit
// left empty.
class SCPredIterator {
public:
    explicit SCPredIterator(const SCBlock* block) : block_(block) { Skip(); }
    bool AtEnd() const { return index_ >= block_->PredecessorCount(); }
    // The predecessor count at the end.
    uint32_t Index() const { return index_; }
    SCBlock* Current() const { return block_->Predecessor(index_); }
    void Next() {
        if (AtEnd()) return;
        ++index_;
        Skip();
    }

private:
    void Skip() {
        while (!AtEnd() && block_->Predecessor(index_) == nullptr) ++index_;
    }

    const SCBlock* block_;
    uint32_t index_ = 0;
};

} // namespace sc
