#include "SCWaveEvaluator.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCOpcodes.h"
#include "SCScratchSetup.h"

#include <bit>
#include <vector>

namespace sc {

namespace {

// The operand kinds of memory states (the data shares, the rings, the views,
// the objects, the output memory).
bool IsMemoryState(uint32_t kind) { return (kind >= 19 && kind <= 25) || kind == 40; }

constexpr uint32_t kOpLoopBreak = 270, kOpLoopContinue = 275, kOpInput = 320, kOpAndNot = 335, kOpAnd = 339;
constexpr uint32_t kOpAndSaveExec = 340, kOpOrSaveExec = 469;
constexpr uint32_t kOpJump = 364, kOpExecNonZero = 373, kOpExecZero = 374, kOpEndProgram = 404;
constexpr uint32_t kOpMove = 448, kOpNot = 462, kOpOr = 468, kOpXor = 506;
constexpr uint32_t kOpNand = 455, kOpSaveInactive = 466, kOpWholeQuad = 501;
constexpr uint32_t kOpSccClear = 378, kOpSccSet = 379, kOpVccNonZero = 380, kOpVccZero = 381;
constexpr uint32_t kOpVectorMove = 824, kOpJumpToAddress = 479;
constexpr uint32_t kOpSwizzle = 126, kOpReadLane = 923, kOpReadFirstLane = 922, kOpWriteLane = 996;
constexpr uint32_t kOpLoweredKill = 299;
constexpr uint32_t kOpBufferAtomic = 8;
constexpr uint32_t kOpMessage = 478, kOpSleep = 490;
constexpr uint32_t kOpReturn = 316;
constexpr uint32_t kOpSubroutineInputs = 295, kOpInternalDef = 297, kOpReturnAddress = 298;
constexpr uint32_t kOpSubroutineResults = 317;
// A call's sources: the callee's entry, a reserved slot, then the inputs;
// its destinations: the return address, then the results.
constexpr uint32_t kFirstCallInput = 2, kFirstCallResult = 1;
constexpr uint32_t kOpSelect = 609, kOpAddCarryIn = 536, kOpSubBorrowIn = 958;
constexpr uint32_t kOpScaledFma32 = 667, kOpScaledFma64 = 668;

bool Live(uint64_t exec, int lane) { return (exec >> lane) & 1u; }

const char kLiveMaskPair = 0;

} // namespace

// Every write of the pixel live mask goes to one register pair, as the
// allocator binds them: a read sees the last write the wave ran.
const SCOperand* SCWaveEvaluator::Key(const SCOperand* op) const {
    if (op != nullptr && op->kind == OPERAND_KIND_29) return reinterpret_cast<const SCOperand*>(&kLiveMaskPair);
    if (physical_ && op != nullptr && op->kind == OPERAND_VCC) return reinterpret_cast<const SCOperand*>(&vccKey_);
    if (physical_ && op != nullptr && op->kind == OPERAND_SCALAR_REG && op->number >= 0 &&
        static_cast<size_t>(op->number) < scalarKeys_.size())
        return reinterpret_cast<const SCOperand*>(&scalarKeys_[static_cast<size_t>(op->number)]);
    return op;
}

// Lane masks: their own temporaries, EXEC, and the 8-byte scalar pairs they
// become before allocation.
bool SCWaveEvaluator::IsLaneMask(const SCOperand* op) const {
    return op != nullptr &&
           (op->kind == OPERAND_LANE_MASK_TEMP || op->kind == OPERAND_EXEC || op->kind == OPERAND_VCC ||
            op->kind == OPERAND_KIND_29 ||
            ((op->kind == OPERAND_SCALAR_TEMP || (physical_ && op->kind == OPERAND_SCALAR_REG)) && op->size == 8));
}

bool SCWaveEvaluator::ReadMask(const SCInst& inst, uint32_t slot, uint64_t& value) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op != nullptr && op->kind == OPERAND_EXEC) {
        value = exec_;
        return true;
    }
    if (op != nullptr && op->kind == OPERAND_IMMEDIATE) {
        value = op->payload;
        return true;
    }
    auto it = masks_.find(Key(op));
    if (it == masks_.end()) {
        error_ = "lane mask read before write (opcode " + std::to_string(inst.opcode) + ", source " +
                 std::to_string(slot) +
                 (op != nullptr ? ", kind " + std::to_string(op->kind) + " register " + std::to_string(op->number)
                                : std::string()) +
                 ")";
        return false;
    }
    value = it->second;
    return true;
}

