#include "CFG.h"

#include "BlockLookahead.h"
#include "Dominator.h"
#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IROpcodes.h"
#include "IRInst.h"
#include "OpcodeInfo.h"
#include "ILCombineContext.h"
#include "LiveSet.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"
#include "ValueTable.h"
#include "support/Arena.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
// Only the first component of a memory or entity-id register carries a
// value; their phis write that one.
constexpr uint64_t kWriteFirst = 0x44444477u;
// Liveness prunes phis of temporaries when it was computed.
constexpr uint32_t kOptionLiveness = 76;
constexpr uint32_t kOptionPropagateCopies = 65;

constexpr uint8_t kNotWritten = 0x44;

// A destination that leaves some of its register's components as they were.
bool WritesPart(uint64_t mask) {
    bool any = false;
    bool all = true;
    for (int c = 0; c < 4; ++c) {
        const bool written = ((mask >> (8 * c)) & 0xFFu) != kNotWritten;
        any |= written;
        all &= written;
    }
    return any && !all;
}

// Channel i selects component i or nothing.
bool ReadsInPlace(uint64_t swizzle) {
    for (uint32_t c = 0; c < 4; ++c) {
        const auto select = static_cast<uint32_t>(swizzle >> (8 * c)) & 0xFFu;
        if (select != c && select != 4) return false;
    }
    return true;
}

// A write mask of written and untouched components only.
bool WritesOnly(uint64_t mask) {
    constexpr uint8_t kWritten = 0x77;
    for (int c = 0; c < 4; ++c) {
        const auto letter = static_cast<uint8_t>(mask >> (8 * c));
        if (letter != kWritten && letter != kNotWritten) return false;
    }
    return true;
}

IRInst* CurrentDefinition(const VRegInfo* reg) {
    const ILCombineContext* record = reg ? reg->LastExtraEntry() : nullptr;
    return record ? record->Inst() : nullptr;
}

bool WritesFirstOnly(int32_t type) {
    static const int32_t kMem = RegisterTypeTable::Find("MEM");
    static const int32_t kEntityId = RegisterTypeTable::Find("ENTITY_ID");
    return type == kMem || type == kEntityId;
}

// Per block number: the register (as its stamp) that last put the block in
// each of the three sets. A new stamp per register empties all three at
// once, so the placement costs the blocks it touches, not the block count
// per register.
struct PlacementSets {
    int32_t* hasPhi;
    int32_t* defining;
    int32_t* queued;
};

} // namespace

void Block::RequestPhi(VRegInfo* reg) {
    if (!details_->phiRequests_) {
        Arena* arena = details_->compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
        details_->phiRequests_ = arena->New<ArenaVector<VRegInfo*>>(arena);
    }
    details_->phiRequests_->PushBack(reg);
}

