// Buffer loads read through conversions become their 16-bit forms, and
// 16-bit loads whose halves are only widened again go back to 32 bits.
// Stores of converted values pack the unconverted halves and store them
// with the 16-bit form. Image loads, samples and gathers keep their opcode
// and carry the 16-bit form in their d16 control bit instead.
#include "FoldD16MemoryConversions.h"

#include "core/Compiler.h"

#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCBlockLayout.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstImage.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOpcodes.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kOptionNarrowLoads = 196;
constexpr uint32_t kOptionWidenLoads = 105;
constexpr uint32_t kOptionHalfReadsAllowed = 23;

constexpr uint32_t kOpToHalfA = 621;
constexpr uint32_t kOpToHalfB = 650;
constexpr uint32_t kOpHalfConvert = 624;
constexpr uint32_t kOpExtractA = 571;
constexpr uint32_t kOpExtractB = 572;
constexpr uint32_t kOpPack = 855;

// Low halves of two dwords; the low half of one and zeros.
constexpr uint32_t kSelectTwoHalves = 0x05040100u;
constexpr uint32_t kSelectOneHalf = 0x0C0C0100u;

constexpr uint32_t kLoadSrcData = 2;
constexpr uint32_t kStoreSrcData = 2;

enum MemoryClass { kOther = 0, kGather4 = 1, kImageLoad = 2, kImageSample = 3, kBufferLoad = 4, kBufferStore = 5 };

// Image control bits: the status dwords that texel-fail and LOD-warning
// add behind the texels, and the 16-bit data form.
constexpr uint8_t kImageStatusBits = 0x3;
constexpr uint8_t kImageHalfData = 0x8;

struct OpcodePair {
    uint32_t wide;
    uint32_t half;
    uint32_t components;
};

const OpcodePair kLoads[] = {{23, 15, 1},   {24, 16, 2},   {25, 17, 3},   {26, 18, 4},
                             {516, 508, 1}, {517, 509, 2}, {518, 510, 3}, {519, 511, 4}};
const OpcodePair kStores[] = {{52, 44, 1},   {53, 45, 2},   {54, 46, 3},   {55, 47, 4},
                              {528, 520, 1}, {529, 521, 2}, {530, 522, 3}, {531, 523, 4}};

const OpcodePair* FindWide(const OpcodePair* table, size_t n, uint32_t opcode) {
    for (size_t i = 0; i < n; ++i)
        if (table[i].wide == opcode) return &table[i];
    return nullptr;
}
const OpcodePair* FindHalf(const OpcodePair* table, size_t n, uint32_t opcode) {
    for (size_t i = 0; i < n; ++i)
        if (table[i].half == opcode) return &table[i];
    return nullptr;
}
const OpcodePair* LoadPair(uint32_t opcode) {
    const OpcodePair* p = FindWide(kLoads, 8, opcode);
    return p != nullptr ? p : FindHalf(kLoads, 8, opcode);
}

// Typed and untyped buffer operations alike: the pairs above name both.
MemoryClass Classify(const SCInst& inst) {
    if (inst.IsImage()) {
        if (inst.IsGather4()) return kGather4;
        if (inst.IsImageSample() || inst.IsGather8()) return kImageSample;
        return inst.IsLoad() && !inst.IsStore() ? kImageLoad : kOther;
    }
    if (!inst.IsBufferMemory()) return kOther;
    if (inst.IsLoad() && LoadPair(inst.opcode) != nullptr) return kBufferLoad;
    if (inst.IsStore() && FindWide(kStores, 8, inst.opcode) != nullptr) return kBufferStore;
    return kOther;
}

SCInstImage* AsImage(SCInst* inst) { return inst->IsImage() ? static_cast<SCInstImage*>(inst) : nullptr; }

bool IsHalfForm(SCInst* load) {
    if (SCInstImage* image = AsImage(load)) return (image->imageControl & kImageHalfData) != 0;
    return FindHalf(kLoads, 8, load->opcode) != nullptr;
}

bool HasStatusDword(SCInst* load) {
    SCInstImage* image = AsImage(load);
    return image != nullptr && (image->imageControl & kImageStatusBits) != 0;
}

