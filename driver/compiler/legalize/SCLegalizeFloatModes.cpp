#include "SCLegalizeFloatModes.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCInstVectorAlu.h"
#include "SCKeptPostOrder.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCPackedBlockGraph.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"
#include "support/ArenaChunkedVector.h"
#include "support/ArenaVector.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpSetModeFromRegister = 481;
constexpr uint32_t kOpSetModeFromImmediate = 482;
constexpr uint32_t kOpNop = 457;
// Hardware-register field selector: register 1 (the mode), offset 0, the
// low eight bits (size - 1 in bits 11-15).
constexpr uint32_t kModeFieldSelector = 0x3801;

// Rounding request 1-4 into the two-bit field value.
constexpr uint64_t kRoundFieldShift[3] = {0, 0, 2};
constexpr uint64_t kInputBit[3] = {0, 1u << 4, 1u << 6};
constexpr uint64_t kOutputBit[3] = {0, 1u << 5, 1u << 7};

bool HasThirdRequest(uint32_t opcode) {
    return (opcode >= 783 && opcode <= 785) || (opcode >= 806 && opcode <= 808) || opcode == 885 || opcode == 892;
}

bool HasFloatOutputModifier(const SCInstVectorAlu& alu) {
    const SCOpcodeRow& row = SCOpcodeInfo::Row(alu.opcode);
    const int size = ResultElementSize(row);
    return row.resultTypeClass == SCOpcodeInfo::TypeFloat && (size == 4 || size == 8) && alu.omod != 0;
}

// The hardware flushes the result of a scaled output whatever the mode says,
// except for the operations that honour the mode there.
bool OutputModifierForcesFlush(const SCInstVectorAlu& alu) {
    if (!HasFloatOutputModifier(alu)) return false;
    static const uint32_t kHonoured[] = {613, 617, 618, 619, 620, 686, 687, 732, 734, 735,
                                         758, 766, 915, 918, 920, 921, 928, 931, 933, 948};
    return std::find(std::begin(kHonoured), std::end(kHonoured), alu.opcode) == std::end(kHonoured);
}

// A denormal request whose output half is made "flush", its input half kept.
uint8_t WithFlushedOutput(uint8_t d) {
    switch (d) {
    case 1:
    case 3:
    case 8: return 1;
    case 2:
    case 4:
    case 9: return 2;
    case 5:
    case 6:
    case 7: return 6;
    default: return d;
    }
}

// Writes whose instructions are asked for ahead of the one being made: a
// write costs a few allocations, a line from memory some hundred
// nanoseconds.
constexpr uint32_t kWritesAhead = 16;

void SetBit(uint64_t& word, uint64_t bit, bool on) {
    if (bit == 0) return;
    word = on ? (word | bit) : (word & ~bit);
}

} // namespace

// Kept in a table by the block's position in the packed graph: the walks
// read a block's state and its predecessors' without touching the blocks,
// and nothing is written into the blocks to be cleared afterwards.
struct SCLegalizeFloatModes::BlockState {
    uint32_t index;
    // The block's stretch of the recorded steps, from its first visit.
    uint32_t firstStep;
    uint32_t stepEnd;
    uint16_t mode; // packed (PackMode)
    bool walked; // in the walk's order (reachable)
    bool settled;
    bool visited;
};

namespace {

// The walks keep only the compared bits of the word, packed into 16: the
// low ten as they are and the 16-bit overflow clamp as bit 10. No request
// touches another bit, so two packed words are equal exactly when the words
// match, and an instruction's step is four bytes where the walks over a
// large program read the steps again and again.
constexpr uint16_t kPackedClampBit = 1u << 10;

uint16_t PackMode(uint64_t word) {
    return static_cast<uint16_t>((word & 0x3ff) |
                                 ((word & SCLegalizeFloatModes::kHalfOverflowClamp) != 0 ? kPackedClampBit : 0));
}

uint64_t UnpackMode(uint16_t mode) {
    return (mode & 0x3ffu) | ((mode & kPackedClampBit) != 0 ? SCLegalizeFloatModes::kHalfOverflowClamp : 0);
}

// An instruction that sets the mode, recorded by the first walk of its
// block: each bit of the word takes the value in `set` or, where that is
// clear and `kept` is set, stays (the requests set or clear fields whatever
// the word held, so the instruction's effect on a word of all zeros and on
// one of all ones tells it whole). An export puts the shader's default back:
// it keeps nothing. Walks after the first read these in place of the
// instructions; the instruction itself, wanted only where a write goes, is
// kept in an array of its own.
struct ModeStep {
    uint16_t set;
    uint16_t kept;

    uint16_t Apply(uint16_t mode) const { return static_cast<uint16_t>((mode & kept) | set); }
};

} // namespace

