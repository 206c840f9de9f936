/*
 * Counts reads in tables that grow on demand, with a hash map for keys beyond their limits. Add
 * and Count must split keys by the same test, or a count would be sought where it was not stored.
 */
#include "RegisterReadCounts.h"

namespace sc {

void RegisterReadCounts::Clear() {
    for (std::vector<uint32_t>& counts : byKind_) counts.clear();
    aside_.clear();
}

void RegisterReadCounts::Add(uint32_t kind, uint32_t number) {
    if (kind >= kKinds || number >= kNumbers) {
        ++aside_[Key(kind, number)];
        return;
    }
    if (kind >= byKind_.size()) byKind_.resize(kind + 1);
    std::vector<uint32_t>& counts = byKind_[kind];
    if (number >= counts.size()) counts.resize(number + 1, 0);
    ++counts[number];
}

uint32_t RegisterReadCounts::Count(uint32_t kind, uint32_t number) const {
    if (kind >= kKinds || number >= kNumbers) {
        const auto it = aside_.find(Key(kind, number));
        return it == aside_.end() ? 0 : it->second;
    }
    // A number beyond its table was not added since the last Clear.
    if (kind >= byKind_.size() || number >= byKind_[kind].size()) return 0;
    return byKind_[kind][number];
}

} // namespace sc
