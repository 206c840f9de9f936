// Latency classes, the class-by-class latency table and the edge latency
// the DAG stores: a vector-memory result reaches a vector consumer after
// 316 cycles plus the load's issue length, a local data-share result after
// 20 plus it, a scalar load after 16 plus one cycle per dword beyond four.
#include "SCLatencyModel.h"

#include "IRContext.h"
#include "SCBlockDAGInfo.h"
#include "SCHwOpcodes.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <array>

namespace sc {

namespace {

using SCLatencyModel::Entry;
using SCLatencyModel::kClassCount;

constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpCombineStep = 306;
constexpr uint32_t kOpFence = 279;
constexpr uint32_t kOpMessage = 478;
constexpr uint32_t kClassExport = 14;
// A cell with this rule keeps its base and still goes through the special cases, as E(316, 7)
// does; cells with another rule skip them.
constexpr uint32_t kRuleThenSpecialCases = 7;
constexpr uint16_t kPlainMoveFlag = 0x40;

// Two instructions can depend on each other through either register file, and the wait differs, so
// each class pair carries two prices.
struct Cell {
    Entry vector;
    Entry scalar;
};
using Row = std::array<Cell, kClassCount>;
using Table = std::array<Row, kClassCount>;

constexpr Entry E(int16_t base, int16_t rule = 0) { return Entry{base, rule}; }

// Sets consumers first..last of a row to one cell.
constexpr void Fill(Row& row, uint32_t first, uint32_t last, Entry vector, Entry scalar) {
    for (uint32_t c = first; c <= last; ++c) row[c] = Cell{vector, scalar};
}

// Consumers 0 to 7 get rule 1 on the vector side, so an ordinary ALU reader waits only for the
// issue length and a DPP reader pays extra.
constexpr Row VectorAluRow() {
    Row r{};
    Fill(r, 0, 7, E(0, 1), E(0));
    // Through a vector register the memory reader pays the target's own figure by rule 3; through
    // a scalar register it pays a fixed 20 cycles.
    Fill(r, 8, 8, E(0, 3), E(20));
    Fill(r, 9, 10, E(0, 7), E(16));
    Fill(r, 11, 12, E(0, 3), E(0, 7));
    Fill(r, 13, 13, E(0, 7), E(20));
    Fill(r, 14, 14, E(0, 4), E(0, 7));
    Fill(r, 15, 15, E(0), E(0));
    Fill(r, 16, 17, E(0, 7), E(0, 7));
    return r;
}

// Local and global data share differ only in this latency, which applies to vector ALU, vector
// memory, data-share and export readers of a vector result. Nearly all other pairs go to the
// special cases.
constexpr Row DataShareRow(int16_t latency) {
    Row r{};
    Fill(r, 0, 8, E(latency), E(0, 7));
    Fill(r, 9, 10, E(0, 7), E(0, 7));
    Fill(r, 11, 12, E(latency), E(0, 7));
    Fill(r, 13, 13, E(0, 7), E(0, 7));
    Fill(r, 14, 14, E(latency), E(0, 7));
    Fill(r, 15, 15, E(0), E(0, 7));
    Fill(r, 16, 17, E(0, 7), E(0, 7));
    return r;
}

constexpr Table BuildTable() {
    // A cell left unfilled would read as base 0 with rule 0, an edge of bare issue length that
    // skips the special cases, so the fills of a row must cover consumers 0 to 17 without a gap.
    Table t{};
    const Row alu = VectorAluRow();
    t[0] = t[3] = t[5] = alu;
    t[1] = t[2] = alu;
    t[1][15].scalar = t[2][15].scalar = E(0, 7);
    t[4] = alu;
    t[4][15].vector = E(0, 7);

    Row& packed = t[6];
    Fill(packed, 0, 7, E(0, 1), E(0, 7));
    Fill(packed, 8, 8, E(0, 3), E(0, 7));
    Fill(packed, 9, 10, E(0, 7), E(0, 7));
    Fill(packed, 11, 12, E(0, 3), E(0, 7));
    Fill(packed, 13, 13, E(0, 7), E(20));
    Fill(packed, 14, 14, E(0, 4), E(0, 7));
    Fill(packed, 15, 15, E(0), E(0, 7));
    Fill(packed, 16, 17, E(0, 7), E(0, 7));

    Row& none = t[7];
    Fill(none, 0, 8, E(0), E(0, 7));
    Fill(none, 9, 9, E(0, 7), E(0));
    Fill(none, 10, 10, E(0, 7), E(0, 7));
    Fill(none, 11, 15, E(0), E(0, 7));
    Fill(none, 16, 17, E(0, 7), E(0, 7));

    Row& memory = t[8];
    Fill(memory, 0, 8, E(316), E(0, 7));
    Fill(memory, 9, 10, E(0, 7), E(0, 7));
    Fill(memory, 11, 14, E(316), E(0, 7));
    Fill(memory, 15, 15, E(0), E(0, 7));
    Fill(memory, 16, 16, E(316, 7), E(0, 7));
    Fill(memory, 17, 17, E(0), E(0));

    Row& scalar = t[9];
    Fill(scalar, 0, 7, E(0, 7), E(0));
    Fill(scalar, 8, 8, E(0, 7), E(4));
    Fill(scalar, 9, 9, E(0, 7), E(0, 2));
    Fill(scalar, 10, 10, E(0, 7), E(0));
    Fill(scalar, 11, 12, E(0, 7), E(0, 7));
    Fill(scalar, 13, 13, E(0, 7), E(0));
    Fill(scalar, 14, 14, E(0, 7), E(0, 7));
    Fill(scalar, 15, 15, E(0, 7), E(0));
    Fill(scalar, 16, 16, E(0, 7), E(0, 7));
    Fill(scalar, 17, 17, E(0, 7), E(0));

    Row& scalarMemory = t[10];
    // Rule 5 lengthens the 16 cycles for loads wider than four dwords.
    Fill(scalarMemory, 0, 10, E(0, 7), E(16, 5));
    Fill(scalarMemory, 11, 12, E(0, 7), E(0, 7));
    Fill(scalarMemory, 13, 13, E(0, 7), E(16, 5));
    Fill(scalarMemory, 14, 14, E(0, 7), E(0, 7));
    Fill(scalarMemory, 15, 15, E(0, 7), E(16, 5));
    Fill(scalarMemory, 16, 17, E(0, 7), E(0, 7));

    t[11] = DataShareRow(20);
    t[12] = DataShareRow(48);
    // These producers have no price of their own by register, so each pair falls to the special
    // cases; that is how an export followed by an export gets there.
    Fill(t[13], 0, 17, E(0, 7), E(0, 7));
    t[14] = t[17] = t[13];

    Row& internal = t[15];
    Fill(internal, 0, 7, E(0), E(0, 7));
    Fill(internal, 8, 8, E(0), E(0));
    Fill(internal, 9, 10, E(0, 7), E(0));
    Fill(internal, 11, 12, E(0), E(0, 7));
    Fill(internal, 13, 13, E(0, 7), E(0));
    Fill(internal, 14, 14, E(0), E(0, 7));
    Fill(internal, 15, 15, E(0), E(0));
    Fill(internal, 16, 17, E(0, 7), E(0, 7));

    Row& pseudo = t[16];
    Fill(pseudo, 0, 8, E(0), E(0));
    Fill(pseudo, 9, 10, E(0, 7), E(0));
    Fill(pseudo, 11, 12, E(0), E(0, 7));
    Fill(pseudo, 13, 13, E(0), E(0));
    Fill(pseudo, 14, 14, E(0), E(0, 7));
    Fill(pseudo, 15, 15, E(0), E(0));
    Fill(pseudo, 16, 16, E(0, 7), E(0, 7));
    Fill(pseudo, 17, 17, E(0), E(0));
    return t;
}

// Built at compile time and never changed, so TableEntry can hand out references into it.
constexpr Table kTable = BuildTable();

bool IsRegisterFileKind(uint32_t kind) { return (kind >= 1 && kind <= 7) || kind == 29 || (kind >= 34 && kind <= 38); }
bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }
bool IsScalarKind(uint32_t kind) { return kind == OPERAND_SCALAR_REG || kind == OPERAND_SCALAR_TEMP; }
bool IsMemoryResourceKind(uint32_t kind) { return (kind >= 19 && kind <= 26) || kind == 40; }
// Sources that are not values of another instruction.
bool IsValueSourceKind(uint32_t kind) {
    return kind != 31 && kind != 32 && kind != 33 && kind != 39 && kind != 42 && kind != 43 && kind != 0;
}

// A data-share instruction that is not an SCInstDataShare object counts as local.
bool IsGlobalDataShare(const SCInst& inst) {
    if (!inst.IsDataShare()) return false;
    const auto* share = dynamic_cast<const SCInstDataShare*>(&inst);
    return share != nullptr && share->gds != 0;
}

bool WritesExec(const SCInst& inst) { return inst.HasExecDst(); }

uint32_t FirstDstKind(const SCInst& inst) { return inst.GetDstCount() > 0 ? inst.GetDstKind(0) : OPERAND_NONE; }

// A combine is free when its parts, in slot order, are the destination's
// dwords in order.
bool CombineFillsInPlace(const SCInst& inst) {
    // For a three-dword destination at register 4, an 8-byte part at 4 and a 4-byte part at 6 fit:
    // next runs 4, 6, 7 and ends at 4 + 3. A part at 5 would break the run at the first step.
    const SCOperand* dst = inst.GetDst(0);
    int32_t next = dst->number;
    for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s) {
        const SCOperand* src = inst.GetSrcOperand(s);
        if (src == nullptr || src->kind != dst->kind) return false;
        // The sub-location is a byte offset into the source, so it is divided by four to give a
        // register step.
        if (src->number + static_cast<int32_t>(inst.SrcSubLoc(s) / 4u) != next) return false;
        next += static_cast<int32_t>((inst.SrcSlotSize(s) + 3u) / 4u);
    }
    // Reaching the exact end matters as well: parts that cover only the front of the destination,
    // or run past it, do not make a free combine.
    return inst.SrcSlotCount() > 0 && next == dst->number + static_cast<int32_t>(dst->GetDwordCount());
}

} // namespace

