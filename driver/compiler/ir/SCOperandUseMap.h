#pragma once
#include "support/ArenaAllocator.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace sc {

class MachineSession;
class SCInst;
class SCOperand;

// One recorded read of an operand: the reading instruction and its slot.
struct SCUseEntry {
    SCInst* inst;
    uint32_t slot;

    bool operator==(const SCUseEntry& o) const { return inst == o.inst && slot == o.slot; }
};

// A snapshot of one operand's uses, taken before they are rewritten.
using SCUseList = std::vector<SCUseEntry, ArenaAllocator<SCUseEntry>>;

// The whole-shader map from register operands to the instruction slots that
// read them. Built once from the graph, then kept current by the passes that
// rewrite sources.
//
// Each operand owns one list threaded through a flat pool of uses, newest use
// first: the passes ask for every use of an operand far more often than for
// one use, and the pool spares an allocation per recorded read. The lists'
// heads sit in a dense table in the order operands were first entered, which
// follows the program, and each operand remembers its row; an open-addressed
// index from operand to row is asked only when that memory is stale (a copied
// operand, or another map entered it since), and is made from the rows the
// first time it is asked: a map whose operands keep their memory never makes
// it, and entering an operand writes no slot scattered over a table twice the
// program's size.
class SCOperandUseMap {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // A pooled use: `first` the operand read, `second` where it is read.
    struct Node {
        const SCOperand* first;
        SCUseEntry second;
        uint32_t next;
    };
    using Pool = std::vector<Node, ArenaAllocator<Node>>;

    // Walks one operand's list; the pool may grow behind it.
    class Iterator {
    public:
        Iterator() = default;
        Iterator(const Pool* pool, uint32_t at) : pool_(pool), at_(at) {}
        const Node& operator*() const { return (*pool_)[at_]; }
        const Node* operator->() const { return &(*pool_)[at_]; }
        Iterator& operator++() {
            at_ = (*pool_)[at_].next;
            return *this;
        }
        bool operator==(const Iterator& o) const { return at_ == o.at_; }
        bool operator!=(const Iterator& o) const { return at_ != o.at_; }

    private:
        const Pool* pool_ = nullptr;
        uint32_t at_ = kNone;
    };

    explicit SCOperandUseMap(MachineSession& compiler);

    // Records every source of every linked instruction; answers how many
    // instructions that was.
    uint32_t Build();
    void AddInstUses(SCInst* inst);
    void AddUse(const SCOperand* op, SCInst* inst, uint32_t slot);
    void AddUseOf(const SCOperand* op, const SCUseEntry& entry) { AddUse(op, entry.inst, entry.slot); }
    void RemoveUse(const SCOperand* op, const SCUseEntry& entry);
    void RemoveInstUses(SCInst* inst);
    bool AnyDstHasUses(const SCInst* inst) const;
    std::pair<Iterator, Iterator> EqualRange(const SCOperand* op) const {
        return {Iterator(&pool_, Head(op)), Iterator(&pool_, kNone)};
    }
    void CopyUsesOf(const SCOperand* op, SCUseList& list) const;
    bool HasMoreUsesThan(const SCOperand* op, uint32_t limit) const;
    bool CountUsesInRange(const SCOperand* op, int start, int size, uint32_t limit) const;
    void Clear();
    size_t Size() const { return size_; }

private:
    // One row of the dense table: an operand and the head of its list.
    struct Row {
        const SCOperand* op;
        uint32_t head;
    };
    using Rows = std::vector<Row, ArenaAllocator<Row>>;
    // One index slot: an operand (null when free) and its row.
    struct Slot {
        const SCOperand* op;
        uint32_t row;
    };
    using Table = std::vector<Slot, ArenaAllocator<Slot>>;

    static bool Recorded(const SCOperand* op);
    static size_t HashOf(const SCOperand* op);
    uint32_t Find(const SCOperand* op) const;
    uint32_t Head(const SCOperand* op) const;
    uint32_t& HeadFor(const SCOperand* op);
    void Rehash(size_t capacity) const;

    MachineSession* compiler_;
    Rows rows_;
    // Empty until the index is first asked; from then on it holds every row.
    mutable Table table_;
    mutable bool indexed_ = false;
    Pool pool_;
    size_t size_ = 0;
    uint32_t free_ = kNone;
};

} // namespace sc
