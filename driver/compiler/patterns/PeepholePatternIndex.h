#pragma once

#include "PeepholePattern.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sc {

class Arena;
class MachineSession;
class SCInst;
class SCInstOperandTable;
class SCOperand;
struct SCOpndPatternDescData;

// The compiler's registered patterns, filed by the opcodes of their roots.
// Both id counters only grow and are shared by all patterns, so each
// pattern's ids form one range following the previous pattern's. Within one
// opcode patterns stay in registration order, the order in which the pass
// tries them and so the order that settles ties.
class PeepholePatternIndex {
public:
    // Creates the operand-table instruction that owns every pattern operand
    // (instruction id 0).
    PeepholePatternIndex(Arena& arena, MachineSession& session);

    PeepholePatternIndex(const PeepholePatternIndex&) = delete;
    PeepholePatternIndex& operator=(const PeepholePatternIndex&) = delete;

    // The arena patterns and their graphs are built in; it outlives the index.
    Arena& PatternArena() const { return arena_; }
    MachineSession& Session() const { return session_; }

    // Ids for the graphs a pattern's constructor builds. Instruction id 0
    // belongs to the index's operand-table instruction.
    uint32_t NextDescriptorId() const { return nextDescriptorId_; }
    uint32_t NextInstructionId() const { return nextInstructionId_; }
    uint32_t TakeDescriptorId() { return nextDescriptorId_++; }
    uint32_t TakeInstructionId() { return nextInstructionId_++; }

    // Pattern operands: register numbers -2, -3, ... never equal a real
    // register. Each operand gets a fresh descriptor.
    SCOperand* AddDstOperand(SCInst& inst, uint32_t slot, uint32_t kind, int size, uint32_t innerUseCount);
    // Kind 31 makes the slot an immediate 0 (any immediate, until a value is
    // set); kind 0 matches any kind.
    SCOperand* AddSrcOperand(SCInst& inst, uint32_t slot, uint32_t kind);
    // The descriptor of the slot's operand, made when it has none.
    SCOpndPatternDescData* GetSrcOperandDesc(SCInst& inst, uint32_t slot);
    SCInst* OperandTable() const { return operandTable_; }

    // Finishes a built pattern (id ranges, commutative count, computed gain)
    // and files it under each root opcode and, unless the root is exact, that
    // opcode's alternate. Numbers are the constructors' own: Add neither
    // assigns nor checks them.
    void Add(PeepholePattern* pattern);

    // The patterns filed under the instruction's opcode, in registration order.
    const std::vector<PeepholePattern*>& FindByOpcode(const SCInst& inst) const;

    const std::vector<PeepholePattern*>& Patterns() const { return patterns_; }
    // The pattern with `number`, or null when its position has not landed.
    PeepholePattern* PatternByNumber(int32_t number) const;

private:
    void File(uint32_t opcode, PeepholePattern* pattern);
    SCOpndPatternDescData* NewDescriptor(SCOperand& operand);

    Arena& arena_;
    MachineSession& session_;
    uint32_t nextDescriptorId_ = 0;
    uint32_t nextInstructionId_ = 0;
    int32_t nextRegisterNumber_ = -1;
    SCInst* operandTable_ = nullptr;
    std::vector<PeepholePattern*> patterns_;
    std::unordered_map<uint32_t, std::vector<PeepholePattern*>> byOpcode_;
};

} // namespace sc
