/*
 * Builds the copy shader that follows a geometry program: it loads each vertex from the ring,
 * exports it for the rasteriser and stores it to the stream-output buffers. Generate fixes the
 * registers, emits the prologue, then emits a block per stream that is needed, and
 * GenerateCopyShader appends the words to the geometry code. Errors are gathered in failed_, which
 * stays set, so emission can run on and the stages report it at their end. The register maps, the
 * vector cursor and the cached ring offset are shared between the steps, which makes their order
 * matter.
 */
#include "SCCopyVSGen.h"

#include <algorithm>

#include "IRContext.h"
#include "SCEmitter.h"
#include "SCHwOpcodes.h"
#include "SCShaderInfoGS.h"
#include "SCTargetInfo.h"
#include "support/Arena.h"

#include <cstring>

namespace sc {

namespace {

constexpr uint32_t kOpLoadFromAddress = 426;
constexpr uint32_t kOpBufferLoad = 10;
constexpr uint32_t kOpTypedStore1 = 528;
constexpr uint32_t kOpMul24 = 839;
constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpAddCarry = 537;
constexpr uint32_t kOpAdd = 545;
constexpr uint32_t kOpCountHigh = 791;
constexpr uint32_t kOpCountLow = 792;
constexpr uint32_t kOpCompareUnsigned = 607;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpBitExtract = 351;
constexpr uint32_t kOpShiftLeft = 431;
constexpr uint32_t kOpShiftRight = 433;
constexpr uint32_t kOpScalarCompareUnsigned = 391;
constexpr uint32_t kOpAndSaveExec = 340;
constexpr uint32_t kOpOrSaveExec = 469;
constexpr uint32_t kOpNop = 457;
constexpr uint32_t kOpWaitcnt = 497;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpBranchSccClear = 378;
constexpr uint32_t kOpGetPc = 413;
constexpr uint32_t kOpBitInsert = 573;
constexpr uint32_t kOpSelect = 609;
constexpr uint32_t kOpShiftLeftVector = 737;
// The program counter's upper half is the high half of a 32-bit pointer.
constexpr unsigned kOptionHighHalfFromProgramCounter = 150;
// A viewport index of 16 or more is sent as 0.
constexpr unsigned kOptionViewportIndexInRange = 193;
// The last dword of an extended user-data table a scalar load's offset
// reaches on every generation.
constexpr uint32_t kLastExtendedDword = 255;
constexpr uint32_t kConditionEqual = 1;
constexpr uint32_t kConditionLess = 5;
constexpr uint32_t kConditionGreater = 3;
// The viewport index's bits in the packed layer lane.
constexpr uint32_t kViewportBits = 0xF0000;

// Operand codes of the instruction words.
constexpr uint32_t kInlineZero = 128;
// An inline integer from 0 to 64 is coded as 128 plus its value, so 2 is 130, 16 is 144 and 24 is
// 152; -1 is 193.
constexpr uint32_t kInlineTwo = 130;
constexpr uint32_t kInlineFour = 132;
constexpr uint32_t kInlineSixteen = 144;
constexpr uint32_t kInlineTwentyFour = 152;
constexpr uint32_t kInlineMinusOne = 193;
constexpr uint32_t kInlineOne = 242; // 1.0
constexpr uint32_t kLiteral = 255;
// Added to a vector register's number where an operand can be scalar or vector: vector register 3
// is 259, while a bare 3 is scalar register 3.
constexpr uint32_t kVectorSource = 256;
constexpr uint32_t kUnconstrained = ~0u;
// The largest immediate offset of a buffer access. All its twelve bits are set, so it also serves
// as the mask that splits an offset into its low and high parts.
constexpr uint32_t kOffsetField = 4095;
// Wait states between a scalar write of the offset register and a buffer
// access reading it.
constexpr uint32_t kScalarToMemoryWaits = 4;
// The lane count of the stream-output configuration: 7 bits at bit 16; the
// wave's stream from bit 24.
constexpr uint32_t kLaneCountField = 0x70010;
// The float number format of the typed stores.
constexpr uint32_t kNumberFormatFloat = 0;

// Position exports take targets 12 to 15, which is why the exports below stop at four; parameter n
// goes to target 32 + n.
constexpr uint32_t kPositionTarget = 12;
constexpr uint32_t kParameterTarget = 32;
constexpr uint32_t kKindPosition = 6;
// The export code of a parameter's channels in the output records.
constexpr uint32_t kParameterCode = 6;
constexpr uint32_t kUsageStreamId = 25;
constexpr uint32_t kClipDistanceCode = 7;
constexpr uint32_t kCullDistanceCode = 8;

// Turns a highest slot into a size, four dwords a slot: slot 2 gives 12, and a negative slot,
// meaning none, gives 0.
uint32_t SlotDwords(int32_t highestSlot) { return highestSlot >= 0 ? static_cast<uint32_t>(highestSlot) * 4 + 4 : 0; }

} // namespace

SCCopyVSGen::SCCopyVSGen(MachineSession& compiler, SCShaderInfoGS& info) : compiler_(compiler), info_(info) {}

// An opcode the target lacks becomes 0 and sets failed_, so callers can go on encoding and test
// once at the end. Where an absent opcode is acceptable, ask the emitter directly, as
// EmitStreamOutStores does.
int32_t SCCopyVSGen::Hw(uint32_t opcode) {
    const int32_t hw = emitter_->GetHwOpcode(static_cast<int32_t>(opcode));
    if (hw < 0) failed_ = true;
    return hw < 0 ? 0 : hw;
}

SCHwFormat SCCopyVSGen::FormatOf(uint32_t opcode) const {
    return HwFormatOf(HwOpcodeTableOfFamily(static_cast<int>(ir::Target(compiler_).Family())),
                      static_cast<int32_t>(opcode));
}

bool SCCopyVSGen::StreamOutOn() const { return (info_.descriptor->flags & SCStageDescriptor::StreamOutput) != 0; }

// In this form info_.rasterStream is read as a bit mask of streams and not as a stream number.
bool SCCopyVSGen::RasterMask() const {
    return info_.descriptor->rasterizedStreamMode == SCStageDescriptor::kRasterizedStreamMask;
}

// Takes the first free aligned run at or after start and raises the high-water mark to its end.
// With start 5 and alignment 4 the search begins at (5 + 3) / 4 * 4 = 8. When nothing fits it sets
// failed_ and answers 0, which is also a valid register number, so the result alone does not show
// the failure.
uint32_t SCCopyVSGen::Allocate(bool vector, uint32_t count, uint32_t alignment, uint32_t start) {
    bool* taken = vector ? vectorTaken_ : scalarTaken_;
    const uint32_t size = vector ? kVectorSet : kScalarSet;
    uint32_t& high = vector ? vectorRegisters_ : scalarRegisters_;
    for (uint32_t first = (start + alignment - 1) / alignment * alignment; first + count <= size; first += alignment) {
        bool free = true;
        for (uint32_t r = first; r < first + count && free; ++r) free = !taken[r];
        if (!free) continue;
        for (uint32_t r = first; r < first + count; ++r) taken[r] = true;
        if (high < first + count) high = first + count;
        return first;
    }
    failed_ = true;
    return 0;
}

// A released register still counts in the program's total.
void SCCopyVSGen::Release(uint32_t scalar) {
    if (scalar < kScalarSet) scalarTaken_[scalar] = false;
}

bool SCCopyVSGen::DriverLayout() const {
    return (info_.descriptor->userDataLayoutFlags & SCStageDescriptor::kDriverUserDataLayout) != 0;
}

// Keeps the first error and answers 0, so a function that returns a register can end with it
// directly.
uint32_t SCCopyVSGen::Refuse() {
    if (error_ == 0) error_ = kErrorUserDataLayout;
    failed_ = true;
    return 0;
}

// Finds the first entry of the kind whose low 24 data bits equal subIndex. An entry that is too
// small or misaligned is refused, yet its index is still returned, so callers have to look at
// error_ as well as at kNone.
uint32_t SCCopyVSGen::FindUserDataEntry(const SCUserDataElement* entries, uint32_t count, uint32_t kind,
                                        uint32_t subIndex, uint32_t minCount, uint32_t alignment) {
    for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
        const SCUserDataElement& e = entries[i];
        if (e.driverKind != kind || (e.data & 0xffffffu) != subIndex) continue;
        if ((e.countAndTable & 0xffffffu) < minCount || e.location % alignment != 0) Refuse();
        return i;
    }
    return kNone;
}

