#pragma once

#include <cstdint>

namespace sc {

class Arena;

// Range minima over the depths of an Euler tour of a tree, for nearest
// common ancestors in constant time. Memory stays linear in the tour: the
// tour is cut into runs of 32, a sparse table covers whole runs, and a bit
// mask per position answers inside a run.
class TourMinimum {
public:
    // `depths` must stay valid while the table is queried.
    void Build(Arena* arena, const int32_t* depths, int32_t count);
    // The shallowest of the tour positions i..j-1 (in either order), or i
    // when the range holds i alone: the tour between the first visits of two
    // nodes passes through their nearest common ancestor before it reaches
    // the later one.
    int32_t Query(int32_t i, int32_t j) const;

private:
    const int32_t* depths_ = nullptr;
    // Per tour position, the positions of its run that are a minimum of
    // everything from them up to it (bit k: the run's k-th position).
    uint32_t* runMinima_ = nullptr;
    // Level k holds, per run, the position of the least depth over 2^k runs
    // from it, with that depth: building a level and answering a query then
    // read the depths of the table's entries beside them, not from tour
    // positions all over the tour.
    struct RunLeast {
        int32_t position;
        int32_t depth;
    };
    RunLeast* runTable_ = nullptr;
    int32_t runCount_ = 0;
};

} // namespace sc
