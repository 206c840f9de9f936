/*
 * Works out from a pattern's root a set of cheap tests for a candidate, to be asked before a full
 * match. Build gathers the tests for the root's sources, lets BuildReaches add tests on what the
 * writers of those sources read, and lays them out for two orders: way 0 as written, way 1 with
 * the first two sources exchanged. Sources boils a candidate down to writers, opcodes and a
 * signature with one byte per slot. Where a test cannot be stated or decided it is left out, so
 * passing does not prove a match.
 */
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

// Repeats take no room. Once the list is full a new opcode is dropped and overflow is set, which
// tells the caller that the list is incomplete.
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
    // The binding key of each root source bound by id, to find the sources
    // that must be one value.
    const SCOpndPatternDescData* keys[kSlots] = {};
    // Sources from kSlots on get no test. The slot is reset before the early exits, so a missing
    // operand leaves it accepting anything.
    for (uint32_t d = 0; d < patternSources_ && d < kSlots; ++d) {
        slots_[d] = Slot{};
        fixed_[d] = Fixed{};
        const SCOperand* operand = root.srcs[d].operand;
        if (operand == nullptr) continue;
        const SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(*operand);
        // The operand tests of the full match that need no list; a lane-mask
        // immediate's width is the target's, so either width passes.
        Fixed& fixed = fixed_[d];
        // An operand without a descriptor is taken literally: an immediate must have this payload
        // and another operand this kind, while OPERAND_NONE sets no condition.
        if (desc == nullptr) {
            if (operand->IsImmediate()) {
                fixed.test = Fixed::kImmediate;
                fixed.value = operand->payload;
            } else if (operand->kind != OPERAND_NONE) {
                fixed.test = Fixed::kKind;
                fixed.kind = operand->kind;
            }
            continue;
        }
        if ((desc->flags & SCOpndPatternDescData::kImmediateValue) != 0) {
            if (!desc->valueIsLaneMask) {
                fixed.test = Fixed::kImmediate;
                fixed.value = desc->number;
            } else {
                fixed.test = Fixed::kLaneMask;
                fixed.value = desc->laneMask ? 1 : 0;
            }
        } else if (operand->kind != OPERAND_NONE && desc->kindList == nullptr) {
            fixed.test = Fixed::kKind;
            fixed.kind = operand->kind;
        }
        if ((desc->flags & (SCOpndPatternDescData::kSourceResult | SCOpndPatternDescData::kBoundById)) != 0) {
            // Operands linked to the same descriptor share its address as their key, so comparing
            // pointers is enough to see that they stand for one value.
            const SCOpndPatternDescData* key = desc->link ? SCOpndPatternDescData::Of(*desc->link) : desc;
            keys[d] = key;
            // Looking at lower slots alone tests a pair once, from its later member. In a pattern
            // that reads x in slots 0 and 1, slot 1 gets sameAs 0 and slot 0 keeps kSlots, which
            // means no partner.
            for (uint32_t e = 0; e < d && key != nullptr; ++e) {
                if (keys[e] == key) {
                    fixed.sameAs = static_cast<uint8_t>(e);
                    break;
                }
            }
        }
        if (desc == nullptr || (desc->flags & SCOpndPatternDescData::kSourceResult) == 0) continue;
        const SCInst* producer = operand->Definer();
        // Opcode tests need a writer inside the pattern other than the root itself.
        if (producer == nullptr || producer == &root) continue;
        // The opcodes the matcher accepts for the producer, whichever entry
        // of its list the attempt settles on.
        const SCInstPatternDescData* producerDesc = SCInstPatternDescData::Of(*producer);
        const bool exact = producerDesc != nullptr && producerDesc->exact;
        const ArenaVector<int32_t>* list = producerDesc != nullptr ? producerDesc->opcodeList : nullptr;
        Slot slot;
        bool overflow = false;
        // The alternates follow the same rule by which the index files root opcodes. For a list of
        // A and B where A has the alternate C, the slot holds A, C and B.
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
        // A list that overflowed is thrown away whole, because a partial one would refuse writers
        // the pattern accepts. The count then stays 0, which stands for no opcode test.
        if (!overflow) slots_[d] = slot;
    }
    BuildReaches(root, keys);
    // Only the slots up to the last one with a test are walked; the first
    // two go together, as a swap exchanges them.
    tested_ = 0;
    for (uint32_t d = 0; d < patternSources_ && d < kSlots; ++d) {
        if (slots_[d].count != 0 || fixed_[d].test != Fixed::kAny || fixed_[d].sameAs != kSlots) tested_ = d + 1;
    }
    // With a test on pattern slot 0 alone, the exchanged order applies it to candidate slot 1.
    // Stopping at one slot would lose the test in way 1.
    if (tested_ == 1 && patternSources_ >= 2) tested_ = 2;
    for (uint32_t way = 0; way < 2; ++way) {
        checkCount_[way] = 0;
        for (uint32_t i = 0; i < tested_; ++i) {
            // Here i is the candidate's slot and d the pattern's, so in way 1 candidate slot 0 is
            // held against pattern slot 1.
            const uint32_t d = i < 2 && way == 1 ? 1 - i : i;
            const Fixed& fixed = fixed_[d];
            if (slots_[d].count == 0 && fixed.test == Fixed::kAny && fixed.sameAs == kSlots) continue;
            // The partner is translated to a candidate slot as well: a pattern slot 2 that must
            // equal slot 0 is compared with candidate slot 1 in way 1.
            const uint32_t e = fixed.sameAs < 2 && way == 1 ? 1 - fixed.sameAs : fixed.sameAs;
            checks_[way][checkCount_[way]++] =
                Check{static_cast<uint8_t>(i), static_cast<uint8_t>(d), static_cast<uint8_t>(e)};
        }
        // What each check refuses of a candidate slot's kind of value: a
        // writer of no listed opcode (and no writer at all), a register
        // where the pattern fixes an immediate.
        signature_[way] = ~0u;
        for (uint32_t n = 0; n < checkCount_[way]; ++n) {
            const Check& check = checks_[way][n];
            const Slot& slot = slots_[check.d];
            uint8_t allowed = 0xFF;
            if (slot.count != 0) {
                allowed = 0;
                // One byte has far fewer bits than there are opcodes, so different opcodes can
                // share a bit. The signature can rule a writer out but cannot confirm it.
                for (uint32_t k = 0; k < slot.count; ++k) allowed |= WriterBit(slot.opcodes[k]);
            } else if (fixed_[check.d].test == Fixed::kImmediate || fixed_[check.d].test == Fixed::kLaneMask) {
                // The no-writer bit is allowed too, because Sources gives it to a missing operand
                // and an immediate may be optional.
                allowed = kImmediateBit | kNoWriterBit;
            }
            // This narrows byte i and leaves the others: for slot 1 with allowed 0x05 the mask is
            // 0xFFFF05FF.
            signature_[way] &= ~(0xFFu << (8 * check.i)) | (static_cast<uint32_t>(allowed) << (8 * check.i));
        }
    }
}