// The components a load returns: the enabled channels of an image
// operation, all four texels of a gather, the opcode's count of a buffer
// load.
uint32_t Components(SCInst* load) {
    if (load->IsGather4()) return 4;
    if (SCInstImage* image = AsImage(load)) {
        uint32_t n = 0;
        for (uint8_t c : image->channelEnable) n += c != 0 ? 1 : 0;
        return n;
    }
    return LoadPair(load->opcode)->components;
}

bool ImmediateIs(const SCInst& inst, uint32_t slot, uint32_t value) {
    const SCOperand* op = inst.SrcSlotCount() > slot ? inst.GetSrcOperand(slot) : nullptr;
    return op != nullptr && op->IsImmediate() && static_cast<uint32_t>(op->payload) == value;
}

bool IsExtractOfHalf(const SCInst& inst) {
    return (inst.opcode == kOpExtractA || inst.opcode == kOpExtractB) &&
           (ImmediateIs(inst, 1, 0) || ImmediateIs(inst, 1, 16)) && ImmediateIs(inst, 2, 16);
}

} // namespace

bool IsPlainConversion624(const SCInst& inst) {
    if (inst.opcode != kOpHalfConvert) return false;
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return alu == nullptr ||
           (alu->negMask == 0 && alu->absMask == 0 && alu->outputControl == 0 && alu->resultSignExtend == 0);
}

FoldD16MemoryConversions::FoldD16MemoryConversions(Compiler& compiler)
    : c_(compiler), uses_(compiler), list_(ArenaAllocator<SCUseEntry>(&ir::PassArena(compiler))) {}

bool FoldD16MemoryConversions::Run() {
    SCCFG& cfg = *c_.MachineCFG();
    if (cfg.imageOrBufferAccessesMade == 0) return false;
    // The use map is built at the first memory access: nothing changes
    // before it, and a program without one never pays for the map.
    bool built = false;
    // A fold unlinks readers of the access, the instruction right after it
    // among them, and puts its new instructions in front of the readers it
    // replaces or rewrites, or for a store between the combine it reads and
    // the store itself; no block is added.
    cfg.Layout().ForEachInstEditingAhead([&](SCInst* inst) {
        const auto kind = Classify(*inst);
        if (kind != kOther && !built) {
            uses_.Build();
            built = true;
        }
        switch (kind) {
        case kGather4:
        case kImageLoad:
        case kImageSample:
        case kBufferLoad:
            if (c_.TestOption(kOptionNarrowLoads) && CanNarrowLoad(inst)) NarrowLoad(inst);
            uint32_t n;
            if (c_.TestOption(kOptionWidenLoads) && CanWidenLoad(inst, &n)) WidenLoad(inst);
            break;
        case kBufferStore: NarrowStore(inst); break;
        default: break;
        }
    });
    return changed_;
}

void FoldD16MemoryConversions::Users(const SCOperand* op) { uses_.CopyUsesOf(op, list_); }

void FoldD16MemoryConversions::Retarget(SCInst* user, uint32_t slot, SCOperand* op, uint16_t subLoc, uint16_t size) {
    uses_.RemoveUse(user->GetSrcOperand(slot), SCUseEntry{user, slot});
    user->SetSrcOperand(slot, op);
    user->SetSrcByteOffset(slot, subLoc);
    user->SetSrcSlotSize(slot, size);
    uses_.AddUse(op, user, slot);
}

void FoldD16MemoryConversions::Drop(SCInst* inst) {
    uses_.RemoveInstUses(inst);
    inst->block->Unlink(inst);
}

SCInst* FoldD16MemoryConversions::NewInst(uint32_t opcode, int dstSize) {
    SCInst* inst = SCInst::Create(c_, opcode);
    if (dstSize > 0)
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_VECTOR_TEMP)), dstSize);
    return inst;
}

