#include "SCInterfaceTable.h"

#include "IRContext.h"
#include "SCInst.h"

#include <cstring>

namespace sc {

namespace {

struct KindRow {
    uint32_t dwords;
    uint32_t direct;
    uint32_t table;
    uint32_t indirect;
    uint32_t pointerRegisters;
};

// Per interface kind: dwords per entry, direct, table-pointer and indirect
// element kinds, and the registers of the table pointer.
constexpr KindRow kKinds[SCInterfaceTable::kKindCount] = {
    {8, 1, 12, 30, 2}, {4, 2, 14, 0, 2}, {8, 5, 18, 32, 2}, {8, 0, 13, 31, 2}, {4, 0, 16, 0, 2},  {4, 3, 15, 0, 2},
    {1, 8, 8, 0, 1},   {1, 9, 9, 0, 1},  {2, 11, 11, 0, 2}, {4, 0, 17, 0, 2},  {1, 10, 10, 0, 1}, {2, 29, 29, 0, 2},
    {1, 7, 0, 0, 1},   {2, 0, 19, 0, 2}, {1, 33, 0, 0, 1},  {1, 35, 0, 0, 1},  {2, 0, 36, 0, 2},  {1, 37, 0, 0, 1},
    {2, 44, 0, 0, 2},  {1, 45, 0, 0, 1}, {1, 46, 0, 0, 1},
};

// The kinds that entries are laid out for, in the order every step uses.
constexpr uint32_t kEntryKindOrder[] = {0, 1, 2, 5, 4, 3, 9, 15, 17, 18, 19, 20};

uint32_t MinU(uint32_t a, uint32_t b) { return a < b ? a : b; }

} // namespace

SCInterfaceTable::SCInterfaceTable(MachineSession& compiler, const SCInterfaceLayoutInput& input)
    : owner(&compiler), input_(input) {}

void SCInterfaceTable::Fail() { ir::RaiseError(*owner, kErrorLayout); }

SCInterfaceKindDescriptor* SCInterfaceTable::GetKindDescriptor(uint32_t kind) {
    if (kinds_[kind] == nullptr) kinds_[kind] = ir::InstArena(*owner).New<SCInterfaceKindDescriptor>(kind, this);
    return kinds_[kind];
}

SCInterfaceIdDescriptor* SCInterfaceTable::FindEntry(uint32_t kind, uint32_t id) const {
    const SCInterfaceKindDescriptor* d = Kind(kind);
    return d ? d->FindEntry(id) : nullptr;
}

SCInterfaceOffsetDescriptor* SCInterfaceTable::FindOffsetEntry(uint32_t kind, uint32_t id, uint32_t offset) const {
    const SCInterfaceIdDescriptor* entry = FindEntry(kind, id);
    return entry ? entry->FindOffset(offset) : nullptr;
}

uint32_t SCInterfaceTable::EntryDwords(uint32_t kind) const {
    if (kind >= kKindCount) return 0;
    if ((kind == 0 || kind == 2 || kind == 3) && Flag(SCInterfaceLayoutInput::SevenDwordImageSRD)) return 7;
    return kKinds[kind].dwords;
}

uint32_t SCInterfaceTable::PointerRegisters(uint32_t kind) const {
    if (Flag(SCInterfaceLayoutInput::UserDataDwordPtr)) return kind == 8 ? 2 : 1;
    return kind < kKindCount ? kKinds[kind].pointerRegisters : 2;
}

uint32_t SCInterfaceTable::DirectElementKind(uint32_t kind) { return kind < kKindCount ? kKinds[kind].direct : 0; }

uint32_t SCInterfaceTable::TableElementKind(uint32_t kind) { return kind < kKindCount ? kKinds[kind].table : 0; }

uint32_t SCInterfaceTable::IndirectElementKind(uint32_t kind) { return kind < kKindCount ? kKinds[kind].indirect : 0; }

uint32_t SCInterfaceTable::InterfaceKindOfDriverKind(uint32_t driverKind) {
    static const uint32_t kLow[] = {0, 1, 5, 4, 2, 5, 12, 6, 7, 10};
    static const uint32_t kPointers[] = {8, 0, 3, 1, 5, 4, 9, 2, 13, 11, 0, 3, 2};
    if (driverKind <= 9) return kLow[driverKind];
    if (driverKind >= 16 && driverKind <= 28) return kPointers[driverKind - 16];
    switch (driverKind) {
    case 30: return 14;
    case 32: return 15;
    case 33: return 16;
    case 34: return 17;
    case 35: return 0;
    case 36: return 18;
    case 37: return 19;
    case 38: return 20;
    default: return kKindCount;
    }
}

uint32_t SCInterfaceTable::CompilerKindOfDriverKind(uint32_t driverKind) {
    if (driverKind <= 9) return driverKind + 1;
    if (driverKind >= 16 && driverKind <= 24) return driverKind - 5;
    if (driverKind >= 25 && driverKind <= 28) return driverKind + 4;
    switch (driverKind) {
    case 30: return 33;
    case 32: return 35;
    case 33: return 36;
    case 34: return 37;
    case 35: return 43;
    case 36: return 44;
    case 37: return 45;
    case 38: return 46;
    default: return 0;
    }
}

SCInterfaceTable::RegisterMap* SCInterfaceTable::NewRegisterMap() {
    Arena& arena = ir::InstArena(*owner);
    auto* map = arena.New<RegisterMap>(&arena, true);
    if (input_.userDataRegisters > 0) (*map)[input_.userDataRegisters - 1] = 0;
    return map;
}

uint32_t SCInterfaceTable::FindFreeRun(RegisterMap& map, uint32_t count, uint32_t limit, bool mark) const {
    if (count == 0) return 0;
    const uint32_t step = MinU(count, 4);
    for (uint32_t p = 0; p + count - 1 < limit; p += step) {
        bool free = true;
        for (uint32_t r = p; r < p + count && free; ++r) free = r < map.Size() && map.At(r) == 0;
        if (!free) continue;
        if (mark)
            for (uint32_t r = p; r < p + count; ++r) map.At(r) = 1;
        return p;
    }
    return kNoRun;
}

bool SCInterfaceTable::CountKindPlacement(uint32_t kind, RegisterMap& map, uint32_t limit, int32_t& needed,
                                          int32_t& elements, uint32_t registers) {
    SCInterfaceKindDescriptor* d = Kind(kind);
    if (d == nullptr || d->placed) return false;
    if (FindFreeRun(map, PointerRegisters(kind), limit, true) == kNoRun) needed += static_cast<int32_t>(registers);
    ++elements;
    return true;
}

bool SCInterfaceTable::ImmediatesAllowed(bool extendedAvailable) const {
    return Flag(SCInterfaceLayoutInput::ImmediateSupport) ||
           (Flag(SCInterfaceLayoutInput::ImmediateSupportExt) && extendedAvailable);
}

bool SCInterfaceTable::TablesAllowed() const {
    return Flag(SCInterfaceLayoutInput::SrdTableSupport) ||
           (Flag(SCInterfaceLayoutInput::SrdTableSupportExt) && input_.extElementCapacity != 0);
}

void SCInterfaceTable::CountEntry(SCInterfaceBase* entry, uint32_t dwords, RegisterMap& map, uint32_t limit,
                                  int32_t& needed, int32_t& elements) {
    (void)entry;
    if (FindFreeRun(map, dwords, limit, true) == kNoRun) needed += static_cast<int32_t>(dwords);
    ++elements;
}

void SCInterfaceTable::CountKindEntries(SCInterfaceKindDescriptor* d, RegisterMap& map, uint32_t limit, int32_t& needed,
                                        int32_t& elements) {
    const uint32_t k = d->kind;
    const bool indirect = (k == 0 && Flag(SCInterfaceLayoutInput::IndirectResource)) ||
                          (k == 2 && Flag(SCInterfaceLayoutInput::IndirectUav)) ||
                          (k == 3 && Flag(SCInterfaceLayoutInput::IndirectIntResource));
    if (indirect) {
        if (CountKindPlacement(k, map, limit, needed, elements, PointerRegisters(k)))
            d->AssignKind(IndirectElementKind(k));
        return;
    }
    const bool alwaysDirect = k == 15 || (k >= 17 && k <= 20);
    const bool immediates =
        !d->forcedIntoTable && DirectElementKind(k) != 0 && ImmediatesAllowed(input_.extElementCapacity != 0);
    if (alwaysDirect || immediates) {
        for (uint32_t i = 0; i < d->EntryCount(); ++i) {
            SCInterfaceIdDescriptor* entry = d->EntryAt(i);
            if (entry->placed) continue;
            CountEntry(entry, entry->dwords ? entry->dwords : EntryDwords(k), map, limit, needed, elements);
            if (alwaysDirect || !TablesAllowed()) entry->AssignKind(DirectElementKind(k));
        }
        return;
    }
    if (CountKindPlacement(k, map, limit, needed, elements, PointerRegisters(k))) d->AssignKind(TableElementKind(k));
}

void SCInterfaceTable::ReserveFixedRegisters(uint32_t& highest, int32_t& elements, int32_t& count, RegisterMap& map) {
    for (uint32_t r = 0; r < input_.reservedRegisters && r < map.Size(); ++r) map.At(r) = 1;
    for (uint32_t i = 0; i < input_.fixedElementCount; ++i) {
        const SCUserDataElement& e = input_.fixedElements[i];
        PlaceFixedElement(e);
        const uint32_t n = e.countAndTable & 0xffffff;
        if (e.location + n > highest) highest = e.location + n;
        for (uint32_t r = e.location; r < e.location + n && r < map.Size(); ++r) map.At(r) = 1;
        ++elements;
        ++count;
    }
}

void SCInterfaceTable::FixedKindPlacement(uint32_t kind, uint32_t elementKind, uint32_t registers, RegisterMap& map,
                                          uint32_t limit, int32_t& needed, int32_t& elements) {
    if (!CountKindPlacement(kind, map, limit, needed, elements, registers)) return;
    SCInterfaceKindDescriptor* d = Kind(kind);
    d->AssignKind(elementKind);
    d->dwords = registers;
    d->alignment = registers;
}

void SCInterfaceTable::AssignUserDataRegisters(RegisterMap& map, uint32_t limit, int32_t& needed, int32_t& elements) {
    Arena& arena = ir::InstArena(*owner);
    RegisterMap& copy = *arena.New<RegisterMap>(&arena, true);
    for (uint32_t i = 0; i < map.Size(); ++i) copy[i] = map.At(i);

    FixedKindPlacement(8, 11, 2, copy, limit, needed, elements);
    FixedKindPlacement(13, 19, PointerRegisters(13), copy, limit, needed, elements);
    for (uint32_t k : kEntryKindOrder)
        if (SCInterfaceKindDescriptor* d = Kind(k)) CountKindEntries(d, copy, limit, needed, elements);
    FixedKindPlacement(9, 17, PointerRegisters(9), copy, limit, needed, elements);
    FixedKindPlacement(6, 8, 1, copy, limit, needed, elements);
    FixedKindPlacement(7, 9, 1, copy, limit, needed, elements);
    FixedKindPlacement(10, 10, 1, copy, limit, needed, elements);
    if (input_.stage == 2 && input_.hasEsGsLdsSizeElement) FixedKindPlacement(14, 33, 1, copy, limit, needed, elements);
    if (input_.needsIndexBufferBase) FixedKindPlacement(18, 44, 2, copy, limit, needed, elements);
    if (input_.newestStagePathIndexes) {
        FixedKindPlacement(19, 45, 1, copy, limit, needed, elements);
        FixedKindPlacement(20, 46, 1, copy, limit, needed, elements);
    }
    SCInterfaceKindDescriptor* bools = Kind(12);
    if (bools != nullptr && !bools->placed) {
        if (FindFreeRun(copy, 2, limit, true) == kNoRun) needed += static_cast<int32_t>(bools->EntryCount());
        elements += static_cast<int32_t>(bools->EntryCount());
    }
}

void SCInterfaceTable::CheckDirectSupport(int32_t& needed) {
    bool unsupported = needed > static_cast<int32_t>(input_.userDataRegisters);
    for (uint32_t k = 0; k < kKindCount && !unsupported; ++k) {
        const SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || !d->IsResolved()) continue;
        const uint32_t kind = d->GetElementKind();
        if (SCInterfaceBase::IsImmediateKind(kind) && !Flag(SCInterfaceLayoutInput::ImmediateSupport))
            unsupported = true;
        if (SCInterfaceBase::IsPointerKind(kind) && !Flag(SCInterfaceLayoutInput::SrdTableSupport)) unsupported = true;
    }
    const bool extendedAllowed =
        Flag(SCInterfaceLayoutInput::ImmediateSupportExt) || Flag(SCInterfaceLayoutInput::SrdTableSupportExt);
    if (!unsupported || !extendedAllowed || input_.extElementCapacity == 0) return;
    SCInterfaceIdDescriptor* table = GetKindDescriptor(11)->GetIdDescriptor(1);
    table->dwords = PointerRegisters(11);
    needed += static_cast<int32_t>(table->dwords);
}