// The predecessor the wave ran last, whichever lanes ran it; -1 when none.
int SCWaveEvaluator::LastRunPredecessor(const SCBlock* block) const {
    int best = -1, when = -1;
    for (uint32_t p = 0; p < block->PredecessorCount(); ++p)
        for (int l = 0; l < kLanes; ++l) {
            auto it = entered_[l].find(block->Predecessor(p));
            if (it != entered_[l].end() && it->second > when) {
                when = it->second;
                best = static_cast<int>(p);
            }
        }
    return best;
}

bool SCWaveEvaluator::RunPhis(SCBlock* block) {
    for (SCInst* phi = block->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
        // A join of memory states orders accesses and carries no value.
        if (IsMemoryState(phi->GetDst(0)->kind)) continue;
        // A lane mask is one scalar value: the wave takes the copy of the
        // predecessor it ran last, whichever lanes ran it.
        if (IsLaneMask(phi->GetDst(0))) {
            const int best = LastRunPredecessor(block);
            uint64_t value = 0;
            if (best < 0) continue;
            if (!ReadMask(*phi, static_cast<uint32_t>(best), value)) return false;
            masks_[Key(phi->GetDst(0))] = value;
            continue;
        }
        // A scalar is one value for the wave too, which every lane reads,
        // live or not.
        const uint32_t kind = phi->GetDst(0)->kind;
        if (kind == OPERAND_SCALAR_TEMP || kind == OPERAND_SCALAR_REG) {
            const int best = LastRunPredecessor(block);
            if (best < 0) continue;
            for (int l = 0; l < kLanes; ++l)
                if (!lanes_[l].CopyWhole(*phi, static_cast<uint32_t>(best), phi->GetDst(0))) {
                    error_ = "scalar phi on lane " + std::to_string(l) + ": " + lanes_[l].Error();
                    return false;
                }
            continue;
        }
        // The copies a phi stands for run at the ends of its predecessors,
        // under their EXEC: every lane that ran a predecessor takes the
        // value of the one it ran last, live at the join or not (EXEC may
        // come back to it there). A scalar pair read as data (a ballot's
        // mask) is the same whole value in every lane.
        for (uint32_t p = 0; p < phi->SrcSlotCount(); ++p) {
            const SCOperand* op = phi->GetSrcOperand(p);
            if (!IsLaneMask(op) || op->kind == OPERAND_EXEC) continue;
            const auto it = masks_.find(Key(op));
            if (it == masks_.end()) continue;
            for (int l = 0; l < kLanes; ++l) lanes_[l].SetValue(op, it->second);
        }
        for (int l = 0; l < kLanes; ++l) {
            int best = -1, when = -1;
            for (uint32_t p = 0; p < block->PredecessorCount(); ++p) {
                auto it = entered_[l].find(block->Predecessor(p));
                if (it != entered_[l].end() && it->second > when) {
                    when = it->second;
                    best = static_cast<int>(p);
                }
            }
            if (best < 0) continue;
            if (!lanes_[l].CopyWhole(*phi, static_cast<uint32_t>(best), phi->GetDst(0))) {
                error_ = "phi on lane " + std::to_string(l) + ": " + lanes_[l].Error();
                return false;
            }
        }
    }
    return true;
}

// A vector instruction on the live lanes; its lane-mask sources reach each
// lane as that lane's bit, a lane-mask result is gathered from them.
namespace {

bool WritesExecMask(const SCInst& inst) {
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d)
        if (inst.GetDst(d) != nullptr && inst.GetDst(d)->kind == OPERAND_EXEC) return true;
    return false;
}

} // namespace