uint64_t SCLegalizeFloatModes::InitialWord() const {
    uint64_t word = 0;
    if (const SCShaderInfo* info = ir::ShaderInfo(compiler_)) {
        word = info->floatModeWord;
    } else {
        word = 0x100;
        if (ir::TestOption(compiler_, 103)) word |= 0x30;
        if (ir::TestOption(compiler_, 102)) word |= 0xc0;
    }
    if (ir::TestOption(compiler_, 107)) word |= kHalfOverflowClamp;
    return word;
}

bool SCLegalizeFloatModes::NeedsFloatMode(const SCInst& inst) const {
    const SCTargetInfo& target = ir::Target(compiler_);
    if (target.TestOpcodeClassFlag(inst.opcode)) return true;
    if (SCOpcodeInfo::Row(inst.opcode).roundModeFlag != 0 || HasThirdRequest(inst.opcode)) return true;
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return alu != nullptr && (alu->HasHalfResult(compiler_) || HasFloatOutputModifier(*alu));
}

bool SCLegalizeFloatModes::UpdateFloatMode(const SCInst& inst, uint64_t& word) const {
    const uint64_t before = word;
    const SCTargetInfo& target = ir::Target(compiler_);
    const SCOpcodeRow& row = SCOpcodeInfo::Row(inst.opcode);
    const int s = target.FloatModeClassOfSize(FloatSourceWidth(inst.opcode));
    const int r =
        row.resultTypeClass == SCOpcodeInfo::TypeFloat ? target.FloatModeClassOfSize(ResultElementSize(row)) : 0;

    if (row.roundModeFlag != 0 && r != 0) {
        // Only the vector ALU carries a request; others run under the mode.
        const SCInstVectorAlu* alu = inst.AsVectorAlu();
        const uint32_t q = alu != nullptr ? alu->fpRoundMode : 0;
        const bool ignored =
            q == 4 && (inst.opcode == 710 || inst.opcode == 711) && target.IgnoresRoundTowardZeroRequest();
        if (q >= 1 && q <= 4 && !ignored) {
            const uint64_t shift = kRoundFieldShift[r];
            word = (word & ~(3ull << shift)) | (static_cast<uint64_t>(q - 1) << shift);
        }
    }

    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (alu == nullptr) return word != before;

    const bool requested = target.TestOpcodeClassFlag(inst.opcode);
    uint8_t d = requested ? alu->denormMode : 5;
    if (OutputModifierForcesFlush(*alu)) d = WithFlushedOutput(d);
    switch (d) {
    case 1: SetBit(word, kInputBit[s], false), SetBit(word, kOutputBit[r], false); break;
    case 2: SetBit(word, kInputBit[s], true), SetBit(word, kOutputBit[r], false); break;
    case 3: SetBit(word, kInputBit[s], false), SetBit(word, kOutputBit[r], true); break;
    case 4: SetBit(word, kInputBit[s], true), SetBit(word, kOutputBit[r], true); break;
    case 6: SetBit(word, kOutputBit[r], false); break;
    case 7: SetBit(word, kOutputBit[r], true); break;
    case 8: SetBit(word, kInputBit[s], false); break;
    case 9: SetBit(word, kInputBit[s], true); break;
    default: break;
    }
    if (alu->HasHalfResult(compiler_)) {
        if (alu->halfResultMode == 1) word |= kHalfOverflowClamp;
        if (alu->halfResultMode == 2) word &= ~kHalfOverflowClamp;
    }
    return word != before;
}

bool SCLegalizeFloatModes::IsPixelExport(const SCInst& inst) const {
    const SCShaderInfo* info = ir::ShaderInfo(compiler_);
    return inst.IsExport() && info != nullptr && info->Stage() == kStagePixel;
}