void SCInterfaceTable::FitEntriesIntoUserData(int32_t& needed, int32_t& elements) {
    // `needed` counts the registers that found no free run: what overflows
    // the user data. Without extended tables to take it, overflow is what
    // must move into tables (comparing it with all of user data would leave
    // entries for a table nobody makes).
    const bool extended =
        (Flag(SCInterfaceLayoutInput::ImmediateSupportExt) || Flag(SCInterfaceLayoutInput::SrdTableSupportExt)) &&
        input_.extElementCapacity != 0;
    const int32_t registerBudget = extended
                                       ? static_cast<int32_t>(input_.userDataRegisters + input_.extraRegisterBytes / 4)
                                       : static_cast<int32_t>(input_.extraRegisterBytes / 4);
    const int32_t elementBudget = static_cast<int32_t>(input_.userElementCapacity + input_.extElementCapacity);
    if (needed <= registerBudget && elements <= elementBudget) return;

    uint32_t order[kKindCount];
    uint32_t weight[kKindCount] = {};
    for (uint32_t k = 0; k < kKindCount; ++k) {
        order[k] = k;
        const SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr) continue;
        for (uint32_t i = 0; i < d->EntryCount(); ++i)
            if (!d->entries.At(i)->placed) weight[k] += d->entries.At(i)->dwords;
        if (d->EntryCount() == 0 && !d->placed) weight[k] = d->dwords;
    }
    for (uint32_t i = 0; i + 1 < kKindCount; ++i)
        for (uint32_t j = 0; j + 1 < kKindCount - i; ++j)
            if (weight[order[j]] < weight[order[j + 1]]) {
                const uint32_t t = order[j];
                order[j] = order[j + 1];
                order[j + 1] = t;
            }

    for (uint32_t i = 0; i < kKindCount; ++i) {
        const uint32_t k = order[i];
        if (weight[k] == 0) break;
        SCInterfaceKindDescriptor* d = Kind(k);
        if (k == 12 || d == nullptr || d->placed || d->IsResolved() || TableElementKind(k) == 0) continue;
        d->AssignKind(TableElementKind(k));
        needed = needed - static_cast<int32_t>(weight[k]) + static_cast<int32_t>(PointerRegisters(k));
        elements -= d->EntryCount() > 0 ? static_cast<int32_t>(d->EntryCount()) - 1 : 0;
        d->dwords = PointerRegisters(k);
        d->alignment = d->dwords;
        d->forcedIntoTable = 1;
        if (needed <= registerBudget && elements <= elementBudget) break;
    }
}

