// Function tables and interface pointers, the declarations of calls through
// an interface pointer (fcall). Both are counted lists after the token,
// which the reader delivers whole as the instruction's trailing words:
//
//   dcl_function_table: id (control bits 0-13), n, n function numbers
//   dcl_interface_ptr:  id (control bits 0-12), two sizes, n, n table ids
//
// The call, fcall_id(p) pointer, k, calls entry k of one of the tables the
// interface pointer p lists. Which one is each lane's own: element
// pointer.x + p of the function-table buffer holds the table's id. So the
// call is a test per listed table against that per-lane selector, and the
// lanes that hold the table's id call its entry k:
//
//   sel = element (pointer.x + p) of the function-table buffer
//   if sel.x == table0: call table0[k]
//   if sel.x == table1: call table1[k]  ...
//
// A `this` register n is element n of the same buffer, which the driver
// fills with the interface instances' pointers. The calls are kept calls:
// an inlining reader restarts the compile with calls kept.
#include "ExpansionInfo.h"

#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kOpFunctionTable = 314;
constexpr uint32_t kOpInterfacePointer = 315;
constexpr uint32_t kTableIdMask = 0x3FFF;
constexpr uint32_t kPointerIdMask = 0x1FFF;
// Where a list's count is among the instruction's words.
constexpr uint32_t kCountSlot = 1;
constexpr uint32_t kPointerCountSlot = 3;
constexpr uint32_t kILTypeThis = 54;
// The function-table buffer's elements a `this` register can name.
constexpr uint32_t kThisRegisterLimit = 4096;
constexpr uint32_t kControlIdMask = 0x3FFF;
constexpr int32_t kOpcodeSetEInt = 152;
constexpr uint64_t kWriteW = 0x77444444u;
constexpr uint64_t kSelectW = 0x03030303u;

} // namespace

bool ExpansionInfo::ExpandFunctionTables(uint32_t op) {
    if (op != kOpFunctionTable && op != kOpInterfacePointer && op != IL_OP_FCALL) return false;
    if (op == IL_OP_FCALL) {
        // The front-end path has no subroutines of its own.
        if (!machineMode_) RefuseNaming("calls through an interface pointer on the front-end path");
        ExpandInterfaceCall();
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

const ExpansionInfo::FunctionList* ExpansionInfo::FindFunctionList(const ArenaVector<FunctionList>* lists,
                                                                   int32_t id) const {
    for (uint32_t i = 0; lists && i < lists->Size(); ++i)
        if (lists->At(i).id == id) return &lists->At(i);
    return nullptr;
}

void ExpansionInfo::ExpandInterfaceCall() {
    // Each table's entry is a call of its own, which inlining cannot give.
    // (A compile without inlining asks nothing.)
    compiler_->RequestRestartWithoutMode(kModeCallInlining);
    if (reader_->SourceCount() != 1 || reader_->TrailingCount() < 1) Malformed();
    const int32_t pointerId = static_cast<int32_t>((reader_->Tokens()[0] >> 16) & kControlIdMask);
    const uint32_t site = reader_->Tokens()[reader_->TrailingIndex()];
    // Calls through undeclared pointers, tables or entries have nothing to
    // call: the program is malformed.
    const FunctionList* pointer = FindFunctionList(interfacePointers_, pointerId);
    if (!pointer)
        reader_->RefuseDelivered(CompileSession::kErrorMalformedIL,
                                 "a call through an interface pointer not declared before it", pointerId);
    const int32_t buffer = compiler_->HardwareObject()->InternalResource4098();
    if (buffer < 0) compiler_->Fail(CompileSession::kErrorNotSupported, buffer);

    const Operand operand = DecodeSource(reader_->Source(0));
    Source base;
    if (operand.ilType == kILTypeThis) {
        if (operand.index || operand.loopRelative) Refuse("calls through an indexed interface pointer");
        if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= kThisRegisterLimit) Malformed();
        base.value = LoadBufferElement(buffer, static_cast<uint32_t>(operand.number));
        base.swizzle = (operand.word & 0xFFu) * 0x01010101u;
    } else {
        base = MachineSource(operand, kOpcodeSetEInt);
        base.swizzle = (base.swizzle & 0xFFu) * 0x01010101u;
    }
    if (base.negate || base.absolute) Malformed();
    VRegInfo* selector = LoadConstantElementAt(buffer, base, static_cast<uint32_t>(pointerId));

    const ArenaVector<int32_t>& tables = *pointer->entries;
    for (uint32_t i = 0; i < tables.Size(); ++i) {
        // A table listed twice is tested once, at its last place.
        bool later = false;
        for (uint32_t j = i + 1; j < tables.Size(); ++j) later = later || tables.At(j) == tables.At(i);
        if (later) continue;
        const FunctionList* table = FindFunctionList(functionTables_, tables.At(i));
        if (!table)
            reader_->RefuseDelivered(CompileSession::kErrorMalformedIL,
                                     "a call through a function table not declared before it", tables.At(i));
        if (site >= table->entries->Size())
            reader_->RefuseDelivered(CompileSession::kErrorMalformedIL,
                                     "a call of an entry past the end of its function table",
                                     static_cast<int32_t>(site));
        Source test[2] = {ValueSource(selector, 0), Immediate(static_cast<uint32_t>(tables.At(i)))};
        VRegInfo* chosen = NewTempValue();
        EmitMachine(kOpcodeSetEInt, chosen, kWriteW, test, 2, false);
        OpenMachineIfOn(chosen, kSelectW, false);
        EmitKeptCall(table->entries->At(site));
        EndIf();
    }
}

} // namespace sc
