#pragma once
// The newest generation's transform. It runs merged programs (LS then HS,
// ES then GS in the same waves), where each half must only run on its own
// threads: the merged wave information at the entry tells how many there
// are of each.
#include "SCTargetTransform.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <utility>

namespace sc {

class FuncRegion;
class SCDominanceInfo;
class SCOperand;

class SCArdo4Transform : public SCArdo31Transform {
public:
    using SCArdo31Transform::SCArdo31Transform;

    // Hardware stages of the stage descriptor (7 is the first half of the
    // primitive-culling program, a first half like 2).
    static constexpr uint32_t kHwLs = 0, kHwHs = 1, kHwEs = 2, kHwGs = 3, kHwVs = 4, kHwCullingEs = 7;
    // Entry slots of the merged wave information (LS-HS and ES-GS).
    static constexpr uint32_t kSlotWaveInfoLsHs = 5, kSlotWaveInfoEsGs = 7;
    // Entry slots of the second half's 64-bit address outside merged mode.
    static constexpr uint32_t kSlotSecondHalfEs = 8, kSlotSecondHalfLs = 10;
    // The EXEC placeholder that encoding expands.
    static constexpr uint32_t kOpExecPlaceholder = 296;

    SCInst* GetExecInit() const { return execInit; }
    void SetExecInit(SCInst* inst) { execInit = inst; }
    SCInst* GetExecMaskSource() const { return execMaskSource; }
    void SetExecMaskSource(SCInst* inst) { execMaskSource = inst; }
    SCInst* GetEsVectorInput2() const { return esVectorInput2; }
    void SetEsVectorInput2(SCInst* inst) { esVectorInput2 = inst; }
    // The second half's thread count once the EXEC set-up extracted it.
    SCInst* GetSecondHalfCount() const { return secondHalfCountInst; }

    // The value table: three values of the culling pre-pass, the two
    // halves' lane masks, and a system-value input with its byte offset.
    void SetValueTableEntries(SCInst* const (&entries)[3]);
    SCInst* GetValueTableEntry(uint32_t n) const { return n < 6 ? valueTable[n] : nullptr; }
    SCInst* GetFirstHalfLaneMask() const { return valueTable[3]; }
    void SetFirstHalfLaneMask(SCInst* inst) { valueTable[3] = inst; }
    SCInst* GetSecondHalfLaneMask() const { return valueTable[4]; }
    void SetSecondHalfLaneMask(SCInst* inst) { valueTable[4] = inst; }
    void SetSystemValueInput(std::pair<SCInst*, uint32_t> input);
    std::pair<SCInst*, uint32_t> GetSystemValueInput() const { return {valueTable[5], systemValueOffset}; }

    // How EXEC starts: all lanes on the culling-program path, the thread
    // count of the half for every other half of a merged program, and the
    // wave lowering's own set-up (null) for a hardware VS.
    SCInst* InitExecAtEntry() override;
    // EXEC = the low K lanes, K the half's thread count (all lanes when K is
    // the wave size). With a placeholder the count goes to its register and
    // the placeholder leaves the block.
    SCInst* EmitMergedExecSetup(SCInst* placeholder) override;
    void ExpandExecPlaceholder() override;
    // A second half (HS, GS) runs its body and its old exit block only when
    // its thread count is not zero; the final block (the function's new
    // exit, with the subroutine-table ends) runs either way.
    void WrapSecondHalf() override;
    // An LS half whose wave has no second-half threads receives its vector
    // inputs two registers lower (the client's switch says to restore
    // them): inputs 2-5 are then read from the registers of inputs 0-3.
    void PrepareVertexInputs() override;
    // A first half (LS, ES) ends in a jump to its second half instead of
    // running off its end: outside merged mode to the address the driver
    // passes. Answers the jump (null where none was built).
    SCInst* EmitFirstHalfExitJump() override;
    // A first half (LS, ES) ends with the hand-over (opcode 317), which
    // reads every input register the second half reads, so that none is
    // reused before the second half starts (SCArdo4HandOver.cpp).
    void EmitHandOver() override;
    SCInst* GetHandOver() const { return handOver; }
    // In merged mode the first half's code runs on into the second half's,
    // which follows it in the buffer: it loses its end of program.
    void DropFirstHalfEndOfProgram() override;
    // The first half's exit marker (opcode 279, mode 1) before its end,
    // the exit jump moved behind it; null for other stages.
    SCInst* PlaceFirstHalfExit() override;
    // A second half (HS, GS) whose user data the driver passes in memory
    // loads it into its user-data registers after the EXEC set-up
    // (SCArdo4ExtendedUserData.cpp).
    void LoadExtendedUserData() override;
    // Entry slots of the 64-bit pointer to the user data in memory.
    static constexpr uint32_t kSlotUserDataPointerEsGs = 11, kSlotUserDataPointerLsHs = 12;
    SCInst* GetExitJump() const { return exitJump; }
    // The values the second half needs besides the fixed inputs: the
    // translator and the allocation clean-up add to it, the hand-over
    // keeps them alive. Created empty on first use.
    ArenaVector<SCInst*>* GetHandOverValues();
    // A geometry stage's output writes run only on the lanes whose address
    // lies inside the output item.
    void GuardGeometryEmits() override;
    // The domain stage's input that tells a lane's patch, kept by the
    // translator. With it (and the client's switch) each run of the data
    // loads tests once whether every active lane works on one patch and
    // then loads through the scalar unit.
    void SetDomainPatchInput(SCInst* inst) { domainPatchInput = inst; }
    SCInst* GetDomainPatchInput() const { return domainPatchInput; }
    void EmitDomainDataFetch() override;

