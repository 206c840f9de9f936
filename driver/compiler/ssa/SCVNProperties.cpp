#include "SCVNProperties.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "support/Arena.h"

#include <new>
#include <typeinfo>

namespace sc {

namespace {

constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeUndefined = 325;
constexpr uint32_t kOpcodeReceiveLane = 924;

// Instructions with attributes the key cannot see (memory, interpolation,
// lane-crossing forms, internal pseudo operations): never equal to another.
class SC_UniqueIntrinsic : public SC_VNIntrinsicProp {
public:
    int Differs(const SC_VNIntrinsicProp&) const override { return 1; }
};

// Compares by dynamic family first: a property only ever meets one of its
// own kind in practice (the key's opcode decides the family), but a wrong
// cast must not be possible. The families are final, so the exact type
// decides, which costs less than a cast search on every table match.
template <class Prop> const Prop* OfFamily(const SC_VNIntrinsicProp& other) {
    return typeid(other) == typeid(Prop) ? static_cast<const Prop*>(&other) : nullptr;
}

class SC_CMPIntrinsic final : public SC_VNIntrinsicProp {
public:
    SC_CMPIntrinsic(uint32_t condition, const SCBlock* block, const SCInstVectorAlu* valu)
        : condition_(condition), block_(block) {
        if (valu != nullptr) {
            denorm_ = valu->denormMode;
            round_ = valu->fpRoundMode;
            ieee_ = valu->ieeeMode;
        }
    }
    int Differs(const SC_VNIntrinsicProp& other) const override {
        const auto* o = OfFamily<SC_CMPIntrinsic>(other);
        if (o == nullptr) return 1;
        return condition_ == o->condition_ && block_ == o->block_ && denorm_ == o->denorm_ && round_ == o->round_ &&
                       ieee_ == o->ieee_
                   ? 0
                   : 1;
    }
    uint32_t Hash() const override { return condition_ * 0x9E3779B1u ^ (block_ != nullptr ? block_->id + 1 : 0); }

private:
    uint32_t condition_;
    const SCBlock* block_; // vector compares match only inside one block
    uint8_t denorm_ = 0, round_ = 0, ieee_ = 0;
};

// Every result-shaping field of a vector ALU instruction. The float modes
// are compared for equality: a looser mode would be a legal reuse, but the
// modes here are the machine's fields, not the ten-entry mode numbering.
class SC_VectAluIntrinsic final : public SC_VNIntrinsicProp {
public:
    explicit SC_VectAluIntrinsic(const SCInstVectorAlu& v)
        : resultSignExtend_(v.resultSignExtend), outputControl_(v.outputControl), omod_(v.omod), denorm_(v.denormMode),
          round_(v.fpRoundMode), ieee_(v.ieeeMode), half_(v.halfResultMode) {}
    int Differs(const SC_VNIntrinsicProp& other) const override {
        const auto* o = OfFamily<SC_VectAluIntrinsic>(other);
        if (o == nullptr) return 1;
        return resultSignExtend_ == o->resultSignExtend_ && outputControl_ == o->outputControl_ && omod_ == o->omod_ &&
                       denorm_ == o->denorm_ && round_ == o->round_ && ieee_ == o->ieee_ && half_ == o->half_
                   ? 0
                   : 1;
    }

private:
    uint32_t resultSignExtend_;
    uint32_t outputControl_;
    int8_t omod_;
    uint8_t denorm_, round_, ieee_, half_;
};

class SC_SAluIntrinsic final : public SC_VNIntrinsicProp {
public:
    explicit SC_SAluIntrinsic(uint32_t roundMode) : round_(roundMode) {}
    int Differs(const SC_VNIntrinsicProp& other) const override {
        const auto* o = OfFamily<SC_SAluIntrinsic>(other);
        return o != nullptr && o->round_ == round_ ? 0 : 1;
    }

private:
    uint32_t round_;
};

// A scalar load of a shader that writes no memory: the same address through
// the same resource reads the same data wherever it stands. The resource is
// compared as an operand, as buffer loads compare theirs; a coherent load is
// never equal to another (it may watch memory another wave writes).
class SC_ScalarLoadIntrinsic final : public SC_VNIntrinsicProp {
public:
    explicit SC_ScalarLoadIntrinsic(const SCInstScalarMemLoad& load)
        : resource_(load.GetResourceSrcIndex() >= 0 ? load.GetSrcOperand(load.GetResourceSrcIndex()) : nullptr),
          argA_(load.smemArgA), argB_(load.smemArgB), flag_(load.smemLoadFlag) {}
    int Differs(const SC_VNIntrinsicProp& other) const override {
        const auto* o = OfFamily<SC_ScalarLoadIntrinsic>(other);
        if (o == nullptr) return 1;
        return resource_ == o->resource_ && argA_ == o->argA_ && argB_ == o->argB_ && flag_ == o->flag_ ? 0 : 1;
    }

private:
    const SCOperand* resource_;
    uint32_t argA_, argB_;
    uint8_t flag_;
};

} // namespace

bool IsReadOnlyScalarLoad(const SCInst* inst, bool programWritesMemory) {
    if (programWritesMemory || (inst->flags & SCInst::FlagExecDependent) != 0 || !inst->IsLoad() ||
        !inst->IsScalarInst())
        return false;
    const auto* load = dynamic_cast<const SCInstScalarMemLoad*>(inst);
    return load != nullptr && load->glc == 0;
}

// Cache write-backs and invalidations count as writes: a load after one may
// see what another agent wrote. Image queries read only the descriptor.
bool WritesMemory(const SCInst* inst) {
    return inst->IsStore() || inst->IsAtomic() || (inst->IsMemory() && !inst->IsLoad() && !inst->IsImage());
}

namespace {

bool PlainVectorAlu(SCInst* inst) {
    auto* v = inst->AsVectorAlu();
    return v != nullptr && !inst->IsDPP() && !inst->IsWaveReduction() && !inst->IsWaveScan() &&
           !v->IsMixedPrecision() && !inst->IsInterp() && inst->opcode != kOpcodeReceiveLane;
}

} // namespace

const SC_VNIntrinsicProp* MakeIntrinsicProp(Arena& arena, SCInst* inst, bool programWritesMemory) {
    // Phis are told apart by their inputs alone (and match only within one
    // block): two of one block reading the same values are one value.
    if (inst->opcode == kOpcodeCombine || inst->opcode == kOpcodeUndefined || inst->IsPhi()) return nullptr;
    if (IsReadOnlyScalarLoad(inst, programWritesMemory))
        return arena.New<SC_ScalarLoadIntrinsic>(static_cast<const SCInstScalarMemLoad&>(*inst));
    // An implicit source (a carry, a condition bit) is not in the key.
    if (inst->IsMemory() || inst->IsDataShare() || inst->IsBuffer() || inst->IsImage() ||
        (inst->flags & SCInst::FlagExecDependent) != 0 || inst->HasImplicitSource2() ||
        (SCOpcodeInfo::Row(inst->opcode).flagWord & SCOpcodeInfo::FlagCarryIn) != 0)
        return arena.New<SC_UniqueIntrinsic>();
    if (inst->IsCompare()) {
        if (inst->IsVectorAlu())
            return arena.New<SC_CMPIntrinsic>(inst->GetCondition(), inst->block, inst->AsVectorAlu());
        if (inst->IsScalarAlu()) return arena.New<SC_CMPIntrinsic>(inst->GetCondition(), nullptr, nullptr);
        return arena.New<SC_UniqueIntrinsic>();
    }
    if (PlainVectorAlu(inst)) return arena.New<SC_VectAluIntrinsic>(*inst->AsVectorAlu());
    if (inst->IsScalarAlu()) {
        auto* s = dynamic_cast<SCInstScalarAlu*>(inst);
        if (s != nullptr) return arena.New<SC_SAluIntrinsic>(s->fpRoundMode);
    }
    return arena.New<SC_UniqueIntrinsic>();
}

} // namespace sc
