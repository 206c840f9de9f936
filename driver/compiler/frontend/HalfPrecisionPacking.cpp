// Packed half-precision math on the front-end graph. Before the write masks
// are narrowed, 16-bit arithmetic that writes three or four components is
// split into an x/y half (a clone) and a z/w half that completes it; once
// the masks hold only what is read, two one-component operations of one
// opcode on neighbouring lanes (x/y or z/w), the second completing the
// first, become one packed two-lane operation reading the lower lane's
// sources and then the upper's.
#include "CFG.h"

#include "Block.h"
#include "ComponentMasks.h"
#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

using namespace ComponentMasks;

// Test number of the option that gates the 16-bit work here. SplitComponents still splits phis
// without it, while PackHalfPrecision then returns false at once.
constexpr uint32_t kOptionPackedMath = 131;
constexpr int32_t kClassHalfFloat = 27;
constexpr int32_t kClassShortInteger = 28;
constexpr int32_t kTypeTemp = 0;

// One line of the pairing table: the one-lane opcode, the two-lane opcode that replaces two of
// them, and the number of sources of one lane. The packed instruction therefore has twice that
// many sources.
struct PackedRow {
    int32_t single;
    int32_t packed;
    int32_t sources;
};

// Scanned linearly by FindPackedRow, so the order is free, but each single opcode may appear only
// once to count. The source count must match the opcode, since PackHalfPrecision copies and clears
// exactly that many operands per half.
constexpr PackedRow kPackedRows[] = {
    {601, 749, 2}, {602, 750, 2}, {603, 793, 2}, {604, 792, 2}, {608, 745, 1}, {610, 746, 1},
    {612, 751, 3}, {613, 744, 1}, {617, 743, 1}, {635, 798, 2}, {636, 799, 2}, {637, 800, 2},
    {638, 789, 2}, {639, 788, 2}, {640, 791, 2}, {641, 790, 2}, {642, 786, 2}, {643, 787, 2},
    {650, 797, 2}, {651, 796, 2}, {652, 795, 3}, {653, 794, 3}, {694, 740, 2}, {695, 741, 2},
    {696, 742, 2}, {699, 801, 2}, {709, 802, 2}, {738, 784, 2}, {739, 785, 2},
};

// Opcodes SplitComponents may cut in two. Neither list contains the other: 204 and 611 are split
// but have no packed row, while 608 and 694 have a row but are not split.
constexpr int32_t kSplitOpcodes[] = {204, 601, 602, 603, 604, 611, 612, 615, 625, 633, 635, 636, 637, 638, 639,
                                     640, 641, 642, 643, 650, 651, 652, 653, 691, 692, 693, 699, 709, 738, 739};

// Null means the opcode has no packed form, which PackHalfPrecision takes as the sign to leave the
// instruction alone.
const PackedRow* FindPackedRow(int32_t opcode) {
    for (const PackedRow& row : kPackedRows)
        if (row.single == opcode) return &row;
    return nullptr;
}

bool IsSplitOpcode(int32_t opcode) {
    for (int32_t split : kSplitOpcodes)
        if (split == opcode) return true;
    return false;
}

// The write mask sits in the swizzle field of the destination, operand 0, one byte per component
// with x in the lowest.
uint32_t MaskOf(const IRInst* inst) { return inst->GetOperand(0)->component; }

void SetMask(IRInst* inst, uint32_t mask) { inst->SetOperandSwizzle(0, mask); }

// Counts whatever is not kNotWritten, so bytes with another marker than kWritten count as written
// too.
uint32_t WrittenCount(uint32_t mask) {
    uint32_t count = 0;
    for (unsigned c = 0; c < 4; ++c) count += Byte(mask, c) != kNotWritten ? 1 : 0;
    return count;
}

// The clone reads what the original reads: it joins each source's readers.
void ReadSourcesOf(IRInst* copy, int32_t sources, FrontEndSession* compiler) {
    for (int32_t i = 1; i <= sources; ++i) {
        IRInst* def = copy->GetOperandDef(i);
        if (!def) continue;
        // The operand is emptied before the same def is set again, so that the second call
        // attaches a new reader instead of replacing a value by itself. Operands without a def are
        // left as the copy has them.
        copy->ReplaceOperandValue(i, nullptr, false, compiler);
        copy->ReplaceOperandValue(i, def, true, compiler);
    }
}

} // namespace