// A dword written to a scalar register is half of the pair that register
// starts or ends, which a later instruction may read as a lane mask (a pair
// copied or rebuilt as two dwords): the wave's masks see the write too.
void SCWaveEvaluator::WriteMaskHalf(const SCInst& inst) {
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    if (dst == nullptr || dst->kind != OPERAND_SCALAR_REG || dst->size != 4 || dst->number < 0 ||
        static_cast<size_t>(dst->number) >= scalarKeys_.size())
        return;
    const auto key = [&](int32_t reg) {
        return reinterpret_cast<const SCOperand*>(&scalarKeys_[static_cast<size_t>(reg)]);
    };
    const uint64_t value = lanes_[0].Value(dst) & 0xFFFFFFFFull;
    uint64_t& low = masks_[key(dst->number)];
    low = (low & ~0xFFFFFFFFull) | value;
    if (dst->number == 0) return;
    if (auto high = masks_.find(key(dst->number - 1)); high != masks_.end())
        high->second = (high->second & 0xFFFFFFFFull) | (value << 32);
}

bool SCWaveEvaluator::RunVector(const SCInst& inst) {
    const bool all = inst.IsScalarInst();
    for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s) {
        const SCOperand* op = inst.GetSrcOperand(s);
        if (op != nullptr && op->kind == OPERAND_EXITING_WAVE_ID) {
            for (int l = 0; l < kLanes; ++l) lanes_[l].SetValue(op, exitingWave_);
            continue;
        }
        // The lane mask read as data: its whole value in every lane.
        if (op != nullptr && op->kind == OPERAND_EXEC) {
            for (int l = 0; l < kLanes; ++l) lanes_[l].SetValue(op, exec_);
            continue;
        }
        if (!IsLaneMask(op)) continue;
        uint64_t mask;
        if (!ReadMask(inst, s, mask)) return false;
        // A lane reads its own bit where the instruction takes a lane mask
        // (a mask temporary, the select's and the carries' source 2, the
        // division's rescaling source 3); a scalar pair read as data, and
        // any operand of a scalar instruction, is read whole.
        const bool laneBit =
            op->kind == OPERAND_LANE_MASK_TEMP ||
            (s == 2 && (inst.opcode == kOpSelect || inst.opcode == kOpAddCarryIn || inst.opcode == kOpSubBorrowIn)) ||
            (s == 3 && (inst.opcode == kOpScaledFma32 || inst.opcode == kOpScaledFma64));
        for (int l = 0; l < kLanes; ++l) lanes_[l].SetValue(op, !all && laneBit ? (mask >> l) & 1u : mask);
    }
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    if (inst.opcode == kOpSwizzle || inst.opcode == kOpReadLane || inst.opcode == kOpReadFirstLane ||
        inst.opcode == kOpWriteLane)
        return RunCrossLane(inst);
    uint64_t bits = 0;
    for (int l = 0; l < kLanes; ++l) {
        // A move with a second source writes only the live lanes; the others
        // keep the value that source names (the register's earlier value,
        // which the live lanes need not have).
        if (!all && inst.opcode == kOpVectorMove && inst.SrcSlotCount() > 1 && dst != nullptr) {
            const uint32_t slot = Live(exec_, l) ? 0 : 1;
            uint64_t v = 0;
            if (inst.GetSrcOperand(slot) != nullptr && !lanes_[l].ReadSource(inst, slot, v)) {
                error_ = "lane " + std::to_string(l) + ": " + lanes_[l].Error();
                return false;
            }
            lanes_[l].SetValue(dst, v & 0xffffffffu);
            continue;
        }
        if (!all && !Live(exec_, l)) continue;
        if (!lanes_[l].RunInst(inst)) {
            error_ = "lane " + std::to_string(l) + ", opcode " + std::to_string(inst.opcode) + ": " + lanes_[l].Error();
            return false;
        }
        if (IsLaneMask(dst) && (lanes_[l].Value(dst) & 1u)) bits |= 1ull << l;
    }
    // A scalar instruction computes the whole mask once; a vector one
    // gathers it from its lanes' bits, a carry out among them.
    if (IsLaneMask(dst) && dst->kind != OPERAND_EXEC) masks_[Key(dst)] = all ? lanes_[0].Value(dst) : bits;
    // A compare that writes EXEC leaves the running lanes where it holds.
    if (inst.IsCompare() && !all && WritesExecMask(inst)) exec_ = bits;
    for (uint32_t d = 1; d < inst.GetDstCount(); ++d) {
        const SCOperand* more = inst.GetDst(d);
        if (!IsLaneMask(more) || more->kind == OPERAND_EXEC) continue;
        uint64_t gathered = 0;
        for (int l = 0; l < kLanes; ++l)
            if (all || Live(exec_, l)) gathered |= (lanes_[l].Value(more) & 1u) << l;
        masks_[Key(more)] = all ? lanes_[0].Value(more) : gathered;
    }
    return true;
}

