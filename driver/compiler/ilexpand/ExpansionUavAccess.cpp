// Direct path: loads from and stores to a raw unordered-access view. The
// view's four-dword buffer descriptor is an interface read of kind 2 in the
// entry block; the access is a buffer instruction addressed by the byte
// offset in a vector register (offen), covering the dwords from the first to
// the last component the mask names. The first of them is the dword at the
// offset:
//
//   res = op280 #2, #uav, #0                  (entry block)
//   t   = op516 a.xxxx, #0, res, uavMemory    (one dword; 517-519 for 2-4)
//   r1  = op824 t                             (into the IL destination)
//
//   d   = op824 r2.xyxx                       (the stored components, gathered)
//   uavMemory = op528 a.xxxx, #0, d, res      (one dword; 529-531 for 2-4)
//
// Stores write the views' memory state and loads read it, so that no access
// is moved across a store. Under the option that asks for untyped buffer
// instructions, an access that names no buffer format is 10-13 or 39-42
// instead.
#include "BufferAccess.h"
#include "ExpansionUav.h"

#include "frontend/CFG.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr int32_t kIrUavLoad = 302;
constexpr int32_t kOpcodeMovFloat = 40;
constexpr uint32_t kOpcodeFormatLoad1 = 516;
constexpr uint32_t kOpcodeFormatStore1 = 528;
constexpr uint32_t kKindUav = 2;
constexpr uint32_t kBufferDescriptorBytes = 16;
// The operand kind of the views' memory state.
constexpr uint32_t kKindUavMemory = 21;
constexpr uint32_t kAccessPrivate = 3;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteXY = 0x44447777u; // "wwDD"
constexpr uint32_t kOpcodeTypedLoad1 = 23;
constexpr uint32_t kOpcodeTypedStore1 = 52;
constexpr uint32_t kUavStore = 227;
constexpr uint32_t kUavByteLoad = 402;
constexpr uint32_t kUavUshortLoad = 405;
constexpr uint32_t kUavByteStore = 406;
constexpr uint32_t kUavShortStore = 407;

// The buffer load of one byte or short, extended into a dword: signed
// byte, signed short, unsigned byte, unsigned short; 0 for the other loads.
uint32_t NarrowLoadOpcode(uint32_t op) {
    static const uint32_t kOpcodes[] = {27, 32, 33, 36};
    return op >= kUavByteLoad && op <= kUavUshortLoad ? kOpcodes[op - kUavByteLoad] : 0;
}

// The buffer store of a dword's low byte or short; 0 for the other stores.
uint32_t NarrowStoreOpcode(uint32_t op) {
    if (op == kUavByteStore) return 37;
    return op == kUavShortStore ? 56 : 0;
}

bool Written(uint64_t mask, uint32_t c) { return ((mask >> (8 * c)) & 0xFFu) == 'w'; }

// The mask of the first `count` components.
uint64_t LowComponents(uint32_t count) {
    uint64_t mask = 0;
    for (uint32_t c = 0; c < 4; ++c) mask |= static_cast<uint64_t>(c < count ? 'w' : 'D') << (8 * c);
    return mask;
}

// The first and last components the mask writes; -1 for none.
int32_t WrittenRange(uint64_t mask, int32_t* last) {
    int32_t first = -1;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!Written(mask, c)) continue;
        if (first < 0) first = static_cast<int32_t>(c);
        *last = static_cast<int32_t>(c);
    }
    return first;
}

uint32_t SelectOf(uint64_t swizzle, uint32_t c) { return static_cast<uint32_t>((swizzle >> (8 * c)) & 0xFFu); }

} // namespace

// An access that names no buffer format may be an untyped one, where the
// generation has the untyped instruction of its width; the format access
// moves the same bits.
uint32_t ILInstExpansionState::FirstAccessOpcode(bool store, uint32_t count) const {
    if (bufDataFormat == 0 && bufNumberFormat == 0) return UnformattedAccessOpcode(context_.compiler_, store, count);
    return store ? kOpcodeFormatStore1 : kOpcodeFormatLoad1;
}

VRegInfo* ILInstExpansionState::VectorValue(const ExpansionInfo::Source& source, uint64_t mask) {
    if (!source.immediate && source.value) return source.value;
    VRegInfo* copy = context_.NewTempValue();
    context_.EmitMachine(kOpcodeMovFloat, copy, mask, &source, 1, false);
    return copy;
}

SCInstMemBuf* ILInstExpansionState::NewAccess(uint32_t firstOpcode, uint32_t count, uint32_t resourceSlot) {
    SCInstMemBuf* access = nullptr;
    if (offsetOnly || typedBuffer) {
        VRegInfo* at = VectorValue(address, kWriteX);
        access = NewAddressedAccess(context_.compiler_, firstOpcode, count, typedBuffer, at,
                                    static_cast<uint32_t>(address.immediate ? 0 : address.swizzle), Descriptor(),
                                    resourceSlot);
    } else {
        // The index and the offset in one two-dword vector register run.
        access = context_.NewBufferAccess(firstOpcode + count - 1, true);
        access->offen = 1;
        access->SetSrcOperand(0, IndexAndOffset());
        access->SetSrcImmed(1, 0);
        access->SetSrcOperand(resourceSlot, Descriptor());
    }
    if (auto* formatted = dynamic_cast<SCInstTbuf*>(access)) {
        formatted->dataFormat = bufDataFormat;
        formatted->numberFormat = bufNumberFormat;
    }
    return access;
}

