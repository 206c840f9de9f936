#include "CFG.h"

#include "Block.h"
#include "ComponentMasks.h"
#include "DbgMap.h"
#include "FrontEndSession.h"
#include "IROpcodes.h"
#include "IRInst.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/ArenaHashSet.h"

namespace sc {

namespace {

using namespace ComponentMasks;

constexpr uint32_t kAllComponents = 0x01010101u;
constexpr int32_t kTypeSMI = 62;
constexpr int32_t kTypeOLI = 47;
constexpr int32_t kTypeORI = 74;
constexpr int32_t kOpcodeFetchTextureMap = 88;
constexpr int32_t kOpcodeKeptWhole = 386;
// A view load places the dword at its address in the first component it
// writes and the next dwords in the next components: that component stays
// written, or the ones read would take the dwords before them.
constexpr int32_t kOpcodeUavLoad = 302;
// The graph's vertex loads keep their whole mask while this flag is set.
constexpr uint32_t kFlagLoadsWhole = 1u << 19;
constexpr uint32_t kFlagExport = 1u << 3;

uint32_t DestinationMask(const IRInst* inst) { return static_cast<uint32_t>(inst->GetOperand(0)->component); }

// The components a write mask writes, as a component set.
uint32_t Written(uint32_t mask) {
    uint32_t set = 0;
    for (unsigned c = 0; c < 4; ++c)
        if (Byte(mask, c) != kNotWritten) set = WithByte(set, c, 1);
    return set;
}

uint32_t MaskOfSet(uint32_t set) { return MaskComponents(kWriteAll, set); }

// The first component of a component set, as a set.
uint32_t FirstOf(uint32_t set) {
    for (unsigned c = 0; c < 4; ++c)
        if (Byte(set, c)) return WithByte(0, c, 1);
    return 0;
}

bool IsEmpty(uint32_t set) { return set == 0; }

// The components of source `n` that `inst` reads when it writes those of
// `mask`. Opcodes whose channels map one to one read what they write;
// those of fixed shape read their fixed components; every other opcode
// answers all four, which keeps more than it needs but never less.
uint32_t SourceComponentMask(const IRInst* inst, int32_t n, uint32_t mask) {
    const OpcodeInfo* info = inst->Info();
    if (!info || n > inst->OpcodeOperandCount()) return kAllComponents;
    const uint32_t written = Written(mask);
    switch (info->OperandClass()) {
    case 0:
    case 6:
    case 15:
    case 27: return written;
    case 2:
    case 29: return Word(1, 1, 0, 0);
    case 3: return Word(1, 1, 1, 0);
    case 24: return Word(1, 0, 0, 0);
    case 19: {
        const bool low = Byte(written, 0) || Byte(written, 1);
        const bool high = Byte(written, 2) || Byte(written, 3);
        return Word(low, low, high, high);
    }
    default: return kAllComponents;
    }
}

// The components of source `n`'s register that `inst` reads when it needs
// the components of `used`: each channel read marks the component its
// select names.
uint32_t SourceChannelsRead(const IRInst* inst, int32_t n, uint32_t used) {
    const uint32_t channels = SourceComponentMask(inst, n, MaskComponents(DestinationMask(inst), used));
    const auto swizzle = static_cast<uint32_t>(inst->GetOperand(n)->component);
    uint32_t set = 0;
    for (unsigned c = 0; c < 4; ++c) {
        const uint8_t select = Byte(swizzle, c);
        if (Byte(channels, c) && select < 4) set = WithByte(set, select, 1);
    }
    return set;
}

// The value a definition completes: the part below a phi part, the extra
// last source of a partial write; null for neither.
IRInst* Completed(const IRInst* def) {
    if (def->Opcode() == IrPhi) return def->PartLink();
    if (!(def->Flags() & IRInst::kFlagExtraLastSource)) return nullptr;
    return def->GetOperandDef(def->OperandCount());
}

// The dimensions whose coordinates carry a w component of their own:
// "2d_plus_w" and "cubemap_plus_w".
constexpr uint32_t kDimension2DPlusW = 11;
constexpr uint32_t kDimensionCubePlusW = 12;

// A derivative user on a dimension whose coordinates carry a w reads that
// w; where what supplies it is a value nothing wrote, the channel reads
// nothing. The trace follows the component back through moves that are
// gone, and past writes of other components to what they complete.
void TraceCoordinateW(IRInst* user, const StageDeclarations& declarations) {
    const OpcodeInfo* info = user->Info();
    if (!info || !info->Flag(0, 0)) return;
    const auto resource = static_cast<int32_t>(user->KindData(0));
    if (resource < 0 || static_cast<uint32_t>(resource) > StageDeclarations::kResourceLimit ||
        !declarations.resourceDeclared[resource])
        return;
    const uint32_t dimension = declarations.resources[resource].dimension;
    if (dimension != kDimension2DPlusW && dimension != kDimensionCubePlusW) return;
    IRInst* def = user->GetOperandDef(1);
    unsigned component = 3;
    while (def) {
        if (Byte(Written(DestinationMask(def)), component)) {
            if (def->IsLinked()) {
                if (def->Opcode() == IrUndefined)
                    user->SetOperandSwizzle(
                        1, WithByte(static_cast<uint32_t>(user->GetOperand(1)->component), 3, kUnused));
                return;
            }
            const OpcodeInfo* defInfo = def->Info();
            if (!defInfo || !defInfo->Flag(3, 6)) return;
            component = Byte(static_cast<uint32_t>(def->GetOperand(1)->component), component);
            if (component >= 4) return;
            def = def->GetOperandDef(1);
            continue;
        }
        const OpcodeInfo* defInfo = def->Info();
        if (defInfo && defInfo->Flag(3, 4))
            def = def->GetOperandDef(3);
        else if (def->Flags() & IRInst::kFlagExtraLastSource)
            def = def->GetOperandDef(def->OperandCount());
        else
            return;
    }
}

bool IsExportRecord(const CFG* cfg, const IRInst* inst) {
    for (int r = 0; r < CFG::kExportRecordCount; ++r)
        if (cfg->Export(static_cast<CFG::ExportRecord>(r)) == inst) return true;
    return false;
}

} // namespace

bool CFG::NarrowWriteMasks() {
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    bool changed = false;
    ArenaVector<IRInst*> marked(scratch);
    {
        ArenaHashSet::Iterator it(&markedInsts_);
        while (void* element = it.Next()) marked.PushBack(static_cast<IRInst*>(element));
    }
    // An export that writes nothing is no output, unless the graph records
    // it as one of its exports.
    for (IRInst* inst : marked) {
        const OpcodeInfo* info = inst->Info();
        if (!inst->IsLinked() || !info || !(info->Flag(1, 4) || info->Flag(1, 5))) continue;
        if (IsExportRecord(this, inst) || DestinationMask(inst) != MaskOfSet(0)) continue;
        inst->ClearFlags(kFlagExport);
        UnmarkInst(inst);
        changed = true;
    }

    // The components of each instruction some reader needs, by number.
    const uint32_t numbers = compiler_->InstructionIdsIssued() + 1;
    auto* used = static_cast<uint32_t*>(scratch->AllocZeroed(numbers, sizeof(uint32_t)));
    auto slot = [&](const IRInst* inst) -> uint32_t* {
        const int32_t number = inst->Number();
        return number >= 0 && static_cast<uint32_t>(number) < numbers ? &used[number] : nullptr;
    };
    // The components a reader that stays on a partial write reads through
    // it from the values before, by number: what the write must go on
    // completing.
    auto* through = static_cast<uint32_t*>(scratch->AllocZeroed(numbers, sizeof(uint32_t)));
    auto passes = [&](const IRInst* inst) -> uint32_t* {
        const int32_t number = inst->Number();
        return number >= 0 && static_cast<uint32_t>(number) < numbers ? &through[number] : nullptr;
    };
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            const OpcodeInfo* info = inst->Info();
            if (info && info->Flag(2, 3) && inst->HasDestination() && inst->GetOperand(0)->regType != kTypeSMI)
                inst->SetOperandSwizzle(0, kWriteAll);
            if (inst->FoldDefaultFillMove(this)) changed = true;
        }

