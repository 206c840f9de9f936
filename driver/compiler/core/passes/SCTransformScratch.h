#pragma once
// Private arrays moved from scratch memory into vector registers after
// register allocation. Each scratch array is an object descriptor of the
// graph; its loads and stores name it by a scratch reference (kind 24)
// whose register number is the descriptor's index, and the array's memory
// state is carried in SSA form through those references (a store defines
// the next state, copies, combines and phis pass it on). An array whose
// accesses all qualify takes a contiguous range of vector registers above
// the highest the allocator used:
//   - an access at a constant offset becomes a vector move;
//   - an access through a per-lane index into a small array becomes a
//     chain of compares and selects over every dword it may reach.
// A profitability model weighs the occupancy the registers cost against
// the memory latency they save.
//
//   - an access through an index every lane holds alike (a scalar
//     register) becomes a register move through that index, counted in
//     dwords.
//   - an access through a per-lane index into a larger array becomes a
//     loop over the distinct index values, each turn an indexed move for
//     the lanes that hold the value.
#include "support/ArenaHashMap.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCCFG;
class SCInst;
class SCOperand;
class SCTargetInfo;

class SCTransformScratch {
public:
    // The candidate threshold: the largest number of dwords a per-lane
    // index may reach for the compare-and-select form (0: never).
    SCTransformScratch(MachineSession& compiler, uint32_t candidateThreshold = 0);

    // True when at least one array was moved into registers.
    bool Run();

    // How an access of an array is rewritten, with its promoted cost.
    enum AccessCode : uint32_t {
        kNotAccess = 0,
        kLoadUnpromotable = 1,
        kLoadDirect = 2,
        kLoadUniform = 3,
        kLoadCompareSelect = 4,
        kLoadLooped = 5,
        kStoreDirect = 6,
        kStoreUniform = 7,
        kStoreCompareSelect = 8,
        kStoreLooped = 9,
    };

    struct Element {
        uint32_t key = 0;
        int32_t firstDword = 0;
        uint32_t size = 0;
        int32_t baseRegister = -1;
        int32_t directWeight = 0;
        int32_t loopedWeight = 0;
        int32_t compareSelectWeight = 0;
        int32_t uniformWeight = 0;
        bool promotable = true;
        uint32_t highestDirectEnd = 0;
        // The array's registers as they stand before any store of the
        // program (read by accesses whose state has no definition).
        SCOperand* initial = nullptr;
    };

    // Per instruction that names an array.
    struct InstData {
        Element* element = nullptr;
        AccessCode code = kNotAccess;
        // The value that replaces the instruction's scratch reference result.
        SCOperand* replacement = nullptr;
        // The instruction made in its place.
        SCInst* made = nullptr;
        bool consumed = false;
    };

    // Per block: the last writer of VCC while VCC is live out, and whether
    // VCC and M0 are live into and out of the block.
    struct BlockData {
        SCInst* lastVccWriter = nullptr;
        bool vccLiveIn = false;
        bool vccLiveOut = false;
        bool m0LiveIn = false;
        bool m0LiveOut = false;
    };

