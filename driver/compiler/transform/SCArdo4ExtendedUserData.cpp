// A merged program's second half receives its user data in memory when the
// driver passes it there (the stage's flag 0x800, the user data not split
// between the halves): the first user-data register on is loaded from the
// pointer in s0-s1 right after the EXEC set-up, 16 dwords at most per load:
//
//   n = 16   op426 s[r0:r0+15], P, 0
//   n = 17   op426 s[r0:r0+15], P, 0;  op426 s[r0+16], P, 64
//   n = 20   op426 s[r0:r0+15], P, 0;  op426 s[r0+16:r0+19], P, 64
//   n = 5    op426 s[r0:r0+7], P, 0    (the next power of two)
//
// A program that reads none of its user data through the registers needs
// none of it: its count goes to zero.
#include "SCArdo4Transform.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpUserDataValue = 297;
constexpr uint32_t kOpLoadByAddress = 426;
// Option 183: the user data is split between the two halves.
constexpr uint32_t kOptionSplitUserData = 183;
constexpr uint32_t kDwordsPerLoad = 16;
// Two loads at most: the user data of a stage is 32 dwords at most.
constexpr uint32_t kMaxDwords = 2 * kDwordsPerLoad;

// The kinds a user-data value of the entry can have that are passed in
// the registers the loads fill (1-43 but the table pointers and the values
// the hardware or the driver places elsewhere).
bool ReadsLoadedUserData(uint32_t kind) {
    if (kind < 1 || kind > 43) return false;
    if (kind == 4 || kind == 11 || kind == 16 || kind == 34) return false;
    return !(kind >= 20 && kind <= 28) && !(kind >= 38 && kind <= 42);
}

uint32_t PowerOfTwoAtLeast(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p *= 2;
    return p;
}

} // namespace

void SCArdo4Transform::LoadExtendedUserData() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr) return;
    const uint32_t hw = info->HwStageWord();
    if (hw != kHwHs && hw != kHwGs) return;
    const SCStageDescriptor* descriptor = info->descriptor;
    if (descriptor == nullptr || (descriptor->flags & SCStageDescriptor::UserDataInMemory) == 0) return;
    if (ir::TestOption(*compiler, kOptionSplitUserData) || info->userDataDwordsInMemory == 0) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* entry = cfg.MainFuncEntry();
    if (entry == nullptr) return;
    bool reads = false;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr && !reads; inst = inst->NextInBlock()) {
        const auto* value = dynamic_cast<const SCInstInternalOp0*>(inst);
        reads = value != nullptr && inst->opcode == kOpUserDataValue && ReadsLoadedUserData(value->op0ArgA);
    }
    if (!reads) {
        info->userDataDwordsInMemory = 0;
        return;
    }
    uint32_t n = info->userDataDwordsInMemory;
    SCInst* pointer = cfg.MarkedSlot(hw == kHwGs ? kSlotUserDataPointerEsGs : kSlotUserDataPointerLsHs);
    // Without the pointer, or with more than the registers hold, the loads
    // cannot be made: never a program that reads user data it lacks, nor a
    // load the hardware does not have.
    if (pointer == nullptr || n > kMaxDwords)
        compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(kOpLoadByAddress));

    const int32_t first = static_cast<int32_t>(ir::Target(*compiler).FirstUserDataRegister());
    SCInst* after = execInit;
    int32_t reg = first;
    uint32_t offset = 0;
    auto load = [&](uint32_t dwords) {
        SCInst* inst = SCInst::Create(*compiler, kOpLoadByAddress);
        inst->SetDst(0, OPERAND_SCALAR_REG, reg, static_cast<int>(4 * dwords));
        inst->SetSrcOperand(0, pointer->GetDst(0));
        inst->SetSrcImmed(1, offset);
        inst->SetSrcImmed(2, 0);
        if (after != nullptr && after->block == entry)
            SCBlock::InsertAfter(entry, after, inst);
        else
            entry->InsertAfterHeaderPseudos(inst);
        cfg.FindOrAddInstById(inst);
        after = inst;
        return inst;
    };
    if (n > kDwordsPerLoad) {
        load(kDwordsPerLoad);
        n -= kDwordsPerLoad;
        reg += static_cast<int32_t>(kDwordsPerLoad);
        offset = 4 * kDwordsPerLoad;
    }
    const uint32_t dwords = PowerOfTwoAtLeast(n);
    load(dwords);
    const uint32_t end = static_cast<uint32_t>(reg) + dwords;
    info->numSgprs = std::max(info->numSgprs, end);
}

} // namespace sc