bool SCInterfaceTable::IsSinglePieceConstantBuffer(const SCInterfaceIdDescriptor* entry) const {
    if (entry->kindDesc->kind != 5 || entry->OffsetCount() != 1 || entry->flag) return false;
    const SCInterfaceOffsetDescriptor* piece = entry->offsets.At(0);
    return piece->placed || Flag(SCInterfaceLayoutInput::ExternalInterface);
}

void SCInterfaceTable::AssignUserElementKinds(bool extendedAvailable) {
    for (uint32_t k = 0; k < kKindCount; ++k) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || d->IsResolved()) continue;
        if (!d->forcedIntoTable && ImmediatesAllowed(extendedAvailable) && d->EntryCount() > 0 &&
            DirectElementKind(k) != 0) {
            for (uint32_t i = 0; i < d->EntryCount(); ++i) {
                SCInterfaceIdDescriptor* entry = d->EntryAt(i);
                if (entry->kindAssigned || entry->placed) continue;
                if (IsSinglePieceConstantBuffer(entry)) {
                    entry->AssignKind(6);
                    if (entry->dwords == 0) {
                        entry->dwords = 4;
                        entry->alignment = 1;
                    }
                    continue;
                }
                entry->AssignKind(DirectElementKind(k));
                if (entry->dwords == 0) entry->dwords = EntryDwords(k);
                entry->alignment = MinU(entry->dwords, 4);
            }
            d->AssignKind(DirectElementKind(k));
            d->alignment = 0;
            d->dwords = 0;
            continue;
        }
        if (d->placed) continue;
        d->AssignKind(TableElementKind(k));
        d->dwords = PointerRegisters(k);
        if (Flag(SCInterfaceLayoutInput::UserDataDwordPtr) && d->elementKind == 11)
            d->dwords = kKinds[k].pointerRegisters;
        d->alignment = d->dwords;
    }
}