void CFG::PlacePhis() {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    const auto blockNumbers = static_cast<uint32_t>(compiler_->BlockNumbersIssued());
    PlacementSets sets{static_cast<int32_t*>(scratch->AllocZeroed(blockNumbers, sizeof(int32_t))),
                       static_cast<int32_t*>(scratch->AllocZeroed(blockNumbers, sizeof(int32_t))),
                       static_cast<int32_t*>(scratch->AllocZeroed(blockNumbers, sizeof(int32_t)))};
    const bool pruneDeadTemps = compiler_->TestOption(kOptionLiveness);
    ArenaVector<IRInst*> defs(scratch);
    ArenaVector<Block*> worklist(scratch);
    auto inRange = [blockNumbers](const Block* block) {
        return block && block->Id() >= 0 && static_cast<uint32_t>(block->Id()) < blockNumbers;
    };
    for (uint32_t r = 0; r < VRegCount(); ++r) {
        VRegInfo* reg = VRegAt(r);
        // The compiler's own temporaries are written once, except the flags
        // that lower breaks, continues and returns: cleared in front of
        // their construct and set where the transfer was, they meet at the
        // joins like any register.
        if (reg->DefinitionCount() == 0 || (reg->RegNum() < 0 && reg->DefinitionCount() < 2)) continue;
        const int32_t stamp = static_cast<int32_t>(r) + 1;
        defs.Clear();
        reg->CopyDefinitions(&defs);
        for (IRInst* def : defs) {
            Block* block = def->IsLinked() ? def->GetBlock() : nullptr;
            if (!inRange(block) || block->IsRemoved()) continue;
            const auto id = static_cast<uint32_t>(block->Id());
            sets.defining[id] = stamp;
            if (sets.queued[id] != stamp) {
                sets.queued[id] = stamp;
                worklist.PushBack(block);
            }
        }
        // A temporary takes a phi only where it is still read after the join.
        const bool prune = pruneDeadTemps && reg->RegType() == kTypeR && reg->Id() >= 0;
        while (!worklist.Empty()) {
            Block* block = worklist.PopBack();
            if (!block->Function()) continue;
            for (Block* join : block->DominanceFrontier()) {
                if (!inRange(join)) continue;
                const auto id = static_cast<uint32_t>(join->Id());
                if (sets.hasPhi[id] == stamp) continue;
                if (prune) {
                    const LiveSet* liveIn = join->LiveIn();
                    const auto bit = static_cast<uint64_t>(reg->Id());
                    if (liveIn && (bit >= liveIn->BitCount() || !liveIn->Test(bit))) continue;
                }
                join->RequestPhi(reg);
                sets.hasPhi[id] = stamp;
                sets.defining[id] = stamp;
                if (sets.queued[id] != stamp) {
                    sets.queued[id] = stamp;
                    worklist.PushBack(join);
                }
            }
        }
    }
}

void CFG::InsertPhis(Block* block) {
    const auto sources = static_cast<int32_t>(block->PredecessorCount());
    while (block->PhiRequestCount() > 0) {
        VRegInfo* reg = block->TakePhiRequest();
        IRInst* phi = IRInst::Create(IrPhi, compiler_, true);
        phi->SetOperandVReg(0, reg, compiler_);
        phi->SetOperandSwizzle(0, WritesFirstOnly(reg->RegType()) ? kWriteFirst : IRInst::kWriteAll);
        phi->SetFlags2(IRInst::kFlag2Destination);
        // Until values are numbered each way in reads the register as the
        // predecessor leaves it.
        for (int32_t i = 1; i <= sources; ++i) {
            phi->SetOperandVReg(i, reg, compiler_);
            phi->SetOperandSwizzle(i, IRInst::kIdentitySwizzle);
        }
        phi->SetOperandCount(sources);
        block->InsertAtStart(phi);
        RegisterInstOperands(phi);
        CountPhi();
    }
    block->SetFlags(Block::kFlagPhisInserted);
}

bool CFG::PropagateCopy(IRInst* inst, Block* block) {
    constexpr uint32_t kFlagsBlocking = (1u << 1) | IRInst::kFlagMarked | IRInst::kFlagExtraLastSource |
                                        IRInst::kFlagNumberFinal | IRInst::kFlagClamp | IRInst::kFlagOutputRelevant;
    const OpcodeInfo* info = inst->Info();
    if (!info || !info->Flag(3, 6) || (inst->Flags() & kFlagsBlocking) || !inst->HasDestination() ||
        inst->OperandCount() != 1)
        return false;
    // A plain copy: each channel read in place (or not at all), no
    // modifier. One that writes part of its register only while nothing
    // defined the register before it: otherwise it keeps the components of
    // the earlier value it does not write.
    const Operand* dst = inst->GetOperand(0);
    const Operand* src = inst->GetOperand(1);
    if (!dst->vreg || !src || !src->vreg || src->modifiers != 0 || !ReadsInPlace(src->component)) return false;
    if (dst->component != IRInst::kWriteAll && (!WritesOnly(dst->component) || CurrentDefinition(dst->vreg)))
        return false;
    const auto dstType = static_cast<uint32_t>(dst->vreg->RegType());
    const auto srcType = static_cast<uint32_t>(src->vreg->RegType());
    if (!RegisterTypeTable::HasFlag(dstType, RegisterTypeTable::kRenameable) ||
        RegisterTypeTable::Row(dstType).indexClass != 0 ||
        RegisterTypeTable::HasFlag(srcType, RegisterTypeTable::kFixed))
        return false;
    ILCombineContext* value = src->vreg->LastExtraEntry();
    if (!value) return false;
    block->AddDefinedRegister(dst->vreg, value);
    inst->Destroy();
    ++copiesPropagated_;
    return true;
}

