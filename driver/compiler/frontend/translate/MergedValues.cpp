// What the graph's joins merge becomes one machine value: the direct path
// writes one register in every arm and round every loop, so a phi and the
// definitions it merges (and, where sound, every other plain write of the
// same temporary) share a value. Sharing is sound only where no member is
// read once another has overwritten it, which a walk over the graph checks
// before anything is built; a phi source that is another register's value
// gets a move at the end of its predecessor instead.
#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/MachineOpcodeMap.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "support/Arena.h"
#include "support/PackedLists.h"
#include "support/StrongComponents.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace sc {

namespace {

// The dataflow states of a merged value: nothing reaches yet, or the arms
// reaching the point left different members in it.
constexpr int32_t kStateUnknown = -1;
constexpr int32_t kStateConflict = -2;
constexpr int32_t kTypeTemp = 0;
constexpr uint64_t kWritesNothing = 0x44444444u;

// What a merged value holds, component by component, at one point.
using ValueState = std::array<int32_t, 4>;
constexpr ValueState kNothingYet = {kStateUnknown, kStateUnknown, kStateUnknown, kStateUnknown};

template <typename F> void ForEachLinked(Block* block, F&& f) {
    IRInst* last = block->LastInstruction();
    for (IRInst* inst = block->FirstInstruction(); inst != nullptr;) {
        IRInst* next = inst == last ? nullptr : static_cast<IRInst*>(inst->next);
        if (inst->IsLinked()) f(inst);
        inst = next;
    }
}

bool WritesPrior(const IRInst* inst) { return (inst->Flags() & IRInst::kFlagExtraLastSource) != 0; }

// For the liveness of the phis: a read, by the reader's number, of the
// number it counts against; and, by number, what an instruction is: a phi
// (counted at its merge), a definition that can die, or one that stays.
struct Read {
    uint32_t reader;
    uint32_t def;
};
enum class Counted : uint8_t { kNone, kPhi, kMayDie, kStays };

bool ComponentWritten(uint64_t mask, uint32_t c) {
    return ComponentMasks::Byte(static_cast<uint32_t>(mask), c) == ComponentMasks::kWritten;
}

} // namespace

struct IRTranslator::MergedValues {
    explicit MergedValues(Arena* arena)
        : byNumber(arena), parent(arena), dead(arena), values(arena), hasPhi(arena), phis(arena), copies(arena),
          sameMerge(arena) {}
    ArenaVector<IRInst*> byNumber;
    // Union-find over instruction numbers, each entry its parent's number
    // plus one (zero: its own root).
    ArenaVector<int32_t> parent;
    // Phis nothing live reads and definitions only they read.
    ArenaVector<uint8_t> dead;
    // A merged set's machine value, by its root's number.
    ArenaVector<VRegInfo*> values;
    // Whether a root's set holds a live phi.
    ArenaVector<uint8_t> hasPhi;
    ArenaVector<IRInst*> phis;
    // Phi sources that are another register's value (a copy the value form
    // propagated): a move at the end of the predecessor writes them into
    // the phi's value.
    struct Copy {
        IRInst* phi;
        int32_t source;
        Block* from;
    };
    ArenaVector<Copy> copies;
    // The first phi of its block merging the same definitions, by number
    // plus one (zero: itself): narrowed write masks leave a phi a
    // component, all of them one merge.
    ArenaVector<int32_t> sameMerge;
    // Where no sharing is sound, each phi (its parts and the phis of its
    // merge with it) is a value of its own, written at the end of each way
    // by a copy of what the way brings.
    bool phiCopies = false;
};

// Two phis of one register merging the same definitions are components of
// one merge. Phis of two registers are not, even where copies left them
// merging the same definitions on every way: their other components may
// merge different writes (an output written in one arm, a temporary in the
// other), and one value for both lost one arm's write.
bool IRTranslator::MergesTheSame(const IRInst* a, const IRInst* b) const {
    if (a->OperandCount() != b->OperandCount() || a->GetDstValue() != b->GetDstValue()) return false;
    for (int32_t k = 1; k <= a->OperandCount(); ++k) {
        const IRInst* x = a->GetOperandDef(k);
        const IRInst* y = b->GetOperandDef(k);
        if (x != y && (!x || !y || MergePoint(x) != MergePoint(y))) return false;
    }
    return true;
}

int32_t IRTranslator::MergePoint(const IRInst* inst) const {
    return static_cast<int32_t>(MergePointOf(static_cast<uint32_t>(inst->Number())));
}

uint32_t IRTranslator::MergePointOf(uint32_t n) const {
    if (n < merged_->sameMerge.Size() && merged_->sameMerge.At(n) != 0)
        return static_cast<uint32_t>(merged_->sameMerge.At(n) - 1);
    return n;
}