uint32_t SCInterfaceTable::AssignTablePointers(RegisterMap& map, uint32_t cursor, int32_t& elements) {
    const uint32_t first = input_.firstUserDataRegister;
    for (uint32_t k : {8u, 4u, 13u, 9u}) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || d->placed) continue;
        d->AssignKind(TableElementKind(k));
        d->dwords = (!Flag(SCInterfaceLayoutInput::UserDataDwordPtr) || d->elementKind == 11)
                        ? kKinds[k].pointerRegisters
                        : PointerRegisters(k);
        d->alignment = MinU(d->dwords, 4);
        const uint32_t pos = FindFreeRun(map, d->dwords, cursor > first ? cursor - first : 0, true);
        if (pos != kNoRun) {
            d->start = first + pos;
        } else {
            cursor = (cursor + d->alignment - 1) / d->alignment * d->alignment;
            // Past the user-data slots the hardware preloads nothing: the
            // pointer has no register.
            if (cursor - first + d->dwords > map.Size()) Fail();
            d->start = cursor;
            for (uint32_t r = cursor - first; r < cursor - first + d->dwords && r < map.Size(); ++r) map.At(r) = 1;
            cursor += d->dwords;
        }
        d->parent = 0;
        d->placed = 1;
        if (++elements > static_cast<int32_t>(input_.userElementCapacity)) Fail();
    }
    return cursor;
}