void CFG::CreateValueTables() {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    valueTable_ = scratch->New<ValueTable>();
    valueTable_->Init(scratch, 1024);
    if (HwLimits* hw = compiler_->HardwareObject()) {
        hw->PreloadFloatLiterals(compiler_);
        hw->PreloadFloatLiteralPairs(compiler_);
    }
}

void CFG::PushScopes() {
    if (valueTable_) valueTable_->PushScope();
}

void CFG::PopScopes() {
    if (valueTable_) valueTable_->PopScope();
}

namespace {

// Pure arithmetic writing a whole renameable register: the instructions
// whose value depends on nothing but their sources.
bool NumbersValue(const IRInst* inst) {
    constexpr uint32_t kFlagsBlocking = (1u << 1) | IRInst::kFlagMarked | IRInst::kFlagExtraLastSource |
                                        IRInst::kFlagNumberFinal | IRInst::kFlagOutputRelevant;
    const OpcodeInfo* info = inst->Info();
    if (!info || !info->Folds() || inst->Opcode() == IrPhi || !inst->HasDestination() ||
        (inst->Flags() & kFlagsBlocking))
        return false;
    // Texture, export, kill and memory descriptors never merge.
    if (info->Flag(0, 0) || info->Flag(1, 4) || info->Flag(1, 5) || info->Flag(2, 0) || info->Flag(3, 2) ||
        info->Flag(3, 4) || info->Flag(4, 7))
        return false;
    const Operand* dst = inst->GetOperand(0);
    if (!dst->vreg || dst->component != IRInst::kWriteAll) return false;
    const auto type = static_cast<uint32_t>(dst->vreg->RegType());
    return RegisterTypeTable::HasFlag(type, RegisterTypeTable::kRenameable) &&
           RegisterTypeTable::Row(type).indexClass == 0;
}

} // namespace

bool CFG::FindEqualValue(ILCombineContext** record) {
    ILCombineContext* own = *record;
    IRInst* inst = own->Inst();
    if (!valueTable_ || !NumbersValue(inst)) return false;
    own->BuildKey();
    ILCombineContext* equal = own->FindEqual(*valueTable_);
    if (!equal) {
        valueTable_->Enter(own);
        return false;
    }
    inst->GetBlock()->AddDefinedRegister(inst->GetDstValue(), equal);
    // The sources were linked for the key only; their values gain no use.
    for (int32_t i = 1; i <= inst->OperandCount(); ++i)
        if (inst->GetOperand(i)) inst->AttachOperandValue(i, nullptr, compiler_);
    inst->Destroy();
    ++valuesMerged_;
    *record = equal;
    return true;
}

IRInst* CFG::ReachingDefinition(VRegInfo* reg) {
    if (!reg) return nullptr;
    if (IRInst* def = CurrentDefinition(reg)) return def;
    // Read before anything writes it: its first value comes from the entry.
    ILCombineContext* record = CreateEntryDefinition(reg);
    return record ? record->Inst() : nullptr;
}