// Each step points the member at its grandparent: the merges of a long
// program chain thousands of members, and every later question about one
// would walk the chain again.
int32_t IRTranslator::MergeRoot(int32_t n) const {
    ArenaVector<int32_t>& parent = merged_->parent;
    auto above = [&](int32_t m) {
        return static_cast<uint32_t>(m) < parent.Size() ? parent.At(static_cast<uint32_t>(m)) : 0;
    };
    while (above(n) != 0) {
        const int32_t up = above(n) - 1;
        if (above(up) != 0) parent.At(static_cast<uint32_t>(n)) = above(up);
        n = above(n) - 1;
    }
    return n;
}

bool IRTranslator::Merged(const IRInst* inst) const {
    if (!merged_ || !inst) return false;
    const auto n = static_cast<uint32_t>(inst->Number());
    return n < merged_->values.Size() &&
           merged_->values.At(static_cast<uint32_t>(MergeRoot(inst->Number()))) != nullptr;
}

bool IRTranslator::DeadMerge(const IRInst* inst) const {
    if (!merged_ || !inst) return false;
    const auto n = static_cast<uint32_t>(inst->Number());
    return n < merged_->dead.Size() && merged_->dead.At(n) != 0;
}

void IRTranslator::Merge(IRInst* a, IRInst* b) {
    const int32_t ra = MergeRoot(a->Number());
    const int32_t rb = MergeRoot(b->Number());
    if (ra != rb) merged_->parent[static_cast<uint32_t>(ra)] = rb + 1;
}

void IRTranslator::PrepareMergedValues() {
    CFG* cfg = Compiler()->GetFrontEndCFG();
    Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
    merged_ = arena->New<MergedValues>(arena);
    constructs_ = arena->New<ArenaVector<FlowConstruct*>>(arena);
    if (!cfg) return;
    uint32_t count = 0;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        ForEachLinked(block, [&](IRInst* inst) {
            const auto n = static_cast<uint32_t>(inst->Number());
            merged_->byNumber[n] = inst;
            if (n + 1 > count) count = n + 1;
            if (inst->Opcode() == IrPhi) merged_->phis.PushBack(inst);
        });
    if (merged_->phis.Empty()) return;
    merged_->parent[count] = 0;
    merged_->dead[count] = 0;
    merged_->values[count] = nullptr;
    merged_->sameMerge[count] = 0;
    merged_->hasPhi[count] = 0;
    // Component phis of component phis merge the same too: the answers
    // are carried round the loops until none changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (IRInst* phi : merged_->phis) {
            Block* block = phi->GetBlock();
            if (!block || MergePoint(phi) != phi->Number()) continue;
            IRInst* first = nullptr;
            ForEachLinked(block, [&](IRInst* other) {
                if (!first && other->Opcode() == IrPhi && MergePoint(other) == other->Number() &&
                    MergesTheSame(other, phi))
                    first = other;
            });
            if (!first || first == phi) continue;
            merged_->sameMerge[static_cast<uint32_t>(phi->Number())] = first->Number() + 1;
            changed = true;
        }
    }

    // Liveness of the phis: one is live when anything but a dead phi reads
    // it. A definition that only dead phis read (an entry value a loop's
    // unused phi merges) makes no machine code either.
    // The reads and what each instruction is are gathered by number in one
    // walk: the rounds below then run over these arrays alone, where each
    // round read every instruction and its sources again, which a large
    // program brings back from memory every time.
    for (IRInst* phi : merged_->phis) merged_->dead[static_cast<uint32_t>(phi->Number())] = 1;
    ArenaVector<Read> reads(arena);
    ArenaVector<Counted> kinds(arena);
    kinds[count] = Counted::kNone;
    for (uint32_t i = 0; i < count; ++i) {
        IRInst* inst = merged_->byNumber.At(i);
        kinds[i] = Counted::kNone;
        if (!inst) continue;
        const bool phi = inst->Opcode() == IrPhi;
        for (int32_t k = 1; k <= inst->OperandCount(); ++k) {
            IRInst* def = inst->GetOperandDef(k);
            if (!def || static_cast<uint32_t>(def->Number()) >= count) continue;
            // A read of one component phi reads its whole merge: the
            // others are its other components.
            reads.PushBack({i, static_cast<uint32_t>(def->Opcode() == IrPhi ? MergePoint(def) : def->Number())});
        }
        // A phi part holds the components of its register the parts below
        // it do not: reading it reads them too (taken for dead, the writes
        // they merge were lost).
        if (IRInst* part = phi ? inst->PartLink() : nullptr) {
            const auto d = static_cast<uint32_t>(MergePoint(part));
            if (d < count) reads.PushBack({i, d});
        }
        kinds[i] = phi                                                      ? Counted::kPhi
                   : inst->HasDestination() && !inst->DestinationIsMemory() ? Counted::kMayDie
                                                                            : Counted::kStays;
    }
    ArenaVector<uint32_t> users(arena);
    ArenaVector<uint32_t> deadUsers(arena);
    users[count] = 0;
    deadUsers[count] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < count; ++i) {
            users[i] = 0;
            deadUsers[i] = 0;
        }
        for (const Read& read : reads) {
            ++users[read.def];
            if (merged_->dead.At(read.reader)) ++deadUsers[read.def];
        }
        for (uint32_t i = 0; i < count; ++i) {
            const Counted kind = kinds.At(i);
            if (kind == Counted::kNone) continue;
            const bool phi = kind == Counted::kPhi;
            const uint32_t at = phi ? MergePointOf(i) : i;
            const bool onlyDeadReaders = users.At(at) == deadUsers.At(at);
            bool dead = false;
            if (phi)
                dead = onlyDeadReaders;
            else
                dead = users.At(at) > 0 && onlyDeadReaders && kind == Counted::kMayDie;
            if (dead != (merged_->dead.At(i) != 0)) {
                // Phis start dead and only come alive; other definitions
                // only die.
                if (phi && dead) continue;
                merged_->dead[i] = dead ? 1 : 0;
                changed = true;
            }
        }
    }

    // The direct path writes one register wherever the program does: the
    // merged values take in the other writes of their registers where that
    // is sound, else only what the phis merge.
    bool any = false;
    for (IRInst* phi : merged_->phis) any = any || !DeadMerge(phi);
    if (!any) return;
    const bool byRegister = BuildMerges(count, true);
    if (!byRegister && !BuildMerges(count, false)) BuildPhiCopies(count);
    // Where a merged value holds every write of one temporary it is that
    // temporary, numbered as the direct path numbers it; the values are
    // made in the order the program first writes them.
    ArenaVector<VRegInfo*> single(arena);
    if (byRegister) SingleTemporaries(count, single);
    for (uint32_t i = 0; i < count; ++i) {
        IRInst* inst = merged_->byNumber.At(i);
        if (!inst) continue;
        const auto root = static_cast<uint32_t>(MergeRoot(inst->Number()));
        if (!merged_->hasPhi.At(root) || merged_->values.At(root)) continue;
        if (WritesRingHandle(inst)) {
            merged_->values[root] = RingHandle();
            continue;
        }
        VRegInfo* reg = byRegister && root < single.Size() ? single.At(root) : nullptr;
        merged_->values[root] = reg ? cfg->NewFreshVReg(kTypeTemp, reg->RegNum()) : NewMachineTemp();
    }
    MarkMergedValuesUnwrittenHoldNothing(count);
}