namespace SCLatencyModel {

// The first test that matches decides, so the order is part of the result: the listed opcodes win
// over any trait the instruction has.
uint32_t LatencyClass(const SCInst& inst, int hwTable) {
    switch (inst.opcode) {
    case 295:
    case 296:
    case 297:
    case 298:
    case 311:
    case 320:
    case 325: return 16;
    default: break;
    }
    if (inst.IsExport()) return kClassExport;
    if (inst.IsDataShare()) return IsGlobalDataShare(inst) ? 12 : 11;
    if (inst.IsVectorMemory()) return 8;
    // Has to come before the scalar test further down, which would otherwise price a scalar load
    // as class 9.
    if (inst.IsScalarInst() && inst.IsMemory()) return 10;
    if (inst.IsInternal()) return inst.IsBranch() || inst.TransfersControl() ? 13 : 15;
    if (inst.IsVectorAlu()) {
        // The packed format is tested first, so a packed instruction with a 64-bit result is class
        // 6, not 2.
        if (HwFormatOf(hwTable, static_cast<int32_t>(inst.opcode)) == SCHwFormat::VOP3P) return 6;
        return inst.HasDoubleResult() ? 2 : 0;
    }
    if (inst.IsScalarAlu() || inst.IsScalarInst()) return 9;
    return 17;
}

// The indices are not checked; both classes must be below kClassCount, which LatencyClass
// guarantees.
const Entry& TableEntry(uint32_t producer, uint32_t consumer, bool scalar) {
    const Cell& cell = kTable[producer][consumer];
    return scalar ? cell.scalar : cell.vector;
}

// The listed opcodes are free whatever their operands are. For the rest the answer depends on the
// operand numbers, so it can change when registers are assigned.
bool IsNoOpMove(const SCInst& inst) {
    switch (inst.opcode) {
    case 295:
    case 297:
    case 298:
    case 306:
    case 308:
    case 320:
    case 325: return true;
    default: break;
    }
    if (inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr || !IsRegisterFileKind(inst.GetDstKind(0))) return false;
    if (inst.opcode == kOpCombine) return CombineFillsInPlace(inst);
    if ((inst.flags & kPlainMoveFlag) == 0 || inst.SrcSlotCount() == 0) return false;
    const SCOperand* dst = inst.GetDst(0);
    const SCOperand* src = inst.GetSrcOperand(0);
    // Source register 5 at byte offset 8 is register 7, so a plain move from there to register 7
    // of the same kind is free.
    return src != nullptr && src->kind == dst->kind &&
           src->number + static_cast<int32_t>(inst.SrcSubLoc(0) / 4u) == dst->number;
}

} // namespace SCLatencyModel

