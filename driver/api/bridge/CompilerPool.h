#pragma once
// The compile context's stack of idle compilers: blocks of 256 slots in a
// doubly linked list, last in first out, with one spare block kept so a
// compile that empties a block and the next that fills it allocate nothing.
#include <cstddef>
#include <cstdint>

namespace sc {
class Compiler;
}

namespace Gr {

class CompileContext;

class CompilerPool {
public:
    static constexpr uint32_t SlotsPerBlock = 256;

    explicit CompilerPool(CompileContext* owner) : owner_(owner) {}
    CompilerPool(const CompilerPool&) = delete;
    CompilerPool& operator=(const CompilerPool&) = delete;

    // The most recently pushed compiler, or null when the pool is empty.
    // The caller holds the context's pool lock.
    sc::Compiler* Pop();
    // False when no block could be had; the caller then releases the compiler.
    bool Push(sc::Compiler* compiler);
    // Hands every compiler, oldest first, to `release` and frees the blocks.
    void Drain(void (*release)(sc::Compiler*));

    uint64_t Count() const { return count_; }
    bool HasSpareBlock() const { return spare_ != nullptr; }
    uint32_t BlockCount() const;

private:
    struct Block {
        Block* previous;
        Block* next;
        sc::Compiler* slots[SlotsPerBlock];
    };

    Block* ObtainBlock();
    void RetireBlock(Block* block);

    uint64_t count_ = 0;
    Block* firstBlock_ = nullptr;
    Block* lastBlock_ = nullptr;
    // Index of the most recent compiler in the last block; -1 before its first slot.
    int32_t top_ = -1;
    Block* spare_ = nullptr;
    CompileContext* owner_;
};

} // namespace Gr
