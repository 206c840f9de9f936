/*
 * Keeps a set of instructions in hash buckets of arena nodes, chosen by the mixed id and matched
 * by address. Insertion reuses a node that removal put on the free list, or else takes the next
 * one of the current run. The bucket is picked by masking the hash, so the bucket count has to be
 * a power of two.
 */
#include "RegisteredInstSet.h"

#include "support/Arena.h"
#include "support/ChainedBuckets.h"
#include "SCInst.h"

namespace sc {

RegisteredInstSet::RegisteredInstSet(Arena* arena, uint32_t buckets) : arena_(arena), bucketCount_(buckets) {
    buckets_ = static_cast<Node**>(arena_->AllocZeroed(bucketCount_, sizeof(Node*)));
}

uint32_t RegisteredInstSet::HashId(int32_t id) {
    uint32_t x = static_cast<uint32_t>(id) * 0x7FFFu - 1u;
    x ^= x >> 12;
    x *= 5u;
    x ^= x >> 4;
    x *= 2057u;
    x ^= x >> 16;
    return x;
}

SCInst* RegisteredInstSet::Find(const SCInst* inst) const {
    for (Node* n = buckets_[HashId(inst->id) & (bucketCount_ - 1)]; n != nullptr; n = n->next)
        if (n->inst == inst) return n->inst;
    return nullptr;
}

SCInst* RegisteredInstSet::Insert(SCInst* inst) {
    if (SCInst* held = Find(inst)) return held;
    return InsertAbsent(inst);
}

SCInst* RegisteredInstSet::InsertAbsent(SCInst* inst) {
    // Chains average at most four entries: 16 buckets hold 64, and the 65th insertion grows the
    // table first.
    if (count_ + 1 > 4 * bucketCount_) Rehash();
    Node* node = freeNodes_;
    if (node != nullptr)
        freeNodes_ = node->next;
    else
        node = FreshNode();
    // Looked up only after any growth, since that changes which bucket an id falls in.
    Node*& head = buckets_[HashId(inst->id) & (bucketCount_ - 1)];
    *node = Node{head, inst, inst->id};
    head = node;
    ++count_;
    return inst;
}

RegisteredInstSet::Node* RegisteredInstSet::FreshNode() {
    if (runLeft_ == 0) {
        run_ = static_cast<Node*>(arena_->Alloc(sizeof(Node) * kNodesPerRun));
        runLeft_ = kNodesPerRun;
    }
    --runLeft_;
    return run_++;
}

void RegisteredInstSet::Remove(const SCInst* inst) {
    // Walking the links rather than the nodes lets the head and later entries be removed the same
    // way.
    for (Node** link = &buckets_[HashId(inst->id) & (bucketCount_ - 1)]; *link != nullptr; link = &(*link)->next) {
        if ((*link)->inst == inst) {
            Node* dead = *link;
            *link = dead->next;
            dead->next = freeNodes_;
            freeNodes_ = dead;
            --count_;
            return;
        }
    }
}

void RegisteredInstSet::Rehash() {
    GrowChainedBuckets(*arena_, buckets_, bucketCount_, [](const Node* n) { return HashId(n->id); });
}

} // namespace sc