// A merged value holds only what some write of it writes: a component none
// writes (the y, z and w of a flag) is undefined wherever it is read, and
// the value form of the machine program need not carry it round the loops
// the value is merged in.
void IRTranslator::MarkMergedValuesUnwrittenHoldNothing(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (VRegInfo* value = merged_->values.At(i)) value->MarkUnwrittenHoldNothing();
}

// By root: the one temporary every plain write of its set writes, or null
// (none, or a write of no temporary or of another), in one pass.
void IRTranslator::SingleTemporaries(uint32_t count, ArenaVector<VRegInfo*>& single) const {
    Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
    ArenaVector<uint8_t> mixed(arena);
    single[count] = nullptr;
    mixed[count] = 0;
    for (uint32_t i = 0; i < count; ++i) {
        IRInst* inst = merged_->byNumber.At(i);
        if (!inst || inst->Opcode() == IrPhi) continue;
        const auto root = static_cast<uint32_t>(MergeRoot(inst->Number()));
        if (mixed[root]) continue;
        VRegInfo* written = TemporaryOf(inst);
        if (!written || (single[root] && written != single[root])) {
            mixed[root] = 1;
            single[root] = nullptr;
            continue;
        }
        single[root] = written;
    }
}

// A live phi and what it merges share a value, and so do a write of some
// components and the value it keeps the others of; with `byRegister` the
// other plain writes of the temporaries they write too. False when the
// sharing would not be sound.
bool IRTranslator::BuildMerges(uint32_t count, bool byRegister) {
    for (uint32_t i = 0; i < count; ++i) {
        merged_->parent[i] = 0;
        merged_->hasPhi[i] = 0;
    }
    auto markRoots = [&] {
        for (uint32_t i = 0; i < count; ++i) merged_->hasPhi[i] = 0;
        for (IRInst* phi : merged_->phis)
            if (!DeadMerge(phi)) merged_->hasPhi[static_cast<uint32_t>(MergeRoot(phi->Number()))] = 1;
    };
    auto inWeb = [&](const IRInst* inst) {
        return merged_->hasPhi.At(static_cast<uint32_t>(MergeRoot(inst->Number()))) != 0;
    };
    merged_->copies.Clear();
    for (IRInst* phi : merged_->phis) {
        if (DeadMerge(phi)) continue;
        Block* join = phi->GetBlock();
        for (int32_t k = 1; k <= phi->OperandCount(); ++k) {
            IRInst* def = phi->GetOperandDef(k);
            if (!def) continue;
            if (def->GetOperand(0)->vreg == phi->GetOperand(0)->vreg) {
                Merge(phi, def);
                continue;
            }
            Block* from = join && static_cast<uint32_t>(k - 1) < join->PredecessorCount()
                              ? join->Predecessor(static_cast<uint32_t>(k - 1))
                              : nullptr;
            if (!from) return false;
            merged_->copies.PushBack({phi, k, from});
        }
        // The parts of one phi are the components of one register at one
        // join: reading a part reads the parts below it.
        if (IRInst* part = phi->PartLink(); part && !DeadMerge(part)) Merge(phi, part);
    }
    markRoots();
    if (byRegister) {
        // Each temporary's first write in the web, by the temporary.
        std::unordered_map<const VRegInfo*, IRInst*> writers;
        for (uint32_t i = 0; i < count; ++i) {
            IRInst* inst = merged_->byNumber.At(i);
            if (inst && inst->Opcode() != IrPhi && inWeb(inst) && TemporaryOf(inst))
                writers.emplace(TemporaryOf(inst), inst);
        }
        for (uint32_t i = 0; i < count; ++i) {
            IRInst* inst = merged_->byNumber.At(i);
            if (!inst || inst->Opcode() == IrPhi || DeadMerge(inst) || inWeb(inst) || !TemporaryOf(inst)) continue;
            // Plain arithmetic alone: other forms make values of their own.
            if (MachineOpcodeOf(inst->Opcode()) < 0) continue;
            if (const auto writer = writers.find(TemporaryOf(inst)); writer != writers.end())
                Merge(inst, writer->second);
        }
        markRoots();
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < count; ++i) {
            IRInst* inst = merged_->byNumber.At(i);
            if (!inst || !WritesPrior(inst)) continue;
            IRInst* prior = inst->GetOperandDef(inst->OperandCount());
            if (!prior || MergeRoot(inst->Number()) == MergeRoot(prior->Number())) continue;
            if (!inWeb(inst) && !inWeb(prior)) continue;
            const auto from = static_cast<uint32_t>(MergeRoot(inst->Number()));
            const auto to = static_cast<uint32_t>(MergeRoot(prior->Number()));
            Merge(inst, prior);
            // What marking the roots again finds: the joined set holds a
            // live phi where either did.
            if (from < count && to < count) {
                merged_->hasPhi[to] = merged_->hasPhi.At(to) | merged_->hasPhi.At(from);
                merged_->hasPhi[from] = 0;
            } else {
                markRoots();
            }
            changed = true;
        }
    }
    return MergedValuesAreSound(count);
}

