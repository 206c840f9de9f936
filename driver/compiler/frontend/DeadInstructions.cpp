#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "DataShareAtomics.h"
#include "OpcodeInfo.h"
#include "OpcodeTable.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint64_t kWritesNothing = 0x44444444u;
constexpr int32_t kRegTypeConstant = 2;
constexpr int32_t kRegTypeEnc = 53;
constexpr int32_t kRegTypeLds = 85;
constexpr int32_t kRegTypeGds = 86;
constexpr int32_t kOpcodePopsBegin = 959;
constexpr int32_t kOpcodePopsEnd = 960;

struct OpcodeRange {
    int32_t first;
    int32_t last;
    int32_t target; // the form without return of `first`; the rest follow in order
};

int32_t MapThrough(const OpcodeRange* ranges, size_t count, int32_t opcode) {
    for (size_t i = 0; i < count; ++i) {
        if (opcode >= ranges[i].first && opcode <= ranges[i].last) return ranges[i].target + (opcode - ranges[i].first);
    }
    return opcode;
}

// Atomic data-share operations that hand back the old value, and the same
// operation when nobody reads it.
constexpr OpcodeRange kLdsForms[] = {
    {341, 353, 327}, {354, 354, 324}, {355, 355, 325}, {356, 356, 340}, {536, 548, 522},
    {549, 549, 521}, {550, 550, 535}, {713, 715, 710}, {719, 721, 716},
};
// Increment, decrement and masked-or have no such form here.
constexpr OpcodeRange kGdsForms[] = {
    {407, 409, 393}, {412, 418, 398}, {420, 420, 392}, {421, 421, 406}, {567, 569, 553},
    {572, 578, 558}, {580, 580, 552}, {581, 581, 566}, {725, 727, 722}, {731, 733, 728},
};

bool IsBlockMarker(const IRInst* inst) {
    const OpcodeInfo* info = inst->Info();
    return info && (info->Flag(1, 2) || info->Flag(1, 3));
}

} // namespace

int32_t LdsAtomicWithoutReturn(int32_t opcode) {
    return MapThrough(kLdsForms, sizeof(kLdsForms) / sizeof(kLdsForms[0]), opcode);
}

int32_t GdsAtomicWithoutReturn(int32_t opcode) {
    return MapThrough(kGdsForms, sizeof(kGdsForms) / sizeof(kGdsForms[0]), opcode);
}

bool CFG::RemoveDeadInstructions() {
    const int32_t run = deadRuns_++;
    const int32_t mark = NextVisitMark();
    // Rebasing instead of clearing: every count of the last run is at or
    // below the new base, so it reads as zero without touching it.
    useCountBase_ += 5 * static_cast<int32_t>(compiler_->InstructionIdsIssued());
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    auto* worklist = arena->New<ArenaVector<IRInst*>>(arena);

    // Roots flagged with bit 13 go first, so their operands are counted
    // before those of the plain roots.
    for (uint32_t sweep : {1u, 0u}) {
        ArenaHashSet::Iterator it(&markedInsts_);
        while (void* element = it.Next()) {
            auto* root = static_cast<IRInst*>(element);
            if (!(root->Flags() & IRInst::kFlagLive) || ((root->Flags() >> 13) & 1u) != sweep) continue;
            if (root->GetOperand(0)->component == kWritesNothing) continue;
            if (root->Visit() == mark) continue;
            root->SetVisit(mark);
            worklist->PushBack(root);
            while (!worklist->Empty()) {
                IRInst* inst = worklist->Back();
                worklist->PopBack();
                for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                    IRInst* def = inst->GetOperandDef(i);
                    if (!def) continue;
                    def->AddUse(useCountBase_);
                    if (def->Visit() == mark) continue;
                    def->SetVisit(mark);
                    worklist->PushBack(def);
                }
                // A phi part reads the parts below it for what it does not
                // write.
                IRInst* below = inst->Opcode() == IrPhi ? inst->PartLink() : nullptr;
                if (below && below->Visit() != mark) {
                    below->AddUse(useCountBase_);
                    below->SetVisit(mark);
                    worklist->PushBack(below);
                }
            }
        }
    }

    for (DListNode* node = head_.next; node != &tail_; node = node->next) {
        auto* block = static_cast<Block*>(node);
        IRInst* next = nullptr;
        for (DListNode* at = block->EntryMarker()->next; at && at != block->ExitMarker(); at = next) {
            auto* inst = static_cast<IRInst*>(at);
            next = static_cast<IRInst*>(at->next);
            if (!(inst->Flags() & IRInst::kFlagLive) || IsBlockMarker(inst)) continue;
            if (inst->Opcode() == kOpcodePopsBegin || inst->Opcode() == kOpcodePopsEnd) continue;
            if (inst->Visit() == mark || (inst->Flags() & IRInst::kFlagMarked)) continue;
            if (inst->Opcode() == IrProjection) {
                const Operand* source = inst->GetOperand(1);
                IRInst* def = source ? source->def : nullptr;
                if (def) {
                    const Operand* result = def->GetOperand(0);
                    int32_t type = result ? result->regType : source->regType;
                    int32_t mapped = def->Opcode();
                    if (type == kRegTypeLds) mapped = LdsAtomicWithoutReturn(mapped);
                    if (type == kRegTypeGds) mapped = GdsAtomicWithoutReturn(mapped);
                    if (mapped != def->Opcode()) {
                        // A form without a descriptor cannot be switched to
                        // half way; the compile says so.
                        if (!OpcodeTable::Find(static_cast<uint32_t>(mapped))) compiler_->RefuseConstruct(mapped);
                        def->SetOpcodeInfo(mapped, compiler_);
                    }
                }
            }
            const int32_t type = inst->GetOperand(0) ? inst->GetOperand(0)->regType : -1;
            inst->Remove();
            if (type != kRegTypeConstant && type != kRegTypeEnc) ++removedPerRun_[run < 31 ? run : 31];
        }
    }
    return true;
}

} // namespace sc
