// The instructions that read interface entries once the user-data layout is
// fixed: user-data value definitions at shader entry, and scalar loads that
// follow table pointers (and chains of extended tables) to the entry.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInterfaceTable.h"
#include "SCOpcodes.h"

namespace sc {

// Gives 32, which no 32-bit power of two can yield, for zero and for values that are not a power
// of two: 8 gives 3, while 12 & 11 is 8 and so gives 32. The scaling in EmitIndexedEntryValue uses
// that mark to choose between a shift and a multiplication.
uint32_t Log2OfPowerOfTwo(uint32_t n) {
    if (n == 0 || (n & (n - 1)) != 0) return 32;
    uint32_t bit = 0;
    while ((n >> bit) != 1) ++bit;
    return bit;
}

// Renumbers range by range: 1-10 become 0-9, 11-19 become 16-24 and 29-32 become 25-28, with
// single cases after that. A kind without a mapping gives 0, the number that kind 1 also has.
uint32_t SCInterfaceTable::DriverKindOfCompilerKind(uint32_t k) {
    if (k >= 1 && k <= 10) return k - 1;
    if (k >= 11 && k <= 19) return k + 5;
    if (k >= 29 && k <= 32) return k - 4;
    switch (k) {
    case 33: return 30;
    case 35: return 32;
    case 36: return 33;
    case 37: return 34;
    case 43: return 35;
    case 44: return 36;
    case 45: return 37;
    case 46: return 38;
    default: return 0;
    }
}

// Raises an error only while `strict` is set, which ResolveEntryKinds decides at its end.
// Otherwise a null entry passes through, and callers that cannot go on without it test again
// themselves.
void SCInterfaceTable::CheckEntryPresent(const void* entry) {
    if (strict && entry == nullptr) ir::RaiseError(*owner, kErrorMissingEntry);
}

// The list is created on first use in the instruction arena, so asking for its size also creates
// it.
ArenaVector<SCUserDataElement>& SCInterfaceTable::ExtendedElements() {
    if (extElementsOut_ == nullptr) {
        Arena& arena = ir::InstArena(*owner);
        extElementsOut_ = arena.New<ArenaVector<SCUserDataElement>>(&arena);
    }
    return *extElementsOut_;
}

// `after` takes precedence, and `block` is used only when it is null. Callers that emit a chain
// pass the instruction just placed as the next `after`, which keeps the chain in order.
SCInst* SCInterfaceTable::Place(SCInst* inst, SCInst* after, SCBlock* block) {
    if (after != nullptr) {
        SCBlock::InsertAfter(after->block, after, inst);
        return inst;
    }
    block->Append(inst);
    return inst;
}

// If `at` belongs to the run of header pseudos that opens its block, returns the last one of the
// run; otherwise returns `at` itself. With pseudos A, B, C in front, A gives C, so an ordinary
// instruction inserted behind the result does not split the run.
SCInst* SCInterfaceTable::BehindHeaderPseudos(SCInst* at) {
    SCInst* last = nullptr;
    bool inRun = false;
    for (SCInst* i = at->block->FirstInst(); i != nullptr && SCInst::IsHeaderPseudo(i->opcode); i = i->NextInBlock()) {
        last = i;
        inRun = inRun || i == at;
    }
    return inRun ? last : at;
}

// Prefers the widened address over the raw value; null when the entry has neither yet.
SCInst* SCInterfaceTable::AddressInst(const SCInterfaceBase* entry) {
    return entry->widenedInst != nullptr ? entry->widenedInst : entry->valueInst;
}

// Builds a load without placing it. A 16-byte address operand selects the descriptor form; a null
// address selects the plain form, and the caller then fills in operand 0 and corrects the opcode
// where needed.
SCInst* SCInterfaceTable::NewLoad(SCOperand* address, uint32_t bytes, uint32_t byteOffset) {
    const bool descriptor = address != nullptr && address->size == 16;
    SCInst* load = SCInst::Create(*owner, descriptor ? kLoadByDescriptor : kLoadByAddress);
    load->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*owner, OPERAND_SCALAR_TEMP)),
                 static_cast<int>(bytes));
    load->SetSrcOperand(0, address);
    load->SetSrcImmed(1, byteOffset);
    load->SetSrcImmed(2, 0);
    load->sourceLocation[0] = -2;
    load->sourceLocation[1] = 0;
    return load;
}

