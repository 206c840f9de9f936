#pragma once
// The user-data mapping of one hardware stage: which register receives each
// dword of the pipeline's user-data entries, and the totals the code object
// carries beside them. The compiler lays a stage's user data out itself and
// reports each value it placed; the mapping follows those reports, so the
// command buffer loads every descriptor where the program reads it.
#include "api/bridge/CompileInputs.h"
#include "core/Result.h"
#include "session/ShaderOutput.h"

#include <cstdint>
#include <vector>

namespace Gr {

class CodeObjectWriter;

// The table keeps the stage record's layout (56 16-bit entries, which the
// stage build copies): after the dwords, entries 16-26, 43 and 44 hold the
// registers of the driver's own values, 27-42 those of the copy program's
// dwords, 45 and 46 one more than the stream-out and spill tables' offsets,
// 47 the lowest spilled dword and 48 the user-data count; 49-55 are the
// record's. Build fills the dwords, 47 and 48 from the compiler's reports;
// an entry left 0 is passed over by WriteUserDataRegisters, which reads
// every entry in the register pairs' fixed order.
struct UserDataMapping {
    static constexpr uint32_t kEntryCount = 56;
    // Entries 0-15: the register of user-data dword 0-15 (0: not loaded).
    static constexpr uint32_t kDwordEntries = 16;
    static constexpr uint32_t kStreamOutEntry = 45;
    static constexpr uint32_t kTableEntry = 46;
    static constexpr uint32_t kLowestSpilledEntry = 47;
    static constexpr uint32_t kUsedEntry = 48;

    uint16_t entries[kEntryCount] = {};

    // The mapping of a stage whose user-data register 0 is `firstRegister`,
    // from the binding's top-level entries and the compiler's elements:
    // 0, or -20 when a value the program reads lies where no user-data
    // entry can be loaded (a descriptor table's member, an extended table
    // or a table the compiler made for the entry's class, a dword past the
    // sixteenth).
    Platform::Result Build(const ShaderBinding& binding, const std::vector<sc::SCUserDataElement>& elements,
                           uint32_t firstRegister);
    // Adds a further binding running in the same hardware stage (the other
    // half of a merged program, whose elements are the stage's): -20 as
    // well when a dword would have to reach two registers of the stage.
    Platform::Result Add(const ShaderBinding& binding, const std::vector<sc::SCUserDataElement>& elements,
                         uint32_t firstRegister);
};

// The register pairs of each stage's mapping (register, user-data dword),
// then the totals over the stages: metadata 0x4B (when set), 0x4C, 0x20
// and 0x1A.
Platform::Result WriteUserDataRegisters(CodeObjectWriter* writer, const std::vector<const UserDataMapping*>& stages);

} // namespace Gr