SCOperand* ILInstExpansionState::Descriptor() {
    if (indexed) return context_.EmitIndexedInterfaceRead(kKindUav, declaredId, kBufferDescriptorBytes, resourceIndex);
    return context_.EmitInterfaceRead(kKindUav, SlotId(), kBufferDescriptorBytes);
}

SCOperand* ILInstExpansionState::IndexAndOffset() {
    // A combine reads values of its own, never an IL register.
    VRegInfo* value = context_.NewTempValue();
    context_.EmitMachine(kOpcodeMovFloat, value, kWriteXY, &address, 1, false);
    return Combined(value, 2);
}

SCOperand* ILInstExpansionState::Combined(VRegInfo* value, uint32_t count) {
    SCInst* run = NewComponentRun(context_.compiler_, value, count);
    context_.PlaceMachineInst(run, context_.scCurBlock_);
    return run->GetDst(0);
}

void ILInstExpansionState::ExpandLoad() {
    if (Unbound()) {
        ExpansionInfo::Source zero;
        zero.immediate = true;
        context_.MoveValueToILDest(destination, zero, kIrUavLoad);
        return;
    }
    const UavRecord& decl = Declaration();
    // Half-precision results need a view with buffer formats; half
    // addresses a typed image.
    if ((d16 && bufDataFormat == 0 && bufNumberFormat == 0) || a16)
        context_.compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
    // Half results, residency reads, private views and 64-bit addresses
    // are not built yet.
    if (d16 || prt || decl.extra == kAccessPrivate || addr64) context_.NotSupported();
    int32_t last = -1;
    int32_t first = WrittenRange(dstMask, &last);
    const uint32_t narrow = NarrowLoadOpcode(opcode);
    // A byte or short load writes one dword, the destination's x; what it
    // would leave in other components is not settled, so they are not
    // built.
    if (narrow != 0 && first >= 0 && (first != 0 || last != 0))
        context_.RefuseNaming("a byte or short load writing a component other than x");
    RecordUse(false);
    if (first < 0) return;
    // A typed view's components come from x up to the last one written.
    if (typedBuffer) first = 0;
    const auto count = static_cast<uint32_t>(last - first + 1);
    uint32_t opcode1 = FirstAccessOpcode(false, count);
    if (typedBuffer) opcode1 = kOpcodeTypedLoad1;
    SCInstMemBuf* load = narrow != 0 ? NewAccess(narrow, 1, 2) : NewAccess(opcode1, count, 2);
    load->SetSrcOperand(3, context_.MemoryToken(&context_.uavMemoryToken_, kKindUavMemory));
    load->glc = uncached || isVolatile || coherent ? 1 : 0;
    VRegInfo* loaded = context_.NewTempValue();
    load->SetDstValue(0, loaded);
    *load->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
    context_.PlaceMachineInst(load, context_.scCurBlock_);
    // Component c of the destination is the dword c - first.
    ExpansionInfo::Source moved;
    moved.value = loaded;
    moved.swizzle = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (static_cast<int32_t>(c) >= first && static_cast<int32_t>(c) <= last)
            moved.swizzle |= static_cast<uint64_t>(c - static_cast<uint32_t>(first)) << (8 * c);
    context_.MoveValueToILDest(destination, moved, kIrUavLoad);
}

void ILInstExpansionState::ExpandRawStore() {
    if (Unbound()) return;
    const UavRecord& decl = Declaration();
    const uint32_t narrow = NarrowStoreOpcode(opcode);
    // Half data has no byte or short store.
    if ((d16 && ((bufDataFormat == 0 && bufNumberFormat == 0) || narrow != 0)) || a16)
        context_.compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
    if (d16 || decl.extra == kAccessPrivate || addr64) context_.NotSupported();
    // The stored components: those the mask writes, from the first to the
    // last; one between them the mask leaves out is written with the
    // first's value. A byte or short store takes the first one's low bits.
    int32_t last = -1;
    int32_t first = WrittenRange(dstMask, &last);
    RecordUse(true);
    if (first < 0) return;
    if (narrow != 0) last = first;
    if (typedBuffer && narrow == 0) first = 0;
    const auto count = static_cast<uint32_t>(last - first + 1);
    ExpansionInfo::Source gathered = data;
    // A raw store writes the bits it is given; a typed store's value is
    // converted, its modifiers applied first.
    if (opcode != kUavStore) {
        gathered.negate = false;
        gathered.absolute = false;
    }
    const uint32_t fill = SelectOf(data.swizzle, static_cast<uint32_t>(first));
    gathered.swizzle = 0;
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t c = static_cast<uint32_t>(first) + j;
        const uint32_t select = j < count && Written(dstMask, c) ? SelectOf(data.swizzle, c) : fill;
        gathered.swizzle |= static_cast<uint64_t>(select) << (8 * j);
    }
    VRegInfo* stored = context_.NewTempValue();
    context_.EmitMachine(kOpcodeMovFloat, stored, LowComponents(count), &gathered, 1, false);
    uint32_t opcode1 = FirstAccessOpcode(true, count);
    if (typedBuffer) opcode1 = kOpcodeTypedStore1;
    SCInstMemBuf* store = narrow != 0 ? NewAccess(narrow, 1, 3) : NewAccess(opcode1, count, 3);
    // Data of more than one dword is one vector register run.
    if (count == 1)
        store->SetSrcValue(2, stored);
    else
        store->SetSrcOperand(2, Combined(stored, count));
    store->glc = uncached || isVolatile ? 1 : 0;
    context_.MemoryToken(&context_.uavMemoryToken_, kKindUavMemory);
    store->SetDst(0, kKindUavMemory, 0, 4);
    context_.PlaceMachineInst(store, context_.scCurBlock_);
}

} // namespace sc
