#pragma once
// An allocation checker independent of the allocator: it snapshots which
// value every source of the program reads before allocation, then runs the
// allocated program symbolically over the register files (copies and
// exchanges move value identities, every other instruction writes its own)
// and verifies that every source, combine piece and phi operand finds the
// value it read before, that alignments and ties hold, that the scalar
// sources of an instruction with a scalar second result (a carry out) and of
// a division step keep registers of their own, that a data-parallel
// instruction keeping lanes writes over its old value, that an atomic
// returning into its data registers has its result there, that an export
// packing halves in two steps keeps its spare registers off the first of
// each pair, that nothing reads what an export of halves may have converted
// in place, that no temporary is left
// and that the register counts cover every register used.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace sc {

class SCCFG;
class SCInst;
class SCBlock;
class SCOperand;

class AllocationChecker {
public:
    // Takes the snapshot. `twoStepHalfPacks`: the generation packs an
    // export's halves by a shift and an or (no shift-and-or instruction).
    explicit AllocationChecker(SCCFG& cfg, bool twoStepHalfPacks = false);

    // "" when the allocation holds, else the first fault found. The counts
    // are the number of scalar and vector registers reported.
    std::string Check(uint32_t scalarCount, uint32_t vectorCount);

    // Registers of the two files (scalar first) the check simulates.
    static constexpr uint32_t kScalarRegisters = 128;
    static constexpr uint32_t kVectorRegisters = 256;

private:
    struct Expect {
        // One identity per dword read; 0 means "not checked".
        std::vector<uint64_t> dwords;
    };
    struct Record {
        std::vector<Expect> sources;
        std::vector<uint32_t> dstKinds;
        std::vector<uint32_t> dstDwords;
        // Sources the instruction still reads while it writes its results:
        // no result may share a register of their file with them.
        std::vector<uint32_t> keptSources;
        // The source the result must be written over (-1 none): the old
        // value of a data-parallel instruction that keeps lanes, the data
        // of an atomic that returns into it.
        int32_t overwritten = -1;
    };

    using State = std::vector<uint64_t>;
    void Transfer(SCInst* inst, State& state, const std::vector<const State*>& predOut, SCBlock* block,
                  std::string* fault);
    // Kept calls: the values flow from a call block into its callee's entry,
    // where the registers of the call's inputs hold the entry pseudo's
    // results, and from the callee's exit into the block the call returns
    // to, where the registers the exit pseudo reads hold the call's results.
    // This is the flow the allocator assigned for (it links each call into
    // its callee while it assigns, so what lives across a call lives through
    // the callee); the allocated graph's own edge, from the call straight to
    // the block it returns to, skips the body and its copies, and a check
    // along it reports values lost that the machine keeps: running the
    // allocated code lane by lane, registers read by number, gives the
    // inlined compile's results.
    struct CallLink {
        const SCInst* call = nullptr;
        SCBlock* calleeExit = nullptr;
    };
    void LinkCalls();
    // The blocks whose out-states reach `block`, in predecessor order.
    std::vector<SCBlock*> FlowPredecessors(SCBlock* block) const;
    std::vector<SCBlock*> FlowSuccessors(SCBlock* block) const;
    void DefineFromSlot(const SCInst* at, uint32_t slot, const SCInst* def, uint32_t dst, State& state) const;
    void DefineCalleeInputs(const SCInst* call, SCBlock* entry, State& state) const;
    void DefineCallResults(const CallLink& link, State& state) const;

    // The state index of a lane (vector register, lane) that the
    // allocator's lane writes fill, after the register files; -1 none.
    int64_t LaneIndex(const SCOperand* reg, const SCOperand* lane) const;

    // A phi the allocation took out keeps its value in memory: where each
    // predecessor leaves the phi's source for its edge in one place, the
    // join finds the phi's value there.
    void DefineRemovedPhis(SCBlock* block, const std::vector<const State*>& predOut, State& in) const;

    SCCFG& cfg_;
    std::unordered_map<const SCInst*, Record> records_;
    std::unordered_map<const SCBlock*, std::vector<const SCInst*>> phis_;
    std::map<std::pair<int32_t, uint64_t>, size_t> laneSlots_;
    // The allocator's spill slots in scratch memory, by byte offset.
    std::map<uint32_t, size_t> memorySlots_;
    int64_t MemorySlot(const SCInst* inst) const;
    std::unordered_map<SCBlock*, SCBlock*> callerOfEntry_; // callee entry -> call block
    std::unordered_map<SCBlock*, CallLink> calls_; // call block -> its call and the callee's exit
};

} // namespace sc