void SCInterfaceTable::AssignEntryRegisters(RegisterMap& map, uint32_t limit, int32_t& elements) {
    const uint32_t regs = input_.userDataRegisters;
    Arena& arena = ir::InstArena(*owner);
    RegisterMap& copy = *arena.New<RegisterMap>(&arena, true);
    for (uint32_t i = 0; i < regs; ++i) copy[i] = i < map.Size() ? map.At(i) : 0;
    ArenaVector<SCInterfaceBase*>& candidates = *arena.New<ArenaVector<SCInterfaceBase*>>(&arena);
    uint32_t missing = 0;

    auto list = [&](SCInterfaceBase* c) {
        c->listed = 1;
        candidates.PushBack(c);
        if (FindFreeRun(copy, c->dwords, limit, true) == kNoRun) missing += c->dwords;
    };

    // 1. The extended-table pointer and the one-register kinds come first.
    if (SCInterfaceIdDescriptor* ext = FindEntry(11, 1)) {
        ext->AssignKind(29);
        ext->dwords = ext->alignment = PointerRegisters(11);
        list(ext);
    }
    for (uint32_t k : {6u, 7u, 10u, 14u}) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || d->listed || d->placed) continue;
        d->AssignKind(DirectElementKind(k));
        d->dwords = EntryDwords(k);
        d->alignment = MinU(d->dwords, 4);
        list(d);
    }
    uint32_t total = missing;
    for (uint32_t r = 0; r < limit && r < copy.Size(); ++r) total += copy.At(r);

    // 2. Table pointers of the entry kinds, while they fit.
    for (uint32_t k : kEntryKindOrder) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || d->listed || d->placed || !Flag(SCInterfaceLayoutInput::SrdTableSupport)) continue;
        if (!d->IsResolved() || !SCInterfaceBase::IsPointerKind(d->GetElementKind())) continue;
        if (d->dwords == 0) d->dwords = PointerRegisters(k);
        if (d->alignment == 0) d->alignment = MinU(d->dwords, 4);
        const bool fits = FindFreeRun(copy, d->dwords, limit, false) != kNoRun;
        if (!fits && total + d->dwords > regs) break;
        list(d);
        total += d->dwords;
    }

    // 3. Entries that live directly in user data.
    for (uint32_t k = 0; k < kKindCount; ++k) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || d->listed || d->placed) continue;
        const bool immediate = d->IsImmediateElement() && Flag(SCInterfaceLayoutInput::ImmediateSupport);
        if (!immediate && TableElementKind(k) != 0) continue;
        if (d->EntryCount() == 0) {
            d->AssignKind(DirectElementKind(k));
            d->dwords = EntryDwords(k);
            d->alignment = MinU(d->dwords, 4);
            list(d);
            total += d->dwords;
            continue;
        }
        for (uint32_t i = 0; i < d->EntryCount(); ++i) {
            SCInterfaceIdDescriptor* entry = d->EntryAt(i);
            if (entry->placed || entry->listed) continue;
            SCInterfaceBase* candidate = entry;
            if (k == 5 && entry->OffsetCount() == 1 && !entry->flag) {
                SCInterfaceOffsetDescriptor* piece = entry->offsets.At(0);
                piece->AssignKind(6);
                entry->AssignKind(6);
                entry->dwords = 0;
                entry->listed = 1;
                candidate = piece;
            }
            if (candidate->dwords == 0) candidate->dwords = EntryDwords(k);
            if (candidate->alignment == 0) candidate->alignment = MinU(candidate->dwords, 4);
            const bool fits = FindFreeRun(copy, candidate->dwords, limit, false) != kNoRun;
            if (!fits && total + candidate->dwords > regs) break;
            list(candidate);
            total += candidate->dwords;
        }
    }

    // 4. Placement by alignment, widest first.
    for (uint32_t a : {4u, 2u, 1u}) {
        for (uint32_t i = 0; i < candidates.Size(); ++i) {
            SCInterfaceBase* c = candidates.At(i);
            if (c->placed || c->alignment < a) continue;
            for (uint32_t pos = 0; pos + c->dwords <= regs; pos += a) {
                bool free = true;
                for (uint32_t r = pos; r < pos + c->dwords && free; ++r) free = r < map.Size() && map.At(r) == 0;
                if (!free) continue;
                for (uint32_t r = pos; r < pos + c->dwords; ++r) map.At(r) = 1;
                c->start = pos + input_.firstUserDataRegister;
                c->parent = 0;
                c->placed = 1;
                break;
            }
            if (!c->placed && !c->tablePlaced) Fail();
            if (++elements > static_cast<int32_t>(input_.userElementCapacity)) Fail();
        }
    }
}