bool SCCopyVSGen::TakeDriverRegisters(uint32_t first, uint32_t count) {
    // Comparing count with the room left, after first is known to be in range, avoids the
    // wraparound that first + count could have.
    if (first >= kScalarSet || count > kScalarSet - first) return false;
    for (uint32_t r = first; r < first + count; ++r)
        if (scalarTaken_[r]) return false;
    // Registers are marked in a second pass, so a refused range leaves the map as it was.
    for (uint32_t r = first; r < first + count; ++r) scalarTaken_[r] = true;
    return true;
}

// Answers the first register of an even scalar pair holding a table's address. The pointer is
// sought among the direct user data first; failing that, in an extended table, whose own pointer
// is then the direct entry to place. It can emit instructions, so the emitter needs its code
// buffer attached before this runs.
uint32_t SCCopyVSGen::PlaceTablePointer(uint32_t kind) {
    const SCStageDescriptor& d = *info_.descriptor;
    uint32_t main = FindUserDataEntry(d.userElements, d.userElementCount, kind, 0, 1, 1);
    uint32_t ext = kNone;
    if (main == kNone) {
        ext = FindUserDataEntry(d.extUserElements, d.extUserElementCount, kind, 0, 1, 1);
        if (ext != kNone)
            main = FindUserDataEntry(d.userElements, d.userElementCount, SCShaderInfoGS::kDriverKindExtendedUserData,
                                     d.extUserElements[ext].countAndTable >> 24, 1, 1);
    }
    if (error_ != 0 || main == kNone) return Refuse();
    const uint32_t p = d.userElements[main].location;
    const uint32_t n = d.userElements[main].countAndTable & 0xffffffu;
    if (!TakeDriverRegisters(p, n)) return Refuse();
    uint32_t q = p;
    // A pointer of one dword lacks its high half, and one at an odd register cannot be a pair. Two
    // dwords at register 3 are therefore copied to a fresh even pair, while two at register 4 are
    // used where they are.
    const bool rebuilt = n < 2 || p % 2 != 0;
    if (rebuilt) {
        // Scalar loads take their address from an even pair.
        q = Allocate(false, 2, 2, scalarRegisters_);
        const uint32_t move = static_cast<uint32_t>(Hw(kOpScalarMove));
        if (n >= 2) {
            emitter_->EncodeSOP1(move, q, p);
            emitter_->EncodeSOP1(move, q + 1, p + 1);
        } else if (ir::TestOption(compiler_, kOptionHighHalfFromProgramCounter)) {
            // The program counter fills both halves of the pair, so the driver's low half has to
            // be moved in after it.
            emitter_->EncodeSOP1(static_cast<uint32_t>(Hw(kOpGetPc)), q, 0);
            emitter_->EncodeSOP1(move, q, p);
        } else {
            emitter_->EncodeSOP1(move, q, p);
            emitter_->SetLiteral(d.highAddress);
            emitter_->EncodeSOP1(move, q + 1, kLiteral);
        }
    }
    if (ext == kNone) return q;
    const SCUserDataElement& entry = d.extUserElements[ext];
    // The pointer is read from the extended table, within the dword field
    // every generation's scalar load has.
    if ((entry.countAndTable & 0xffffffu) != 2 || entry.location > kLastExtendedDword) return Refuse();
    // A rebuilt pair is the shader's own and can be loaded over; a pair the driver supplied keeps
    // its contents and the loaded pointer gets a new one.
    const uint32_t r = rebuilt ? q : Allocate(false, 2, 2, scalarRegisters_);
    const uint32_t load = emitter_->GetScalarLoadOpcode(kOpLoadFromAddress, 8);
    if (load == 0) failed_ = true;
    // The base is encoded as a pair number and the offset in bytes: q = 6 is pair 3, and an entry
    // at dword 10 is read from byte 40.
    emitter_->EncodeScalarMemImm(load, 1, r, kInlineZero, q / 2, 4 * entry.location, 0);
    return r;
}