    auto* worklist = arena->New<ArenaVector<IRInst*>>(arena);
    // An instruction without a slot of its own counts as wholly needed: it
    // is walked once, reading all it reads.
    const int32_t mark = NextVisitMark();
    auto need = [&](IRInst* inst, uint32_t components) {
        uint32_t* own = slot(inst);
        if (!own) {
            if (inst->Visit() != mark) {
                inst->SetVisit(mark);
                worklist->PushBack(inst);
            }
            return;
        }
        const uint32_t before = *own;
        for (unsigned c = 0; c < 4; ++c)
            if (Byte(components, c)) *own = WithByte(*own, c, 1);
        if (*own != before) worklist->PushBack(inst);
    };
    for (IRInst* inst : marked)
        if (inst->IsLinked() && IsMarked(inst)) need(inst, Written(DestinationMask(inst)));

    while (!worklist->Empty()) {
        IRInst* reader = worklist->Back();
        worklist->PopBack();
        TraceCoordinateW(reader, Declarations());
        const uint32_t* own = slot(reader);
        const uint32_t readerUsed = own ? *own : kAllComponents;
        const bool extra = (reader->Flags() & IRInst::kFlagExtraLastSource) != 0;
        const int32_t plain = reader->OperandCount() - (extra ? 1 : 0);
        for (int32_t f = 1; f <= plain; ++f) {
            IRInst* def = reader->GetOperandDef(f);
            if (!def) continue;
            // A source the descriptor does not count is read whole.
            uint32_t wanted = reader->Opcode() == IrPhi          ? readerUsed
                              : f > reader->OpcodeOperandCount() ? kAllComponents
                                                                 : SourceChannelsRead(reader, f, readerUsed);
            // A value that is not tracked, and a phi, which carries every
            // component its ways bring, count as whole.
            // A phi split into parts is read down its chain of parts like
            // the partial writes of one value.
            if (!def->DefinesTrackedValue() || (def->Opcode() == IrPhi && !def->PartLink())) {
                need(def, Written(DestinationMask(def)));
                continue;
            }
            // The definition supplies what it writes; the rest comes from
            // the value it completes. The reader stays on the first one
            // that supplies a component, and reads the rest through it.
            bool supplied = false;
            while (def && !IsEmpty(wanted)) {
                const uint32_t writes = Written(DestinationMask(def));
                need(def, wanted & writes);
                supplied = supplied || !IsEmpty(wanted & writes);
                uint32_t* onward = supplied ? passes(def) : nullptr;
                for (unsigned c = 0; onward && c < 4; ++c)
                    if (Byte(wanted & ~writes, c)) *onward = WithByte(*onward, c, 1);
                const OpcodeInfo* info = def->Info();
                const Operand* projected = def->GetOperand(1);
                const bool keepsAll =
                    info && info->Flag(4, 0) && projected && projected->vreg &&
                    (projected->vreg->RegType() == kTypeOLI || projected->vreg->RegType() == kTypeORI);
                if (!keepsAll) wanted &= ~writes;
                if (IsEmpty(wanted)) break;
                def = Completed(def);
            }
        }
        // A partial write keeps what it does not write from its extra last
        // source: those components are needed from the value before.
        if (extra) {
            IRInst* before = reader->GetOperandDef(reader->OperandCount());
            const uint32_t kept = readerUsed & ~Written(DestinationMask(reader));
            if (before && !IsEmpty(kept)) need(before, before->DefinesTrackedValue() ? kept : kAllComponents);
        }
    }