// The oldest generation writes the mode register from a scalar register;
// the later ones from an immediate. The newest also writes the 16-bit
// overflow clamp, a field of its own.
void SCLegalizeFloatModes::EmitFloatModeWrite(SCInst* before, uint64_t word, uint64_t old, bool settled) {
    const SCTargetInfo& target = ir::Target(compiler_);
    SCBlock* block = before->block;
    const auto place = [&](SCInst* inst) {
        inst->sourceLocation[0] = before->sourceLocation[0];
        inst->sourceLocation[1] = before->sourceLocation[1];
        SCBlock::InsertBefore(block, before, inst);
    };
    const auto write = [&](uint32_t selector, uint32_t value) {
        SCInst* set = SCInst::Create(compiler_, kOpSetModeFromImmediate);
        set->SetDst(0, OPERAND_HW_REG, static_cast<int32_t>(target.ModeRegisterNumber()), 4);
        set->SetSrcImmed16(0, static_cast<uint16_t>(selector));
        set->SetSrcImmed(1, value);
        place(set);
    };
    bool wroteLow = false;
    if (!(settled && ((word ^ old) & 0x3ff) == 0)) {
        const uint32_t low = static_cast<uint32_t>(word & 0x3ff);
        if (target.WritesModeFromImmediate()) {
            write(kModeFieldSelector, low);
        } else {
            SCInst* move = SCInst::Create(compiler_, kOpScalarMove);
            move->SetDst(0, OPERAND_SCALAR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), 4);
            move->SetSrcImmed(0, low);
            place(move);
            SCInst* set = SCInst::Create(compiler_, kOpSetModeFromRegister);
            set->SetDst(0, OPERAND_HW_REG, static_cast<int32_t>(target.ModeRegisterNumber()), 4);
            set->SetSrcImmed16(0, static_cast<uint16_t>(kModeFieldSelector));
            set->SetSrcOperand(1, move->GetDst(0));
            place(set);
        }
        wroteLow = true;
    }
    if (target.HasModeHighField() && target.SupportsHalfResults() &&
        (((word ^ old) & kHalfOverflowClamp) != 0 || !settled)) {
        if (wroteLow) {
            SCInst* nop = SCInst::Create(compiler_, kOpNop);
            nop->SetDst(0, OPERAND_NONE, 0, 4);
            nop->SetSrcImmed(0, 0);
            place(nop);
        }
        // Register 1, the field's offset, size - 1 in bits 11-15.
        const uint32_t selector = target.ModeRegisterNumber() | (target.ModeHighFieldOffset() << 6) |
                                  ((target.ModeHighFieldWidth() - 1) << 11);
        write(selector, (word & kHalfOverflowClamp) != 0 ? 1 : 0);
    }
}

