// Per-component definitions: an instruction that writes components of a
// four-component IL register (a value reference with a write mask) gets a
// real destination per written component, and a combine rebuilds the
// register from them, reading the unwritten components from the register
// itself.
//
//   before:  r0.x_z_ = op540 r1.xyzw, r2.yyyy
//   after:   t0 = op540 r1.xxxx, r2.yyyy
//            t1 = op540 r1.zzzz, r2.yyyy
//            r0.xyzw = op307 t0, r0.yyyy, t1, r0.wwww
//
// Compares give lane masks, turned into 0 / all ones by a select; a 64-bit
// result writes a pair of components. Shapes with no rule here (packed
// halves and bytes, a 64-bit result in half a pair, partial memory writes)
// are refused, never left half-split.
#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstPrefetch.h"
#include "ir/SCOpcodeInfo.h"
#include "ir/SCTargetInfo.h"

#include <vector>

namespace sc {

using namespace ssa;

namespace {

constexpr uint32_t kOpPartialWriteSpecial = 96;
constexpr uint32_t kOpPackedKeep = 616;
// Reads of what nothing wrote take zero (the renaming's default then).
constexpr uint32_t kOptionUndefZero = 21;

class DefinitionSplitter {
public:
    explicit DefinitionSplitter(Compiler& compiler) : c_(compiler), cfg_(*compiler.MachineCFG()) {}

    void Run() {
        // The components each marked value's writes write, over the whole
        // program, before any write is split; its phis only merge them.
        // Only the front-end path marks values.
        gathered_ = (c_.Control()->modeFlags & kModeFrontEnd) != 0;
        if (gathered_) GatherWrittenComponents();
        StreamAhead stream;
        for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
            for (SCInst* inst = b->FirstInst(); inst != nullptr;) {
                stream.At(inst);
                SCInst* next = inst->NextInBlock();
                Split(inst);
                inst = next;
            }
        }
    }

private:
    void GatherWrittenComponents() {
        for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                    VRegInfo* v = DstValue(inst, d);
                    if (v == nullptr || !v->UnwrittenHoldNothing() || inst->IsPhi()) continue;
                    const int32_t mask = inst->GetDst(d)->number;
                    const auto id = static_cast<uint32_t>(v->Id());
                    if (id >= written_.size()) written_.resize(id + 1, 0);
                    uint8_t& components = written_[id];
                    for (uint32_t c = 0; c < 4; ++c)
                        if (!inst->IsAlu() || Writes(mask, c)) components |= 1u << c;
                }
    }

    void Split(SCInst* inst) {
        VRegInfo* h = DstValue(inst, 0);
        if (h == nullptr || h->RegType() == kTypeEntityId) return;
        if (inst->opcode == kOpMove) {
            VRegInfo* s = SrcValue(inst, 0);
            if (s != nullptr && s->RegType() == kTypeImgDesc) return ReplaceDescriptorMove(inst, h, s);
        }
        const int32_t mask = inst->GetDst(0)->number;
        const uint32_t n = WrittenCount(mask);
        if (n == 0) return;
        if (inst->IsAlu() || inst->opcode == kOpPartialWriteSpecial) return SplitArithmetic(inst, h, mask, n);
        // Combines (literals), phis and pseudo operations keep the value
        // reference; the renaming gives it a register.
        if (inst->IsInternal() && !inst->IsMemory()) return;
        // A load of a whole value (descriptor reads, buffer and image loads)
        // keeps its reference too: the renaming gives it one register and
        // readers pick its components from there.
        if (n == 4) return;
        c_.Refuse("per-component split of a memory write mask");
    }

    void ReplaceDescriptorMove(SCInst* move, VRegInfo* h, VRegInfo* s) {
        h->SetByteSize(s->ByteSize());
        SCInst* combine = SCInst::Create(c_, kOpCombine);
        combine->SetDstValue(0, h);
        combine->SetSrcValue(0, s);
        SCBlock::InsertBefore(move->block, move, combine);
        Remove(move);
    }

    void Remove(SCInst* inst) {
        cfg_.RemoveInstById(inst);
        inst->block->Unlink(inst);
        inst->flags |= SCInst::FlagRemoved;
    }