    // Each instruction's own mask is narrowed before its sources are read
    // again, which needs that mask and no other: one walk does both, where
    // two walks brought a large program back from memory twice.
    auto narrow = [&](IRInst* inst) {
        if (!inst->IsLinked() || !inst->HasDestination() || !inst->DefinesTrackedValue()) return;
        const uint32_t* own = slot(inst);
        if (!own) return;
        const uint32_t mask = DestinationMask(inst);
        const int32_t opcode = inst->Opcode();
        const uint32_t kept = opcode == kOpcodeUavLoad && !IsEmpty(*own) ? *own | FirstOf(Written(mask)) : *own;
        const uint32_t narrowed = MaskComponents(mask, kept);
        if (narrowed == mask || opcode == kOpcodeFetchTextureMap || opcode == kOpcodeKeptWhole) return;
        if (opcode == IrLoad && (flags_ & kFlagLoadsWhole)) return;
        if (inst->MaskBeforeNarrowing() == 0) inst->SetMaskBeforeNarrowing(mask);
        inst->SetOperandSwizzle(0, narrowed);
        if (dbgMap_) {
            char letters[4];
            for (unsigned c = 0; c < 4; ++c) letters[c] = static_cast<char>(Byte(narrowed, c));
            dbgMap_->RemoveMaskedEntries(inst->Number(), letters);
        }
        changed = true;
    };
    // A source whose definition no longer writes what it reads reads the
    // value that definition completed; channels that read nothing any more
    // select nothing.
    auto reread = [&](IRInst* inst) {
        if (!inst->IsLinked()) return;
        const uint32_t* own = slot(inst);
        if (!own || IsEmpty(*own)) return;
        // A phi takes, way by way, the components it writes: a way's
        // definition that no longer writes them hands on the value it
        // completed, which the phi then reads.
        const bool phi = inst->Opcode() == IrPhi;
        const bool extra = (inst->Flags() & IRInst::kFlagExtraLastSource) != 0;
        const int32_t plain = inst->OperandCount() - (extra ? 1 : 0);
        for (int32_t j = 1; j <= plain; ++j) {
            Operand* source = inst->GetOperand(j);
            if (!source || !source->def) continue;
            const uint32_t wanted = phi ? *own & Written(DestinationMask(inst)) : SourceChannelsRead(inst, j, *own);
            IRInst* supplier = source->def;
            auto supplies = [&](IRInst* def) {
                const uint32_t* theirs = slot(def);
                return !def->DefinesTrackedValue() || !theirs || !IsEmpty(wanted & *theirs);
            };
            while (!IsEmpty(wanted) && !supplies(supplier) && Completed(supplier)) supplier = Completed(supplier);
            if (supplier != source->def) {
                inst->AttachOperandValue(j, supplier, compiler_);
                changed = true;
            }
            if (phi) continue;
            const uint32_t reads = SourceComponentMask(inst, j, DestinationMask(inst));
            auto swizzle = static_cast<uint32_t>(source->component);
            for (unsigned c = 0; c < 4; ++c)
                if (!Byte(reads, c)) swizzle = WithByte(swizzle, c, kUnused);
            if (swizzle != source->component) {
                source->component = swizzle;
                changed = true;
            }
        }
    };
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            narrow(inst);
            reread(inst);
        }
    // A partial write reads, as its extra last source, the nearest earlier
    // value that still writes a component it passes through; one that
    // passes nothing through no longer reads an earlier value. The phi
    // parts' links (below) read neither those sources nor what this
    // changes, so one walk does both.
    auto relinkPrior = [&](IRInst* inst) {
        if (!inst->IsLinked() || !(inst->Flags() & IRInst::kFlagExtraLastSource) || !inst->DefinesTrackedValue())
            return;
        const uint32_t* own = slot(inst);
        const int32_t last = inst->OperandCount();
        IRInst* before = inst->GetOperandDef(last);
        if (!own || !before) return;
        const uint32_t* onward = passes(inst);
        const uint32_t passed = (*own | (onward ? *onward : 0)) & ~Written(DestinationMask(inst));
        if (IsEmpty(passed)) {
            inst->AttachOperandValue(last, nullptr, compiler_);
            inst->RemoveOperand(last);
            inst->ClearFlags(IRInst::kFlagExtraLastSource);
            changed = true;
            return;
        }
        IRInst* supplier = before;
        while (supplier->DefinesTrackedValue() && IsEmpty(passed & Written(DestinationMask(supplier))) &&
               (supplier->Flags() & IRInst::kFlagExtraLastSource) && supplier->GetOperandDef(supplier->OperandCount()))
            supplier = supplier->GetOperandDef(supplier->OperandCount());
        if (supplier != before) {
            inst->AttachOperandValue(last, supplier, compiler_);
            changed = true;
        }
    };
    // A phi part links to the nearest part below it that still writes a
    // component read through it; to none when nothing is.
    auto relinkPart = [&](IRInst* inst) {
        if (!inst->IsLinked() || inst->Opcode() != IrPhi || !inst->PartLink()) return;
        const uint32_t* own = slot(inst);
        const uint32_t* onward = passes(inst);
        const uint32_t passed = ((own ? *own : 0) | (onward ? *onward : 0)) & ~Written(DestinationMask(inst));
        IRInst* below = inst->PartLink();
        while (below && IsEmpty(passed & Written(DestinationMask(below)))) below = below->PartLink();
        if (IsEmpty(passed)) below = nullptr;
        if (below != inst->PartLink()) {
            inst->SetPartLink(below);
            changed = true;
        }
    };
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            relinkPrior(inst);
            relinkPart(inst);
        }
    CheckGraph();
    return changed;
}

} // namespace sc