void SCInterfaceTable::SpillToExtendedTable() {
    uint32_t next = 0;
    for (uint32_t k : kEntryKindOrder) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || d->placed || d->tablePlaced) continue;
        const bool indirect = d->IsResolved() && d->GetElementKind() >= 30 && d->GetElementKind() <= 32;
        if (!Flag(SCInterfaceLayoutInput::SrdTableSupportExt) && !indirect) continue;
        if (!d->IsResolved()) {
            if (TableElementKind(k) == 0 && DirectElementKind(k) != 0) continue;
            d->AssignKind(TableElementKind(k));
            d->dwords = d->alignment = PointerRegisters(k);
        } else if (!SCInterfaceBase::IsPointerKind(d->GetElementKind())) {
            continue;
        }
        d->start = next;
        next += d->dwords;
        d->parent = 1;
        d->placed = 1;
    }
    for (uint32_t k = 0; k < kKindCount; ++k) {
        SCInterfaceKindDescriptor* d = Kind(k);
        if (d == nullptr || d->placed || d->tablePlaced) continue;
        bool unplaced = false;
        // An entry whose single piece was placed in its stead counts as placed.
        for (uint32_t i = 0; i < d->EntryCount(); ++i)
            unplaced = unplaced || (!d->entries.At(i)->placed && !d->entries.At(i)->listed);
        if (!unplaced) continue;
        if (!d->IsResolved()) d->AssignKind(DirectElementKind(k));
        if (SCInterfaceBase::IsPointerKind(d->GetElementKind())) {
            d->dwords = PointerRegisters(k);
            d->start = next;
            next += d->dwords;
            d->parent = 1;
            d->placed = 1;
        } else {
            for (uint32_t i = 0; i < d->EntryCount(); ++i) {
                SCInterfaceIdDescriptor* entry = d->EntryAt(i);
                if (entry->placed || entry->listed) continue;
                entry->AssignKind(DirectElementKind(k));
                if (entry->dwords == 0) entry->dwords = EntryDwords(k);
                entry->start = next;
                next += entry->dwords * entry->elementCount;
                entry->parent = 1;
                entry->placed = 1;
            }
        }
        d->tablePlaced = 1;
    }
}