// New parts and halves go in front of the instruction being visited, so the walk, which continues
// from its next link, does not meet them again. Readers need no rewriting: they keep naming the
// original, which reaches the other components through its part link or its extra last source.
bool CFG::SplitComponents() {
    const bool packed = compiler_->TestOption(kOptionPackedMath);
    bool changed = false;
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        for (IRInst* p = block->FirstInstruction(); p && p != block->ExitMarker(); p = static_cast<IRInst*>(p->next)) {
            if (p->IsLinked() && p->Opcode() == IrPhi && p->DefinesRegisterValue() &&
                !(p->Flags() & IRInst::kFlagNumberFinal) && !p->PartLink()) {
                SplitPhi(p);
                changed = true;
                continue;
            }
            // Phis are split whatever the option says; from here on the loop handles only packed
            // math.
            if (!packed) continue;
            const OpcodeInfo* info = p->Info();
            if (!p->IsLinked() || !info || !info->Flag(0, 7) || !p->DefinesRegisterValue()) continue;
            if (compiler_->HardwareObject()->ILOpcodeAttr3(p->Opcode()) != 0) continue;
            if (info->OperandClass() != kClassHalfFloat && info->OperandClass() != kClassShortInteger) continue;
            // Three written components are the least that cannot fit one two-lane operation. With
            // xyzw the clone takes xy and the original zw; with xyz the original is left with z
            // alone. An operation on two components stays whole, even on x and z.
            const uint32_t mask = MaskOf(p);
            if (WrittenCount(mask) < 3 || !IsSplitOpcode(p->Opcode())) continue;
            IRInst* low = p->Clone(compiler_);
            SetMask(low, WithByte(WithByte(mask, 2, kNotWritten), 3, kNotWritten));
            // The clone needs a destination register of its own, or both halves would write the
            // same one.
            low->SetOperandRegisterNumber(0, low->Number());
            const bool extra = (p->Flags() & IRInst::kFlagExtraLastSource) != 0;
            // When the original has an extra last source, it is the last operand and is counted
            // here, so the clone goes on completing that earlier value. Only afterwards is the
            // original's last operand turned to the clone.
            ReadSourcesOf(low, p->OperandCount(), compiler_);
            SetMask(p, WithByte(WithByte(mask, 0, kNotWritten), 1, kNotWritten));
            // The z/w half completes the x/y half; what the x/y half does not
            // write it has from the value the original completed.
            if (extra)
                p->ReplaceOperandValue(p->OperandCount(), low, false, compiler_);
            else
                p->SetExtraLastSource(low, false, compiler_);
            block->InsertBefore(p, low);
            changed = true;
        }
    }
    CheckGraph();
    return changed;
}