void CFG::LinkBlockValues(Block* block) {
    const bool propagateCopies = compiler_->TestOption(kOptionPropagateCopies);
    IRInst* next = nullptr;
    for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker(); inst = next) {
        next = static_cast<IRInst*>(inst->next);
        if (!inst->IsLinked()) continue;
        if (propagateCopies && inst->Opcode() != IrPhi && PropagateCopy(inst, block)) continue;
        if (inst->Opcode() != IrPhi) {
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                const Operand* source = inst->GetOperand(i);
                if (source && source->vreg) inst->AttachOperandValue(i, ReachingDefinition(source->vreg), compiler_);
            }
            if (propagateCopies) operandsFolded_ += ILCombineContext::FoldSourceModifiers(inst, this, compiler_);
        }
        VRegInfo* reg = inst->HasDestination() ? inst->GetDstValue() : nullptr;
        if (!reg) continue;
        ILCombineContext* record = ILCombineContext::Create(inst, compiler_);
        if (inst->Opcode() != IrPhi && FindEqualValue(&record)) continue;
        // The components a partial write leaves come from the definition
        // before it, which so stays alive as long as this one.
        IRInst* before = CurrentDefinition(reg);
        if (before && inst->Opcode() != IrPhi && !(inst->Flags() & IRInst::kFlagExtraLastSource) &&
            WritesPart(inst->GetOperand(0)->component))
            inst->SetExtraLastSource(before, false, compiler_);
        block->AddDefinedRegister(reg, record);
    }
    // Each way into a join reads the definitions this block leaves. A join
    // without phis is passed before its predecessor list is read, which a
    // large graph keeps past the caches, and where the insertion walk says
    // so before its first instruction is read too.
    for (uint32_t s = 0; s < block->SuccessorCount(); ++s) {
        Block* join = block->Successor(s);
        if (!join) continue;
        if (!StartsWithPhi(join)) continue;
        IRInst* first = join->FirstInstruction();
        if (!first || first->Opcode() != IrPhi) continue;
        for (uint32_t p = 0; p < join->PredecessorCount(); ++p) {
            if (join->Predecessor(p) != block) continue;
            for (IRInst* phi = first; phi != join->ExitMarker() && phi->Opcode() == IrPhi;
                 phi = static_cast<IRInst*>(phi->next))
                if (static_cast<int32_t>(p) < phi->OperandCount())
                    phi->AttachOperandValue(static_cast<int32_t>(p) + 1, ReachingDefinition(phi->GetDstValue()),
                                            compiler_);
        }
    }
}

bool CFG::RenameAndNumberValues() {
    // Only a graph that ever had a subroutine entry or a call block can
    // hold one: the others skip the walk over every block.
    if (hasSubroutineBlocks_)
        for (Block* block = FirstBlock(); block; block = NextBlock(block))
            if (block->IsSubrEntry() || block->IsCall()) return false;
    // Depth first over the dominator tree: a block's definitions are
    // current while its tree descendants are linked and go when it is left.
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    struct Frame {
        Block* block;
        uint32_t child;
    };
    ArenaVector<Frame> stack(scratch);
    // `enter` sees a block as the walk reaches it, `leave` once its tree
    // descendants are done: the listing ahead of the value walk and the
    // value walk go the same way.
    auto walkTree = [this, &stack](auto enter, auto leave) {
        enter(entryBlock_);
        stack.PushBack({entryBlock_, 0});
        while (!stack.Empty()) {
            Frame& top = stack.Back();
            const DominatorAnswers::Span children = top.block->DominatorChildren();
            if (top.child < children.Size()) {
                Block* child = children.At(top.child++);
                if (!child) continue;
                enter(child);
                stack.PushBack({child, 0});
                continue;
            }
            leave(top.block);
            stack.PopBack();
        }
    };
    ArenaVector<Block*> preorder(scratch);
    walkTree([&preorder](Block* block) { preorder.PushBack(block); }, [](Block*) {});
    uint32_t visited = 0;
    auto prefetchAhead = [&preorder, &visited] {
        const uint32_t n = preorder.Size();
        if (visited + 12 < n) __builtin_prefetch(preorder.At(visited + 12));
        if (visited + 6 < n) preorder.At(visited + 6)->PrefetchDetails();
        if (visited + 3 < n) preorder.At(visited + 3)->PrefetchFirstInstruction();
        ++visited;
    };
    const int32_t mark = NextVisitMark();
    CreateValueTables();
    walkTree(
        [&](Block* block) {
            block->SetVisit(mark);
            PushScopes();
            prefetchAhead();
            LinkBlockValues(block);
        },
        [this](Block* block) {
            block->LeaveWalk();
            PopScopes();
        });
    valueTable_ = nullptr;
    valuesLinked_ = true;
    // A decided branch takes phis and blocks away: the list of the phis
    // made no longer tells what the blocks hold.
    if (DecideConstantBranches() != 0) insertedPhis_ = nullptr;
    RemoveSameValuePhis();
    return true;
}

