// A data-share load or store of a + k takes address a and k more in its
// offset (both offsets of the two-value stores, in their units); one of the
// non-zero immediate address k takes address 0 and k more in its offset.
#include "arithmetic/DataShareOffsetPatterns.h"

#include "IRContext.h"
#include "PatternGraphBuilders.h"
#include "PatternKnownBits.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstPatternDescData.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCOpndPatternDescData.h"
#include "SCTargetInfo.h"

#include <initializer_list>

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kAdd = 545;
// The global-data-share flag and the offset; with both offsets.
constexpr uint64_t kOffsetTolerated = 0x1800, kOffsetsTolerated = 0x6800;
// Set by SCOption_KEL40_DS_OFFSET_FOLDING: every address counts as non-negative.
constexpr uint32_t kOptionFoldAnyOffset = 112;
constexpr uint32_t kOffsetLimit = 0x10000, kPairOffsetUnits = 256;
// The same on every target.
constexpr int32_t kVectorInstructionCycles = 4;

constexpr std::initializer_list<uint32_t> kLoads = {112, 113, 114, 115, 116, 117, 118,
                                                    119, 120, 121, 122, 123, 124, 125};
constexpr std::initializer_list<uint32_t> kImmediateLoads = {113, 114, 116, 120, 117, 123};
constexpr std::initializer_list<uint32_t> kStores = {135, 136, 133, 137};
constexpr std::initializer_list<uint32_t> kPairStores = {128, 129, 130, 131};

// The unit of a two-offset form's offsets, as a shift of bytes.
uint32_t OffsetShift(const SCInst& inst) {
    switch (inst.opcode) {
    case 128: return 8;
    case 129: return 9;
    case 130: return 2;
    case 131: return 3;
    default: return 0;
    }
}

const SCInstDataShare* AsDataShare(const SCInst* inst) {
    return inst != nullptr && inst->IsDataShare() ? static_cast<const SCInstDataShare*>(inst) : nullptr;
}

// Whether the address value may be taken as unsigned: where the offset is
// added, a negative base would not wrap as the sum of the two does.
bool IsAddressKnownNonNegative(const PeepholeContext& ctx, MachineSession& session, const SCOperand* value) {
    if (ir::TestOption(session, kOptionFoldAnyOffset) || value == nullptr) return true;
    if (value->IsImmediate()) return (static_cast<uint32_t>(value->payload) & 0x80000000u) == 0;
    if (SCOperand::IsNonRegisterKind(value->kind)) return true;
    // Another data-share access already adds an offset to it as it is.
    if (ctx.uses != nullptr) {
        const auto range = ctx.uses->EqualRange(value);
        for (auto it = range.first; it != range.second; ++it) {
            const SCInstDataShare* user = AsDataShare(it->second.inst);
            if (user != nullptr && it->second.slot == 0 && (user->HasTwoOffsets() || user->offset0 != 0)) return true;
        }
    }
    return BitsKnownZeroFrom(value, 31);
}

class DataSharePattern : public PeepholePattern {
public:
    enum class Form { kAdd, kImmediate, kPairAdd };

    DataSharePattern(PeepholePatternIndex& index, int32_t number, Form form, std::initializer_list<uint32_t> opcodes,
                     bool hasResult)
        : PeepholePattern(index, number), form_(form) {
        const bool add = form != Form::kImmediate;
        // An instruction replaced by one of its own kind gains nothing by
        // count: the immediate forms are worth a vector instruction's cycles.
        if (!add) SetPriority(kVectorInstructionCycles);
        InitSourceInsts(add ? 2 : 1);
        InitTargetInsts(1);
        SCOperand* sum = nullptr;
        if (add) {
            SCInst* s0 = CreateSourceInst(0, kAdd);
            sum = SourceResult(index, *s0, OPERAND_VECTOR_TEMP, 4, 1);
            index.AddSrcOperand(*s0, 0, OPERAND_NONE);
            index.AddSrcOperand(*s0, 1, OPERAND_IMMEDIATE);
        }
        SCInst* ds = CreateSourceInst(add ? 1 : 0, *opcodes.begin());
        SetOpcodeList(index, *ds, opcodes);
        SCInstPatternDescData::Of(*ds)->attributeTolerance =
            form == Form::kPairAdd ? kOffsetsTolerated : kOffsetTolerated;
        SCInstPatternDescData::Of(*ds)->exact = true;
        SCOperand* result = hasResult ? RootResult(index, *ds) : nullptr;
        if (add)
            Read(*ds, 0, sum);
        else
            index.AddSrcOperand(*ds, 0, OPERAND_IMMEDIATE);
        const uint32_t sources = hasResult ? 3 : (form == Form::kPairAdd ? 5 : 4);
        for (uint32_t i = 1; i < sources; ++i) {
            index.AddSrcOperand(*ds, i, OPERAND_NONE);
            if (i + 1 == sources) index.GetSrcOperandDesc(*ds, i)->flags |= SCOpndPatternDescData::kOptional;
        }

        SCInst* t = CreateTargetInst(0, *opcodes.begin(), static_cast<int32_t>(sources));
        SetOpcodeList(index, *t, opcodes);
        if (result != nullptr) TakeOver(index, *t, result);
        if (add)
            Feed(index, *t, 0, SourceInst(0), 0);
        else
            Immediate(index, *t, 0, 0);
        for (uint32_t i = 1; i < sources; ++i) Feed(index, *t, i, ds, static_cast<int32_t>(i));
    }