    // A pixel stage's ordered section (SCArdo4OrderedSection.cpp): the
    // blocks from the nearest common dominator of where it begins to the
    // nearest common post-dominator of that and where it ends, each of
    // their instructions flagged; true when the main function has one.
    struct OrderedRegion {
        explicit OrderedRegion(Arena* arena) : blocks(arena), copyBlocks(arena) {}
        ArenaVector<SCBlock*> blocks;
        SCBlock* entry = nullptr;
        SCBlock* exit = nullptr;
        // The copy that runs once per group of quads where waves overlap.
        ArenaVector<SCBlock*> copyBlocks;
        SCBlock* copyEntry = nullptr;
        SCBlock* copyExit = nullptr;
    };
    bool PrepareOrderedRegion();
    bool WantsStageRewrite() override { return PrepareOrderedRegion(); }
    const OrderedRegion* GetOrderedRegion() const { return orderedRegion; }
    // For global code motion, an instruction of the section stays inside
    // it: the entry block of its region (or of the region's copy), and the
    // first block of that region on the dominator chain from a candidate
    // up to the instruction's own block.
    SCBlock* GetRegionEntryBlock(const SCInst* inst) const;
    SCBlock* GetRegionScanStop(const SCInst* inst, SCBlock* candidate) const;
    // Builds the section's code around the region (SCArdo4OrderedEmission.cpp):
    // the wait for the waves it overlaps, the region as it stands when it
    // overlaps none, a copy of it run once per group of quads otherwise, and
    // the release after it.
    void EmitOrderedRegion();
    void RewriteStage() override { EmitOrderedRegion(); }
    // The first results of the region's instructions read outside it (or
    // of a kind that is always kept).
    void CollectRegionLiveOuts(ArenaVector<SCOperand*>& out);
    SCBlock* GetPlacementBlock(SCInst* inst) override { return GetRegionEntryBlock(inst); }
    SCBlock* GetPlacementLimit(SCInst* inst, SCBlock* candidate) override { return GetRegionScanStop(inst, candidate); }
    // The section's blocks name the block a merged one went into: its
    // instructions are there now, and code motion reads the section's
    // entry long after the merges of the graph's clean-up.
    void BlockMerged(SCBlock* into, SCBlock* gone) override;

private:
    void ComputeOrderedRegion(FuncRegion* func);
    void AlignOrderedRegion();
    OrderedRegion* orderedRegion = nullptr;
    SCDominanceInfo* dominance = nullptr;
    SCDominanceInfo* postDominance = nullptr;

    bool OnCullingPath() const;
    SCInst* FindExecInput() const;
    // The entry's definition of vector input register `reg` (made when
    // none covers it); the register's dword inside it to `offset`.
    SCInst* EnsureVectorInputDef(int32_t reg, int32_t* offset);

    SCInst* execInit = nullptr;
    SCInst* execMaskSource = nullptr;
    SCInst* esVectorInput2 = nullptr;
    SCInst* secondHalfCountInst = nullptr;
    SCInst* exitJump = nullptr;
    SCInst* handOver = nullptr;
    ArenaVector<SCInst*>* handOverValues = nullptr;
    SCInst* domainPatchInput = nullptr;
    uint8_t keepLsInput2 = 0, keepLsInput5 = 0, keepLsInput4 = 0;
    SCInst* valueTable[6] = {};
    uint32_t systemValueOffset = 0;
};

} // namespace sc