// Every live phi a value of its own, shared with its parts and the phis of
// its merge: each way's copy writes the phi's components at the end of the
// way, and what the ways bring keeps values of its own.
void IRTranslator::BuildPhiCopies(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        merged_->parent[i] = 0;
        merged_->hasPhi[i] = 0;
    }
    merged_->copies.Clear();
    merged_->phiCopies = true;
    for (IRInst* phi : merged_->phis) {
        if (DeadMerge(phi)) continue;
        if (IRInst* part = phi->PartLink(); part && !DeadMerge(part)) Merge(phi, part);
        if (MergePoint(phi) != phi->Number())
            if (IRInst* first = merged_->byNumber.At(static_cast<uint32_t>(MergePoint(phi)))) Merge(phi, first);
        Block* join = phi->GetBlock();
        for (int32_t k = 1; k <= phi->OperandCount(); ++k) {
            if (!phi->GetOperandDef(k)) continue;
            Block* from = join && static_cast<uint32_t>(k - 1) < join->PredecessorCount()
                              ? join->Predecessor(static_cast<uint32_t>(k - 1))
                              : nullptr;
            if (!from) Unsupported(IrPhi);
            merged_->copies.PushBack({phi, k, from});
        }
    }
    for (IRInst* phi : merged_->phis)
        if (!DeadMerge(phi)) merged_->hasPhi[static_cast<uint32_t>(MergeRoot(phi->Number()))] = 1;
}

bool IRTranslator::CopiedIntoAPhi(const IRInst* def) const { return merged_ && merged_->phiCopies && ReadByAPhi(def); }

VRegInfo* IRTranslator::TemporaryOf(const IRInst* inst) {
    if (!inst->HasDestination() || (inst->Flags() & IRInst::kFlagExtraLastSource) != 0) return nullptr;
    VRegInfo* reg = inst->GetOperand(0)->vreg;
    return reg && reg->RegType() == kTypeTemp && reg->RegNum() >= 0 ? reg : nullptr;
}

// What the soundness walks of the merged values share: the blocks in the
// graph's order (a block's slot is its place plus one), the ways into and
// out of each, their component order, the copies each block ends with,
// and the states at the blocks' ends, nothing yet outside the walk under
// way.
struct IRTranslator::SoundnessGraph {
    explicit SoundnessGraph(Arena* arena) : blocks(arena), slotOf(arena), out(arena), region(arena) {}
    ArenaVector<Block*> blocks;
    // By block id; zero for a block outside the graph's list.
    ArenaVector<uint32_t> slotOf;
    // By slot, the slots of its ways in and out, in its own lists' order.
    PackedLists ways;
    PackedLists onward;
    // An edge never leads to a lower number.
    const uint32_t* component = nullptr;
    // Indices into the merged values' copies, by slot, in their order.
    PackedLists copies;
    // By block id.
    ArenaVector<ValueState> out;
    // The blocks one value's walk covers, in the graph's order.
    ArenaVector<Block*> region;