bool FoldD16MemoryConversions::CanNarrowLoad(SCInst* load) {
    if (IsHalfForm(load)) return false;
    const uint32_t d = 4 * Components(load);
    if (d == 0) return false;
    Users(load->GetDst(0));
    if (list_.empty()) return false;
    for (const SCUseEntry& u : list_) {
        const uint32_t read = u.inst->SrcSlotSize(u.slot);
        if (u.inst->opcode == kOpToHalfA) continue;
        // No 16-bit permission word exists for these shaders, so a narrow
        // read through the second conversion needs the option.
        if (u.inst->opcode == kOpToHalfB && (c_.TestOption(kOptionHalfReadsAllowed) || read >= d)) continue;
        // Any other reader would get packed halves where it expects the
        // 32-bit components, and read past the narrowed register.
        return false;
    }
    return true;
}

void FoldD16MemoryConversions::NarrowLoad(SCInst* load) {
    if (SCInstImage* image = AsImage(load))
        image->imageControl = static_cast<uint8_t>(image->imageControl | kImageHalfData);
    else
        load->opcode = LoadPair(load->opcode)->half;
    changed_ = true;
    SCOperand* value = load->GetDst(0);
    const uint32_t dwords = value->GetDwordCount();
    // The status dword stays a whole dword behind the packed texels.
    value->size = static_cast<uint16_t>(HasStatusDword(load) ? 4 * (dwords / 2 + 1) : 4 * ((dwords + 1) / 2));
    Users(value);
    for (const SCUseEntry& u : list_) {
        SCInst* user = u.inst;
        const uint16_t s = user->SrcSubLoc(u.slot);
        if (user->opcode == kOpToHalfA) {
            SCInst* extract = NewInst(kOpExtractB, 0);
            extract->SetDstOperand(0, user->GetDst(0));
            SCBlock::InsertBefore(user->block, user, extract);
            extract->SetSrcOperand(0, value);
            extract->SetSrcByteOffset(0, static_cast<uint16_t>((s & ~4u) / 2));
            extract->SetSrcSlotSize(0, 4);
            extract->SetSrcImmed(1, (s & 4u) != 0 ? 16 : 0);
            extract->SetSrcImmed(2, 16);
            uses_.AddInstUses(extract);
            Drop(user);
        } else if (user->opcode == kOpToHalfB) {
            SCInst* half = NewInst(kOpHalfConvert, 4);
            SCBlock::InsertBefore(user->block, user, half);
            half->SetSrcOperand(0, value);
            half->SetSrcByteOffset(0, static_cast<uint16_t>(s / 2));
            half->SetSrcSlotSize(0, 2);
            uses_.AddInstUses(half);
            Retarget(user, u.slot, half->GetDst(0), 0, 4);
        }
    }
}

bool FoldD16MemoryConversions::CanWidenLoad(SCInst* load, uint32_t* components) {
    if (!IsHalfForm(load)) return false;
    const uint32_t n = Components(load);
    if (n == 0) return false;
    const uint32_t narrow = 4 * ((n + 1) / 2);
    Users(load->GetDst(0));
    if (list_.empty()) return false;
    const SCUseList extracts = list_;
    for (const SCUseEntry& u : extracts) {
        if (!IsExtractOfHalf(*u.inst) || u.slot != 0) return false;
        // The round trip: the extracted half's only reader widens it again.
        // Other readers of the half would lose their value with the extract.
        Users(u.inst->GetDst(0));
        if (list_.size() != 1 || list_[0].inst->opcode != kOpHalfConvert ||
            list_[0].inst->SrcSlotSize(list_[0].slot) >= narrow)
            return false;
    }
    *components = n;
    return true;
}