// Joins a phi part with the one it links to, when the two write exactly x and y or exactly z and
// w. After SplitPhi the links run w to z to y to x. Visiting y joins it with x; visiting z finds a
// partner that now writes xy and fails; visiting w joins it with z and inherits the link to the xy
// part.
bool CFG::RejoinPhiParts(IRInst* p, IRInst** replacedBy, uint32_t numbers) {
    IRInst* q = p->PartLink();
    if (!q || !q->IsLinked() || q->Opcode() != IrPhi || q->GetBlock() != p->GetBlock()) return false;
    const uint32_t pm = MaskOf(p);
    const uint32_t qm = MaskOf(q);
    const uint32_t none = Word(kNotWritten, kNotWritten, kNotWritten, kNotWritten);
    const bool low = pm == WithByte(none, 1, kWritten) && qm == WithByte(none, 0, kWritten);
    const bool high = pm == WithByte(none, 3, kWritten) && qm == WithByte(none, 2, kWritten);
    if (!low && !high) return false;
    if (p->OperandCount() == q->OperandCount())
        for (int32_t i = 1; i <= p->OperandCount(); ++i)
            if (p->GetOperandDef(i) != q->GetOperandDef(i)) return false;
    SetMask(p, low ? Word(kWritten, kWritten, kNotWritten, kNotWritten)
                   : Word(kNotWritten, kNotWritten, kWritten, kWritten));
    // The joined lanes read the same components they write: 0 and 1 for the low pair, 2 and 3 for
    // the high pair, with the other two positions unused.
    const uint64_t swizzle = low ? Word(0, 1, kUnused, kUnused) : Word(kUnused, kUnused, 2, 3);
    for (int32_t i = 1; i <= p->OperandCount(); ++i) p->SetOperandSwizzle(i, swizzle);
    q->ReplaceAllUsesWith(p, compiler_);
    if (q->Users()) q->Users()->Clear();
    SetMask(q, none);
    // The joined pair still completes the parts below it.
    p->SetPartLink(q->PartLink());
    // The emptied phi stays in the block with a mask that writes nothing; without its link it can
    // no longer start a join itself.
    q->SetPartLink(nullptr);
    const int32_t number = q->Number();
    // Recorded for the closing walk of PackHalfPrecision, which redirects operands that still name
    // the emptied part.
    if (number >= 0 && static_cast<uint32_t>(number) < numbers) replacedBy[number] = p;
    return true;
}

void CFG::SplitPhi(IRInst* phi) {
    // Three clones in front of the phi write x, y and z, the phi keeps w;
    // each part links to the one before it, so the w part reads down to x.
    IRInst* previous = nullptr;
    for (unsigned c = 0; c < 3; ++c) {
        IRInst* part = phi->Clone(compiler_);
        SetMask(part, WithByte(Word(kNotWritten, kNotWritten, kNotWritten, kNotWritten), c, kWritten));
        part->SetOperandRegisterNumber(0, part->Number());
        part->SetPartLink(previous);
        ReadSourcesOf(part, part->OperandCount(), compiler_);
        phi->GetBlock()->InsertBefore(phi, part);
        previous = part;
    }
    // Done after the loop because each clone is taken from the phi while its mask is untouched.
    // The phi keeps its number, so its readers still find the whole value through it.
    SetMask(phi, Word(kNotWritten, kNotWritten, kNotWritten, kWritten));
    phi->SetPartLink(previous);
}