// The hardware's order: user data, then the values it puts after them;
// the rest where they fit. Temporaries come from the high-water mark so
// they never sit on a register the hardware fills.
void SCCopyVSGen::AssignRegisters() {
    const bool streamOut = StreamOutOn();
    const bool driverLayout = DriverLayout();
    const SCStageDescriptor& d = *info_.descriptor;
    if (!driverLayout) {
        globalTable_ = Allocate(false, SCShaderInfoGS::kCopyShaderUserData, 2, 0);
        info_.copyUserElements[userElementCount_++] =
            SCUserDataElement{SCShaderInfoGS::kDriverKindGlobalTable, 0, globalTable_, 2, 0};
        if (streamOut) {
            streamOutTable_ = Allocate(false, 2, 2, 0);
            info_.copyUserElements[userElementCount_++] =
                SCUserDataElement{SCShaderInfoGS::kDriverKindStreamOutTable, 0, streamOutTable_, 2, 0};
        }
    } else {
        // The driver's entries are the record's; the hardware's values go
        // after every register they name.
        if (d.userElementCount > CopyShaderRecord::kMaxUserElements || d.userElements == nullptr) {
            Refuse();
            return;
        }
        for (uint32_t i = 0; i < d.userElementCount; ++i) {
            const SCUserDataElement& e = d.userElements[i];
            const uint32_t n = e.countAndTable & 0xffffffu;
            // The range is checked without adding location and count, whose sum could wrap.
            if (e.location >= kScalarSet || n > kScalarSet - e.location) {
                Refuse();
                return;
            }
            // Only the high-water mark moves here; the registers are not marked as taken. That
            // lets TakeDriverRegisters claim the table pointers later, and leaves the entries this
            // shader does not use free for its own values.
            if (scalarRegisters_ < e.location + n) scalarRegisters_ = e.location + n;
            info_.copyUserElements[userElementCount_++] = e;
        }
    }
    const uint32_t userEnd = scalarRegisters_;
    userEnd_ = userEnd;
    if (streamOut || info_.multiStream || RasterMask()) {
        // Everything from userEnd up is still free, so these allocations are consecutive and their
        // order is the hardware's layout. With userEnd 6 and buffers 0 and 2 written, the
        // configuration is register 6, the write index 7 and the two offsets 8 and 9.
        streamOutConfig_ = Allocate(false, 1, 1, userEnd);
        writeIndex_ = Allocate(false, 1, 1, userEnd);
    }
    if (streamOut) {
        for (uint32_t b = 0; b < 4; ++b)
            if (buffersWritten_ >> b & 1u) bufferOffsets_[b] = Allocate(false, 1, 1, userEnd);
    }
    if (driverLayout) {
        // Has to follow the hardware's values: a rebuilt pointer takes registers at the high-water
        // mark and would otherwise land where those values arrive.
        globalTable_ = PlaceTablePointer(SCShaderInfoGS::kDriverKindGlobalTable);
        if (streamOut) streamOutTable_ = PlaceTablePointer(SCShaderInfoGS::kDriverKindStreamOutTable);
        if (failed_) return;
    }
    // Searching from 0 fills gaps left below. A descriptor needs four registers aligned to four,
    // because instructions name it by its register number divided by four.
    ringDescriptor_ = Allocate(false, 4, 4, 0);
    if (streamOut) {
        for (uint32_t b = 0; b < 4; ++b)
            if (buffersWritten_ >> b & 1u) bufferDescriptors_[b] = Allocate(false, 4, 4, 0);
        writeMask_ = Allocate(false, 2, 2, 0);
    }
    if (info_.multiStream || RasterMask()) streamId_ = Allocate(false, 1, 1, 0);
    // v0 holds the vertex's offset.
    Allocate(true, 1, 1, 0);
    if (streamOut) {
        threadIndex_ = Allocate(true, 1, 1, 0);
        recordIndex_ = Allocate(true, 1, 1, 0);
    }
    // Vertex data starts after the fixed registers: at 3 when stream output keeps the lane and
    // record indices, otherwise at 1. EmitStream returns to this register for each stream.
    dataStart_ = vectorRegisters_;
}

// Emits a wait for the two memory counters; 0 waits until nothing is outstanding and
// kUnconstrained leaves that counter out.
void SCCopyVSGen::WaitFor(uint32_t vectorMemory, uint32_t scalarMemory) {
    emitter_->EncodeSOPP(static_cast<uint32_t>(Hw(kOpWaitcnt)),
                         emitter_->GetWaitCntImmediate(vectorMemory, kUnconstrained, scalarMemory));
}

// Emits a two-source vector operation in the short form where it can. The short form's second
// source is a plain vector register number, so a scalar or constant there needs the long form, in
// which a vector register carries the kVectorSource bias.
void SCCopyVSGen::EmitVector2(uint32_t opcode, uint32_t dst, uint32_t src0, uint32_t src1, bool src1Vector) {
    const uint32_t hw = static_cast<uint32_t>(Hw(opcode));
    const SCHwFormat format = FormatOf(opcode);
    if (format == SCHwFormat::VOP2 && src1Vector) {
        emitter_->EncodeVOP2(hw, dst, src0, src1);
        return;
    }
    const uint32_t long3 = format == SCHwFormat::VOP2 ? emitter_->GetVOP2AsVOP3Opcode(hw) : hw;
    emitter_->EncodeVOP3(long3, dst, src0, src1Vector ? kVectorSource + src1 : src1, 0, 0, 0, 0, 0, 0);
}