int32_t SCLegalizeFloatModes::Run() {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    Arena& arena = ir::PassArena(compiler_);
    // Once wave control flow is lowered, both arms of an if run one after
    // the other in layout order: the mode flows along the layout edges.
    const bool layout = cfg.flagWord.test(SCCFG::kStateWaveLowered);
    // The walks below revisit loop blocks and read each block's
    // predecessors and successors: they go through the packed graph by
    // position, and the blocks and instructions are read once, in list order.
    const SCPackedBlockGraph graph(arena, cfg, layout);
    ArenaVector<uint32_t> order(&arena);
    graph.PostOrderAll(order);
    const uint32_t n = order.Size();
    // The mode writes below change no edge: the VCC allocation, next, walks
    // the same order over the same edges and reads it from here, where its
    // own walk would chase every block's record and edge list again.
    // It reads of a block only whether it has one layout edge out and one
    // in, which the packed graph holds.
    ArenaVector<SCBlock*>& kept = cfg.KeptPostOrder().Start(n);
    ArenaVector<uint8_t>& singleEdges = cfg.KeptPostOrder().SingleEdgesToFill();
    singleEdges.Reserve(n);
    for (uint32_t i = n; i-- > 0;) {
        const uint32_t at = order[i];
        kept.PushBack(graph.Block(at));
        singleEdges.PushBack(SCKeptPostOrder::SingleEdgesOf(
            static_cast<uint32_t>(graph.SuccessorsEnd(at) - graph.SuccessorsBegin(at)),
            static_cast<uint32_t>(graph.PredecessorsEnd(at) - graph.PredecessorsBegin(at))));
    }
    cfg.KeptPostOrder().Keep(cfg, layout);
    if (n == 0) return 0;
    const uint16_t initial = PackMode(InitialWord());
    ArenaVector<BlockState> states(&arena, true);
    states[graph.Size() - 1] = BlockState{};
    for (uint32_t i = 0; i < n; ++i) states.At(order[i]) = {i, 0, 0, initial, true, false, false};
    const auto stateOf = [&](uint32_t at) -> BlockState* {
        if (at == SCPackedBlockGraph::kNone) return nullptr;
        BlockState* state = &states.At(at);
        return state->walked ? state : nullptr;
    };

    // Each block's instructions are walked once, down the block list, which
    // records the steps that set the mode; every walk after applies the
    // records. The instructions lie in the arena in about the list's order,
    // and the memory past them is asked for as the walk goes. The records,
    // as the writes below, grow in chunks: an array doubled to a large
    // program's size would be copied into fresh memory at every doubling.
    ArenaChunkedVector<ModeStep> steps(&arena);
    ArenaChunkedVector<SCInst*> stepInsts(&arena);
    StreamAhead stream;
    for (uint32_t at = 0; at < graph.Size(); ++at) {
        PrefetchBlocksAbove(graph.Blocks(), graph.Size(), at);
        BlockState* st = stateOf(at);
        if (st == nullptr) continue;
        st->firstStep = steps.Size();
        for (SCInst* inst = graph.Block(at)->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            if (NeedsFloatMode(*inst)) {
                uint64_t set = 0, kept = ~0ull;
                UpdateFloatMode(*inst, set);
                UpdateFloatMode(*inst, kept);
                steps.PushBack({PackMode(set), PackMode(kept)});
                stepInsts.PushBack(inst);
            } else if (IsPixelExport(*inst)) {
                steps.PushBack({initial, 0});
                stepInsts.PushBack(inst);
            }
        }
        st->stepEnd = steps.Size();
    }

    // The mode at the block's start and whether every path agrees on it;
    // with `visitedOnly` a predecessor not reached yet counts with the
    // initial word and cannot unsettle.
    const auto incoming = [&](uint32_t b, bool visitedOnly, uint16_t& mode, bool& settled) {
        mode = initial;
        settled = true;
        if (stateOf(b)->index == n - 1) return;
        bool first = true;
        for (const uint32_t* p = graph.PredecessorsBegin(b); p != graph.PredecessorsEnd(b); ++p) {
            const BlockState* ps = stateOf(*p);
            // A block outside the walk (unreachable) is no path.
            if (ps == nullptr) continue;
            if ((ps->visited || !visitedOnly) && !ps->settled) settled = false;
            const uint16_t pm = ps->mode;
            if (first) {
                mode = pm;
                first = false;
            } else if (pm != mode) {
                settled = false;
                break;
            }
        }
    };

    for (int64_t k = static_cast<int64_t>(n) - 1; k >= 0;) {
        const uint32_t b = order[static_cast<uint32_t>(k)];
        BlockState* st = stateOf(b);
        const bool firstVisit = !st->visited;
        uint16_t mode = 0;
        bool settled = false;
        incoming(b, true, mode, settled);
        for (uint32_t i = st->firstStep; i < st->stepEnd; ++i) {
            mode = steps.At(i).Apply(mode);
            settled = true;
        }
        --k;
        st->settled = settled;
        st->mode = mode;
        st->visited = true;
        if (!firstVisit) continue;
        // A successor walked before (a loop header seen from its back edge)
        // is walked again when this path brings another mode.
        for (const uint32_t* s = graph.SuccessorsBegin(b); s != graph.SuccessorsEnd(b); ++s) {
            const BlockState* ss = stateOf(*s);
            if (ss == nullptr || !ss->visited) continue;
            for (const uint32_t* p = graph.PredecessorsBegin(*s); p != graph.PredecessorsEnd(*s); ++p) {
                const BlockState* ps = stateOf(*p);
                if (ps == nullptr || !ps->visited) continue;
                if (!ps->settled || ps->mode != mode) {
                    k = std::max<int64_t>(k, ss->index);
                    break;
                }
            }
        }
    }

    // The writes are decided over the packed states first, then made in
    // the same order: the instructions they go before lie wherever the
    // post order takes them, and a list of them lets each be asked for
    // ahead of its write.
    struct ModeWrite {
        SCInst* before;
        uint16_t mode;
        uint16_t old;
        bool settled;
    };
    ArenaChunkedVector<ModeWrite> writes(&arena);
    for (int64_t k = static_cast<int64_t>(n) - 1; k >= 0; --k) {
        const uint32_t b = order[static_cast<uint32_t>(k)];
        uint16_t mode = 0;
        bool settled = false;
        incoming(b, false, mode, settled);
        BlockState* st = stateOf(b);
        for (uint32_t i = st->firstStep; i < st->stepEnd; ++i) {
            const uint16_t next = steps.At(i).Apply(mode);
            if (next != mode || !settled) {
                writes.PushBack({stepInsts.At(i), next, mode, settled});
                mode = next;
                settled = true;
            }
        }
        st->settled = settled;
        st->mode = mode;
        st->visited = true;
    }
    const uint32_t count = writes.Size();
    for (uint32_t w = 0; w < count; ++w) {
        if (w + kWritesAhead < count) {
            const SCInst* ahead = writes.At(w + kWritesAhead).before;
            PrefetchInstToWrite(ahead);
            // Each write made takes the instruction's source location, in
            // the record's last line.
            __builtin_prefetch(ahead->sourceLocation);
        }
        if (w + kWritesAhead / 2 < count) __builtin_prefetch(writes.At(w + kWritesAhead / 2).before->prev, 1);
        const ModeWrite& write = writes.At(w);
        EmitFloatModeWrite(write.before, UnpackMode(write.mode), UnpackMode(write.old), write.settled);
    }
    return static_cast<int32_t>(count);
}

} // namespace sc
