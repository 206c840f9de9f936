#pragma once
// Values related by copies (a phi and its arguments): under each value the
// values it was joined with, in the order they were joined. The register
// choice offers a value the register of the first related value that has
// one, so the copies between them disappear.
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;

class SCCopyGroupMap {
public:
    explicit SCCopyGroupMap(Arena* arena);

    // Empties the map; costs what was put in it.
    void Clear();
    // Room for values below `values` and for `joins` joins, made at once on
    // an empty map: it otherwise grows one key and one doubling at a time.
    void Reserve(uint32_t values, uint32_t joins);
    // Records b under a and a under b.
    void Join(uint32_t a, uint32_t b);
    bool HasEntries(uint32_t value) const { return value < heads_.Size() && heads_.At(value) != 0; }
    // Calls f(related) in join order; stops when f answers true.
    template <class F> void FindRelated(uint32_t value, F f) const {
        if (value >= heads_.Size()) return;
        for (uint32_t n = heads_.At(value); n != 0; n = nodes_.At(n - 1).next)
            if (f(nodes_.At(n - 1).related)) return;
    }

private:
    void Add(uint32_t key, uint32_t related);

    // Node indices are stored plus one, so 0 is the end of a chain and a
    // zero-filled slot an empty one.
    struct Node {
        uint32_t related;
        uint32_t next;
    };
    ArenaVector<uint32_t> heads_;
    ArenaVector<uint32_t> tails_;
    ArenaVector<Node> nodes_;
    ArenaVector<uint32_t> keys_;
};

} // namespace sc