// Emits what all stream blocks rely on: descriptors, byte offsets, the lane mask and the stream
// number. It must come before the first EmitStream.
bool SCCopyVSGen::EmitPrologue() {
    // The ring's read view of the table, and the vertex's offset in bytes.
    const uint32_t loadOpcode = emitter_->GetScalarLoadOpcode(kOpLoadFromAddress, 16);
    if (loadOpcode == 0) return false;
    emitter_->EncodeScalarMemImm(loadOpcode, 1, ringDescriptor_, kInlineZero, globalTable_ / 2, 4 * kRingReadEntry, 0);
    const int32_t mul = Hw(kOpMul24);
    if (FormatOf(kOpMul24) != SCHwFormat::VOP2) return false;
    // Multiplies v0 by 4 in place, so an offset of 5 dwords becomes 20 bytes. The loads in
    // LoadSlot take it as their address.
    emitter_->EncodeVOP2(static_cast<uint32_t>(mul), 0, kInlineFour, 0);
    if (StreamOutOn()) {
        // Each written buffer's descriptor and its offset in bytes; the
        // lanes below the configuration's count write.
        for (uint32_t b = 0; b < 4; ++b)
            if (buffersWritten_ >> b & 1u)
                emitter_->EncodeScalarMemImm(loadOpcode, 1, bufferDescriptors_[b], kInlineZero, streamOutTable_ / 2,
                                             16 * b, 0);
        // The buffer offsets arrive in dwords and the stores want bytes: shifting left by 2 turns
        // 10 into 40.
        for (uint32_t b = 0; b < 4; ++b)
            if (buffersWritten_ >> b & 1u)
                emitter_->EncodeSOP2(static_cast<uint32_t>(Hw(kOpShiftLeft)), bufferOffsets_[b], bufferOffsets_[b],
                                     kInlineTwo);
        // Extracts 7 bits from bit 16 of the configuration: 0x00200000 gives 32 lanes.
        const uint32_t lanes = Allocate(false, 1, 1, scalarRegisters_);
        emitter_->SetLiteral(kLaneCountField);
        emitter_->EncodeSOP2(static_cast<uint32_t>(Hw(kOpBitExtract)), lanes, streamOutConfig_, kLiteral);
        const uint32_t low = static_cast<uint32_t>(Hw(kOpCountLow));
        const bool shortLow = FormatOf(kOpCountLow) == SCHwFormat::VOP2;
        // Counts the lanes below this one, first in the lower 32 and then, adding to that, in the
        // upper 32. Lane 40 gets 32 here and 8 more from the next instruction, so threadIndex_
        // becomes 40.
        emitter_->EncodeVOP3(shortLow ? emitter_->GetVOP2AsVOP3Opcode(low) : low, threadIndex_, kInlineMinusOne,
                             kInlineZero, 0, 0, 0, 0, 0, 0);
        EmitVector2(kOpCountHigh, threadIndex_, kInlineMinusOne, threadIndex_, true);
        const int32_t compare = ir::Target(compiler_).HardwareCompareOpcode(kOpCompareUnsigned, kConditionLess);
        if (compare < 0) return false;
        // The long form lets the compare write its result to writeMask_: a bit is set for each
        // lane whose index is below the count. The count is not needed afterwards, so its register
        // is released.
        emitter_->EncodeVOP3(emitter_->GetVOPCAsVOP3Opcode(static_cast<uint32_t>(compare)), writeMask_,
                             kVectorSource + threadIndex_, lanes, 0, 0, 0, 0, 0, 0);
        Release(lanes);
    }
    if (streamId_ != kNone)
        emitter_->EncodeSOP2(static_cast<uint32_t>(Hw(kOpShiftRight)), streamId_, streamOutConfig_, kInlineTwentyFour);
    // The descriptors must have arrived before a buffer access uses them.
    WaitFor(kUnconstrained, 0);
    return !failed_;
}

// Loads the enabled channels of one slot and records in registers where each went. Wide slots
// reserve four registers in channel order, so any run of components can be stored with one
// instruction; otherwise the loaded channels are packed. Channels 0b0101 at cursor 3 use registers
// 3 and 5 when wide, 3 and 4 when packed, and the packed form leaves the others at kNone.
void SCCopyVSGen::LoadSlot(uint32_t reg, uint32_t channels, uint32_t base, bool wide, uint32_t registers[4]) {
    const uint32_t vertices = info_.maxOutputVertexCount != 0 ? info_.maxOutputVertexCount : 1;
    const uint32_t load = static_cast<uint32_t>(Hw(kOpBufferLoad));
    uint32_t next = cursor_;
    for (uint32_t c = 0; c < 4; ++c) {
        registers[c] = wide ? next + c : kNone;
        if (!(channels >> c & 1u)) continue;
        if (!wide) registers[c] = next++;
        // Each component has its own stretch of 256 bytes per vertex. With 4 vertices, base 0,
        // slot 1 and component 2 the offset is 256 * 4 * 6 = 6144.
        const uint32_t offset = base + 256 * vertices * (4 * reg + c);
        uint32_t soffset = kInlineZero;
        if (offset > kOffsetField) {
            // Offsets beyond the immediate field are split: 6144 becomes 4096 in a scalar register
            // and 2048 in the instruction. The high part is never 0 on this path, so 0 in
            // highOffset_ can mean that nothing is loaded yet.
            const uint32_t high = offset & ~kOffsetField;
            if (offsetRegister_ == kNone) offsetRegister_ = Allocate(false, 1, 1, scalarRegisters_);
            // Neighbouring components often share a high part, and the register is rewritten only
            // when that part changes.
            if (high != highOffset_) {
                emitter_->SetLiteral(high);
                emitter_->EncodeSOP1(static_cast<uint32_t>(Hw(kOpScalarMove)), offsetRegister_, kLiteral);
                // The operand is one less than the wait states given, so 3 waits for 4.
                emitter_->EncodeSOPP(static_cast<uint32_t>(Hw(kOpNop)), kScalarToMemoryWaits - 1);
                highOffset_ = high;
            }
            soffset = offsetRegister_;
        }
        emitter_->EncodeMUBUF(load, 1, 1, 1, 1, 0, 0, soffset, offset & kOffsetField, registers[c], ringDescriptor_ / 4,
                              0, 0, 0);
    }
    if (wide) next += 4;
    // Claims the registers that were numbered from cursor_ above. This matches because vector
    // registers at and beyond the cursor are free: every allocation within a stream starts at the
    // cursor and moves it past itself.
    if (next != cursor_) cursor_ = Allocate(true, next - cursor_, 1, cursor_) + (next - cursor_);
}

