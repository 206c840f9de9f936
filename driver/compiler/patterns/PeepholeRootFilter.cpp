#include "PeepholeRootFilter.h"

#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"

namespace sc {

bool PeepholeRootFilter::Slot::Has(uint32_t opcode) const {
    for (uint32_t k = 0; k < count; ++k)
        if (opcodes[k] == opcode) return true;
    return false;
}

void PeepholeRootFilter::Slot::Add(uint32_t opcode, bool& overflow) {
    if (Has(opcode)) return;
    if (count == kOpcodes) {
        overflow = true;
        return;
    }
    opcodes[count++] = static_cast<uint16_t>(opcode);
}

void PeepholeRootFilter::Build(const SCInst& root) {
    patternSources_ = static_cast<uint32_t>(root.srcs.Count());
    for (uint32_t d = 0; d < patternSources_ && d < kSlots; ++d) {
        slots_[d] = Slot{};
        const SCOperand* operand = root.srcs[d].operand;
        if (operand == nullptr) continue;
        const SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(*operand);
        if (desc == nullptr || (desc->flags & SCOpndPatternDescData::kSourceResult) == 0) continue;
        const SCInst* producer = operand->Definer();
        if (producer == nullptr || producer == &root) continue;
        // The opcodes the matcher accepts for the producer, whichever entry
        // of its list the attempt settles on.
        const SCInstPatternDescData* producerDesc = SCInstPatternDescData::Of(*producer);
        const bool exact = producerDesc != nullptr && producerDesc->exact;
        const ArenaVector<int32_t>* list = producerDesc != nullptr ? producerDesc->opcodeList : nullptr;
        Slot slot;
        bool overflow = false;
        const auto accept = [&](uint32_t opcode) {
            slot.Add(opcode, overflow);
            if (exact || opcode >= SCOpcodeInfo::kOpcodeCount) return;
            const uint32_t alternate = SCOpcodeInfo::Row(opcode).counterpart;
            if (alternate != SCOpcodeInfo::kNoOpcode) slot.Add(alternate, overflow);
        };
        if (list == nullptr || list->Size() == 0) {
            accept(producer->opcode);
        } else {
            for (uint32_t k = 0; k < list->Size(); ++k) accept(static_cast<uint32_t>(list->At(k)));
        }
        if (!overflow) slots_[d] = slot;
    }
}

PeepholeRootFilter::Sources::Sources(const SCInst& candidate) {
    count = static_cast<uint32_t>(candidate.srcs.Count());
    for (uint32_t i = 0; i < kSlots; ++i) {
        opcodes[i] = kNone;
        if (i >= count) continue;
        const SCOperand* operand = candidate.srcs[i].operand;
        if (operand == nullptr || SCOperand::IsNonRegisterKind(operand->kind)) continue;
        const SCInst* definer = operand->Definer();
        if (definer != nullptr && definer->opcode < kNone) opcodes[i] = static_cast<uint16_t>(definer->opcode);
    }
}

bool PeepholeRootFilter::MayMatch(const Sources& candidate, bool swapped) const {
    // The same slot pairing as the full match's source walk.
    for (uint32_t i = 0; i < patternSources_; ++i) {
        const uint32_t d = i < 2 && swapped ? 1 - i : i;
        if (d >= kSlots || slots_[d].count == 0) continue;
        // A tested slot is one of the first kSlots, and so is i.
        if (i >= candidate.count || candidate.opcodes[i] == Sources::kNone) return false;
        if (!slots_[d].Has(candidate.opcodes[i])) return false;
    }
    return true;
}

} // namespace sc