// An edge stores 16 bits; without the clamp a longer latency would wrap round to a short one.
uint16_t SCBlockDAGInfo::EdgeLatency(SCInst* from, SCInst* to, uint32_t kind) const {
    return static_cast<uint16_t>(std::min<uint32_t>(EdgeLatencyOf(*from, *to, kind, false), 0xFFFFu));
}

uint32_t SCBlockDAGInfo::EdgeLatencyOf(const SCInst& p, const SCInst& u, uint32_t kind, bool recursive) const {
    const SCTargetInfo& target = ir::Target(*compiler);
    // A negative attribute would turn into a huge unsigned length, so it is taken as 0.
    const auto f = static_cast<uint32_t>(std::max(target.OpcodeAttr2(p.opcode), 0));
    if (SCLatencyModel::IsNoOpMove(p)) {
        if (p.opcode == kOpCombine && !recursive) {
            // The parts' producers reach the consumer through the free combine.
            uint32_t lat = 0;
            // The longest wait among the parts counts. Parts defined in another block add nothing,
            // and a combine with no producers in its own block costs 0.
            for (uint32_t s = 0; s < p.SrcSlotCount(); ++s) {
                if (!IsValueSourceKind(p.GetSrcKind(s))) continue;
                const SCInst* def = p.GetSrcDefInst(s);
                if (def != nullptr && def->block == p.block)
                    lat = std::max(lat, EdgeLatencyOf(*def, u, p.GetSrcKind(s), true));
            }
            return lat;
        }
        // Reached with recursive set, a free producer is itself a part of a combine. A vector
        // memory or data-share reader then waits as for a vector ALU result; other readers wait
        // for nothing. The walk goes no deeper than this one level.
        if (recursive && u.IsVectorInst() && (u.IsMemory() || u.IsDataShare()))
            return f + target.VectorAluToMemoryLatency();
        return 0;
    }
    const int table = HwOpcodeTableOfFamily(target.Family());
    const uint32_t pc = SCLatencyModel::LatencyClass(p, table);
    const uint32_t uc = SCLatencyModel::LatencyClass(u, table);
    // A dependence through neither register file starts from the issue length alone and always
    // goes through the special cases.
    uint32_t lat = f;
    bool specialCases = true;
    if (IsVectorKind(kind) || IsScalarKind(kind)) {
        const Entry& e = SCLatencyModel::TableEntry(pc, uc, IsScalarKind(kind));
        lat = static_cast<uint32_t>(std::max<int16_t>(e.base, 0));
        switch (e.rule) {
        case 1:
            if (u.IsDPP()) {
                uint32_t add = target.VectorAluToDppLatency();
                // The two DPP waits overlap, so the longer one is added and not their sum.
                if (WritesExec(p)) add = std::max(add, target.ExecWriteToDppLatency());
                lat += add;
            }
            break;
        case 2:
            // Charged only when the producer feeds the second source of a two-source consumer.
            if (ir::TestOption(*compiler, 126) && u.SrcSlotCount() == 2 && u.GetSrcDefInst(1) == &p)
                lat += target.VectorBaseLatency();
            break;
        case 3: lat += target.VectorAluToMemoryLatency(); break;
        case 4: lat += target.VectorAluToExportLatency(); break;
        case 5: {
            const uint32_t g = p.GetDstCount() > 0 && p.GetDst(0) != nullptr ? p.GetDst(0)->size : 0;
            // A 32-byte load is 8 dwords, so 4 cycles come on top of the base 16; a 17-byte one
            // rounds up to 5 dwords and adds 1. Up to 16 bytes nothing is added.
            if (g >= 17) lat += (g + 3) / 4 - 4;
            break;
        }
        default: break;
        }
        // The issue length goes in before the special cases, so those that assign lat must add it
        // again themselves where it applies.
        lat += f;
        specialCases = e.rule == kRuleThenSpecialCases;
    }
    if (specialCases) {
        if (p.IsVectorAlu() && p.NeedsCarryOutSlot()) {
            // The branch case replaces the latency outright, while the two opcodes below can only
            // lengthen it.
            if (u.IsCBranchVariant())
                lat = f + target.CarryToBranchLatency();
            else if (u.opcode == 667 || u.opcode == 668)
                lat = std::max(lat, f + target.CarryToSpecialOpLatency());
        } else if (p.IsScalarAlu() && p.WritesM0()) {
            // Both M0 cases apply only on targets with the hazard; elsewhere the reader keeps the
            // latency it had.
            if (target.HasM0ReadHazard() && u.ReadsM0() && (IsGlobalDataShare(u) || u.opcode == kOpMessage))
                lat = f + 8;
            else if (target.HasM0ReadHazard() && u.IsInterp() && target.HasM0InterpHazard())
                lat = f + 8;
        } else if (pc == kClassExport && uc == kClassExport) {
            // Only these two export orders get a fixed wait; any other export pair keeps the
            // latency found so far.
            if (FirstDstKind(p) == OPERAND_POSITION_EXPORT && FirstDstKind(u) == OPERAND_PARAM_EXPORT)
                lat = 100;
            else if (FirstDstKind(p) == OPERAND_COLOR_EXPORT && FirstDstKind(u) == OPERAND_DEPTH_EXPORT)
                lat = 1;
        }
    }
    return ConsumerLatency(p, u, lat);
}