// Emits one stream's whole block: loads, then exports if it is rasterised, then stores if it has
// buffers. A guarded block compares streamId_, so it needs the register that AssignRegisters
// reserves for multi-stream programs.
bool SCCopyVSGen::EmitStream(uint32_t stream, bool rasterized, bool guarded) {
    // The waves of the other streams skip this one's block.
    uint32_t skip = 0;
    if (guarded) {
        const int32_t compare = ir::Target(compiler_).HardwareCompareOpcode(kOpScalarCompareUnsigned, kConditionEqual);
        const uint32_t compareK = compare >= 0 ? emitter_->GetSopkCompareOpcode(static_cast<uint32_t>(compare)) : 0;
        if (compareK == 0) return false;
        emitter_->EncodeSOPK(compareK, streamId_, stream);
        // Remembers where the branch is placed; its distance is 0 until the end of the block is
        // known and patched in below.
        skip = code_->Size();
        emitter_->EncodeSOPP(static_cast<uint32_t>(Hw(kOpBranchSccClear)), 0);
    }
    // A wave that skipped a block never wrote its offset part.
    highOffset_ = 0;
    cursor_ = dataStart_;
    const uint8_t* channels = info_.multiStream ? info_.streamRingChannels[stream] : info_.ringChannels;
    uint32_t base = 0;
    if (info_.multiStream) {
        const uint32_t vertices = info_.maxOutputVertexCount != 0 ? info_.maxOutputVertexCount : 1;
        // Streams lie one after another in the ring, and those outside the mask take no room. With
        // 4 vertices and a highest slot of 1 in stream 0, stream 1 starts at 256 * 4 * 8 = 8192.
        for (uint32_t s = 0; s < stream; ++s)
            if (info_.streamMask >> s & 1u) base += 256 * vertices * SlotDwords(info_.streamMaxSlot[s]);
    }
    const bool stores = StreamOutOn() && info_.soBufferMasks[stream] != 0;

    // The position first (the hardware needs one from every vertex), the
    // clip and cull distance vectors (position exports too), then the
    // parameters in register order.
    auto isDistance = [&](uint32_t reg) {
        return info_.ringKinds[reg] == SCShaderInfoGS::kRingKindClipDistance ||
               info_.ringKinds[reg] == SCShaderInfoGS::kRingKindCullDistance;
    };
    // The point size and the array indices travel in the miscellaneous
    // vector, read from the ring before the distances.
    auto isMisc = [&](uint32_t reg) {
        return info_.ringKinds[reg] == SCShaderInfoGS::kRingKindPointSize ||
               info_.ringKinds[reg] == SCShaderInfoGS::kRingKindRenderTargetIndex ||
               info_.ringKinds[reg] == SCShaderInfoGS::kRingKindViewportIndex;
    };
    // Holds the used slots in four consecutive groups: positions up to ownPositions, miscellaneous
    // up to miscEnd, distances up to positions, and parameters up to count. The code below works
    // on these bounds, so the four passes must keep their order.
    uint32_t order[kSlots];
    uint32_t count = 0;
    for (uint32_t reg = 0; reg < kSlots; ++reg)
        if (channels[reg] != 0 && info_.ringKinds[reg] == kKindPosition) order[count++] = reg;
    const uint32_t ownPositions = count;
    for (uint32_t reg = 0; reg < kSlots; ++reg)
        if (channels[reg] != 0 && isMisc(reg)) order[count++] = reg;
    const uint32_t miscEnd = count;
    for (uint32_t reg = 0; reg < kSlots; ++reg)
        if (channels[reg] != 0 && isDistance(reg)) order[count++] = reg;
    const uint32_t positions = count;
    for (uint32_t reg = 0; reg < kSlots; ++reg)
        if (channels[reg] != 0 && info_.ringKinds[reg] != kKindPosition && !isDistance(reg) && !isMisc(reg))
            order[count++] = reg;
    uint32_t registers[kSlots][4];
    for (uint32_t reg = 0; reg < kSlots; ++reg)
        for (uint32_t c = 0; c < 4; ++c) registers[reg][c] = kNone;
    // Slots are loaded wide when the stream is stored, because EmitStreamOutStores relies on
    // consecutive registers.
    for (uint32_t i = 0; i < count; ++i) LoadSlot(order[i], channels[order[i]], base, stores, registers[order[i]]);
    // A vertex without a position is at (0, 0, 0, 1); without parameters
    // it sends one of (1, 1, 1, 1), as a vertex shader does.
    const uint32_t move = static_cast<uint32_t>(Hw(kOpMove));
    uint32_t defaults = 0;
    // Makes a 0 and a 1.0 whenever something below reads them: a missing position, unused lanes of
    // the miscellaneous vector, or a vertex without parameters. A new use of defaults has to be
    // covered by this condition too.
    if (rasterized && (ownPositions == 0 || miscEnd != ownPositions || count == ownPositions)) {
        defaults = Allocate(true, 2, 1, cursor_);
        cursor_ = defaults + 2;
        emitter_->EncodeVOP1(move, defaults, kInlineZero);
        emitter_->EncodeVOP1(move, defaults + 1, kInlineOne);
    }
    // The loaded registers are read from here on, so the ring loads must have finished.
    if (count != 0) WaitFor(0, kUnconstrained);

    if (rasterized) {
        // Exports the slot at a place in order, with its channels as the enable mask. Sources of
        // disabled channels stay 0 and are not read.
        auto exportSlot = [&](uint32_t target, uint32_t index, bool done) {
            const uint32_t reg = order[index];
            const uint32_t enabled = channels[reg];
            uint32_t sources[4] = {};
            for (uint32_t c = 0; c < 4; ++c)
                if (enabled >> c & 1u) sources[c] = registers[reg][c];
            emitter_->EncodeEXP(enabled, target, 0, 0, sources[0], sources[1], sources[2], sources[3], done ? 1 : 0);
        };
        // Where the rasteriser takes several streams, parameter 0 says
        // which one the vertex belongs to.
        const uint32_t firstParameter = RasterMask() ? 1 : 0;
        if (firstParameter != 0) {
            const uint32_t id = Allocate(true, 1, 1, cursor_);
            cursor_ = id + 1;
            emitter_->EncodeVOP1(move, id, streamId_);
            emitter_->EncodeEXP(15, kParameterTarget, 0, 0, id, id, id, id, 0);
            info_.RecordShaderIo(0, kUsageStreamId, 0, false, false, 0xF, 0, false, false, 0);
        }
        const bool misc = miscEnd != ownPositions;
        const uint32_t distances = positions - miscEnd;
        // Gives the number of position targets used before the distances, counting a default
        // position as one. One position and a miscellaneous vector make 2, so two distance vectors
        // go to targets 14 and 15 and the second carries the done flag.
        const uint32_t exportsBeforeDistances = (ownPositions == 0 ? 1 : std::min(ownPositions, 4u)) + (misc ? 1 : 0);
        if (ownPositions == 0)
            emitter_->EncodeEXP(15, kPositionTarget, 0, 0, defaults, defaults, defaults, defaults + 1,
                                exportsBeforeDistances == 1 && distances == 0 ? 1 : 0);
        for (uint32_t i = 0; i < ownPositions && i < 4; ++i)
            exportSlot(kPositionTarget + i, i, i + 1 == ownPositions && !misc && distances == 0);
        if (misc) {
            // x the point size, y 0 (the edge flag), z the layer, w the
            // viewport: each the first component its register carries.
            uint32_t lanes[4] = {defaults, defaults, defaults, defaults};
            for (uint32_t i = ownPositions; i < miscEnd; ++i) {
                const uint32_t reg = order[i];
                const uint8_t kind = info_.ringKinds[reg];
                const uint32_t lane = kind == SCShaderInfoGS::kRingKindRenderTargetIndex ? 2
                                      : kind == SCShaderInfoGS::kRingKindViewportIndex   ? 3
                                                                                         : 0;
                // Every slot in order has at least one channel, so the count of trailing zeros is
                // defined; channels 0b0100 pick component 2.
                const uint32_t first = static_cast<uint32_t>(__builtin_ctz(channels[reg]));
                lanes[lane] = registers[reg][first];
                if (lane == 0) info_.writesPointSize = true;
                if (lane == 2) info_.writesRenderTargetIndex = true;
                if (lane == 3) info_.writesViewportIndex = true;
            }
            info_.miscVectorExport = 1;
            if (ir::Target(compiler_).PacksMiscVector() && info_.writesViewportIndex) {
                // On these targets the viewport index shares the z lane with the layer, and w goes
                // out as 0.
                lanes[2] = PackViewportIndex(lanes[3], info_.writesRenderTargetIndex ? lanes[2] : kNone);
                lanes[3] = defaults;
            }
            emitter_->EncodeEXP(15, kPositionTarget + 1, 0, 0, lanes[0], lanes[1], lanes[2], lanes[3],
                                distances == 0 ? 1 : 0);
        }
        for (uint32_t i = miscEnd; i < positions && exportsBeforeDistances + i - miscEnd < 4; ++i)
            exportSlot(kPositionTarget + exportsBeforeDistances + i - miscEnd, i, i + 1 == positions);
        if (positions_ == 0) positions_ = std::min(exportsBeforeDistances + distances, 4u);
        uint32_t parameter = firstParameter;
        // The distances also go to parameters of their own usage, for the
        // pixel stage to read; the clipper's masks take their channels, the
        // first vector's in bits 0-3, the second's in 4-7.
        for (uint32_t i = miscEnd; i < positions; ++i, ++parameter) {
            exportSlot(kParameterTarget + parameter, i, false);
            const uint32_t reg = order[i];
            const bool clip = info_.ringKinds[reg] == SCShaderInfoGS::kRingKindClipDistance;
            info_.RecordShaderIo(parameter, clip ? kClipDistanceCode : kCullDistanceCode, reg, false, false,
                                 channels[reg], 0, false, false, reg);
            // A first vector with channels 0b1111 sets 0x0F, and a second with 0b0011 sets 0x30.
            const auto bits = static_cast<uint8_t>(channels[reg] << (4 * (i - miscEnd)));
            (clip ? info_.clipDistanceMask : info_.cullDistanceMask) |= bits;
        }
        for (uint32_t i = positions; i < count; ++i, ++parameter) {
            exportSlot(kParameterTarget + parameter, i, false);
            const uint32_t reg = order[i];
            // The parameter slot each output reaches, so the driver can link
            // it to the pixel stage's inputs.
            info_.RecordShaderIo(parameter, kParameterCode, reg, false, false, channels[reg], 0, false, false, reg);
        }
        parameters_ = parameter;
        if (parameters_ == 0) {
            emitter_->EncodeEXP(15, kParameterTarget, 0, 0, defaults + 1, defaults + 1, defaults + 1, defaults + 1, 0);
            parameters_ = 1;
        }
    }
    // The stores come after the exports but inside the guarded block, so waves of other streams
    // skip both.
    if (stores && !EmitStreamOutStores(stream, registers)) return false;
    if (guarded) emitter_->PatchBranchTarget(skip, code_->Size());
    // The next stream's block takes the same registers.
    for (uint32_t r = dataStart_; r < kVectorSet; ++r) vectorTaken_[r] = false;
    return !failed_;
}