    void NewDestination(SCInst* inst, bool laneMask) {
        if (laneMask) {
            const int size = ir::Target(c_).GetRegKindSize(OPERAND_LANE_MASK_TEMP);
            inst->SetDst(0, OPERAND_LANE_MASK_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_LANE_MASK_TEMP)),
                         size < 4 ? 4 : size);
        } else if (inst->IsScalarInst() || inst->IsWaveReduction()) {
            const int32_t bytes = SCOpcodeInfo::Row(inst->opcode).resultSize;
            inst->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_SCALAR_TEMP)),
                         bytes > 4 && bytes <= 8 ? bytes : 4);
        } else {
            inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_VECTOR_TEMP)), 4);
        }
    }

    bool ReadsPair(const SCInst* inst, uint32_t i) const {
        return static_cast<int>(i) < inst->GetNumSrcs() && inst->GetSrcSize(i, c_) == 8;
    }

    // The value sources of the first 64 that read a 64-bit pair, one bit
    // each: the split asks the opcode table once, not once per part.
    uint64_t PairSources(const SCInst* inst) const {
        uint64_t pairs = 0;
        for (uint32_t i = 0; i < inst->SrcSlotCount() && i < 64; ++i)
            if (SrcValue(inst, i) != nullptr && ReadsPair(inst, i)) pairs |= uint64_t{1} << i;
        return pairs;
    }

    // Value-reference sources read the component their swizzle selects for
    // component c, in every channel; a 64-bit source reads the pair that
    // starts at the select of the first component of c's pair (x for x and
    // y, z for z and w). `pairs` is PairSources of `from`.
    void SelectComponent(SCInst* inst, const SCInst* from, uint32_t c, uint64_t pairs) {
        for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
            VRegInfo* v = SrcValue(from, i);
            if (v == nullptr) continue;
            const int32_t swizzle = from->GetSrcOperand(i)->number;
            if (inst != from) inst->SetSrcValue(i, v);
            const bool pair = i < 64 ? ((pairs >> i) & 1u) != 0 : ReadsPair(from, i);
            inst->SetSrcSwizzle(i, ComponentSelect(Selector(swizzle, pair ? c & ~1u : c)));
        }
    }

    SCInst* CloneForComponent(SCInst* inst, uint32_t c, bool laneMask, uint64_t pairs) {
        SCInst* clone = inst->Clone(ir::InstArena(c_), c_);
        if (clone == nullptr) c_.Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
        for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
            clone->SetSrcOperand(i, inst->GetSrcOperand(i));
            clone->SetSrcSlotSize(i, inst->SrcSlotSize(i));
            clone->SetSrcByteOffset(i, inst->SrcSubLoc(i));
        }
        SelectComponent(clone, inst, c, pairs);
        NewDestination(clone, laneMask);
        return clone;
    }

    void SplitArithmetic(SCInst* inst, VRegInfo* h, int32_t mask, uint32_t n) {
        const SCOpcodeRow& row = SCOpcodeInfo::Row(inst->opcode);
        if (inst->opcode == kOpPackedKeep) return;
        if (row.flagWord & (SCOpcodeInfo::FlagPacksTwo | SCOpcodeInfo::FlagPacksFour))
            c_.Refuse("per-component split of a packed operation");
        if (row.resultSize == 8 && !inst->HasConditionResult()) return SplitPairs(inst, h, mask);
        // A compare of pairs gives each component the mask of its own pair.
        if (n > 1 && !inst->HasConditionResult() && (row.resultSize == 8 || inst->GetSrcSize(0, c_) == 8))
            c_.Refuse("per-component split of a 64-bit operation");
        // The register's previous value, which a partial write carries as a
        // last source, is read by the combine instead.
        const uint32_t kept = inst->opcode == kOpPartialWriteSpecial ? 2u : static_cast<uint32_t>(inst->GetNumSrcs());
        while (inst->SrcSlotCount() > kept) inst->RemoveSrc(inst->SrcSlotCount() - 1);

        const int sourceSize = inst->GetSrcSize(0, c_);
        const bool condition = inst->HasConditionResult() && (sourceSize <= 4 || sourceSize == 8);
        // The component whose part keeps the instruction: the last written,
        // or the first where the value asks for its parts in ascending order.
        uint32_t last = 0, first = 4;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!Writes(mask, c)) continue;
            last = c;
            if (first == 4) first = c;
        }
        const uint32_t own = h->SplitsAscending() ? first : last;
        const uint64_t pairs = PairSources(inst);

        SCInst* combine = SCInst::Create(c_, kOpCombine);
        combine->SetDstValue(0, h);
        SCInst* at = inst;
        auto place = [&](SCInst* added) {
            SCBlock::InsertAfter(inst->block, at, added);
            at = added;
        };
        SCOperand* parts[4] = {};
        for (uint32_t c = 0; c < 4; ++c) {
            if (!Writes(mask, c)) continue;
            SCInst* part = c == own ? inst : CloneForComponent(inst, c, condition, pairs);
            if (part != inst) place(part);
            parts[c] = part->GetDst(0);
        }
        NewDestination(inst, condition);
        parts[own] = inst->GetDst(0);
        for (uint32_t c = 0; c < 4; ++c) {
            if (parts[c] == nullptr && gathered_ && h->UnwrittenHoldNothing() && !(Written(h) & (1u << c))) {
                // No write of the value writes the component: there is
                // nothing of the value before to keep, and carrying it would
                // hold a register round every loop the value is merged in.
                // Where reads of what nothing wrote take zero, so does it.
                if (c_.TestOption(kOptionUndefZero)) {
                    combine->SetSrcImmedSized(c, 0, 4);
                } else {
                    combine->SetSrcOperand(c, EntryUndefinedDword(c_, nothing_));
                    combine->SetSrcSlotSize(c, 4);
                }
                continue;
            }
            if (parts[c] == nullptr) {
                combine->SetSrcValue(c, h);
                combine->SetSrcSwizzle(c, ComponentSelect(c));
                continue;
            }
            SCOperand* part = parts[c];
            if (condition) {
                SCInst* select = SCInst::Create(c_, kOpCndmask);
                select->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_VECTOR_TEMP)),
                               4);
                select->SetSrcImmed(0, 0);
                select->SetSrcImmed(1, 0xffffffffu);
                select->SetSrcOperand(2, part);
                place(select);
                part = select->GetDst(0);
            }
            combine->SetSrcOperand(c, part);
            combine->SetSrcSlotSize(c, 4);
        }
        place(combine);
        SelectComponent(inst, inst, own, pairs);
    }

    // A 64-bit result fills a pair of components, x and y or z and w: one
    // instruction per pair written, into a register of its own, whose low
    // and high dwords the combine takes. A pair written in half has no rule.
    void SplitPairs(SCInst* inst, VRegInfo* h, int32_t mask) {
        bool pairs[2] = {};
        for (uint32_t p = 0; p < 2; ++p) {
            const bool low = Writes(mask, 2 * p), high = Writes(mask, 2 * p + 1);
            if (low != high) c_.Refuse("a 64-bit result in one component of its pair");
            pairs[p] = low;
        }
        const uint32_t last = pairs[1] ? 1 : 0;
        const auto kept = static_cast<uint32_t>(inst->GetNumSrcs());
        while (inst->SrcSlotCount() > kept) inst->RemoveSrc(inst->SrcSlotCount() - 1);
        const uint64_t pairSources = PairSources(inst);
        SCInst* combine = SCInst::Create(c_, kOpCombine);
        combine->SetDstValue(0, h);
        SCInst* at = inst;
        SCOperand* parts[2] = {};
        for (uint32_t p = 0; p < 2; ++p) {
            if (!pairs[p]) continue;
            SCInst* part = p == last ? inst : CloneForComponent(inst, 2 * p, false, pairSources);
            if (part != inst) {
                SCBlock::InsertAfter(inst->block, at, part);
                at = part;
            }
            part->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_VECTOR_TEMP)), 8);
            parts[p] = part->GetDst(0);
        }
        for (uint32_t c = 0; c < 4; ++c) {
            if (parts[c / 2] == nullptr) {
                combine->SetSrcValue(c, h);
                combine->SetSrcSwizzle(c, ComponentSelect(c));
                continue;
            }
            combine->SetSrcOperand(c, parts[c / 2]);
            combine->SetSrcByteOffset(c, static_cast<uint16_t>(4 * (c % 2)));
            combine->SetSrcSlotSize(c, 4);
        }
        SCBlock::InsertAfter(inst->block, at, combine);
        SelectComponent(inst, inst, 2 * last, pairSources);
    }

    Compiler& c_;
    SCCFG& cfg_;
    SCOperand* nothing_ = nullptr;
    // By value id, the components some write of a marked value writes;
    // whether they were gathered.
    std::vector<uint8_t> written_;
    bool gathered_ = false;

    uint8_t Written(const VRegInfo* v) const {
        const auto id = static_cast<uint32_t>(v->Id());
        return id < written_.size() ? written_[id] : 0;
    }
};

} // namespace

void Compiler::SplitVectorDefs() { DefinitionSplitter(*this).Run(); }

} // namespace sc
