#include "SCBlockIndex.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"

#include <cstring>
#include <sstream>

namespace sc {

namespace {

const SCEdgeList& ListOf(const SCBlock* b, SCBlockIndex::EdgeList list) {
    switch (list) {
    case SCBlockIndex::kSuccessors: return b->successors;
    case SCBlockIndex::kPredecessors: return b->predecessors;
    case SCBlockIndex::kAltSuccessors: return b->altSuccessors;
    default: return b->altPredecessors;
    }
}

// Grown to at least `needed`, doubling, with nothing kept: every build
// writes what it reads. The old storage stays behind in the arena, so
// rebuilding a graph of a steady size allocates nothing.
template <typename T> T* Room(Arena& arena, T* data, uint32_t needed, uint32_t& capacity) {
    if (needed <= capacity && data != nullptr) return data;
    uint32_t grown = capacity == 0 ? 16 : capacity;
    while (grown < needed) grown *= 2;
    capacity = grown;
    return static_cast<T*>(arena.Alloc(sizeof(T) * grown));
}

} // namespace

bool SCBlockIndex::CurrentFor(const SCCFG& graph) const {
    return built_ && builtAtEdit_ == graph.edgeEdits && ids_ == static_cast<uint32_t>(graph.blockCount);
}

void SCBlockIndex::Build(const SCCFG& graph, Arena& arena) {
    const auto n = static_cast<uint32_t>(graph.blockCount);
    if (n + 1 > idCapacity_ || blocks_ == nullptr) {
        uint32_t capacity = idCapacity_;
        blocks_ = Room(arena, blocks_, n + 1, capacity);
        for (uint32_t l = 0; l < kEdgeLists; ++l) {
            begin_[l] = static_cast<uint32_t*>(arena.Alloc(sizeof(uint32_t) * capacity));
            count_[l] = static_cast<uint32_t*>(arena.Alloc(sizeof(uint32_t) * capacity));
        }
        idCapacity_ = capacity;
    }
    std::memset(static_cast<void*>(blocks_), 0, sizeof(SCBlock*) * n);
    for (uint32_t l = 0; l < kEdgeLists; ++l) {
        std::memset(begin_[l], 0, sizeof(uint32_t) * n);
        std::memset(count_[l], 0, sizeof(uint32_t) * n);
        // About an edge a block; a list with more grows in the walk.
        targets_[l] = Room(arena, targets_[l], n + 1, targetCapacity_[l]);
    }
    uint32_t used[kEdgeLists] = {};
    // One walk of the list reads each block once: its edges go where the
    // walk is, in list order, so no second walk by id reads the blocks
    // again. Every edge is checked against the list once the walk is done,
    // by id, since its target may lie past the walk's place: a block keeps
    // its id out of the list, and no other block of the graph has it.
    complete_ = true;
    for (SCBlock* b = graph.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        if (b->id >= n) continue;
        blocks_[b->id] = b;
        for (uint32_t l = 0; l < kEdgeLists; ++l) {
            const SCEdgeList& list = ListOf(b, static_cast<EdgeList>(l));
            const uint32_t size = list.Size();
            if (used[l] + size > targetCapacity_[l]) {
                uint32_t capacity = targetCapacity_[l];
                uint32_t* grown = Room(arena, static_cast<uint32_t*>(nullptr), used[l] + size, capacity);
                std::memcpy(grown, targets_[l], sizeof(uint32_t) * used[l]);
                targets_[l] = grown;
                targetCapacity_[l] = capacity;
            }
            begin_[l][b->id] = used[l];
            count_[l][b->id] = size;
            uint32_t* out = targets_[l] + used[l];
            used[l] += size;
            for (uint32_t i = 0; i < size; ++i) {
                const SCBlock* t = list.Data()[i];
                if (t == nullptr) {
                    out[i] = kNone;
                    continue;
                }
                out[i] = t->id;
                if (t->id >= n) complete_ = false;
            }
        }
    }
    for (uint32_t l = 0; l < kEdgeLists && complete_; ++l)
        for (uint32_t i = 0; i < used[l]; ++i)
            if (targets_[l][i] != kNone && blocks_[targets_[l][i]] == nullptr) complete_ = false;
    ids_ = n;
    builtAtEdit_ = graph.edgeEdits;
    built_ = true;
}

std::string SCBlockIndex::Mismatch(const SCCFG& graph) const {
    std::ostringstream out;
    if (!CurrentFor(graph)) return out.str();
    uint32_t listed = 0;
    for (const SCBlock* b = graph.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        ++listed;
        if (b->id >= ids_ || blocks_[b->id] != b) {
            out << "block index: block " << b->id << " missing\n";
            continue;
        }
        for (uint32_t l = 0; l < kEdgeLists; ++l) {
            const auto list = static_cast<EdgeList>(l);
            const SCEdgeList& edges = ListOf(b, list);
            bool same = EdgeCount(list, b->id) == edges.Size();
            for (uint32_t i = 0; same && i < edges.Size(); ++i) {
                const SCBlock* t = edges.Data()[i];
                same = Edges(list, b->id)[i] == (t == nullptr ? kNone : t->id);
            }
            if (!same) out << "block index: edge list " << l << " of block " << b->id << " changed unnoted\n";
        }
    }
    uint32_t indexed = 0;
    for (uint32_t id = 0; id < ids_; ++id)
        if (blocks_[id] != nullptr) ++indexed;
    if (indexed != listed) out << "block index: " << indexed << " blocks indexed, " << listed << " listed\n";
    return out.str();
}

const SCBlockIndex& SCCFG::BlockIndex() {
    Arena& arena = ir::InstArena(*compiler);
    if (blockIndex == nullptr) blockIndex = ir::NewInArena<SCBlockIndex>(arena);
    if (!blockIndex->CurrentFor(*this)) blockIndex->Build(*this, arena);
    return *blockIndex;
}

} // namespace sc