// The viewport index in bits 16-19 of the layer's lane, the layer in the
// others (the index alone without a layer); optionally an index of 16 or
// more as 0. Answers the register the lane reads.
uint32_t SCCopyVSGen::PackViewportIndex(uint32_t viewport, uint32_t layer) {
    uint32_t index = viewport;
    if (ir::TestOption(compiler_, kOptionViewportIndexInRange)) {
        const int32_t compare = ir::Target(compiler_).HardwareCompareOpcode(kOpCompareUnsigned, kConditionGreater);
        if (compare < 0) {
            failed_ = true;
            return viewport;
        }
        // The compare is true where 16 is greater than the index, and the select then keeps the
        // index or takes 0: 15 stays 15 and 16 becomes 0.
        emitter_->EncodeVOPC(static_cast<uint32_t>(compare), kInlineSixteen, viewport);
        index = Allocate(true, 1, 1, cursor_);
        cursor_ = index + 1;
        emitter_->EncodeVOP2(static_cast<uint32_t>(Hw(kOpSelect)), index, kInlineZero, viewport);
    }
    const uint32_t packed = Allocate(true, 1, 1, cursor_);
    cursor_ = packed + 1;
    // The shift amount is the first source: index 3 becomes 0x30000.
    emitter_->EncodeVOP2(static_cast<uint32_t>(Hw(kOpShiftLeftVector)), packed, kInlineSixteen, index);
    if (layer == kNone) return packed;
    const uint32_t bits = Allocate(false, 1, 1, scalarRegisters_);
    emitter_->SetLiteral(kViewportBits);
    emitter_->EncodeSOP1(static_cast<uint32_t>(Hw(kOpScalarMove)), bits, kLiteral);
    // Takes the bits under the mask from the shifted index and the rest from the layer: index 3
    // with layer 5 gives 0x30005.
    emitter_->EncodeVOP3(static_cast<uint32_t>(Hw(kOpBitInsert)), packed, bits, kVectorSource + packed,
                         kVectorSource + layer, 0, 0, 0, 0, 0);
    Release(bits);
    return packed;
}