// Makes the instruction that defines the entry's user-data registers, or updates the one it
// already has. Start, dwords and element kind must be settled first, as they give the destination
// register, its size and the recorded kind. Two dwords with three elements, for instance, define 2
// * 3 * 4 = 24 bytes.
SCInst* SCInterfaceTable::EmitUserDataValue(SCInterfaceBase* entry, uint32_t value, SCBlock* block) {
    SCInst* old = entry->valueInst;
    SCInst* inst = old;
    const bool replacesCombine = old != nullptr && old->opcode == 307;
    const bool fresh = old == nullptr || replacesCombine;
    if (fresh) inst = SCInst::Create(*owner, kUserDataValue);
    const uint32_t bytes = entry->dwords * entry->elementCount * 4;
    inst->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(entry->start), static_cast<int>(bytes));
    // Only an Op0 instruction has these fields; a reused value of another class just gets its
    // destination updated.
    if (auto* op0 = dynamic_cast<SCInstInternalOp0*>(inst)) {
        op0->op0ArgA = entry->GetElementKind();
        op0->op0ArgB = value;
    }
    // A reused instruction keeps its place. New ones are appended while the block is built in
    // order, and otherwise go to its front so that they stand ahead of the code that reads them.
    if (fresh) {
        if (input_.inOrderBuild)
            block->Append(inst);
        else
            block->Prepend(inst);
    }
    entry->valueInst = inst;
    const uint32_t kind = entry->GetElementKind();
    if (kind == 11 || kind == 16 || kind == 44 || kind == 45 || kind == 46)
        ir::CurrentCFG(*owner)->FindOrAddInstById(inst);
    const bool pointerKind = (kind >= 11 && kind <= 19) || (kind >= 29 && kind <= 32) || kind == 36;
    // An entry emitted again keeps the widening that reads its definition
    // while it stays one dword, and loses it when it takes both.
    const SCInst* widened = entry->widenedInst;
    if (!pointerKind || entry->dwords != 1)
        entry->widenedInst = nullptr;
    else if (widened == nullptr || widened->GetSrcOperand(0) != inst->GetDst(0))
        entry->widenedInst = WidenPointer(inst);
    // The combine stood for the value while no register held it; what was
    // made to read it then reads the whole address. A widening may stand
    // behind the header pseudos, the combine among them: it moves behind it.
    // A combine removed already keeps its block but stands in no list.
    if (replacesCombine) {
        // Read only now because the widening has just been renewed or dropped above; taken
        // earlier, it could be the stale one.
        SCInst* address = AddressInst(entry);
        if (address != inst && old->block != nullptr && old->IsLinked()) {
            old->block->Unlink(old);
            SCBlock::InsertAfter(address->block, address, old);
        }
        // The combine is turned into a plain copy of the address, so its existing readers need no
        // change. EmitTableLoad follows such a copy when it looks for a load to reuse.
        old->SetSrcOperand(0, address->GetDst(0));
    }
    return inst;
}

// Builds an 8-byte address whose low half is the one-dword value. The high half comes from the
// upper four bytes of the program counter when option 203 is set, and otherwise from the fixed
// `tableAddressHigh`. The given instruction must already stand in a block, because everything new
// is inserted behind it.
SCInst* SCInterfaceTable::WidenPointer(SCInst* inst) {
    SCInst* combine = SCInst::Create(*owner, 307);
    combine->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*owner, OPERAND_SCALAR_TEMP)), 8);
    combine->SetSrcOperand(0, inst->GetDst(0));
    SCInst* last = inst;
    if (ir::TestOption(*owner, 203)) {
        // The program counter's read is no header pseudo: behind the run,
        // so the run stays whole for what is later put after it.
        SCInst* pc = SCInst::Create(*owner, 413);
        pc->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*owner, OPERAND_SCALAR_TEMP)), 8);
        pc->SetSrcImmed(0, 0);
        SCInst* at = BehindHeaderPseudos(inst);
        SCBlock::InsertAfter(at->block, at, pc);
        combine->SetSrcOperandSub(1, pc->GetDst(0), 4, 4, *owner, 0);
        last = pc;
    } else {
        combine->SetSrcImmed(1, input_.tableAddressHigh);
    }
    // With the program counter read, the combine has to follow that read and not just the pointer,
    // since it uses both.
    SCBlock::InsertAfter(last->block, last, combine);
    return combine;
}