void SCInterfaceTable::LayOut(uint32_t takenSlots) {
    RegisterMap& map = *NewRegisterMap();
    for (uint32_t r = 0; r < takenSlots && r < map.Size(); ++r) map.At(r) = 1;
    // The table pointers go after the slots the driver fills, not over them.
    uint32_t highest = takenSlots;
    int32_t elements = 0;
    int32_t fixed = 0;
    int32_t needed = 0;
    if ((input_.stage == 3 && ir::TestOption(*owner, 60)) || input_.fixedElementCount != 0)
        ReserveFixedRegisters(highest, elements, fixed, map);
    const uint32_t limit = input_.userDataRegisters;
    AssignUserDataRegisters(map, limit, needed, elements);
    CheckDirectSupport(needed);
    FitEntriesIntoUserData(needed, elements);
    AssignUserElementKinds(input_.extElementCapacity != 0);
    int32_t placedElements = fixed;
    const uint32_t cursor = AssignTablePointers(map, input_.firstUserDataRegister + highest, placedElements);
    (void)cursor;
    AssignEntryRegisters(map, limit, placedElements);
    SpillToExtendedTable();
    for (uint32_t r = 0; r < map.Size(); ++r)
        if (map.At(r)) userSgprCount = input_.firstUserDataRegister + r + 1;
}

// --- driver-given layout ------------------------------------------------------