void FoldD16MemoryConversions::WidenLoad(SCInst* load) {
    const uint32_t n = Components(load);
    if (SCInstImage* image = AsImage(load))
        image->imageControl = static_cast<uint8_t>(image->imageControl & ~kImageHalfData);
    else
        load->opcode = FindHalf(kLoads, 8, load->opcode)->wide;
    changed_ = true;
    SCOperand* value = load->GetDst(0);
    value->size = static_cast<uint16_t>(4 * (HasStatusDword(load) ? n + 1 : n));
    Users(value);
    const SCUseList extracts = list_;
    for (const SCUseEntry& u : extracts) {
        SCInst* extract = u.inst;
        Users(extract->GetDst(0));
        SCInst* widen = list_[0].inst;
        SCInst* move = NewInst(SCOpVectorMove, 0);
        move->SetDstOperand(0, widen->GetDst(0));
        SCBlock::InsertBefore(widen->block, widen, move);
        move->SetSrcOperand(0, value);
        move->SetSrcByteOffset(
            0, static_cast<uint16_t>((ImmediateIs(*extract, 1, 16) ? 4 : 0) + 2 * extract->SrcSubLoc(0)));
        move->SetSrcSlotSize(0, 4);
        uses_.AddInstUses(move);
        Drop(widen);
        Drop(extract);
    }
}

void FoldD16MemoryConversions::NarrowStore(SCInst* store) {
    if (store->SrcSlotCount() <= kStoreSrcData) return;
    SCInst* g = store->GetSrcDefInst(kStoreSrcData);
    if (g == nullptr) return;
    const OpcodePair* pair = FindWide(kStores, 8, store->opcode);
    const uint32_t n = pair->components;
    SCOperand* oldData = store->GetSrcOperand(kStoreSrcData);
    if (g->opcode == kOpHalfConvert && n == 1) {
        if (!IsPlainConversion624(*g)) return;
        store->opcode = pair->half;
        changed_ = true;
        uses_.RemoveUse(oldData, SCUseEntry{store, kStoreSrcData});
        store->CopySrcFrom(kStoreSrcData, 0, g, c_);
        uses_.AddUse(store->GetSrcOperand(kStoreSrcData), store, kStoreSrcData);
        return;
    }
    if (g->opcode != SCOpCombine) return;
    for (uint32_t j = 0; j < n && j < g->SrcSlotCount(); ++j) {
        if (ImmediateIs(*g, j, 0)) continue;
        const SCInst* def = g->GetSrcDefInst(j);
        if (def == nullptr || !IsPlainConversion624(*def)) return;
    }
    store->opcode = pair->half;
    changed_ = true;
    SCInst* gather = nullptr;
    SCInst* at = g;
    const auto place = [&](SCInst* inst) {
        SCBlock::InsertAfter(g->block, at, inst);
        at = inst;
    };
    std::vector<SCInst*> packs;
    // A missing component, a zero, or a conversion of an immediate packs as
    // that immediate; any other conversion packs its unconverted input.
    const auto half = [&](SCInst* pack, uint32_t slot, uint32_t j) {
        if (j >= n || j >= g->SrcSlotCount() || ImmediateIs(*g, j, 0)) return pack->SetSrcImmed(slot, 0);
        const SCInst* conv = g->GetSrcDefInst(j);
        const SCOperand* in = conv->GetSrcOperand(0);
        if (in != nullptr && in->IsImmediate()) return pack->SetSrcImmed(slot, static_cast<uint32_t>(in->payload));
        pack->CopySrcFrom(slot, 0, conv, c_);
    };
    for (uint32_t j = 0; j < n; j += 2) {
        SCInst* pack = NewInst(kOpPack, 4);
        place(pack);
        half(pack, 1, j);
        half(pack, 0, j + 1);
        pack->SetSrcImmed(2, j + 1 < n ? kSelectTwoHalves : kSelectOneHalf);
        uses_.AddInstUses(pack);
        packs.push_back(pack);
    }
    uses_.RemoveUse(oldData, SCUseEntry{store, kStoreSrcData});
    if (n > 2) {
        gather = NewInst(SCOpCombine, 8);
        place(gather);
        for (uint32_t k = 0; k < packs.size(); ++k) gather->SetSrcOperand(k, packs[k]->GetDst(0));
        uses_.AddInstUses(gather);
        store->SetSrcOperand(kStoreSrcData, gather->GetDst(0));
    } else {
        store->SetSrcOperand(kStoreSrcData, packs[0]->GetDst(0));
    }
    uses_.AddUse(store->GetSrcOperand(kStoreSrcData), store, kStoreSrcData);
}

} // namespace sc