    uint32_t Slot(const Block* block) const {
        const auto id = static_cast<uint32_t>(block->Id());
        return id < slotOf.Size() ? slotOf.At(id) : 0;
    }
};

// A value's state matters only where something checks it: a read of a
// member, a phi of the value, a copy from a member. It changes only where
// a member is written. A walk of every block for every value made a
// program of many loops quadratic (each loop's flags walked over all the
// other loops), so each value walks only the blocks some write reaches
// and that reach a check, and the checking blocks: elsewhere its state is
// nothing yet or never read. The component order bounds the walk onward
// from the writes by the last checking block. Every block of the walk
// takes its state from blocks of the walk or from blocks where the value
// holds nothing yet, so the states, and the answer, are those a walk of
// the whole graph finds.
bool IRTranslator::MergedValuesAreSound(uint32_t count) {
    CFG* cfg = Compiler()->GetFrontEndCFG();
    Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
    SoundnessGraph graph(arena);
    uint32_t ids = 0;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
        graph.blocks.PushBack(block);
        ids = std::max(ids, static_cast<uint32_t>(block->Id()) + 1);
    }
    const uint32_t n = graph.blocks.Size();
    for (uint32_t id = 0; id < ids; ++id) {
        graph.slotOf[id] = 0;
        graph.out[id] = kNothingYet;
    }
    for (uint32_t slot = 1; slot <= n; ++slot)
        graph.slotOf[static_cast<uint32_t>(graph.blocks.At(slot - 1)->Id())] = slot;
    ArenaVector<uint64_t> in(arena);
    ArenaVector<uint64_t> onward(arena);
    for (uint32_t slot = 1; slot <= n; ++slot) {
        Block* block = graph.blocks.At(slot - 1);
        for (uint32_t i = 0; i < block->PredecessorCount(); ++i)
            if (const uint32_t from = block->Predecessor(i) ? graph.Slot(block->Predecessor(i)) : 0)
                in.PushBack(SlotPair(slot, from));
        for (uint32_t i = 0; i < block->SuccessorCount(); ++i)
            if (const uint32_t to = block->Successor(i) ? graph.Slot(block->Successor(i)) : 0)
                onward.PushBack(SlotPair(slot, to));
    }
    graph.ways = PackPairs(arena, n + 1, in.Data(), in.Size());
    graph.onward = PackPairs(arena, n + 1, onward.Data(), onward.Size());
    graph.component = NumberStrongComponents(arena, n, graph.ways.start, graph.ways.items);
    ArenaVector<uint64_t> copies(arena);
    for (uint32_t i = 0; i < merged_->copies.Size(); ++i)
        if (const uint32_t slot = graph.Slot(merged_->copies.At(i).from)) copies.PushBack(SlotPair(slot, i));
    graph.copies = PackPairs(arena, n + 1, copies.Data(), copies.Size());

    // Where each value is written and checked, as (root, slot) pairs, made
    // in slot order: each root's list comes out packed in that order.
    auto valueOf = [&](const IRInst* inst) -> int64_t {
        if (!inst) return -1;
        const auto root = static_cast<uint32_t>(MergeRoot(inst->Number()));
        return root < count && merged_->hasPhi.At(root) ? static_cast<int64_t>(root) : -1;
    };
    ArenaVector<uint64_t> writes(arena);
    ArenaVector<uint64_t> checks(arena);
    auto note = [](ArenaVector<uint64_t>& pairs, int64_t root, uint32_t slot) {
        if (root >= 0) pairs.PushBack(SlotPair(static_cast<uint32_t>(root), slot));
    };
    for (uint32_t slot = 1; slot <= n; ++slot) {
        ForEachLinked(graph.blocks.At(slot - 1), [&](IRInst* inst) {
            const int64_t root = valueOf(inst);
            note(writes, root, slot);
            if (inst->Opcode() == IrPhi) {
                note(checks, root, slot);
                return;
            }
            for (int32_t k = 1; k <= inst->OperandCount(); ++k) note(checks, valueOf(inst->GetOperandDef(k)), slot);
        });
        for (uint32_t c = graph.copies.Begin(slot); c < graph.copies.End(slot); ++c) {
            const MergedValues::Copy& copy = merged_->copies.At(graph.copies.items[c]);
            const int64_t root = valueOf(copy.phi);
            note(writes, root, slot);
            note(checks, root, slot);
            note(checks, valueOf(copy.phi->GetOperandDef(copy.source)), slot);
        }
    }
    const PackedLists writers = PackPairs(arena, count, writes.Data(), writes.Size());
    const PackedLists checkers = PackPairs(arena, count, checks.Data(), checks.Size());

    ArenaVector<uint32_t> reached(arena);
    ArenaVector<uint32_t> walked(arena);
    reached[n] = 0;
    walked[n] = 0;
    ArenaVector<uint32_t> worklist(arena);
    ArenaVector<uint32_t> slots(arena);
    for (uint32_t i = 0; i < count; ++i) {
        IRInst* inst = merged_->byNumber.At(i);
        if (!inst || MergeRoot(inst->Number()) != inst->Number() || !merged_->hasPhi.At(i)) continue;
        const uint32_t mark = i + 1;
        uint32_t last = 0;
        slots.Clear();
        for (uint32_t k = checkers.Begin(i); k < checkers.End(i); ++k) {
            const uint32_t slot = checkers.items[k];
            last = std::max(last, graph.component[slot]);
            if (walked.At(slot - 1) == mark) continue;
            walked[slot - 1] = mark;
            slots.PushBack(slot);
        }
        if (slots.Empty()) continue;
        for (uint32_t k = writers.Begin(i); k < writers.End(i); ++k) {
            const uint32_t slot = writers.items[k];
            if (graph.component[slot] > last || reached.At(slot - 1) == mark) continue;
            reached[slot - 1] = mark;
            worklist.PushBack(slot);
        }
        while (!worklist.Empty()) {
            const uint32_t slot = worklist.PopBack();
            for (uint32_t e = graph.onward.Begin(slot); e < graph.onward.End(slot); ++e) {
                const uint32_t to = graph.onward.items[e];
                if (graph.component[to] > last || reached.At(to - 1) == mark) continue;
                reached[to - 1] = mark;
                worklist.PushBack(to);
            }
        }
        for (uint32_t slot : slots)
            if (reached.At(slot - 1) == mark) worklist.PushBack(slot);
        while (!worklist.Empty()) {
            const uint32_t slot = worklist.PopBack();
            for (uint32_t e = graph.ways.Begin(slot); e < graph.ways.End(slot); ++e) {
                const uint32_t from = graph.ways.items[e];
                if (reached.At(from - 1) != mark || walked.At(from - 1) == mark) continue;
                walked[from - 1] = mark;
                slots.PushBack(from);
                worklist.PushBack(from);
            }
        }
        std::sort(slots.Data(), slots.Data() + slots.Size());
        graph.region.Clear();
        for (uint32_t slot : slots) graph.region.PushBack(graph.blocks.At(slot - 1));
        if (!MergedValueIsSound(inst->Number(), graph)) return false;
    }
    return true;
}