    bool Condition(const PeepholeContext& ctx) override {
        uint32_t k = 0;
        const SCInstDataShare* d = Matched(ctx, k);
        if (d == nullptr) return false;
        switch (form_) {
        case Form::kImmediate: return k != 0 && k + d->offset0 < kOffsetLimit;
        case Form::kAdd:
            return IsAddressKnownNonNegative(ctx, Index().Session(), Address(ctx)) && k + d->offset0 < kOffsetLimit;
        case Form::kPairAdd: {
            if (!IsAddressKnownNonNegative(ctx, Index().Session(), Address(ctx))) return false;
            const uint32_t u = OffsetShift(*d);
            const uint32_t unit = 1u << u;
            for (const uint32_t offset : {d->offset0, d->offset1}) {
                const uint32_t bytes = k + (offset << u);
                if ((bytes & (unit - 1)) != 0 || (bytes >> u) >= kPairOffsetUnits) return false;
            }
            return true;
        }
        }
        return false;
    }

    void Rewrite(PeepholeContext& ctx) override {
        uint32_t k = 0;
        const SCInstDataShare* d = Matched(ctx, k);
        SCInst* made = ctx.matcher->BoundInst(*TargetInst(0));
        if (d == nullptr || made == nullptr || !made->IsDataShare()) return;
        auto* t = static_cast<SCInstDataShare*>(made);
        t->gds = d->gds;
        t->hsaArg0 = d->hsaArg0;
        t->hsaArg1 = d->hsaArg1;
        if (form_ == Form::kPairAdd) {
            const uint32_t s = k >> OffsetShift(*d);
            t->offset0 = d->offset0 + s;
            t->offset1 = d->offset1 + s;
        } else {
            t->offset0 = d->offset0 + k;
        }
    }

private:
    // The matched data-share instruction, and k: the add's immediate or the
    // immediate address.
    const SCInstDataShare* Matched(const PeepholeContext& ctx, uint32_t& k) const {
        if (ctx.matcher == nullptr) return nullptr;
        const bool add = form_ != Form::kImmediate;
        const SCInst* source = ctx.matcher->BoundInst(*SourceInst(0));
        // The add's second source in matched order, or the address itself.
        uint32_t slot = 0;
        if (add) slot = ctx.matcher->SwappedSources(*SourceInst(0)) ? 0 : 1;
        const SCOperand* immediate = source == nullptr ? nullptr : source->GetSrcOperand(slot);
        if (immediate == nullptr || !immediate->IsImmediate()) return nullptr;
        k = static_cast<uint32_t>(immediate->payload);
        return AsDataShare(ctx.matcher->BoundInst(*SourceInst(add ? 1 : 0)));
    }
    // The add's other source: the address that stays.
    const SCOperand* Address(const PeepholeContext& ctx) const {
        const SCInst* sum = ctx.matcher->BoundInst(*SourceInst(0));
        return sum == nullptr ? nullptr : sum->GetSrcOperand(ctx.matcher->SwappedSources(*SourceInst(0)) ? 1 : 0);
    }

    Form form_;
};

#define DATA_SHARE_PATTERN(Name, number, form, opcodes, hasResult)                                                     \
    class Name : public DataSharePattern {                                                                             \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index)                                                                     \
            : DataSharePattern(index, number, Form::form, opcodes, hasResult) {}                                       \
        const char* ClassName() const override { return #Name; }                                                       \
    };

DATA_SHARE_PATTERN(PatternFoldOffsetDsReadAdd, 189, kAdd, kLoads, true)
DATA_SHARE_PATTERN(PatternFoldOffsetDsReadImmediate, 190, kImmediate, kImmediateLoads, true)
DATA_SHARE_PATTERN(PatternFoldOffsetDsWriteAdd, 191, kAdd, kStores, false)
DATA_SHARE_PATTERN(PatternFoldOffsetDsWriteImmediate, 192, kImmediate, kStores, false)
DATA_SHARE_PATTERN(PatternFoldOffsetDsWrite2Add, 193, kPairAdd, kPairStores, false)

#undef DATA_SHARE_PATTERN

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 190: return arena.New<PatternFoldOffsetDsReadAdd>(index);
    case 191: return arena.New<PatternFoldOffsetDsReadImmediate>(index);
    case 192: return arena.New<PatternFoldOffsetDsWriteAdd>(index);
    case 193: return arena.New<PatternFoldOffsetDsWriteImmediate>(index);
    case 194: return arena.New<PatternFoldOffsetDsWrite2Add>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{190, 194}};

} // namespace

const PatternFamily kDataShareOffsetPatterns{"data-share offset folding", kPositions, 1, Construct};

} // namespace sc