// Returns the operand that holds the address of extended table `id`. A parent of 0 means the
// pointer sits in user data and needs no load. Otherwise the chain is walked from the wanted table
// outwards, while the code must run the other way. If table 3 lies in table 2 and table 2 in table
// 1, which is in user data, the load of 3 is placed first and the load of 2 is then inserted in
// front of it.
SCOperand* SCInterfaceTable::LoadPointerEntry(uint32_t id, SCInst* after, SCBlock* block) {
    SCInterfaceIdDescriptor* entry = FindEntry(11, id);
    CheckEntryPresent(entry);
    // An entry the layout put in a table it never made (more constant
    // buffers than user data holds, without extended tables) has nowhere to
    // be read from: the layout failed, whatever the strictness.
    if (entry == nullptr || (entry->parent == 0 && entry->valueInst == nullptr)) Fail();
    if (entry->parent == 0) return AddressInst(entry)->GetDst(0);
    SCInst* first = nullptr;
    SCInst* inner = nullptr;
    SCInterfaceIdDescriptor* current = entry;
    while (current != nullptr && current->parent != 0) {
        // The address is still unknown, as it comes from the parent met in the next round, so
        // `wide` and not the operand size selects the descriptor form.
        SCInst* load = NewLoad(nullptr, current->dwords * 4, current->start * 4);
        if (current->wide) load->opcode = kLoadByDescriptor;
        if (inner == nullptr)
            Place(load, after, block);
        else
            SCBlock::InsertBefore(inner->block, inner, load);
        SCInst* value = load;
        // Runs after the load has been placed, because the widening is inserted directly behind it
        // and so still ahead of the inner load that reads it.
        if (current->dwords == 1) value = WidenPointer(load);
        if (inner != nullptr) inner->SetSrcOperand(0, value->GetDst(0));
        if (first == nullptr) first = value;
        inner = load;
        current = FindEntry(11, current->parent);
        CheckEntryPresent(current);
        if (current == nullptr) Fail();
    }
    // The outermost load reads the pointer that user data holds, which completes the chain.
    if (current != nullptr && current->valueInst != nullptr) inner->SetSrcOperand(0, AddressInst(current)->GetDst(0));
    // `first` belongs to the table that was asked for; `inner` has meanwhile moved out to the far
    // end of the chain.
    return first->GetDst(0);
}

// `start` counts dwords within the parent table, so a start of 6 reads from byte 24. When `after`
// is null, the loads of the table pointer are appended before the load that uses them.
SCInst* SCInterfaceTable::LoadFromParent(SCInterfaceBase* entry, uint32_t bytes, SCInst* after, SCBlock* block) {
    SCOperand* table = LoadPointerEntry(entry->parent, after, block);
    SCInst* load = NewLoad(table, bytes, entry->start * 4);
    return Place(load, after, block);
}

// An entry in user data costs no instruction: its existing definition is returned, not widened.
SCInst* SCInterfaceTable::EmitEntryLoadUnwidened(SCInterfaceBase* entry, SCBlock* block) {
    CheckEntryPresent(entry);
    if (entry->parent == 0) return entry->valueInst;
    return LoadFromParent(entry, entry->dwords * entry->elementCount * 4, nullptr, block);
}

// Like the unwidened form, but a one-dword entry comes back as a full address. One from a table is
// widened here; one in registers was widened when EmitUserDataValue defined it, so that widening
// is reused.
SCInst* SCInterfaceTable::EmitEntryLoad(SCInterfaceBase* entry, SCBlock* block) {
    SCInst* inst = EmitEntryLoadUnwidened(entry, block);
    if (entry->parent != 0 && entry->dwords == 1) return WidenPointer(inst);
    return entry->parent == 0 && inst != nullptr ? AddressInst(entry) : inst;
}

