/*
 * Matches the user-data entries of a shader binding with the values the compiler placed, and
 * records a register for each dword that the program reads. Build clears the table and hands over
 * to Add, which may run again for a second binding of the same stage. WriteUserDataRegisters then
 * walks the finished tables of all stages, writes a pair for each non-zero register entry and ends
 * with totals merged over the stages. A value that cannot be loaded from an entry fails the build
 * instead of being left out.
 */
#include "api/bridge/UserDataMapping.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CodeObjectWriter.h"

#include <algorithm>

namespace Gr {

namespace {

constexpr uint32_t kNoClass = 0xFFFFFFFFu;
constexpr uint32_t kExtendedTableClass = 25;

// The compiler's element class of a leaf entry kind (resource, UAV,
// constant buffer, sampler); other kinds are no leaf.
uint32_t LeafClass(uint32_t kind) {
    // Indexed by entry kind, and the order is not that of the classes: kind 1 gives class 4 and
    // kind 3 gives class 1.
    static const uint32_t kClasses[4] = {0, 4, 2, 1};
    return kind < 4 ? kClasses[kind] : kNoClass;
}

bool IsTable(uint32_t kind) { return kind >= 4 && kind <= 6; }

// The compiler's class of a table it makes itself for values of a leaf
// class (resource, sampler, constant buffer, UAV) that found no register;
// nothing of the driver fills it.
uint32_t OwnTableClass(uint32_t cls) {
    switch (cls) {
    case 0: return 17;
    case 1: return 19;
    case 2: return 20;
    case 4: return 23;
    default: return kNoClass;
    }
}

// Returns the first match as a pointer into the vector, so it holds only while the vector is
// unchanged. An element with a non-zero top byte in countAndTable is passed over even when class
// and value agree; the low 24 bits are the dword count that Add reads.
const sc::SCUserDataElement* FindElement(const std::vector<sc::SCUserDataElement>& elements, uint32_t cls,
                                         uint32_t value) {
    for (const sc::SCUserDataElement& e : elements) {
        if (e.driverKind == cls && e.data == value && (e.countAndTable >> 24) == 0) {
            return &e;
        }
    }
    return nullptr;
}

// Whether the program reads a leaf below the table's entries: the command
// buffer loads only a table's address, never its members.
bool ReadsTableMember(const UserDataEntry* children, uint32_t count,
                      const std::vector<sc::SCUserDataElement>& elements) {
    // Nested tables are searched to any depth, and a table without children reads as having no
    // member in use.
    for (uint32_t i = 0; i < count && children != nullptr; ++i) {
        const UserDataEntry& child = children[i];
        if (IsTable(child.kind)) {
            if (ReadsTableMember(child.nested.children, child.nested.childCount, elements)) {
                return true;
            }
        } else if (LeafClass(child.kind) != kNoClass &&
                   FindElement(elements, LeafClass(child.kind), child.entityIndex) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

Platform::Result UserDataMapping::Build(const ShaderBinding& binding,
                                        const std::vector<sc::SCUserDataElement>& elements, uint32_t firstRegister) {
    std::fill(entries, entries + kEntryCount, uint16_t{0});
    // The totals take the minimum over the stages, so 0xFFFF leaves another stage's value in
    // force. Calling Add on a table that Build has not prepared would leave 0 here, which would
    // win that minimum.
    entries[kLowestSpilledEntry] = 0xFFFF;
    return Add(binding, elements, firstRegister);
}

Platform::Result UserDataMapping::Add(const ShaderBinding& binding, const std::vector<sc::SCUserDataElement>& elements,
                                      uint32_t firstRegister) {
    // Values the compiler moved to a table of its own in memory have no
    // user-data entry to come from.
    const bool extended = std::any_of(elements.begin(), elements.end(), [](const sc::SCUserDataElement& e) {
        return e.driverKind == kExtendedTableClass;
    });
    for (uint32_t n = 0; n < binding.slotCount && binding.slots != nullptr; ++n) {
        const UserDataEntry& entry = binding.slots[n];
        // Counted before any check, so entries the program never reads still raise the total:
        // offset 4 with size 2 makes it at least 6.
        entries[kUsedEntry] = static_cast<uint16_t>(std::max<uint32_t>(entries[kUsedEntry], entry.offset + entry.size));
        if (IsTable(entry.kind)) {
            if (ReadsTableMember(entry.nested.children, entry.nested.childCount, elements)) {
                return BridgeCompileFailed;
            }
            // A table whose members go unread is passed over, and no register is recorded for it.
            continue;
        }
        const uint32_t cls = LeafClass(entry.kind);
        if (cls == kNoClass) {
            continue;
        }
        const sc::SCUserDataElement* placed = FindElement(elements, cls, entry.entityIndex);
        if (placed == nullptr) {
            const uint32_t own = OwnTableClass(cls);
            const bool inOwnTable = std::any_of(elements.begin(), elements.end(),
                                                [own](const sc::SCUserDataElement& e) { return e.driverKind == own; });
            // A missing leaf is either unread or moved to memory, and the reports do not tell
            // which for a single entry. Any sign of such a table therefore fails the build, even
            // if another value of the class was the one moved.
            if (extended || inOwnTable) {
                return BridgeCompileFailed;
            }
            continue;
        }
        // The compiler may place fewer dwords than the entry holds: size 8 with a count of 4 fills
        // four registers.
        const uint32_t count = std::min(entry.size, placed->countAndTable & 0xFFFFFFu);
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t reg = static_cast<uint16_t>(firstRegister + placed->location + i);
            // The command buffer loads a dword into one register per stage.
            if (entry.offset + i >= kDwordEntries ||
                (entries[entry.offset + i] != 0 && entries[entry.offset + i] != reg)) {
                // The range test comes first, as entries from 16 on belong to the driver's own
                // values. Meeting the same register again is accepted, so two bindings may share a
                // dword if they agree on its place.
                return BridgeCompileFailed;
            }
            entries[entry.offset + i] = reg;
        }
    }
    return Platform::Success;
}

Platform::Result WriteUserDataRegisters(CodeObjectWriter* writer, const std::vector<const UserDataMapping*>& stages) {
    // The first member is a mapping index in kMarkers but a metadata key in the closing loop.
    struct Marker {
        uint32_t entry;
        uint32_t value;
    };
    // The driver values after the dwords, in the order the pairs are written.
    static const Marker kMarkers[] = {
        {16, 0x10000002}, {17, 0x10000007}, {18, 0x10000003}, {19, 0x10000004}, {21, 0x10000008},
        {20, 0x10000005}, {22, 0x10000009}, {24, 0x1000000A}, {25, 0x1000000D}, {23, 0x10000006},
        {26, 0x1000000B}, {43, 0x1000000A}, {44, 0x1000000D},
    };
    Platform::Result result = Platform::Success;
    uint32_t lowestSpilled = 0xFFFF;
    uint32_t used = 0;
    uint32_t streamOut = 0;
    uint32_t table = 0;
    for (const UserDataMapping* stage : stages) {
        const uint16_t* e = stage->entries;
        for (uint32_t i = 0; i < UserDataMapping::kDwordEntries && result == Platform::Success; ++i) {
            if (e[i] != 0) {
                result = writer->AddRegister(e[i], i);
            }
        }
        // The copy program's dwords.
        for (uint32_t i = 27; i <= 42 && result == Platform::Success; ++i) {
            if (e[i] != 0) {
                // The copy program's dwords are numbered from 0 again, so entry 27 is written as
                // dword 0 and entry 42 as dword 15.
                result = writer->AddRegister(e[i], i - 27);
            }
        }
        // Pairs follow the array, not the entry numbers (21 comes before 20, 23 after 25), so
        // sorting kMarkers would change the output.
        for (const Marker& m : kMarkers) {
            if (result == Platform::Success && e[m.entry] != 0) {
                result = writer->AddRegister(e[m.entry], m.value);
            }
        }
        if (result != Platform::Success) {
            return result;
        }
        lowestSpilled = std::min<uint32_t>(lowestSpilled, e[UserDataMapping::kLowestSpilledEntry]);
        used = std::max<uint32_t>(used, e[UserDataMapping::kUsedEntry]);
        // The last stage with a non-zero value wins, and a later stage with 0 does not erase it.
        streamOut = e[UserDataMapping::kStreamOutEntry] != 0 ? e[UserDataMapping::kStreamOutEntry] : streamOut;
        table = e[UserDataMapping::kTableEntry] != 0 ? e[UserDataMapping::kTableEntry] : table;
    }
    if (streamOut != 0) {
        result = writer->AddMetadata(0x4B, streamOut);
    }
    // These three are written even when nothing set them; with no stages they are 0, 0xFFFF and 0.
    for (const Marker m : {Marker{0x4C, table}, Marker{0x20, lowestSpilled}, Marker{0x1A, used}}) {
        if (result == Platform::Success) {
            result = writer->AddMetadata(m.entry, m.value);
        }
    }
    return result;
}

} // namespace Gr