    // What the analysis found (for the dump and the tests).
    const ArenaVector<Element*>& Elements() const { return elements_; }
    double VectorMemoryCost() const { return vectorMemoryCost_; }
    double TotalCost() const { return totalCost_; }
    double LatencySaving() const { return latencySaving_; }

private:
    Element* GetElement(uint32_t key);
    InstData* Attach(SCInst* inst, Element* element, AccessCode code);
    void MarkUnpromotable(SCInst* inst, Element* element);
    void Analyze();
    void ComputeVccAndM0Liveness();
    AccessCode Classify(SCInst* inst, uint32_t slot, bool store, int32_t weight);
    void SortElements();
    bool ChooseElements();
    bool AllocateScalarRegisters();
    void Rewrite(SCInst* inst);
    void RewriteDirect(SCInst* inst, InstData* data, int32_t n);
    void RewriteCompareSelect(SCInst* inst, InstData* data, int32_t n);
    void RewriteUniform(SCInst* inst, InstData* data, int32_t n);
    // A scalar an earlier indexed move already holds for this vector
    // address, or null.
    SCOperand* FindReusableIndex(SCInst* inst, SCOperand* index);
    void RewriteLooped(SCInst* inst, InstData* data, int32_t n);
    // The dword index of a per-lane byte address, in the index register.
    SCOperand* EmitVectorIndex(SCInst* before, uint32_t addressSlot, int32_t n);
    // Whether b reads (writes) the dwords right after those a reads
    // (writes) of the same array through the same address, into (from) the
    // registers right after a's: one loop can move both.
    // A load's result is `aDst` when given (a's own once a loop took it).
    bool LoadsContinue(const SCInst* a, const SCInst* b, const SCOperand* aDst = nullptr) const;
    bool StoresContinue(const SCInst* a, const SCInst* b) const;
    void MergeLoopedLoads(SCInst* inst, SCInst* loop);
    void MergeLoopedStores(SCInst* inst, SCInst* loop);
    bool IsM0LiveAfter(SCInst* inst) const;
    // The array's registers as the source's state left them: the
    // replacement of the instruction that defined it.
    SCOperand* RangeOfSource(SCInst* inst, uint32_t slot);
    SCInst* NewBefore(SCInst* before, uint32_t opcode);
    SCOperand* NewRegister(uint32_t kind, int32_t number, int size);
    SCInst* NewCombine(SCInst* before, SCOperand* dst, SCOperand* range, const Element& e, uint32_t dword,
                       SCOperand* word);
    bool IsVccLiveAfter(SCInst* inst);
    SCInst* FindVccSource(SCInst* inst);
    // The clause opened before an access, remembered for the compaction.
    void NoteClauseOf(SCInst* access);
    // Clauses of memory accesses the rewrite turned into register moves:
    // what is no longer memory moves out of them, and a clause left empty
    // goes.
    void CompactNotePairs();
    bool Finish(bool success);
    bool RemoveScratchSetup();
    void UpdateRegisterCounts();

    MachineSession& compiler_;
    SCCFG& cfg_;
    const SCTargetInfo& target_;
    // Every access looks its array up by the descriptor's index.
    ArenaHashMap byKey_;
    ArenaVector<Element*> elements_;
    ArenaVector<SCInst*> listed_;
    ArenaVector<SCBlock*> blocks_;
    ArenaVector<SCInst*> notes_;
    int32_t indexScalar_ = -1;
    int32_t m0Save_ = -1;
    int32_t copyPair_ = -1;
    int32_t firstLoopPair_ = -1;
    int32_t secondLoopPair_ = -1;
    int32_t indexVector_ = -1;
    int32_t highestScalar_ = -1;
    int32_t highestVector_ = -1;
    int32_t scalarLimit_ = 0;
    int32_t vectorLimit_ = 0;
    // The register the compare-and-select loads build their value in.
    int32_t secondIndexVector_ = -1;
    uint32_t candidateThreshold_ = 0;
    bool someIndexed_ = false;
    bool chosenCompareSelect_ = false;
    bool chosenUniform_ = false;
    bool chosenLooped_ = false;
    bool m0Used_ = false;
    bool flatMemory_ = false;
    double vectorMemoryCost_ = 0.0;
    double scalarMemoryCost_ = 0.0;
    double totalCost_ = 0.0;
    double otherCost_ = 0.0;
    double latencySaving_ = 0.0;
};

// A register operand followed back through full-dword vector moves, then
// through scalar moves as long as they lead to an immediate: the immediate,
// or the operand reached after the vector moves.
const SCOperand* ResolveThroughMoves(const SCOperand* op);
// For an address made by a shift left of s >= 3 bits, s - 2: the access
// then reaches every 2^(s-2)th dword only. 0 otherwise.
uint32_t ScratchStrideShift(const SCOperand* op);
// The immediate byte offset of a buffer or scratch-form access.
int32_t ScratchImmediateOffset(const SCInst* inst);

} // namespace sc
