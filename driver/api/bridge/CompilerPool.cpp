/*
 * Keeps idle compilers in a stack spread over linked blocks, where a push writes above the top and
 * a pop takes the newest back. No linked block is ever empty and each one before the last is full,
 * so the last block and its top index are the whole position. The pool takes no lock itself, so
 * its users must keep calls from overlapping.
 */
#include "api/bridge/CompilerPool.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileContext.h"

namespace Gr {

sc::Compiler* CompilerPool::Pop() {
    if (count_ == 0 || lastBlock_ == nullptr) {
        return nullptr;
    }
    sc::Compiler* compiler = lastBlock_->slots[top_];
    --count_;
    // Unlinking the block as soon as its slot 0 is taken keeps empty blocks out of the list. The
    // block before it is full, so the top goes from 0 to 255 there.
    if (top_ == 0 || count_ == 0) {
        Block* emptied = lastBlock_;
        lastBlock_ = emptied->previous;
        if (lastBlock_ != nullptr) {
            lastBlock_->next = nullptr;
            top_ = SlotsPerBlock - 1;
        } else {
            firstBlock_ = nullptr;
            top_ = -1;
        }
        RetireBlock(emptied);
    } else {
        --top_;
    }
    return compiler;
}

bool CompilerPool::Push(sc::Compiler* compiler) {
    if (lastBlock_ == nullptr || top_ == static_cast<int32_t>(SlotsPerBlock) - 1) {
        Block* block = ObtainBlock();
        if (block == nullptr) {
            return false;
        }
        block->previous = lastBlock_;
        block->next = nullptr;
        if (lastBlock_ != nullptr) {
            lastBlock_->next = block;
        } else {
            firstBlock_ = block;
        }
        lastBlock_ = block;
        top_ = -1;
    }
    lastBlock_->slots[++top_] = compiler;
    ++count_;
    return true;
}

void CompilerPool::Drain(void (*release)(sc::Compiler*)) {
    for (Block* block = firstBlock_; block != nullptr;) {
        // Above the top of the last block the slots are unwritten or hold compilers already handed
        // out, which must not be released here.
        const int32_t last = block == lastBlock_ ? top_ : static_cast<int32_t>(SlotsPerBlock) - 1;
        for (int32_t i = 0; i <= last; ++i) {
            release(block->slots[i]);
        }
        Block* next = block->next;
        owner_->Free(block);
        block = next;
    }
    owner_->Free(spare_);
    spare_ = nullptr;
    firstBlock_ = lastBlock_ = nullptr;
    top_ = -1;
    count_ = 0;
}

uint32_t CompilerPool::BlockCount() const {
    uint32_t n = 0;
    for (const Block* block = firstBlock_; block != nullptr; block = block->next) {
        ++n;
    }
    return n;
}

CompilerPool::Block* CompilerPool::ObtainBlock() {
    if (spare_ != nullptr) {
        Block* block = spare_;
        spare_ = nullptr;
        return block;
    }
    return static_cast<Block*>(owner_->Allocate(sizeof(Block), BridgeAllocOwned));
}

void CompilerPool::RetireBlock(Block* block) {
    if (spare_ == nullptr) {
        spare_ = block;
    } else {
        owner_->Free(block);
    }
}

} // namespace Gr
