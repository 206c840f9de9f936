#pragma once
// Late clean-up after register allocation: follows which value each physical
// register holds along straight chains of blocks and removes moves that are
// redundant or overwritten unread, forwards reads of intact copies to the
// copied register, and turns multiply-adds into their accumulate forms.
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
class SCOperand;

class SCRegisterTracking {
public:
    explicit SCRegisterTracking(MachineSession& compiler);
    virtual ~SCRegisterTracking() = default;

    // The number of moves removed.
    uint32_t Run();

    static constexpr uint32_t kVectorRegisters = 256;
    static constexpr uint32_t kScalarRegisters = 104;

private:
    struct Entry {
        SCOperand* copySource;
        uint16_t copyOffset;
        uint16_t copySize;
        ArenaVector<SCInst*>* combineUsers;
        uint32_t valueId;
        uint32_t sourceValueId;
        SCInst* lastMove;
        uint16_t fileIndex;
        uint32_t fileKind;
        uint8_t read;
        uint8_t pinned;
        // The reset count when the entry was last brought up to date.
        uint32_t epoch;
    };

    int Index(uint32_t kind, int32_t number) const;
    int SrcIndex(const SCInst& inst, uint32_t slot) const;
    int DstIndex(const SCInst& inst, uint32_t n) const;
    // The entry of an index, forgetting what it held before the last reset
    // that covers it.
    Entry& At(int r);
    void Reset(Entry& e);
    void ResetAll();
    void ResetVectors();
    void MarkRead(int first, uint32_t bytes);
    bool IsTrackedMove(const SCInst& inst) const;
    bool IsConservative(const SCInst& inst) const;
    bool CopyIntact(int s, uint32_t slotSize);
    void Remove(SCInst* inst);
    void Retire(int r);
    void DetachCombineUsers(int r, SCInst* move);
    void Record(SCInst* move, int d, int s, SCOperand* source, uint16_t offset, uint16_t size, uint32_t sourceValue);
    // Only a move this run removed stands for another register: until one
    // is, no reader's definer needs a look (a line of memory per read).
    bool RemovedAny() const { return deleted_->Size() != 0; }
    void RedirectRemovedReads(SCInst* inst);
    void Retarget(SCInst* inst, uint32_t slot);
    void HandleMove(SCInst* move);
    void HandleCombine(SCInst* combine);
    void HandleNote(SCInst* note);
    void HandleGeneral(SCInst* inst);
    void HandleConservative(SCInst* inst);
    SCInst* RewriteAccumulate(SCInst* inst);
    SCInst* SearchEquivalentMove(SCInst* removed) const;
    void FixLoopPhis(SCBlock* block);

    MachineSession& compiler_;
    uint32_t counter_ = 1;
    // Marks the instructions this run attached its pass data to.
    uint32_t stamp_ = 0;
    uint32_t vectors_;
    uint32_t scalars_;
    // Resets counted: an entry whose epoch is below the count of the last
    // reset of every entry (of the vector entries) holds nothing.
    uint32_t epoch_ = 0;
    uint32_t allFrom_ = 0;
    uint32_t vectorsFrom_ = 0;
    ArenaVector<SCInst*>* deleted_;
    uint32_t removedCount_ = 0;
    Entry table_[kVectorRegisters + kScalarRegisters + 1];
};

} // namespace sc
