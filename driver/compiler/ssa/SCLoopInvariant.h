#pragma once
// Loop-invariant code motion: an instruction whose register sources are all
// defined outside its loop moves to the nearest dominating block that
// defines one of them, so it runs once instead of on every iteration. A move
// that would raise the shader's peak vector pressure while the occupancy is
// already below five waves is refused.
#include "SCDominatorPlaces.h"
#include "SCOperandNumberTable.h"
#include "SCOperandUseMap.h"
#include "support/ArenaAllocator.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace sc {

class Arena;
class CFRegion;
class MachineSession;
class SCBlock;
class SCCFG;
class SCInst;
class WhileLoop;

class SCLoopInvariant {
public:
    explicit SCLoopInvariant(MachineSession& compiler);

    // True when at least one instruction moved.
    bool Run();
    uint32_t HoistFromBlock(SCBlock* block);

    uint32_t FuncMaxPressure() const { return funcMaxPressure_; }
    uint32_t GetRegionPressure(const CFRegion* region) const;
    void RecordRegionPressure(const CFRegion* region, uint32_t pressure);

private:
    template <class T> using Set = std::unordered_set<T, std::hash<T>, std::equal_to<T>, ArenaAllocator<T>>;
    template <class K, class V>
    using Map = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, ArenaAllocator<std::pair<const K, V>>>;

    void Prepare();
    void MarkMemoryFeeds();
    void MeasurePressure();
    int32_t DepthOf(const SCBlock* block);
    bool IsCandidate(const SCInst* inst) const;
    bool LoopsWriteMemoryBetween(const SCBlock* from, const SCBlock* to, bool dataShareOnly) const;
    bool RefusedForPressure(const SCBlock* target, bool dies) const;
    void UpdatePressure(const SCInst* inst, const SCBlock* target);
    bool DiesAt(const SCInst* inst, uint32_t slot) const;
    uint32_t FreedBy(const SCInst* inst, uint32_t slot) const;

    MachineSession& compiler_;
    SCCFG& cfg_;
    Arena& arena_;
    SCOperandUseMap useMap_;
    // Where the nearest block above an instruction that defines one of its
    // sources is found, in place of a walk up the dominators from it.
    SCDominatorPlaces domPlaces_;
    Map<const SCBlock*, int32_t> depthCache_;
    Map<uint32_t, uint32_t> regionPressure_;
    // Loops holding a store or atomic, and loops holding a local data-share
    // store: a load never leaves a loop that may write what it reads.
    Set<const CFRegion*> writingLoops_;
    Set<const CFRegion*> dataShareStoreLoops_;
    Set<const SCInst*> feedsMemory_;
    // Reads of each vector operand: most values are one dword, for which the
    // count answers what walking every reader would; the use map holds the
    // readers of wider values.
    SCOperandNumberTable<uint32_t> useCount_;
    uint32_t funcMaxPressure_ = 0;
    bool aggressive_ = false;
};

} // namespace sc