bool CFG::StartsWithPhi(const Block* block) const {
    if (!insertedPhis_) return true;
    const auto id = static_cast<uint32_t>(block->Id());
    return id >= insertedPhis_->blocks || insertedPhis_->startsWithPhis[id] != 0;
}

void CFG::RemoveSameValuePhis() {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    ArenaVector<IRInst*> phis(scratch);
    // The insertion walk's list holds them in the order this walk finds
    // them while no phi was made since.
    if (insertedPhis_ && insertedPhis_->count == phiCount_)
        for (IRInst* phi : *insertedPhis_->phis) phis.PushBack(phi);
    else
        for (Block* block = FirstBlock(); block; block = NextBlock(block))
            for (IRInst* inst = block->FirstInstruction();
                 inst && inst != block->ExitMarker() && inst->Opcode() == IrPhi;
                 inst = static_cast<IRInst*>(inst->next))
                phis.PushBack(inst);
    if (phis.Empty()) return;
    // Phi number -> the definition that replaced it; chains are followed, so
    // a phi that read a replaced phi reads its replacement.
    ArenaHashMap replaced;
    replaced.Init(scratch, CompareUnsigned64, HashInt64, 16);
    auto resolve = [&replaced](IRInst* def) {
        while (def && def->Opcode() == IrPhi) {
            auto* next = static_cast<IRInst*>(replaced.Find(static_cast<uint64_t>(def->Number())));
            if (!next) break;
            def = next;
        }
        return def;
    };
    for (bool again = true; again;) {
        again = false;
        for (IRInst* phi : phis) {
            if (!phi->IsLinked()) continue;
            IRInst* same = nullptr;
            bool one = true;
            for (int32_t i = 1; one && i <= phi->OperandCount(); ++i) {
                IRInst* def = resolve(phi->GetOperandDef(i));
                // A way on which the register is undefined keeps the phi.
                if (def == phi) continue;
                if (!def || (same && def != same)) one = false;
                same = def ? def : same;
            }
            if (!one || !same) continue;
            replaced.Set(static_cast<uint64_t>(phi->Number()), same);
            phi->Destroy();
            ++phisRemoved_;
            again = true;
        }
    }
    if (replaced.Count() == 0) return;
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                IRInst* def = inst->GetOperandDef(i);
                IRInst* to = resolve(def);
                if (to != def) inst->AttachOperandValue(i, to, compiler_);
            }
}