// The count of the set bits of a mask that belong to the lanes below the
// current one: 792 over lanes 0-31 (the mask's dword), 791 over lanes 32-63,
// 793 over the whole 64-bit mask; 791 and 792 add source 1.
// The operations that read other lanes: every source is read first, then
// written. A swizzle in its bit-mask form (offset below 0x8000) gives each
// live lane the value of lane ((lane & and) | or) ^ xor within its 32 lanes;
// a lane read gives every lane's scalar the value source 1 names.
bool SCWaveEvaluator::RunCrossLane(const SCInst& inst) {
    std::array<uint64_t, kLanes> values{};
    for (int l = 0; l < kLanes; ++l)
        if (!lanes_[l].ReadSource(inst, 0, values[l])) values[l] = 0;
    const SCOperand* dst = inst.GetDst(0);
    // The first running lane's value, for every lane: a scalar register
    // (lane 0's when none runs, as the hardware reads it).
    if (inst.opcode == kOpReadFirstLane) {
        int first = 0;
        while (first < kLanes && !Live(exec_, first)) ++first;
        const uint64_t value = values[first < kLanes ? first : 0] & 0xffffffffu;
        for (int l = 0; l < kLanes; ++l) lanes_[l].SetValue(dst, value);
        return true;
    }
    if (inst.opcode == kOpReadLane) {
        uint64_t lane = 0;
        if (!lanes_[0].ReadSource(inst, 1, lane) || lane >= kLanes) {
            error_ = "lane read of no lane";
            return false;
        }
        for (int l = 0; l < kLanes; ++l) lanes_[l].SetValue(dst, values[lane] & 0xffffffffu);
        return true;
    }
    // A lane write puts the scalar value into one lane, running or not; the
    // register's other lanes keep what they held.
    if (inst.opcode == kOpWriteLane) {
        uint64_t lane = 0;
        if (!lanes_[0].ReadSource(inst, 1, lane) || lane >= kLanes) {
            error_ = "lane write of no lane";
            return false;
        }
        lanes_[lane].SetValue(dst, values[0] & 0xffffffffu);
        return true;
    }
    const auto* ds = dynamic_cast<const SCInstDataShare*>(&inst);
    const uint32_t pattern = ds != nullptr ? ds->offset0 : 0;
    if (pattern >= 0x8000) {
        error_ = "swizzle pattern not in bit-mask form";
        return false;
    }
    const uint32_t andMask = pattern & 31, orMask = (pattern >> 5) & 31, xorMask = (pattern >> 10) & 31;
    for (int l = 0; l < kLanes; ++l) {
        if (!Live(exec_, l)) continue;
        const int from = (l & ~31) | static_cast<int>((((static_cast<uint32_t>(l) & andMask) | orMask) ^ xorMask) & 31);
        lanes_[l].SetValue(dst, values[from] & 0xffffffffu);
    }
    return true;
}

