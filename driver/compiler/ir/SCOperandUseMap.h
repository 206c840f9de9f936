#pragma once
#include "support/ArenaAllocator.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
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
class SCOperandUseMap {
public:
    using Map = std::unordered_multimap<const SCOperand*, SCUseEntry, std::hash<const SCOperand*>,
                                        std::equal_to<const SCOperand*>,
                                        ArenaAllocator<std::pair<const SCOperand* const, SCUseEntry>>>;
    using Iterator = Map::const_iterator;

    explicit SCOperandUseMap(MachineSession& compiler);

    void Build();
    void AddInstUses(SCInst* inst);
    void AddUse(const SCOperand* op, SCInst* inst, uint32_t slot);
    void AddUseOf(const SCOperand* op, const SCUseEntry& entry) { AddUse(op, entry.inst, entry.slot); }
    void RemoveUse(const SCOperand* op, const SCUseEntry& entry);
    void RemoveInstUses(SCInst* inst);
    bool AnyDstHasUses(const SCInst* inst) const;
    std::pair<Iterator, Iterator> EqualRange(const SCOperand* op) const { return map_.equal_range(op); }
    void CopyUsesOf(const SCOperand* op, SCUseList& list) const;
    bool HasMoreUsesThan(const SCOperand* op, uint32_t limit) const;
    bool CountUsesInRange(const SCOperand* op, int start, int size, uint32_t limit) const;
    void Clear() { map_.clear(); }
    size_t Size() const { return map_.size(); }

private:
    static bool Recorded(const SCOperand* op);

    MachineSession* compiler_;
    Map map_;
};

} // namespace sc
