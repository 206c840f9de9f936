#pragma once
#include <cstdint>

namespace sc {

class Arena;
class SCInst;

// The graph's set of registered instructions: chained buckets hashed by
// instruction id, entries told apart by address (two instructions with one
// id are two entries).
class RegisteredInstSet {
public:
    explicit RegisteredInstSet(Arena* arena, uint32_t buckets = 16);

    SCInst* Find(const SCInst* inst) const;
    SCInst* Insert(SCInst* inst);
    // Insert for an instruction the set is known not to hold.
    SCInst* InsertAbsent(SCInst* inst);
    void Remove(const SCInst* inst);
    uint32_t Count() const { return count_; }
    // Calls f on every member, bucket by bucket.
    template <typename F> void ForEach(F&& f) const {
        for (uint32_t b = 0; b < bucketCount_; ++b)
            for (Node* n = buckets_[b]; n != nullptr; n = n->next) f(n->inst);
    }
    // The same walk handing f each member's id too, read from the set's own
    // entry: the members lie scattered over the graph, their entries do not.
    template <typename F> void ForEachWithId(F&& f) const {
        for (uint32_t b = 0; b < bucketCount_; ++b)
            for (Node* n = buckets_[b]; n != nullptr; n = n->next) f(n->inst, n->id);
    }

    static uint32_t HashId(int32_t id);

private:
    // The id is kept beside the instruction (it never changes while the
    // instruction is a member) so that growing the table and walking it
    // read no instruction.
    struct Node {
        Node* next;
        SCInst* inst;
        int32_t id;
    };
    // Entries come from runs of this many, one after another in memory:
    // entries taken one at a time from the graph's arena lay between the
    // instructions made beside them, and a walk of the set (or of one chain)
    // then missed the cache on every entry of a large graph.
    static constexpr uint32_t kNodesPerRun = 64;

    void Rehash();
    Node* FreshNode();

    Arena* arena_;
    uint32_t bucketCount_;
    uint32_t count_ = 0;
    Node** buckets_;
    Node* freeNodes_ = nullptr;
    Node* run_ = nullptr;
    uint32_t runLeft_ = 0;
};

} // namespace sc