// A 32-bit buffer atomic: the running lanes one after the other, in lane
// order, each at the byte address its offset (source 0 where the access
// takes one), the scalar offset (source 1) and the instruction's offset
// give, each given the dword as it was before its own operation.
bool SCWaveEvaluator::RunBufferAtomic(const SCInst& inst) {
    const auto& access = static_cast<const SCInstMemBuf&>(inst);
    for (int l = 0; l < kLanes; ++l) {
        if (!Live(exec_, l)) continue;
        uint64_t address = 0, scalar = 0, data = 0;
        if ((access.offen != 0 && !lanes_[l].ReadSource(inst, 0, address)) || !lanes_[l].ReadSource(inst, 1, scalar) ||
            !lanes_[l].ReadSource(inst, 2, data)) {
            error_ = "buffer atomic on lane " + std::to_string(l) + ": " + lanes_[l].Error();
            return false;
        }
        const uint64_t at = static_cast<uint32_t>(address) + static_cast<uint32_t>(scalar) + access.offset;
        auto found = buffer_.find(at);
        if (found == buffer_.end()) {
            error_ = "buffer atomic at byte " + std::to_string(at) + " nothing wrote";
            return false;
        }
        const uint32_t old = found->second, value = static_cast<uint32_t>(data);
        switch (access.atomicOp) {
        case 3: found->second = old + value; break;
        case 7: found->second = old - value; break;
        default: error_ = "buffer atomic operation " + std::to_string(access.atomicOp); return false;
        }
        // The returning form: the old value, then the memory state.
        if (inst.GetDstCount() > 1) lanes_[l].SetValue(inst.GetDst(0), old);
    }
    return true;
}

uint64_t SCWaveEvaluator::ReturnAddress(const SCInst& call) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&call));
}