// A forward walk over the value's blocks keeps, component by component,
// which member the shared value holds at the end of each block; the
// sharing is sound when every read of a member finds it in the components
// it writes (a write of some components, in the others, what it keeps; a
// phi, in its parts' components, those parts) and every phi finds, at the
// end of each of its predecessors, the member it takes from that one in
// its own.
bool IRTranslator::MergedValueIsSound(int32_t root, SoundnessGraph& graph) {
    using State = ValueState;
    bool sound = true;
    ArenaVector<State>& out = graph.out;
    const uint32_t blocks = graph.blocks.Size();
    Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
    auto member = [&](const IRInst* inst) { return inst && MergeRoot(inst->Number()) == root; };
    auto writes = [](const IRInst* inst, uint32_t c) { return ComponentWritten(inst->GetOperand(0)->component, c); };
    auto write = [&](State& state, const IRInst* inst, int32_t as) {
        for (uint32_t c = 0; c < 4; ++c)
            if (writes(inst, c)) state[c] = as;
    };
    // Whether `state` holds what reading `def` reads in the components of
    // `wanted` (a component set).
    auto holds = [&](const State& state, const IRInst* def, uint32_t wanted, auto&& self) -> bool {
        if (!member(def) || wanted == 0) return true;
        uint32_t rest = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(wanted & (1u << c))) continue;
            if (!writes(def, c))
                rest |= 1u << c;
            else if (state[c] != MergePoint(def))
                return false;
        }
        if (rest == 0) return true;
        if (def->Opcode() == IrPhi && def->PartLink()) return self(state, def->PartLink(), rest, self);
        if (WritesPrior(def)) return self(state, def->GetOperandDef(def->OperandCount()), rest, self);
        return true;
    };
    auto stateAtStart = [&](Block* block, ArenaVector<IRInst*>& phis) {
        phis.Clear();
        State at = kNothingYet;
        ForEachLinked(block, [&](IRInst* inst) {
            if (inst->Opcode() != IrPhi || !member(inst)) return;
            // Two phis of one value at one join that write one component
            // would both write it.
            for (uint32_t c = 0; c < 4; ++c)
                if (writes(inst, c) && at[c] != kStateUnknown && at[c] != MergePoint(inst)) sound = false;
            write(at, inst, MergePoint(inst));
            phis.PushBack(inst);
        });
        if (!phis.Empty()) return at;
        State state = kNothingYet;
        for (uint32_t i = 0; i < block->PredecessorCount(); ++i) {
            Block* from = block->Predecessor(i);
            if (!from) continue;
            const State& there = out.At(static_cast<uint32_t>(from->Id()));
            for (uint32_t c = 0; c < 4; ++c) {
                if (there[c] == kStateUnknown) continue;
                state[c] = state[c] == kStateUnknown || state[c] == there[c] ? there[c] : kStateConflict;
            }
        }
        return state;
    };
    ArenaVector<IRInst*> phis(arena);
    auto walk = [&](Block* block, bool check) {
        State state = stateAtStart(block, phis);
        for (IRInst* phi : phis) {
            if (!check) break;
            if (phi->OperandCount() != static_cast<int32_t>(block->PredecessorCount())) sound = false;
            for (uint32_t i = 0; i < block->PredecessorCount(); ++i) {
                Block* from = block->Predecessor(i);
                IRInst* def = phi->GetOperandDef(static_cast<int32_t>(i) + 1);
                if (!from) continue;
                const State& there = out.At(static_cast<uint32_t>(from->Id()));
                const int32_t expected = def && member(def) ? MergePoint(def) : MergePoint(phi);
                for (uint32_t c = 0; c < 4; ++c) {
                    if (!writes(phi, c) || there[c] == kStateUnknown) continue;
                    if (!def) sound = false;
                    // The way's member itself, or what it keeps of the
                    // value before it where it writes less.
                    else if (there[c] != expected &&
                             !(member(def) && !writes(def, c) && holds(there, def, 1u << c, holds)))
                        sound = false;
                }
            }
        }
        ForEachLinked(block, [&](IRInst* inst) {
            if (inst->Opcode() == IrPhi) return;
            if (check) {
                for (int32_t k = 1; k <= inst->OperandCount(); ++k)
                    if (!holds(state, inst->GetOperandDef(k), 0xFu, holds)) sound = false;
            }
            if (member(inst)) write(state, inst, inst->Number());
        });
        // The copies into the phis of the successors run last, in order; a
        // copy that reads the value after an earlier one wrote the next
        // round's value into it would read that (two registers a loop swaps).
        bool copiedInto = false;
        const uint32_t slot = graph.Slot(block);
        for (uint32_t c = graph.copies.Begin(slot); c < graph.copies.End(slot); ++c) {
            const MergedValues::Copy& copy = merged_->copies.At(graph.copies.items[c]);
            IRInst* def = copy.phi->GetOperandDef(copy.source);
            if (check && (!holds(state, def, 0xFu, holds) || (copiedInto && member(def)))) sound = false;
            if (member(copy.phi)) {
                write(state, copy.phi, MergePoint(copy.phi));
                copiedInto = true;
            }
        }
        return state;
    };
    // Each pass carries the states one more step round the loops, checking
    // as it goes: a pass that changes no state read the states the walk
    // settles on throughout, so its checks are the answer, where a walk of
    // its own for them brought a region of a large program back from
    // memory once more. Only a walk stopped by its bound before it settled
    // checks after it.
    bool settled = false;
    for (uint32_t pass = 0, changed = 1; changed && pass <= blocks + 1; ++pass) {
        changed = 0;
        sound = true;
        for (Block* block : graph.region) {
            const State state = walk(block, true);
            State& slot = out[static_cast<uint32_t>(block->Id())];
            if (slot != state) {
                slot = state;
                changed = 1;
            }
        }
        settled = changed == 0;
    }
    if (!settled) {
        sound = true;
        for (uint32_t i = 0; i < graph.region.Size() && sound; ++i) walk(graph.region.At(i), true);
    }
    for (Block* block : graph.region) out[static_cast<uint32_t>(block->Id())] = kNothingYet;
    return sound;
}