// Yields the value of binding `id` for a constant id. It starts from the id's own entry if that is
// placed and immediate, and otherwise from the pointer for the whole kind, then follows one or two
// levels of tables. Null means that an entry of kind 5 is known only through its offset pieces, so
// there is no single value to return.
SCInst* SCInterfaceTable::EmitEntryValue(SCInterfaceKindDescriptor* kind, uint32_t id, uint32_t perTable,
                                         uint32_t count, SCBlock* block, SCInst* after) {
    CheckEntryPresent(kind);
    const uint32_t l = EntryDwords(kind->kind);
    SCInterfaceBase* source = kind;
    SCInterfaceIdDescriptor* entry = kind->FindEntry(id);
    if (entry != nullptr && entry->IsImmediateElement() && entry->placed)
        source = entry;
    else if (entry != nullptr && kind->kind == 5 && !entry->IsResolved() && entry->OffsetCount() > 0)
        return nullptr;
    // Entries of five to seven dwords are fetched as 32 bytes, the size of an eight-dword load;
    // four dwords stay at 16.
    const uint32_t bytes = (l >= 5 && l <= 7) ? 32 : l * 4;

    SCInst* value = AddressInst(source);
    if (source->parent != 0) {
        SCOperand* table = LoadPointerEntry(source->parent, after, block);
        // In this mode the caller gets the instruction that defines the table address, and the
        // entry itself is not loaded.
        if (ir::TestOption(*owner, 171) && source->GetElementKind() == 6) return table->Definer();
        // This load depends on nothing but the table pointer, so it goes right behind the
        // definition, past the header pseudos if the definition is one of them.
        if (after != nullptr) after = BehindHeaderPseudos(table->Definer());
        value = Place(NewLoad(table, bytes, source->start * 4), after, block);
        after = after ? value : nullptr;
    }

    const uint32_t elementKind = source->GetElementKind();
    // Each load reads the one before it, so `after` moves along with every load. The explicit
    // opcode replaces the choice NewLoad made from the operand size.
    auto loadFrom = [&](SCInst* base, bool descriptor, uint32_t size, uint32_t byteOffset) {
        SCInst* load = NewLoad(base->GetDst(0), size, byteOffset);
        load->opcode = descriptor ? kLoadByDescriptor : kLoadByAddress;
        Place(load, after, block);
        if (after != nullptr) after = load;
        return load;
    };
    if ((elementKind >= 12 && elementKind <= 19) || elementKind == 29) {
        // With several sub-tables the id is split. For id 10, four entries per table and eight
        // dwords each, the sub-table pointer is read at (10 / 4) * 8 = 16 and the entry at 8 * 2 *
        // 4 = 64. When one table holds the whole count, this step is skipped and the entry is read
        // directly at 10 * 8 * 4 = 320.
        if (perTable != count && perTable != 0) {
            SCInst* sub = loadFrom(value, false, source->descriptorEntries ? 16 : 8, (id / perTable) * 8);
            return loadFrom(sub, false, bytes, l * (id % perTable) * 4);
        }
        return loadFrom(value, source->wide != 0, bytes, id * l * 4);
    }
    // The pointer leads to a slot that holds the address of the array, so one extra load at offset
    // 0 comes before the indexed one.
    if (elementKind >= 30 && elementKind <= 32) {
        SCInst* indirect = loadFrom(value, source->wide != 0, source->descriptorEntries ? 16 : 8, 0);
        return loadFrom(indirect, source->descriptorEntries != 0, bytes, id * l * 4);
    }
    return value;
}