bool SCWaveEvaluator::Run(SCCFG& cfg, uint64_t exec) {
    exec_ = exec;
    for (int l = 0; l < kLanes; ++l) lanes_[l].SetLane(l);
    int steps = 0;
    // The calls under way, innermost last, and the results the innermost
    // body's exit gave.
    std::vector<const SCInst*> calls;
    const SCInst* results = nullptr;
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr;) {
        if (++steps > 100000) {
            error_ = "no end after 100000 blocks";
            return false;
        }
        for (int l = 0; l < kLanes; ++l)
            if (Live(exec_, l)) entered_[l][block] = steps;
        if (!RunPhis(block)) return false;
        SCBlock* next = block->NextBlock();
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->IsPhi()) continue;
            const uint32_t op = inst->opcode;
            const SCOperand* dst = inst->GetDstCount() > 0 ? inst->GetDst(0) : nullptr;
            uint64_t a = 0, b = 0;
            // A jump to the address in a scalar pair is where a merged
            // program's first half hands the wave to the second, which is
            // not in this graph: the run ends there.
            if (op == kOpEndProgram || op == kOpJumpToAddress) return true;
            ranOn_[inst] = exec_;
            if (inst->opcode == kOpBufferAtomic && !SCEvaluator::IsScratchAccess(*inst)) {
                if (!RunBufferAtomic(*inst)) return false;
                continue;
            }
            if (inst->IsImageSample() ||
                (inst->IsVectorMemory() && inst->IsStore() && !SCEvaluator::IsScratchAccess(*inst)))
                continue;
            // A kill: the live mask (source 1) loses the lanes of source 0,
            // EXEC (the last source) keeps the live ones; with none left the
            // wave leaves for the end of its program.
            if (op == kOpLoweredKill) {
                uint64_t live = 0, running = 0;
                const uint32_t last = inst->SrcSlotCount() - 1;
                if (inst->SrcSlotCount() < 3 || !ReadMask(*inst, 0, a) || !ReadMask(*inst, 1, live) ||
                    !ReadMask(*inst, last, running)) {
                    if (error_.empty()) error_ = "kill without its masks";
                    return false;
                }
                live &= ~a;
                masks_[Key(dst)] = live;
                if (live == 0) {
                    next = cfg.MainFuncExit();
                    break;
                }
                exec_ = running & live;
                continue;
            }
            // Every lane of a quad (four lanes) with a lane set.
            if (op == kOpWholeQuad) {
                if (!ReadMask(*inst, 0, a)) return false;
                for (int q = 0; q < kLanes; q += 4)
                    if ((a >> q) & 0xfu) b |= uint64_t{0xf} << q;
                if (dst != nullptr && dst->kind == OPERAND_EXEC)
                    exec_ = b;
                else
                    masks_[Key(dst)] = b;
                continue;
            }
            if (op == kOpInput && dst != nullptr && dst->kind == OPERAND_EXEC) continue;
            if (op == kOpSleep) {
                ++sleeps_;
                ++exitingWave_;
                continue;
            }
            if (op == kOpMessage) {
                const auto* message = dynamic_cast<const SCInstScalarOppMisc*>(inst);
                messages_.push_back(message != nullptr ? message->oppArgA : 0);
                continue;
            }
            if (op == kOpMove || op == kOpAnd || op == kOpAndNot || op == kOpOr || op == kOpXor || op == kOpNot ||
                op == kOpNand) {
                if (!IsLaneMask(dst)) {
                    if (!RunVector(*inst)) return false;
                    continue;
                }
                if (!ReadMask(*inst, 0, a) || (op != kOpMove && op != kOpNot && !ReadMask(*inst, 1, b))) return false;
                const uint64_t r = op == kOpMove     ? a
                                   : op == kOpAnd    ? a & b
                                   : op == kOpAndNot ? a & ~b
                                   : op == kOpOr     ? a | b
                                   : op == kOpXor    ? a ^ b
                                   : op == kOpNand   ? ~(a & b)
                                                     : ~a;
                if (dst->kind == OPERAND_EXEC)
                    exec_ = r;
                else
                    masks_[Key(dst)] = r;
                continue;
            }
            // The save of EXEC and its narrowing in one: the source is read first.
            if (op == kOpAndSaveExec) {
                if (!ReadMask(*inst, 0, a)) return false;
                masks_[Key(dst)] = exec_;
                exec_ &= a;
                continue;
            }
            // The save of EXEC, which then holds source 0 or source 1.
            if (op == kOpOrSaveExec) {
                if (!ReadMask(*inst, 0, a) || !ReadMask(*inst, 1, b)) return false;
                masks_[Key(dst)] = exec_;
                exec_ = a | b;
                continue;
            }
            // The save of EXEC, which then holds source 0 and the lanes that
            // were inactive.
            if (op == kOpSaveInactive) {
                if (!ReadMask(*inst, 0, a)) return false;
                masks_[Key(dst)] = exec_;
                exec_ = a | ~exec_;
                continue;
            }
            if (op == kOpExecZero || op == kOpExecNonZero) {
                if ((exec_ == 0) == (op == kOpExecZero)) {
                    next = inst->GetSrcOperand(0)->Block();
                    break;
                }
                continue;
            }
            // Branches on a wave-uniform test: SCC is one value for the wave,
            // VCC one mask.
            if (op == kOpSccClear || op == kOpSccSet) {
                const bool set = (lanes_[0].Value(inst->GetSrcOperand(1)) & 1u) != 0;
                if (set == (op == kOpSccSet)) {
                    next = inst->GetSrcOperand(0)->Block();
                    break;
                }
                continue;
            }
            if (op == kOpVccNonZero || op == kOpVccZero) {
                if (!ReadMask(*inst, 1, a)) return false;
                if ((a != 0) == (op == kOpVccNonZero)) {
                    next = inst->GetSrcOperand(0)->Block();
                    break;
                }
                continue;
            }
            if (op == kOpJump) {
                // A back edge keeping the live lanes: the others leave the
                // loop's mask, and with none left the loop is left.
                if (inst->SrcSlotCount() > 3) {
                    if (!ReadMask(*inst, 1, a) || !ReadMask(*inst, 2, b)) return false;
                    masks_[Key(inst->GetSrcOperand(1))] = a & b;
                    if ((a & b) == 0) {
                        next = inst->GetSrcOperand(3)->Block();
                        break;
                    }
                }
                if (inst->SrcSlotCount() > 1 && !ReadMask(*inst, 1, exec_)) return false;
                next = inst->GetSrcOperand(0)->Block();
                break;
            }
            // A kept call runs its body, which goes back to the call's
            // successor at its return: the body's entry pseudo receives the
            // call's inputs, the call's results are what the exit pseudo
            // reads, in the lanes EXEC holds.
            if (op == SCOpCallBlock && inst->GetSrcOperand(0) != nullptr &&
                inst->GetSrcOperand(0)->Block() != nullptr) {
                SCBlock* callee = inst->GetSrcOperand(0)->Block();
                for (SCInst* in = callee->FirstInst(); in != nullptr && !physical_; in = in->NextInBlock()) {
                    if (in->opcode != kOpSubroutineInputs) continue;
                    for (uint32_t i = 0; i < in->GetDstCount() && kFirstCallInput + i < inst->SrcSlotCount(); ++i)
                        for (int l = 0; l < kLanes; ++l)
                            if (Live(exec_, l) && !lanes_[l].CopyWhole(*inst, kFirstCallInput + i, in->GetDst(i))) {
                                error_ = "call input " + std::to_string(i) + ": " + lanes_[l].Error();
                                return false;
                            }
                }
                // The return address: a value of the call's own, which the
                // body's return must find where the call put it.
                // It lands in the registers the call names, over whatever
                // they held.
                if (physical_ && dst != nullptr) {
                    masks_[Key(dst)] = ReturnAddress(*inst);
                    for (int l = 0; l < kLanes; ++l) lanes_[l].SetValue(dst, ReturnAddress(*inst));
                }
                calls.push_back(inst);
                next = callee;
                break;
            }
            if (op == kOpSubroutineResults) {
                results = inst;
                continue;
            }
            if (op == kOpReturn) {
                if (calls.empty()) {
                    error_ = "return without a call";
                    return false;
                }
                const SCInst* call = calls.back();
                calls.pop_back();
                if (physical_ && (!ReadMask(*inst, 0, a) || a != ReturnAddress(*call))) {
                    error_ = "return without the address its call gave (" +
                             (error_.empty() ? "register overwritten" : error_) + ")";
                    return false;
                }
                for (uint32_t i = 0; results != nullptr && !physical_ && i < results->SrcSlotCount() &&
                                     kFirstCallResult + i < call->GetDstCount();
                     ++i)
                    for (int l = 0; l < kLanes; ++l)
                        if (Live(exec_, l) && !lanes_[l].CopyWhole(*results, i, call->GetDst(kFirstCallResult + i))) {
                            error_ = "call result " + std::to_string(i) + ": " + lanes_[l].Error();
                            return false;
                        }
                results = nullptr;
                next = call->block->Successor(0);
                break;
            }
            // The entry pseudos define what they name where the calls put it.
            if (op == kOpSubroutineInputs || op == kOpReturnAddress) continue;
            // One the allocation left with no destination (a register the
            // caller filled, which nothing reads through it) defines nothing.
            if (op == kOpInternalDef && dst == nullptr) continue;
            // An entry definition of a scalar input register (user data, the
            // scratch set-up) or of the flat scratch pair: the register holds
            // what the test set in it.
            if (op == kOpInternalDef && dst != nullptr &&
                (dst->kind == OPERAND_SCALAR_REG || dst->kind == OPERAND_FLAT_SCRATCH))
                continue;
            // One of a value the test gave (the wave's scratch offset, a
            // stack register handed over).
            if (op == kOpInternalDef && dst != nullptr && lanes_[0].Holds(dst)) continue;
            // The entry state of a kind of memory orders its accesses and
            // holds nothing a lane computes.
            if (op == kOpInternalDef && dst != nullptr && IsMemoryState(dst->kind)) continue;
            // The scratch set-up the test gave nothing for: the wave's
            // scratch starts at 0 and its resource is zeros (each lane's
            // scratch memory is its own here).
            if (op == kOpInternalDef && dst != nullptr && dst->kind == OPERAND_SCALAR_TEMP &&
                static_cast<const SCInstInternalOp0*>(inst)->op0ArgA == kScratchDefinition) {
                for (SCEvaluator& lane : lanes_) lane.SetDwords(dst, {0, 0, 0, 0});
                continue;
            }
            if (op == kOpLoopBreak || op == kOpLoopContinue) {
                const SCOperand* maskOp = inst->GetSrcOperand(1);
                if (!ReadMask(*inst, 1, a)) return false;
                a &= ~exec_;
                masks_[Key(maskOp)] = a;
                if (a == 0) {
                    next = inst->GetSrcOperand(0)->Block();
                    break;
                }
                continue;
            }
            if (!RunVector(*inst)) return false;
            if (physical_) WriteMaskHalf(*inst);
        }
        block = next;
    }
    return true;
}

} // namespace sc