void IRTranslator::EmitCopiesAtEndOf(Block* block, SCBlock* where) {
    if (!merged_ || merged_->copies.Empty()) return;
    SCBlock* here = current_;
    // With a value per phi, one way's copies all read before any writes:
    // one phi's way can be another phi of the same join.
    Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
    ArenaVector<VRegInfo*> read(arena);
    for (int pass = merged_->phiCopies ? 0 : 1; pass < 2; ++pass) {
        uint32_t n = 0;
        for (const MergedValues::Copy& copy : merged_->copies) {
            // A phi of no component (what narrowing leaves of a flag's other
            // components) carries nothing.
            if (copy.from != block || copy.phi->GetOperand(0)->component == kWritesNothing) continue;
            IRInst* def = copy.phi->GetOperandDef(copy.source);
            const auto mask = static_cast<uint32_t>(copy.phi->GetOperand(0)->component);
            AluSource source;
            source.value = MachineValueOf(def);
            source.swizzle = static_cast<uint32_t>(copy.phi->GetOperand(copy.source)->component);
            // The value must exist where the way leaves, and a way that has
            // no block of its own any more has nowhere to put the move.
            if (!source.value || !where) Unsupported(IrPhi);
            current_ = where;
            if (pass == 0) {
                read[n] = NewMachineTemp();
                EmitAlu(MoveOpcode(), IrMovFloat, read[n], mask, &source, 1, false);
            } else {
                if (merged_->phiCopies) {
                    source.value = read[n];
                    source.swizzle = 0x03020100u;
                }
                EmitAlu(MoveOpcode(), IrMovFloat, DefinitionValue(copy.phi), mask, &source, 1, false);
            }
            ++n;
        }
    }
    current_ = here;
}