// Loads 16 bytes at a dword offset of the table that kind 13 points to. Without `reuse` the load
// is appended to the block; with it, an equal load near the pointer is returned if there is one,
// and otherwise a new one is placed close behind the pointer.
SCInst* SCInterfaceTable::EmitTableLoad(uint32_t dwordOffset, SCBlock* block, bool reuse) {
    SCInterfaceKindDescriptor* globalTable = Kind(13);
    CheckEntryPresent(globalTable);
    SCInst* pointer = EmitEntryLoad(globalTable, block);
    SCOperand* address = pointer->GetDst(0);
    if (reuse) {
        // The loads made before the layout read the combine that stood for
        // the address, a copy of it since the layout, above them. Only a
        // load above the first read still to resolve is sure to stand above
        // the one asking.
        const SCOperand* copied = nullptr;
        for (SCInst* i = pointer->NextInBlock(); i != nullptr && i->opcode != SCOpInterfaceRead; i = i->NextInBlock()) {
            if (i->opcode == 307 && i->SrcSlotCount() == 1 && i->GetSrcOperand(0) == address) copied = i->GetDst(0);
            const SCOperand* from = i->SrcSlotCount() > 0 ? i->GetSrcOperand(0) : nullptr;
            const SCOperand* offset = i->SrcSlotCount() > 1 ? i->GetSrcOperand(1) : nullptr;
            // A match needs the same address, directly or through the copy, the same immediate
            // byte offset and a single 16-byte result. Dword offset 3, for example, is compared as
            // 12.
            if (i->opcode == kLoadByAddress && i->GetDstCount() == 1 && i->GetDst(0)->size == 16 &&
                (from == address || (from != nullptr && from == copied)) && offset != nullptr &&
                offset->kind == OPERAND_IMMEDIATE && offset->payload == dwordOffset * 4u)
                return i;
        }
    }
    SCInst* load = NewLoad(address, 16, dwordOffset * 4);
    load->opcode = kLoadByAddress;
    if (!reuse) {
        block->Append(load);
        return load;
    }
    // Steps over the run of listed opcodes behind the pointer so that the new load does not land
    // among them; the first other opcode ends the run.
    SCInst* at = pointer;
    for (SCInst* i = pointer->NextInBlock(); i != nullptr; i = i->NextInBlock()) {
        const uint32_t op = i->opcode;
        if (!((op >= 295 && op <= 298) || op == 311 || op == 320)) break;
        at = i;
    }
    SCBlock::InsertAfter(at->block, at, load);
    return load;
}

// Registers are recorded relative to the first user-data register, table entries by their offset
// in the table. The last packed word keeps the count in the low 24 bits and the parent in the top
// 8, so four dwords in table 2 give 0x02000004.
void SCInterfaceTable::AppendElement(uint32_t compilerKind, uint32_t data, const SCInterfaceBase& entry,
                                     uint32_t count) {
    const uint32_t where = entry.parent == 0 ? entry.start - input_.firstUserDataRegister : entry.start;
    ExtendedElements().PushBack(SCUserDataElement{DriverKindOfCompilerKind(compilerKind), data, where,
                                                  (count & 0xffffff) | (entry.parent << 24), 0});
}

// Walks every kind, its ids and their pieces after placement. Entries in registers get their
// defining instruction and push `highest` up to one past their last register; entries in tables
// are recorded as extended elements unless strict mode is on. Pieces follow rules of their own.
void SCInterfaceTable::ResolveEntryKinds(uint32_t& highest, bool strictFlag, SCBlock* block) {
    const bool external = Flag(SCInterfaceLayoutInput::ExternalInterface);
    auto raise = [&highest](uint32_t end) {
        if (end > highest) highest = end;
    };
    for (uint32_t k = 0; k < kKindCount; ++k) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr) continue;
        const uint32_t ek = d->GetElementKind();
        // A kind-level pointer is emitted only if its element kind is one of the kind's own table,
        // indirect or direct forms. The ids below it are visited either way.
        const bool ownForm =
            ek != 0 && (ek == TableElementKind(k) || ek == IndirectElementKind(k) || ek == DirectElementKind(k));
        if (ownForm && d->placed) {
            if (d->parent == 0) {
                EmitUserDataValue(d, 0, block);
                raise(d->start + d->dwords);
            } else if (!strictFlag) {
                AppendElement(ek, 0, *d, d->dwords);
            }
        }
        for (uint32_t i = 0; i < d->EntryCount(); ++i) {
            SCInterfaceIdDescriptor* entry = d->EntryAt(i);
            if (entry->placed) {
                if (entry->parent == 0) {
                    EmitUserDataValue(entry, entry->id, block);
                    raise(entry->start + entry->elementCount * entry->dwords);
                } else if (!strictFlag) {
                    AppendElement(entry->GetElementKind(), entry->id & 0xffffff, *entry,
                                  entry->dwords * entry->elementCount);
                }
            }
            for (uint32_t j = 0; j < entry->OffsetCount(); ++j) {
                SCInterfaceOffsetDescriptor* piece = entry->OffsetAt(j);
                if (!piece->placed) continue;
                // Packs the component from bit 0, the offset in 18 bits from bit 2 and the id from
                // bit 20. Component 1, offset 3 and id 2 give 1 | 12 | 0x200000 = 0x20000d.
                const uint32_t data = piece->component | ((piece->offset & 0x3ffff) << 2) | (entry->id << 20);
                if (piece->parent != 0) {
                    if (!external) AppendElement(6, data, *piece, piece->dwords);
                } else if (piece->flagWord != 0 || external) {
                    EmitUserDataValue(piece, piece->offset, block);
                    raise(piece->start + piece->dwords);
                } else {
                    AppendElement(6, data, *piece, piece->dwords);
                }
            }
        }
    }
    // Set only after the walk; from here on CheckEntryPresent follows the new mode.
    strict = strictFlag ? 1 : 0;
    if (SCCFG* cfg = ir::CurrentCFG(*owner)) {
        // In strict mode the element counts are those the input supplied; otherwise the extended
        // count is the number of elements gathered so far.
        if (strictFlag) {
            cfg->driverElementCount = input_.userElementCount;
            cfg->extElementCount = input_.extElementCount;
        } else {
            cfg->extElementCount = ExtendedElements().Size();
        }
    }
}