// Looks for a half p whose extra last source is q, the other lane of the same opcode, and replaces
// both by one packed instruction. Phi parts are rejoined on the same walk, and a second walk then
// redirects the remaining readers.
bool CFG::PackHalfPrecision() {
    if (!compiler_->TestOption(kOptionPackedMath)) return false;
    bool changed = false;
    // The packed instruction of each pair by the numbers of both halves:
    // without kept user lists their readers are found by one walk at the
    // end.
    const uint32_t numbers = compiler_->InstructionIdsIssued() + 1;
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    // Zeroed, so a null entry means the instruction was not replaced. The size is fixed before any
    // packed instruction is created, which is why note and replacement both check the range.
    auto* packedOf = static_cast<IRInst**>(scratch->AllocZeroed(numbers, sizeof(IRInst*)));
    auto note = [&](const IRInst* half, IRInst* packed) {
        const int32_t number = half->Number();
        if (number >= 0 && static_cast<uint32_t>(number) < numbers) packedOf[number] = packed;
    };
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        IRInst* p = block->FirstInstruction();
        while (p && p != block->ExitMarker()) {
            // Taken before p can be removed. The packed instruction is inserted between p and this
            // one, so the walk steps over it.
            IRInst* following = static_cast<IRInst*>(p->next);
            if (p->IsLinked() && p->Opcode() == IrPhi && RejoinPhiParts(p, packedOf, numbers)) {
                changed = true;
                p = following;
                continue;
            }
            const PackedRow* row = p->IsLinked() ? FindPackedRow(p->Opcode()) : nullptr;
            IRInst* q = row ? p->ExtraLastSourceDef() : nullptr;
            const int32_t pc = ComponentOfSingleMask(MaskOf(p));
            // Lanes pair when their numbers differ only in the lowest bit: 0 with 1 and 2 with 3
            // give 1, while 1 with 2 gives 3 and is refused. A mask of several components yields a
            // negative number and is refused too.
            const int32_t qc = q ? ComponentOfSingleMask(MaskOf(q)) : -1;
            // One packed operation saturates both lanes or neither: halves
            // that differ stay apart, and the packed one keeps the halves'
            // saturation.
            if (!q || q->Opcode() != p->Opcode() || q->GetBlock() != block || pc < 0 || qc < 0 || (pc ^ qc) != 1 ||
                (p->Flags() & IRInst::kFlagClamp) != (q->Flags() & IRInst::kFlagClamp) || q->IsReadBetween(p)) {
                p = following;
                continue;
            }
            IRInst* packed = IRInst::Create(row->packed, compiler_, true);
            packed->SetFlags(p->Flags() & IRInst::kFlagClamp);
            packed->CopyOperandRecord(0, p->GetOperand(0), compiler_);
            packed->SetOperandRegister(0, packed->Number(), kTypeTemp, compiler_);
            packed->SetOperandSwizzle(0, pc < 2 ? Word(kWritten, kWritten, kNotWritten, kNotWritten)
                                                : Word(kNotWritten, kNotWritten, kWritten, kWritten));
            // Chosen by lane and not by position in the block: if q writes w and p writes z, the
            // later instruction p is the low half.
            IRInst* lo = pc < qc ? p : q;
            IRInst* hi = pc < qc ? q : p;
            const int32_t sources = row->sources;
            // With three sources per lane, as for 612, operands 1 to 3 come from the low half and
            // 4 to 6 from the high half.
            for (int32_t i = 1; i <= sources; ++i) {
                packed->CopyOperandRecord(i, lo->GetOperand(i), compiler_);
                packed->CopyOperandRecord(sources + i, hi->GetOperand(i), compiler_);
            }
            packed->SetOperandCount(2 * sources);
            ReadSourcesOf(packed, 2 * sources, compiler_);
            // The place after p is the first where the sources of both halves are available. A
            // reader of q ahead of it would come before its value, hence the IsReadBetween test
            // above.
            block->InsertInstAfter(p, packed);
            for (int32_t i = 1; i <= sources; ++i) {
                p->ClearOperand(i);
                q->ClearOperand(i);
            }
            // Must precede the replacement of q's uses: p reads q as its extra last source and
            // would otherwise be turned into a reader of the packed instruction.
            p->RemoveExtraLastSource(true, compiler_);
            q->ReplaceAllUsesWith(packed, compiler_);
            p->ReplaceAllUsesWith(packed, compiler_);
            // q may itself complete an earlier value, as a z half does on top of an x/y result.
            // That value and its swizzle move to the packed instruction, so the components neither
            // half writes are kept. The swizzle is read before q loses the operand.
            if (IRInst* before = q->ExtraLastSourceDef()) {
                const uint64_t swizzle = q->GetOperand(q->OperandCount())->component;
                packed->SetExtraLastSource(before, true, compiler_);
                packed->SetOperandSwizzle(packed->OperandCount(), swizzle);
                q->RemoveExtraLastSource(true, compiler_);
            }
            note(q, packed);
            note(p, packed);
            q->Remove();
            p->Remove();
            changed = true;
            p = following;
        }
    }
    // Follows the entries until an instruction without one, so a replacement that was itself
    // replaced still resolves to the last. A null def comes back as null and leaves the operand
    // alone.
    auto replacement = [&](IRInst* def) {
        IRInst* to = def;
        while (to && to->Number() >= 0 && static_cast<uint32_t>(to->Number()) < numbers && packedOf[to->Number()])
            to = packedOf[to->Number()];
        return to;
    };
    // A separate walk, because a phi at a loop head can read a value packed only later in the
    // first walk; the table is complete only now. It is skipped when nothing changed.
    for (Block* block = changed ? FirstBlock() : nullptr; block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 1; inst->IsLinked() && i <= inst->OperandCount(); ++i) {
                IRInst* def = inst->GetOperandDef(i);
                IRInst* to = replacement(def);
                if (to != def) inst->ReplaceOperandValue(i, to, KeepsUserLists(), compiler_);
            }
    CheckGraph();
    return changed;
}

} // namespace sc