VRegInfo* IRTranslator::DefinitionValue(IRInst* def) {
    if (Merged(def)) return merged_->values.At(static_cast<uint32_t>(MergeRoot(def->Number())));
    if (VRegInfo* rewritten = RewrittenValue(def)) return rewritten;
    return NewMachineTemp();
}

// An instruction that reads its own register's earlier value and writes
// the register again writes that value, as the direct path writes its one
// register, when nothing translated after it still reads the earlier
// contents, a phi's move at the end of the block included. Only a plain
// write of the block's own earlier arithmetic: a value a join merges, or
// one an input or a literal made, is left alone.
VRegInfo* IRTranslator::RewrittenValue(IRInst* def) {
    VRegInfo* reg = TemporaryOf(def);
    if (!reg || MachineOpcodeOf(def->Opcode()) < 0) return nullptr;
    for (int32_t k = 1; k <= def->OperandCount(); ++k) {
        IRInst* earlier = def->GetOperandDef(k);
        if (!earlier || earlier == def || earlier->GetBlock() != def->GetBlock() || TemporaryOf(earlier) != reg ||
            earlier->Opcode() == IrPhi || Merged(earlier) || MachineOpcodeOf(earlier->Opcode()) < 0)
            continue;
        VRegInfo* value = MachineValueOf(earlier);
        if (value && !ReadLater(def, earlier) && !ReadByAPhi(earlier)) return value;
    }
    return nullptr;
}

// A phi's move out of the block runs at the block's end, after every
// instruction of the block, whatever the phi's place in the list.
bool IRTranslator::ReadByAPhi(const IRInst* def) const {
    for (IRInst* phi : merged_->phis) {
        if (DeadMerge(phi)) continue;
        for (int32_t k = 1; k <= phi->OperandCount(); ++k)
            if (phi->GetOperandDef(k) == def) return true;
    }
    return false;
}

bool IRTranslator::TranslateMergeOrDead(IRInst* inst) {
    if (DeadMerge(inst)) {
        MarkHandled();
        return true;
    }
    if (inst->Opcode() != IrPhi) return false;
    // A live phi writes nothing: its members already wrote the value.
    if (!Merged(inst)) Unsupported(IrPhi);
    RecordValue(inst, DefinitionValue(inst));
    return true;
}

// A register read before anything wrote it holds what the hardware left
// there: a value no instruction writes, as the direct path reads the
// register; the entry definition that completes it with no component
// written is that same value.
bool IRTranslator::TranslateUndefined(IRInst* inst) {
    if (inst->Opcode() == IrUndefined) {
        RecordValue(inst, DefinitionValue(inst));
        return true;
    }
    if (!WritesPrior(inst) || inst->GetOperand(0)->component != kWritesNothing) return false;
    VRegInfo* prior = MachineValueOf(inst->GetOperandDef(inst->OperandCount()));
    if (!prior) return false;
    RecordValue(inst, prior);
    return true;
}

// The front end gives every register read before anything wrote it one
// shared entry value; the direct path reads each such register itself, so
// each is a value of its own and the allocator places them as it does
// there.
VRegInfo* IRTranslator::UnwrittenRegister(IRInst* inst, int32_t i) const {
    VRegInfo* reg = inst->GetOperand(i)->vreg;
    if (!IsUnwritten(inst->GetOperandDef(i)) || !reg) return nullptr;
    return reg->RegType() == kTypeTemp && reg->RegNum() >= 0 ? reg : nullptr;
}

bool IRTranslator::IsUnwritten(const IRInst* def) {
    if (!def) return false;
    const IRInst* prior = WritesPrior(def) ? def->GetOperandDef(def->OperandCount()) : nullptr;
    return def->Opcode() == IrUndefined ||
           (prior && def->GetOperand(0)->component == kWritesNothing && prior->Opcode() == IrUndefined);
}

void IRTranslator::CheckMergedMembers() {
    if (!merged_) return;
    for (uint32_t i = 0; i < merged_->byNumber.Size(); ++i) {
        IRInst* inst = merged_->byNumber.At(i);
        // A member whose translation made a value of its own (a literal,
        // an input) would leave the shared value unwritten.
        if (inst && Merged(inst) && !DeadMerge(inst) && MachineValueOf(inst) != DefinitionValue(inst))
            Unsupported(inst->Opcode() == IrPhi ? IrPhi : inst->Opcode());
    }
}

} // namespace sc