// Replaces the immediate offset from NewLoad with an operand, for offsets known only at run time.
// The caller still has to place the load.
SCInst* SCInterfaceTable::NewLoadAt(SCOperand* address, uint32_t bytes, SCOperand* offset, bool descriptor) {
    SCInst* load = NewLoad(address, bytes, 0);
    load->opcode = descriptor ? kLoadByDescriptor : kLoadByAddress;
    load->SetSrcOperand(1, offset);
    return load;
}

// A scalar operation on an operand and another operand (or an immediate
// when the second operand is null).
SCInst* SCInterfaceTable::NewScalarOp(uint32_t opcode, SCOperand* a, SCOperand* b, uint32_t immB, int size) {
    SCInst* op = SCInst::Create(*owner, opcode);
    op->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*owner, OPERAND_SCALAR_TEMP)), size);
    op->SetSrcOperand(0, a);
    if (b != nullptr)
        op->SetSrcOperand(1, b);
    else
        op->SetSrcImmed(1, immB);
    return op;
}

// Counterpart of EmitEntryValue for an index computed at run time: the same table levels are
// followed, but the offsets are calculated by emitted scalar instructions. Presence is checked for
// the kind only, since no single id is known.
SCInst* SCInterfaceTable::EmitIndexedEntryValue(SCInterfaceKindDescriptor* kind, SCOperand* index,
                                                uint32_t constantOffset, uint32_t size, uint32_t perTable,
                                                uint32_t count, SCBlock* block, SCInst* after) {
    CheckEntryPresent(kind);
    const uint32_t l = EntryDwords(kind->kind);
    const uint32_t bytes = size != 0 ? size : ((l >= 5 && l <= 7) ? 32 : l * 4);
    // Advances `after` each time, so instructions appear in the order they are emitted even when
    // the first one was appended to the block.
    auto emit = [&](SCInst* inst) {
        Place(inst, after, block);
        after = inst;
        return inst;
    };

    // The offset arithmetic is scalar, so a vector-side index is first brought over. If its
    // definer, opcode 824, has an immediate source, that immediate is used directly and no move is
    // emitted.
    if (index != nullptr && SCOperand::IsVectorSideKind(index->kind)) {
        SCInst* def = index->Definer();
        if (def != nullptr && def->opcode == 824 && def->GetSrcKind(0) == OPERAND_IMMEDIATE) {
            index = def->GetSrcOperand(0);
        } else {
            SCInst* move = SCInst::Create(*owner, 922);
            move->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*owner, OPERAND_SCALAR_TEMP)),
                         4);
            move->SetSrcOperand(0, index);
            index = emit(move)->GetDst(0);
        }
    }
    // Folded in before any scaling, so the constant counts entries and not bytes.
    if (constantOffset != 0) index = emit(NewScalarOp(329, index, nullptr, constantOffset))->GetDst(0);

    SCInst* pointer = AddressInst(kind);
    if (kind->parent != 0) {
        SCOperand* table = LoadPointerEntry(kind->parent, after, block);
        // A pointer loaded from a table was placed after `after`; one in user
        // data is defined at the top of the entry block, ahead of the index.
        if (after != nullptr && FindEntry(11, kind->parent)->parent != 0) after = table->Definer();
        pointer = emit(NewLoad(table, kind->dwords * 4, kind->start * 4));
        if (kind->wide) pointer->opcode = kLoadByDescriptor;
    }
    const uint32_t ek = kind->GetElementKind();
    // Up to kind 11 there is no indexed load: the caller receives the pointer or value as it is.
    if (ek <= 11) return pointer;

    // Turns an entry number into a byte offset. Entries of eight dwords are 32 bytes and use a
    // shift by 5; three dwords make 12 bytes, which is no power of two, and are multiplied.
    auto scaled = [&](SCOperand* value, uint32_t factor) {
        const uint32_t shift = Log2OfPowerOfTwo(factor);
        if (shift < 32) return emit(NewScalarOp(431, value, nullptr, shift))->GetDst(0);
        return emit(NewScalarOp(452, value, nullptr, factor))->GetDst(0);
    };
    if (ek >= 12 && ek <= 19) {
        const uint32_t entryBytes = l * 4;
        // Splits the index by shift and mask, which relies on `perTable` being a power of two. For
        // index 10 with four 32-byte entries per table, the quotient 2 gives pointer offset 16, or
        // 32 with wide pointers, and the remainder 10 & 3 = 2 gives entry offset 64.
        if (perTable != count && perTable != 0) {
            SCOperand* q = emit(NewScalarOp(433, index, nullptr, Log2OfPowerOfTwo(perTable)))->GetDst(0);
            SCOperand* qBytes = emit(NewScalarOp(431, q, nullptr, kind->wide ? 4 : 3))->GetDst(0);
            SCInst* sub =
                emit(NewLoadAt(pointer->GetDst(0), kind->descriptorEntries ? 16 : 8, qBytes, kind->wide != 0));
            SCOperand* r = emit(NewScalarOp(338, index, nullptr, perTable - 1))->GetDst(0);
            SCOperand* rBytes = scaled(r, entryBytes);
            return emit(NewLoadAt(sub->GetDst(0), bytes, rBytes, kind->descriptorEntries != 0));
        }
        SCOperand* offset = scaled(index, entryBytes);
        return emit(NewLoadAt(pointer->GetDst(0), bytes, offset, kind->wide != 0));
    }
    if (ek >= 30 && ek <= 32) {
        SCInst* indirect = emit(NewLoad(pointer->GetDst(0), 8, 0));
        indirect->opcode = kind->wide ? kLoadByDescriptor : kLoadByAddress;
        SCInst* shift = SCInst::Create(*owner, 431);
        shift->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*owner, OPERAND_SCALAR_TEMP)), 4);
        shift->SetSrcImmed(0, kind->descriptorEntries ? 2 : 1);
        shift->SetSrcOperand(1, index);
        emit(shift);
        return emit(NewLoadAt(indirect->GetDst(0), kind->descriptorEntries ? 16 : 8, shift->GetDst(0),
                              kind->descriptorEntries != 0));
    }
    return pointer;
}

// Climbs from the block to the enclosing function region. In the main function, or outside any
// function, the instruction itself is returned. Elsewhere a copy is put at the front of the
// function's header, where it precedes the rest of that block; each call makes another copy, so
// callers should keep the result.
SCInst* SCInterfaceTable::RematerializeInFunction(SCBlock* block, SCInst* inst) {
    CFRegion* r = block->region;
    while (r != nullptr && !r->IsFunc()) r = r->parent;
    if (r == nullptr || static_cast<FuncRegion*>(r)->mainMarker) return inst;
    SCInst* copy = inst->CloneWithOperands(ir::InstArena(*owner), *owner);
    r->header->Prepend(copy);
    return copy;
}

} // namespace sc