// Only the lanes below the configuration's count write; each lane's record
// is the wave's first plus its index. A declaration's components go to its
// buffer at its dword offset of the record; declarations that continue one
// another (the same slot and buffer, the next dwords, the next components)
// are one store. Components of a declaration that are not contiguous are a
// store for each run, packed at the declared offset in component order,
// never a store of the components between them.
bool SCCopyVSGen::EmitStreamOutStores(uint32_t stream, uint32_t (*registers)[4]) {
    const uint32_t andSave = static_cast<uint32_t>(Hw(kOpAndSaveExec));
    const uint32_t orSave = static_cast<uint32_t>(Hw(kOpOrSaveExec));
    // Saves the active lanes in writeMask_ while narrowing them to the lanes that may write. The
    // matching instruction at the end swaps back: lanes 1111 with mask 0011 run as 0011, then
    // return to 1111 with writeMask_ holding 0011 again for a later stream.
    emitter_->EncodeSOP1(andSave, writeMask_, writeMask_);
    // Asks the emitter and not Hw, since a target without this add is no failure: the carry form
    // is used there.
    const bool noCarry = emitter_->GetHwOpcode(kOpAdd) >= 0;
    EmitVector2(noCarry ? kOpAdd : kOpAddCarry, recordIndex_, writeIndex_, threadIndex_, true);

    const uint32_t(*decls)[7] = info_.soDeclarations;
    const uint32_t total = decls != nullptr ? info_.soDeclarationCount : 0;
    // Components the ring does not carry are stored as 0.
    const uint32_t move = static_cast<uint32_t>(Hw(kOpMove));
    const uint8_t* channels = info_.multiStream ? info_.streamRingChannels[stream] : info_.ringChannels;
    bool zeroed[kSlots][4] = {};
    for (uint32_t d = 0; d < total; ++d) {
        const uint32_t* decl = decls[d];
        const uint32_t slot = decl[SCShaderInfoGS::kDeclSlot];
        if (decl[SCShaderInfoGS::kDeclStream] != stream || slot >= kSlots) continue;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(decl[SCShaderInfoGS::kDeclMask] >> c & 1u) || (channels[slot] >> c & 1u) || zeroed[slot][c]) continue;
            // A slot the stream never writes gets registers of its own.
            if (registers[slot][0] == kNone) {
                const uint32_t first = Allocate(true, 4, 1, cursor_);
                cursor_ = first + 4;
                for (uint32_t k = 0; k < 4; ++k) registers[slot][k] = first + k;
            }
            emitter_->EncodeVOP1(move, registers[slot][c], kInlineZero);
            zeroed[slot][c] = true;
        }
    }

    for (uint32_t d = 0; d < total; ++d) {
        const uint32_t* decl = decls[d];
        const uint32_t slot = decl[SCShaderInfoGS::kDeclSlot];
        const uint32_t buffer = decl[SCShaderInfoGS::kDeclBuffer];
        if (decl[SCShaderInfoGS::kDeclStream] != stream || slot >= kSlots || buffer >= 4) continue;
        uint32_t mask = decl[SCShaderInfoGS::kDeclMask] & 15u;
        uint32_t offset = decl[SCShaderInfoGS::kDeclOffset];
        // Declarations that continue this one join it.
        while (d + 1 < total) {
            const uint32_t* next = decls[d + 1];
            const uint32_t nextMask = next[SCShaderInfoGS::kDeclMask] & 15u;
            const uint32_t joined = mask | nextMask;
            // Adding the lowest set bit carries through a single run and leaves no common bit:
            // 0b0110 + 0b0010 = 0b1000. With a gap a bit survives: 0b1010 + 0b0010 = 0b1100, which
            // shares 0b1000.
            const bool contiguous = (joined & (joined + (joined & -joined))) == 0;
            // The next declaration must lie wholly above this one, since a store writes components
            // in ascending order.
            const bool above = mask != 0 && nextMask != 0 && (nextMask & -nextMask) > mask;
            if (next[SCShaderInfoGS::kDeclSlot] != slot || next[SCShaderInfoGS::kDeclBuffer] != buffer ||
                next[SCShaderInfoGS::kDeclStream] != stream ||
                next[SCShaderInfoGS::kDeclOffset] != offset + static_cast<uint32_t>(__builtin_popcount(mask)) ||
                !above || !contiguous)
                break;
            mask = joined;
            ++d;
        }
        // One store per run. Mask 0b1011 at dword 0 stores two components at byte 0, then the last
        // at byte 8, because offset advances by the components written and not by those skipped.
        while (mask != 0) {
            const uint32_t first = static_cast<uint32_t>(__builtin_ctz(mask));
            uint32_t n = 0;
            while (first + n < 4 && (mask >> (first + n) & 1u)) ++n;
            mask &= ~(((1u << n) - 1) << first);
            // The byte offset has to fit the instruction's field: dword 1023 is byte 4092 and
            // passes, while dword 1024 fails the whole generation.
            if (4 * offset > kOffsetField) return false;
            // Relies on the store opcodes for one to four components being numbered consecutively,
            // from 528 to 531.
            const uint32_t opcode = kOpTypedStore1 + n - 1;
            emitter_->EncodeMTBUF(static_cast<uint32_t>(Hw(opcode)), 0, 1, 1, emitter_->GetBufferDataFormat(0, opcode),
                                  emitter_->GetBufferNumberFormat(kNumberFormatFloat), 0, 1, recordIndex_,
                                  bufferOffsets_[buffer], 4 * offset, registers[slot][first],
                                  bufferDescriptors_[buffer] / 4, 0);
            offset += n;
        }
    }
    emitter_->EncodeSOP1(orSave, writeMask_, writeMask_);
    return !failed_;
}

