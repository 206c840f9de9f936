#pragma once

#include "frontend/ILOpcodeTable.h"

#include <cstdint>
#include <type_traits>

namespace sc {

// The row of an IL opcode (by any spelling of its mnemonic) in a table of
// rows with a `mnemonic` field, the map made once per table; null when the
// table has no row for the opcode.
template <const auto& kTable> const auto* FindMnemonicRow(uint32_t ilOpcode) {
    using Row = std::remove_reference_t<decltype(kTable[0])>;
    struct Map {
        Row* rows[ILOpcodeTable::kEntryCount] = {};
        Map() {
            for (Row& row : kTable) {
                const int32_t il = ILOpcodeTable::Lookup(row.mnemonic);
                if (il >= 0) rows[il] = &row;
            }
        }
    };
    static const Map map;
    return ilOpcode < ILOpcodeTable::kEntryCount ? map.rows[ilOpcode] : nullptr;
}

} // namespace sc