bool CFG::RunSSAPipeline() {
    RemoveUnreachableBlocks();
    ComputeDominators();
    // The blocks that dominate the exit run on every path.
    for (Block* block = exitBlock_; block; block = block->ImmediateDominator()) {
        block->SetFlags(Block::kFlagAlwaysExecuted);
        if (block == entryBlock_) break;
    }
    PlacePhis();
    // One walk makes each block's phis and then counts its entries, so the
    // count holds them; a large graph's blocks are read once for both, not
    // brought back from memory by a second walk. Blocks ahead of the entry
    // (none a build makes) belong to no function. Where no phi was made
    // before, the phis it makes are all there are: it lists them while
    // they are in the caches.
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    const auto blockNumbers = static_cast<uint32_t>(compiler_->BlockNumbersIssued());
    ArenaVector<IRInst*> made(scratch);
    auto* starts = phiCount_ == 0 ? static_cast<uint8_t*>(scratch->AllocZeroed(blockNumbers, 1)) : nullptr;
    bool counting = false;
    BlockLookahead ahead(this, FirstBlock());
    for (Block* block = FirstBlock(); block; block = NextBlock(block), ahead.Step()) {
        if (block->PhiRequestCount() > 0) {
            InsertPhis(block);
            const auto id = static_cast<uint32_t>(block->Id());
            if (starts && id < blockNumbers) {
                starts[id] = 1;
                for (IRInst* inst = block->FirstInstruction();
                     inst && inst != block->ExitMarker() && inst->Opcode() == IrPhi;
                     inst = static_cast<IRInst*>(inst->next))
                    made.PushBack(inst);
            } else {
                starts = nullptr;
            }
        }
        counting |= block == entryBlock_;
        if (counting) CountFunctionInsts(block);
    }
    const InsertedPhis inserted{&made, starts, blockNumbers, phiCount_};
    struct Listed {
        const InsertedPhis*& at;
        ~Listed() { at = nullptr; }
    } listed{insertedPhis_};
    insertedPhis_ = starts ? &inserted : nullptr;
    const bool linked = RenameAndNumberValues();
    NormalizeStructuredBlocks();
    CheckGraph();
    return linked;
}

bool CFG::VerifyValueForm(const char** fault) {
    auto fail = [fault](const char* what) {
        if (fault) *fault = what;
        return false;
    };
    // Dominance by the tree's walk positions: one question is two compares,
    // where a walk up the dominator chain per read made a deep tree's check
    // quadratic.
    // The check's tables go back when it ends; the answers stay the
    // graph's, as every analysis of it leaves them.
    Arena own(compiler_);
    auto* dominators = own.New<Dominator>(this, nullptr, nullptr, &own);
    dominators->Compute(false);
    // Each instruction's number is stamped with its block's turn as the walk
    // passes it: a definition in the reader's own block comes before it
    // exactly when it carries the turn already, one look for each read.
    const uint32_t instructionIds = compiler_->InstructionIdsIssued();
    auto* passed = static_cast<uint32_t*>(own.AllocZeroed(static_cast<size_t>(instructionIds) + 1, sizeof(uint32_t)));
    auto passedInBlock = [&](const IRInst* def, const IRInst* reader, uint32_t turn) {
        const auto number = static_cast<uint32_t>(def->Number());
        if (number < instructionIds) return passed[number] == turn;
        // A number past the issued ones has no stamp: the block is walked.
        for (const IRInst* walk = reader->GetBlock()->FirstInstruction(); walk && walk != reader;
             walk = static_cast<const IRInst*>(walk->next))
            if (walk == def) return true;
        return false;
    };
    uint32_t turn = 0;
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        // What nothing reaches never runs (the exit behind a loop without a
        // way out): no order holds between its values.
        if (!block->ImmediateDominator()) continue;
        ++turn;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            const bool phi = inst->Opcode() == IrPhi;
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                const IRInst* def = inst->GetOperandDef(i);
                if (!def) continue;
                const Block* home = def->GetBlock();
                if (!def->IsLinked() || !home || home->IsRemoved()) return fail("a source linked to a removed value");
                if (phi) {
                    const Block* way = static_cast<uint32_t>(i - 1) < block->PredecessorCount()
                                           ? block->Predecessor(static_cast<uint32_t>(i - 1))
                                           : nullptr;
                    if (!way) return fail("a phi source without its way in");
                    if (!way->ImmediateDominator()) continue;
                    if (!dominators->Dominates(home, way)) return fail("a phi source not defined on its way in");
                    continue;
                }
                if (home == block) {
                    if (!passedInBlock(def, inst, turn))
                        return fail("a source read before its definition in one block");
                } else if (!dominators->Dominates(home, block)) {
                    return fail("a source whose definition does not dominate it");
                }
            }
            const auto number = static_cast<uint32_t>(inst->Number());
            if (number < instructionIds) passed[number] = turn;
        }
    }
    return true;
}

} // namespace sc