// The binding key of an operand the full match compares with what it bound
// before; null for one it does not.
static const SCOpndPatternDescData* BindingKey(const SCOperand* operand) {
    const SCOpndPatternDescData* desc = operand != nullptr ? SCOpndPatternDescData::Of(*operand) : nullptr;
    if (desc == nullptr ||
        (desc->flags & (SCOpndPatternDescData::kSourceResult | SCOpndPatternDescData::kBoundById)) == 0)
        return nullptr;
    // Build forms its keys by the same rule, which lets BuildReaches compare the two sets by
    // address.
    return desc->link ? SCOpndPatternDescData::Of(*desc->link) : desc;
}

// An immediate the full match asks a source to be, whatever the target:
// one written into the pattern, or a value the pattern fixes.
static bool FixedImmediate(const SCOperand* operand, uint64_t& value) {
    if (operand == nullptr) return false;
    const SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(*operand);
    if (desc == nullptr) {
        // The value is stored even when the answer is no, so it may be used only after a true
        // result.
        value = operand->payload;
        return operand->IsImmediate();
    }
    if ((desc->flags & SCOpndPatternDescData::kImmediateValue) == 0 || desc->valueIsLaneMask) return false;
    value = desc->number;
    return true;
}

// A reach says that source j of the writer in candidate slot i must be a given immediate or the
// value in candidate slot e. Take a root (a*b)+a whose two reads of a share a key: way 0 gets i=0,
// j=0, e=1 and way 1 gets i=1, j=0, e=0. The keys must already be filled in by Build.
void PeepholeRootFilter::BuildReaches(const SCInst& root, const SCOpndPatternDescData* const* keys) {
    reachCount_[0] = reachCount_[1] = 0;
    const uint32_t slots = patternSources_ < kSlots ? patternSources_ : kSlots;
    for (uint32_t d = 0; d < slots; ++d) {
        const SCOperand* operand = root.srcs[d].operand;
        const SCOpndPatternDescData* desc = operand != nullptr ? SCOpndPatternDescData::Of(*operand) : nullptr;
        if (desc == nullptr || (desc->flags & SCOpndPatternDescData::kSourceResult) == 0) continue;
        const SCInst* producer = operand->Definer();
        if (producer == nullptr || producer == &root) continue;
        // A writer two root sources share is bound through the first of
        // them only; the sources' own test covers the second.
        bool shared = false;
        for (uint32_t o = 0; o < slots && !shared; ++o) {
            const SCOperand* other = root.srcs[o].operand;
            shared = o != d && other != nullptr && other->Definer() == producer;
        }
        if (shared) continue;
        const auto add = [&](uint32_t j, uint32_t e, uint64_t value) {
            for (uint32_t way = 0; way < 2; ++way) {
                // Reaches beyond the capacity are dropped, which weakens the filter but refuses
                // nothing extra.
                if (reachCount_[way] == kReaches) continue;
                const auto candidateSlot = [way](uint32_t slot) { return slot < 2 && way == 1 ? 1 - slot : slot; };
                // An e of kSlots marks a comparison with the immediate in value instead of with
                // another slot.
                reaches_[way][reachCount_[way]++] =
                    Reach{static_cast<uint8_t>(candidateSlot(d)), static_cast<uint8_t>(j),
                          static_cast<uint8_t>(e == kSlots ? kSlots : candidateSlot(e)), value};
            }
        };
        const auto producerSources = static_cast<uint32_t>(producer->srcs.Count());
        for (uint32_t j = 0; j < producerSources; ++j) {
            const SCOperand* source = producer->srcs[j].operand;
            uint64_t immediate = 0;
            if (FixedImmediate(source, immediate)) {
                add(j, kSlots, immediate);
                continue;
            }
            const SCOpndPatternDescData* key = BindingKey(source);
            if (key == nullptr) continue;
            // There is no early stop: if several root slots hold this key, the writer's source is
            // tied to each of them.
            for (uint32_t e = 0; e < slots; ++e)
                if (e != d && keys[e] == key) add(j, e, 0);
        }
    }
}

