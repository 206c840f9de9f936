#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "frontend/ILOpcodeTable.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// The IL's fused three-operand integer forms, as the two operations they
// fuse: the second takes the first's result and source 2. Every generation
// has the two; the newer ones' fused instructions are the peephole's to
// form.
struct FusedRow {
    const char* mnemonic;
    uint32_t first; // on sources 0 and 1
    uint32_t second; // on the first's result and source 2
};

constexpr uint32_t kAdd = 543, kAnd = 553, kShiftLeft = 741, kOr = 851, kXor = 998;

const FusedRow kFusedRows[] = {
    {"uxad", kXor, kAdd}, // (a ^ b) + c
    {"ulshl_add", kShiftLeft, kAdd}, // (a << (b & 31)) + c
    {"uadd_lshl", kAdd, kShiftLeft}, // (a + b) << (c & 31)
    {"uadd3", kAdd, kAdd}, // a + b + c
    {"ulshl_or", kShiftLeft, kOr}, // (a << (b & 31)) | c
    {"uand_or", kAnd, kOr}, // (a & b) | c
    {"uor3", kOr, kOr}, // a | b | c
};

} // namespace

bool ClaimsFusedInteger(uint32_t ilOpcode) { return FindMnemonicRow<kFusedRows>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandFusedInteger(uint32_t ilOpcode) {
    const FusedRow* row = FindMnemonicRow<kFusedRows>(ilOpcode);
    if (!row) return false;
    if (!FindOpcodeMeaning(row->first) || !FindOpcodeMeaning(row->second)) NotSupported();
    const MachineOperands operands = ReadMachineOperands(3);
    for (const Source& source : operands.sources)
        if (source.negate || source.absolute) Refuse("source modifiers on a fused integer");
    if (operands.destination.clamp) Refuse("a saturated fused integer");
    const uint64_t mask = operands.destination.word;
    VRegInfo* inner = NewTempValue();
    EmitMachineOpcode(row->first, -1, inner, mask, operands.sources, 2, false);
    const Source outer[2] = {ValueSource(inner, 0x03020100u), operands.sources[2]};
    EmitMachineOpcode(row->second, -1, operands.value, mask, outer, 2, false);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