// What the consumer makes of the latency: a combine step and a fence that
// does not wait take none; a memory consumer of the producer's resource
// waits for the resource's round trip.
uint32_t SCBlockDAGInfo::ConsumerLatency(const SCInst& p, const SCInst& u, uint32_t lat) const {
    if (u.opcode == kOpCombineStep || u.opcode == kOpFence) return 0;
    // Whether the stage runs several waves per group is not known here:
    // take it that it does, which only lengthens the wait.
    const bool multiWave = true;
    const bool raise = multiWave;
    // Sets a floor and does not add: for kind 20 a latency of 30 becomes 48, and one of 60 stays.
    // Resource kinds without a case leave the latency alone.
    auto raiseFor = [&](uint32_t kind) {
        switch (kind) {
        case 19: lat = std::max(lat, 20u); break;
        case 20:
            if (raise) lat = std::max(lat, 48u);
            break;
        case 21:
        case 22:
        case 23:
        case 25:
            if (raise) lat = std::max(lat, 320u);
            break;
        default: break;
        }
    };
    // A store or atomic names its resource among its destinations, so a later instruction that has
    // the same resource as a source is held back. Both kind and number must match.
    if (p.IsStore() || p.IsAtomic()) {
        for (uint32_t d = 0; d < p.GetDstCount(); ++d) {
            const SCOperand* w = p.GetDst(d);
            if (w == nullptr || !IsMemoryResourceKind(w->kind)) continue;
            for (uint32_t s = 0; s < u.SrcSlotCount(); ++s) {
                const SCOperand* r = u.GetSrcOperand(s);
                if (r != nullptr && r->kind == w->kind && r->number == w->number) raiseFor(w->kind);
            }
        }
    } else if (p.IsLoad()) {
        // The opposite direction: a load names its resource among its sources, and the consumer is
        // held back when it writes that resource.
        for (uint32_t s = 0; s < p.SrcSlotCount(); ++s) {
            const SCOperand* r = p.GetSrcOperand(s);
            if (r == nullptr || !IsMemoryResourceKind(r->kind)) continue;
            for (uint32_t d = 0; d < u.GetDstCount(); ++d) {
                const SCOperand* w = u.GetDst(d);
                if (w != nullptr && w->kind == r->kind && w->number == r->number) raiseFor(r->kind);
            }
        }
    }
    return lat;
}

} // namespace sc