// Runs the stages in the order they depend on one another. On false the buffer may already hold
// part of a program, so its contents must not be used.
bool SCCopyVSGen::Generate(ArenaVector<uint32_t>* code) {
    emitter_ = ir::Target(compiler_).CreateEmitter(compiler_, nullptr);
    if (emitter_ == nullptr) return false;
    // What the copy shader costs is not the geometry program's.
    emitter_->SetStatistics(nullptr);
    emitter_->AttachCode(code);
    code_ = code;
    if (StreamOutOn())
        buffersWritten_ =
            info_.soBufferMasks[0] | info_.soBufferMasks[1] | info_.soBufferMasks[2] | info_.soBufferMasks[3];
    AssignRegisters();
    if (failed_ || !EmitPrologue()) return false;
    // The rasterised stream (-1: none, which only stream output leaves), or
    // in the mask form the mask of them.
    const int32_t raster = info_.rasterStream >= -1 && info_.rasterStream < 4 ? info_.rasterStream : 0;
    const uint32_t rasterMask = RasterMask() && info_.rasterStream > 0 ? static_cast<uint32_t>(info_.rasterStream) : 0;
    auto rasterizes = [&](uint32_t s) {
        return RasterMask() ? (rasterMask >> s & 1u) != 0 : static_cast<int32_t>(s) == raster;
    };
    if (info_.multiStream) {
        // A block for each stream the rasteriser takes or whose vertices
        // are written out.
        for (uint32_t s = 0; s < 4; ++s) {
            const bool rasterized = rasterizes(s);
            const bool written = StreamOutOn() && info_.soBufferMasks[s] != 0 && (info_.streamMask >> s & 1u);
            // Blocks in a multi-stream program are guarded, so a wave whose stream has no block
            // skips them all and reaches the end of the program.
            if ((rasterized || written) && !EmitStream(s, rasterized, true)) return false;
        }
    } else if ((rasterizes(0) || (StreamOutOn() && info_.soBufferMasks[0] != 0)) &&
               !EmitStream(0, rasterizes(0), false)) {
        return false;
    }
    emitter_->EncodeSOPP(static_cast<uint32_t>(Hw(kOpEndProgram)), 0);
    return !failed_;
}

// Returns 0 on success, the generator's own error code if it recorded one, and otherwise 1. The
// geometry code in info is replaced only after generation has succeeded.
int GenerateCopyShader(MachineSession& compiler) {
    auto* info = dynamic_cast<SCShaderInfoGS*>(ir::ShaderInfo(compiler));
    if (info == nullptr || info->code == nullptr) return 1;
    Arena& arena = ir::InstArena(compiler);
    auto* code = arena.New<ArenaVector<uint32_t>>(&arena);
    SCCopyVSGen generator(compiler, *info);
    if (!generator.Generate(code)) {
        // AssignRegisters may have filled entries before the failure, and a count of 0 keeps them
        // from being read.
        info->copyUserElementCount = 0;
        return generator.Error() != 0 ? generator.Error() : 1;
    }
    // The geometry program, then the copy shader behind it.
    const uint32_t programBytes = info->codeBytes;
    // Sizes are in bytes while the generated buffer counts words: 400 bytes of geometry code and
    // 25 words of copy shader make 500, with the copy shader at offset 400.
    const uint32_t total = programBytes + code->Size() * 4;
    auto* words = static_cast<uint32_t*>(arena.Alloc(total));
    std::memcpy(words, info->code, programBytes);
    std::memcpy(reinterpret_cast<uint8_t*>(words) + programBytes, code->Data(), code->Size() * 4);
    // The joined program lives in the instruction arena. A second run would append another copy
    // shader behind this one, as codeBytes now covers both.
    info->code = words;
    info->codeBytes = total;
    info->copyShaderOffset = programBytes;
    info->copyVgprs = generator.VectorRegisterCount();
    info->copySgprs = generator.ScalarRegisterCount();
    info->copyPositionExports = generator.PositionExports();
    info->copyParameterExports = generator.ParameterExports();
    info->copyUserSgprs = generator.UserSgprs();
    info->copyUserElementCount = generator.UserElementCount();
    return 0;
}

} // namespace sc