void SCInterfaceTable::PlaceFixedElement(const SCUserDataElement& e) {
    const uint32_t reg = e.location + input_.firstUserDataRegister;
    const uint32_t count = e.countAndTable & 0xffffff;
    const uint32_t table = e.countAndTable >> 24;
    if (table == 0 && reg + count > userSgprCount) userSgprCount = reg + count;
    const uint32_t kind = InterfaceKindOfDriverKind(e.driverKind);
    const uint32_t compilerKind = CompilerKindOfDriverKind(e.driverKind);
    const uint32_t dk = e.driverKind;
    const bool logical = input_.logicalBinding && (dk <= 2 || dk == 4 || dk == 5 || dk == 35);
    const uint32_t where = table == 0 ? reg : e.location;

    if (dk <= 4 || dk == 25 || dk == 32 || dk == 34) {
        SCInterfaceIdDescriptor* entry =
            GetKindDescriptor(kind)->GetIdDescriptor(logical ? e.logicalId : e.data & 0xffffff);
        if (!logical) {
            if (entry->placed && table != 0) return;
            entry->dwords = count;
            if (dk == 25) entry->wide = static_cast<uint8_t>(e.data >> 31);
        } else {
            entry->dwords = ((e.data >> 24) & 0x7f) + 1;
            entry->elementCount = count / entry->dwords;
        }
        entry->AssignKind(compilerKind);
        entry->start = where;
        entry->parent = table;
        entry->placed = 1;
        return;
    }
    if (dk == 5 || dk == 35) {
        const uint32_t bufferId = e.data >> 20;
        if (logical) {
            SCInterfaceIdDescriptor* entry = GetKindDescriptor(kind)->GetIdDescriptor(e.logicalId);
            entry->AssignKind(compilerKind);
            entry->start = where;
            entry->parent = table;
            entry->alignment = MinU(count, 4);
            entry->dwords = count;
            entry->placed = 1;
            (void)bufferId;
            return;
        }
        SCInterfaceIdDescriptor* entry = GetKindDescriptor(kind)->GetIdDescriptor(bufferId);
        uint32_t remaining = count;
        uint32_t component = e.data & 3;
        uint32_t position = where;
        for (uint32_t n = 0; remaining > 0; ++n) {
            const uint32_t cover = MinU(remaining, 4 - component);
            SCInterfaceOffsetDescriptor* piece = entry->GetOffsetDescriptor(((e.data >> 2) & 0x3ffff) + n);
            if (!(piece->placed && piece->parent == 0 && table != 0)) {
                piece->start = position;
                piece->parent = table;
                piece->component = component;
                piece->AssignKind(compilerKind);
                piece->dwords = cover;
                piece->alignment = MinU(cover, 4);
                piece->placed = 1;
            }
            position += 4 - component;
            remaining -= cover;
            component = 0;
        }
        return;
    }
    if (dk == 6 || (dk >= 10 && dk <= 15) || dk == 29 || dk == 31 || kind >= kKindCount) return;
    SCInterfaceKindDescriptor* d = GetKindDescriptor(kind);
    if (d->placed && table != 0) return;
    d->AssignKind(compilerKind);
    d->start = where;
    d->parent = table;
    d->dwords = count;
    d->wide = count == 4;
    d->descriptorEntries = static_cast<uint8_t>(e.data >> 31);
    d->placed = 1;
}

void SCInterfaceTable::PrepareStageEntries() {
    strict = 1;
    for (uint32_t i = 0; i < input_.userElementCount; ++i) PlaceFixedElement(input_.userElements[i]);
    for (uint32_t i = 0; i < input_.extElementCount; ++i) PlaceFixedElement(input_.extElements[i]);
    if (!ir::TestOption(*owner, 43)) return;
    SCInterfaceKindDescriptor* buffers = Kind(5);
    if (buffers == nullptr) return;
    for (uint32_t i = 0; i < buffers->EntryCount(); ++i) {
        SCInterfaceIdDescriptor* entry = buffers->EntryAt(i);
        if (entry->placed || entry->OffsetCount() == 0) continue;
        SCInterfaceOffsetDescriptor* first = entry->offsets.At(0);
        if (!first->placed) continue;
        uint32_t total = 0;
        for (uint32_t j = 0; j < entry->OffsetCount(); ++j) {
            SCInterfaceOffsetDescriptor* piece = entry->offsets.At(j);
            const bool last = j + 1 == entry->OffsetCount();
            if (!piece->placed || piece->parent != first->parent || piece->start != first->start + total) break;
            if (j != 0 && !last && piece->dwords != 4) break;
            total += piece->dwords;
        }
        entry->start = first->start;
        entry->parent = first->parent;
        entry->dwords = total;
        entry->alignment = first->alignment;
        entry->AssignKind(first->GetElementKind());
        entry->placed = 1;
    }
}

void SCInterfaceTable::AssignNextUserRegister(SCInst* inst) {
    const SCOperand* src = inst->GetSrcOperand(0);
    const int size = src ? src->size : 4;
    inst->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(userRegCursor), size);
    userRegCursor += (static_cast<uint32_t>(size) + 3) / 4;
}

} // namespace sc
