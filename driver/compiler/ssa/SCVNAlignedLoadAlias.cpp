// Buffer loads whose constant addresses fall in one 16-byte block share an
// alias number: code motion couples such loads, which one wider load can
// serve. The alias is a value of its own kind (its key's alias flag), so it
// never meets the value it stands beside.
#include "IRContext.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCSCCVN.h"
#include "support/Arena.h"

#include <cstring>
#include <new>

namespace sc {

namespace {

// A load through an offset alone (no index), with the flag that follows the
// enable flags, whose first two sources are immediates.
bool HasAlignableAddress(const SCInst& inst) {
    if (!inst.IsBuffer() || !inst.IsLoad()) return false;
    const auto* load = dynamic_cast<const SCInstMemBuf*>(&inst);
    if (load == nullptr || load->idxen != 0 || load->offen == 0 || load->bufferFlagA == 0) return false;
    if (inst.SrcSlotCount() < 2) return false;
    const SCOperand* first = inst.GetSrcOperand(0);
    const SCOperand* second = inst.GetSrcOperand(1);
    return first != nullptr && first->IsImmediate() && second != nullptr && second->IsImmediate();
}

} // namespace

const SC_CurrentValue* SC_SCCVN::AlignedLoadAlias(const SC_CurrentValue* v) const {
    const auto it = aliases_.find(v);
    return it == aliases_.end() ? nullptr : it->second;
}

void SC_SCCVN::AddAlignedLoadAlias(SC_CurrentValue* v) {
    SCInst* inst = v->dst != nullptr ? v->dst->Definer() : nullptr;
    if (inst == nullptr || !HasAlignableAddress(*inst) || v->key->count == 0) return;
    const uint32_t count = v->key->count;
    const size_t entryBytes = sizeof(SC_ValueKeyOperand) * count;
    char* block = static_cast<char*>(arena_.Alloc(sizeof(SC_CurrentValue) + sizeof(SC_ValueKey) + entryBytes));
    auto* a = new (block) SC_CurrentValue();
    auto* key = new (block + sizeof(SC_CurrentValue)) SC_ValueKey(*v->key);
    auto* entries = reinterpret_cast<SC_ValueKeyOperand*>(block + sizeof(SC_CurrentValue) + sizeof(SC_ValueKey));
    std::memcpy(entries, v->key->ordered, entryBytes);
    key->entries = entries;
    key->ordered = entries;
    key->aliasFlag = 1;
    // The alias is keyed by the opcode, the result and the sources alone: a
    // load's own property keeps it apart from every other load.
    key->property = nullptr;
    entries[0].valueNumber = ConstantNumber(inst->GetSrcOperand(0)->payload & ~uint64_t{0xf},
                                            SCOpcodeInfo::Row(inst->opcode).srcTypeClass, inst->SrcSlotSize(0));
    a->valueNumber = v->valueNumber;
    a->dst = v->dst;
    a->key = key;
    a->hash = ValueKeyHash(*key);
    SC_CurrentValue* equal =
        CurTable().FindNewest(a->hash, [&](const SC_CurrentValue* e) { return ValueKeyCompare(*key, *e->key) == 0; });
    if (equal != nullptr)
        a->valueNumber = equal->valueNumber;
    else
        AssignValueNumber(a);
    aliases_[v] = a;
}

} // namespace sc