// Reaches are judged one by one, so two of them may pass by assuming opposite source orders in the
// same writer. Settling that is left to the full match.
bool PeepholeRootFilter::Reaches(const Sources& candidate, uint32_t way) const {
    const Reach* reaches = reaches_[way];
    for (uint32_t n = 0; n < reachCount_[way]; ++n) {
        const Reach& reach = reaches[n];
        const SCInst* writer = candidate.definers[reach.i];
        const SCOperand* value = reach.e < kSlots ? candidate.operands[reach.e] : nullptr;
        // Without a known writer, or without the operand to compare with, nothing can be said and
        // the reach is passed over.
        if (writer == nullptr || (reach.e < kSlots && value == nullptr)) continue;
        const auto sourceOf = [writer](uint32_t k) {
            return k < writer->srcs.Count() ? writer->srcs[k].operand : nullptr;
        };
        const auto agrees = [&](const SCOperand& read) {
            return value != nullptr ? SameValue(read, *value) : read.IsImmediate() && read.payload == reach.value;
        };
        // A missing source binds nothing the full match would compare, and
        // an optional immediate may be missing.
        const SCOperand* read = sourceOf(reach.j);
        if (read == nullptr || agrees(*read)) continue;
        // A commutative writer may hold its first two sources the other way round. If source 0
        // should be a and the writer is b*a, slot 0 disagrees but slot 1 agrees, so the candidate
        // stays. A source from slot 2 on, or an opcode outside the table, gets no second try.
        if (reach.j >= 2 || writer->opcode >= SCOpcodeInfo::kOpcodeCount ||
            SCOpcodeInfo::Row(writer->opcode).commutative == 0)
            return false;
        read = sourceOf(1u - reach.j);
        if (read != nullptr && !agrees(*read)) return false;
    }
    return true;
}

// Each slot sets a single bit in its own byte of the signature. Slots past the candidate's last
// source count as having no writer, just like empty ones and registers without a definer.
PeepholeRootFilter::Sources::Sources(const SCInst& candidate) {
    count = static_cast<uint32_t>(candidate.srcs.Count());
    for (uint32_t i = 0; i < kSlots; ++i) {
        opcodes[i] = kNone;
        uint8_t bit = kNoWriterBit;
        if (i < count) {
            const SCOperand* operand = candidate.srcs[i].operand;
            operands[i] = operand;
            if (operand != nullptr && operand->IsImmediate()) {
                bit = kImmediateBit;
            } else if (operand != nullptr && !SCOperand::IsNonRegisterKind(operand->kind)) {
                const SCInst* definer = operand->Definer();
                // kNone marks a slot without a known writer, so an opcode must lie below it to be
                // stored as itself in the narrow field.
                if (definer != nullptr && definer->opcode < kNone) {
                    opcodes[i] = static_cast<uint16_t>(definer->opcode);
                    definers[i] = definer;
                    bit = WriterBit(definer->opcode);
                }
            }
        }
        signature |= static_cast<uint32_t>(bit) << (8 * i);
    }
}

} // namespace sc
