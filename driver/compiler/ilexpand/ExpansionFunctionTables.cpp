// Function tables and interface pointers, the declarations of calls through
// an interface pointer (fcall). Both are counted lists after the token,
// which the reader delivers whole as the instruction's trailing words:
//
//   dcl_function_table: id (control bits 0-13), n, n function numbers
//   dcl_interface_ptr:  id (control bits 0-12), two sizes, n, n table ids
//
// The call itself selects a table by the pointer's value, per wave, and
// has no lowering yet: it ends the compile naming what it is, after the
// program's end.
#include "ExpansionInfo.h"

#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "ir/MachineSession.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kOpFunctionTable = 314;
constexpr uint32_t kOpInterfacePointer = 315;
constexpr uint32_t kOpFunctionCall = 316;
constexpr uint32_t kTableIdMask = 0x3FFF;
constexpr uint32_t kPointerIdMask = 0x1FFF;
// Where a list's count is among the instruction's words.
constexpr uint32_t kCountSlot = 1;
constexpr uint32_t kPointerCountSlot = 3;

} // namespace

bool ExpansionInfo::ExpandFunctionTables(uint32_t op) {
    if (op != kOpFunctionTable && op != kOpInterfacePointer && op != kOpFunctionCall) return false;
    if (op == kOpFunctionCall) {
        // Refused on either path: the front-end path has no form either.
        // The direct path names it once the program has been read and
        // found whole (a malformed program is reported as such).
        if (!machineMode_) NotSupported();
        deferredRefusal_ = "calls through an interface pointer";
        return true;
    }
    // The reader delivers the list as the trailing words: the count (an
    // interface pointer's after its two sizes), then the entries.
    const uint32_t* words = reader_->Tokens();
    const uint32_t control = words[0] >> 16;
    const bool pointer = op == kOpInterfacePointer;
    const uint32_t countSlot = pointer ? kPointerCountSlot : kCountSlot;
    if (reader_->TokenCount() <= countSlot || reader_->TokenCount() != countSlot + 1 + words[countSlot]) Malformed();
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* entries = scratch->New<ArenaVector<int32_t>>(scratch);
    for (uint32_t i = 0; i < words[countSlot]; ++i) entries->PushBack(static_cast<int32_t>(words[countSlot + 1 + i]));
    FunctionList list{static_cast<int32_t>(control & (pointer ? kPointerIdMask : kTableIdMask)), entries};
    ArenaVector<FunctionList>*& lists = pointer ? interfacePointers_ : functionTables_;
    if (!lists) lists = scratch->New<ArenaVector<FunctionList>>(scratch);
    // A later declaration of an id replaces the earlier one.
    for (uint32_t i = 0; i < lists->Size(); ++i) {
        if (lists->At(i).id == list.id) {
            lists->At(i) = list;
            return true;
        }
    }
    lists->PushBack(list);
    return true;
}

} // namespace sc
