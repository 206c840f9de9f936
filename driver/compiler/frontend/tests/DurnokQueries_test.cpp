#include "FrontEndHarness.h"

#include "frontend/Durnok.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kZero = 0x00000000u;
constexpr uint32_t kOne = 0x3f800000u;
constexpr uint32_t kOneAndHalf = 0x3fc00000u;
constexpr uint32_t kNegativeZero = 0x80000000u;
constexpr uint32_t kTwo = 0x40000000u;
constexpr uint32_t kSeven = 0x40e00000u;

// What a code may say of the named components: 0, 1 and 2 that each of
// them is 0.0, 1.0 or 1.5; the general code 4 says nothing, but its common
// value is the one they share (0 when they differ).
void Classify(const std::vector<uint32_t>& named, int32_t* code, uint32_t* common) {
    bool same = true;
    for (uint32_t v : named) same &= v == named[0];
    *code = 4;
    *common = same ? named[0] : 0;
    if (!same) return;
    if (named[0] == kZero) *code = 0;
    if (named[0] == kOne) *code = 1;
    if (named[0] == kOneAndHalf) *code = 2;
}

// Every literal of four components drawn from the special values and a few
// others, under every selector that names each component at most once in
// order or skips it: the answer matches the brute-force classification and
// the components not named get the common value.
TEST(DurnokLiterals, MatchLiteralSelectorAgreesWithABruteForceClassifier) {
    const uint32_t values[] = {kZero, kOne, kOneAndHalf, kNegativeZero, kTwo, kSeven};
    const uint32_t count = sizeof(values) / sizeof(values[0]);
    uint32_t checked = 0;
    for (uint32_t pick = 0; pick < count * count * count * count; ++pick) {
        uint32_t literal[4];
        for (uint32_t c = 0, p = pick; c < 4; ++c, p /= count) literal[c] = values[p % count];
        for (uint32_t mask = 0; mask < 16; ++mask) {
            uint32_t selector = 0;
            std::vector<uint32_t> named;
            for (uint32_t c = 0; c < 4; ++c) {
                const bool on = (mask >> c) & 1u;
                selector |= (on ? c : 4u) << (8 * c);
                if (on) named.push_back(literal[c]);
            }
            Durnok::LiteralComponents record{{literal[0], literal[1], literal[2], literal[3]}, {0, 0, 0, 0}};
            int32_t code = -1;
            const bool answered = Durnok::MatchLiteralSelector(&record, &code, selector);
            ASSERT_EQ(answered, !named.empty()) << pick << " " << mask;
            if (!answered) continue;
            int32_t expected = -1;
            uint32_t common = 0;
            Classify(named, &expected, &common);
            ASSERT_EQ(code, expected) << std::hex << literal[0] << " " << literal[1] << " " << literal[2] << " "
                                      << literal[3] << " mask " << mask;
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(record.value[c], (mask >> c) & 1u ? literal[c] : common) << pick << " " << mask << " " << c;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST(DurnokLiterals, UnshareableOrRepeatedSelections) {
    struct Case {
        const char* name;
        uint32_t selector;
        uint8_t flags[4];
        bool answered;
        int32_t code;
    };
    const Case cases[] = {
        {"nothing named", 0x04040404u, {0, 0, 0, 0}, false, -1},
        {"named component unshareable", 0x04040400u, {1, 0, 0, 0}, false, -1},
        {"unnamed component unshareable", 0x04040400u, {0, 1, 1, 1}, true, 0},
        {"one component read twice", 0x04040000u, {0, 0, 0, 0}, true, 0},
        {"special then other", 0x04040100u, {0, 0, 0, 0}, true, 4},
    };
    for (const Case& c : cases) {
        Durnok::LiteralComponents record{{kZero, kSeven, kOne, kOne}, {c.flags[0], c.flags[1], c.flags[2], c.flags[3]}};
        int32_t code = -1;
        EXPECT_EQ(Durnok::MatchLiteralSelector(&record, &code, c.selector), c.answered) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        // The components not named take the common value and can be shared.
        if (c.answered)
            for (uint32_t k = 2; k < 4; ++k) EXPECT_EQ(record.flags[k] & 1u, 0u) << c.name;
    }
}

TEST(DurnokQueries, SmallOperations) {
    FrontEndHarness h;
    auto* durnok = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
    ASSERT_NE(durnok, nullptr);
    durnok->MarkLowIndex(31);
    durnok->MarkLowIndex(32);
    durnok->MarkLowIndex(0);
    EXPECT_EQ(durnok->LowIndexMask(), 0x80000001u);
    EXPECT_EQ(Durnok::SelectByte2(true, 0x12345678u), 0x34);
    EXPECT_EQ(Durnok::SelectByte2(false, 0x12345678u), 0);
    EXPECT_EQ(Durnok::SelectLowNibble3(true, 0x9A345678u), 0xA);
    EXPECT_EQ(Durnok::SelectLowNibble3(false, 0x9A345678u), 0);
    EXPECT_FALSE(Durnok::IsNotRegisterType78Or79(78));
    EXPECT_FALSE(Durnok::IsNotRegisterType78Or79(79));
    EXPECT_TRUE(Durnok::IsNotRegisterType78Or79(77));
    uint32_t swizzle = 0;
    EXPECT_EQ(Durnok::DefaultSwizzle(&swizzle), 0);
    EXPECT_EQ(swizzle, 0x02020202u);
    // u and v in x and y of the first register (the base object's answer,
    // x alone, read u into y).
    EXPECT_EQ(durnok->DomainLocationSwizzle(&swizzle), 0);
    EXPECT_EQ(swizzle, 0x01010100u);
    EXPECT_FALSE(durnok->ConstantBufferUsed());
    durnok->NoteConstantBufferUse(2);
    EXPECT_TRUE(durnok->ConstantBufferUsed());
}

// The value range is -1 to 2 at construction: both ends are accepted, the
// values beyond them refused; fused multiply-add never runs, the
// multiply-adds not under option 22.
TEST(DurnokQueries, OpcodeEnabledAtTheRangeEdges) {
    FrontEndHarness h;
    auto* durnok = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
    ASSERT_NE(durnok, nullptr);
    EXPECT_FALSE(durnok->IsOpcodeEnabled(-2, IrAddFloat, h.compiler()));
    EXPECT_TRUE(durnok->IsOpcodeEnabled(-1, IrAddFloat, h.compiler()));
    EXPECT_TRUE(durnok->IsOpcodeEnabled(2, IrAddFloat, h.compiler()));
    EXPECT_FALSE(durnok->IsOpcodeEnabled(3, IrAddFloat, h.compiler()));
    EXPECT_FALSE(durnok->IsOpcodeEnabled(0, 428, h.compiler()));
    EXPECT_TRUE(durnok->IsOpcodeEnabled(0, IrMulAddFloat, h.compiler()));
    EXPECT_TRUE(durnok->IsOpcodeEnabled(0, 209, h.compiler()));
    h.compiler()->SetOption(22);
    EXPECT_FALSE(durnok->IsOpcodeEnabled(0, IrMulAddFloat, h.compiler()));
    EXPECT_FALSE(durnok->IsOpcodeEnabled(0, 209, h.compiler()));
    EXPECT_TRUE(durnok->IsOpcodeEnabled(0, IrAddFloat, h.compiler()));
}

// The stage's constant-buffer declaration is made once, at the end of the
// entry block, for the buffer the record's descriptor value names; the
// next stage makes its own.
TEST(DurnokQueries, TheConstantBufferDeclarationIsMadeOncePerStage) {
    FrontEndHarness h;
    auto* durnok = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
    ASSERT_NE(durnok, nullptr);
    for (int stage = 0; stage < 2; ++stage) {
        h.BeginStage(1);
        IRInst* init = nullptr;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            init = durnok->GetConstantBufferInit(h.compiler());
            EXPECT_EQ(durnok->GetConstantBufferInit(h.compiler()), init);
        }),
                  0);
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init->Opcode(), IrMemInit);
        EXPECT_EQ(init->GetBlock(), h.cfg()->EntryBlock());
        EXPECT_EQ(h.cfg()->EntryBlock()->LastInstruction(), init);
        EXPECT_EQ(init->GetOperand(0)->regNum, durnok->StageDescriptorValueB());
        EXPECT_EQ(init->GetDstValue(), h.cfg()->FindVReg(init->GetOperand(0)->regType, init->GetOperand(0)->regNum));
    }
}

// A source reading a declaration of z and w reads them as the pair; one of
// x and y, or a register written by an ordinary instruction, keeps its
// swizzle.
TEST(DurnokQueries, PairWritesAreReadAsThePair) {
    struct Case {
        int32_t defOpcode;
        uint64_t mask;
        uint64_t swizzle;
    };
    const Case cases[] = {
        {IrLoadInterp, 0x77774444u, 0x03020302u},
        {IrLoadInterp, 0x44447777u, 0x03020100u},
        {IrMovFloat, 0x77774444u, 0x03020100u},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        VRegInfo* reg = h.cfg()->FindOrCreateVReg(0, 7, 0);
        IRInst* def = IRInst::Create(c.defOpcode, h.compiler(), true);
        def->SetOperandVReg(0, reg, h.compiler());
        def->SetOperandSwizzle(0, c.mask);
        reg->AddDef(def);
        IRInst* user = IRInst::Create(IrAddFloat, h.compiler(), true);
        user->SetOperandVReg(2, reg, h.compiler());
        user->SetOperandSwizzle(2, IRInst::kIdentitySwizzle);
        Durnok::AdjustPairWriteSwizzle(user);
        EXPECT_EQ(user->GetOperand(2)->component, c.swizzle) << c.defOpcode << " " << std::hex << c.mask;
    }
}

} // namespace

namespace {

// A scratch access of `opcode` whose operands 1 and 2 read `value` and
// `index`, made as an add so that no initialiser sets its operands.
IRInst* ScratchAccess(FrontEndHarness& h, int32_t opcode, VRegInfo* value, VRegInfo* index) {
    IRInst* inst = IRInst::CreateTwoSource(IrAddFloat, value, IRInst::kWriteAll, value, IRInst::kIdentitySwizzle, index,
                                           IRInst::kIdentitySwizzle, h.compiler());
    inst->SetOpcodeInfo(opcode, h.compiler());
    return inst;
}

// A generation without indexed scratch.
class NoIndexedScratch : public Durnok {
public:
    using Durnok::Durnok;
    bool CapabilityO() const override { return false; }
};

// Every generation has indexed scratch, so every instruction may be
// narrowed or split; without it a scratch load whose address lies in a
// plain temporary is refused, anything else still accepted.
TEST(DurnokQueries, ScratchLoadsAreAcceptedWithIndexedScratch) {
    FrontEndHarness h;
    auto* durnok = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
    ASSERT_NE(durnok, nullptr);
    VRegInfo* temp = h.cfg()->FindOrCreateVReg(0, 1, 0);
    IRInst* load = ScratchAccess(h, IrScratchLoad, temp, temp);
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    EXPECT_TRUE(durnok->AcceptsScratchLoad(load));
    EXPECT_TRUE(durnok->AcceptsScratchLoad(add));

    NoIndexedScratch older(h.compiler());
    EXPECT_TRUE(older.AcceptsScratchLoad(add));
    EXPECT_FALSE(older.AcceptsScratchLoad(load)); // nothing writes the address
}

// The scratch accesses index through a constant register and one
// component; a scratch store's value is a whole register; an ALU
// instruction whose sources all read in place accepts, one reading a
// moved component refuses; a non-ALU instruction always accepts.
TEST(DurnokQueries, OperandSelectorChecks) {
    FrontEndHarness h;
    VRegInfo* constant = h.cfg()->FindOrCreateVReg(13, 0, 0); // K
    VRegInfo* temp = h.cfg()->FindOrCreateVReg(0, 1, 0);
    IRInst* store = ScratchAccess(h, IrScratchStore, temp, temp);
    IRInst* load = ScratchAccess(h, IrScratchLoad, temp, temp);
    struct Case {
        IRInst* inst;
        int32_t operand;
        uint32_t selector;
        bool accepted;
    };
    const Case inTemp[] = {
        {store, 2, 0x00000000u, true}, // first byte zero: no index test
        {store, 2, 0x00000001u, false}, // indexes through a temporary
        {load, 2, 0x00000000u, true},   {load, 2, 0x01010101u, false},  {store, 1, 0x03020100u, true},
        {store, 1, 0x03020101u, false}, {store, 1, 0x04040404u, false},
    };
    for (const Case& c : inTemp)
        EXPECT_EQ(Durnok::AcceptsOperandSelector(c.inst, c.operand, c.selector), c.accepted)
            << c.inst->Opcode() << " " << c.operand << " " << std::hex << c.selector;
    store = ScratchAccess(h, IrScratchStore, temp, constant);
    load = ScratchAccess(h, IrScratchLoad, temp, constant);
    const Case inConstant[] = {
        {store, 2, 0x00000001u, true}, {load, 2, 0x01010101u, true},  {load, 2, 0x04010401u, true},
        {load, 2, 0x04040404u, true},  {load, 2, 0x01000101u, false}, // two components
        {load, 2, 0x03020100u, false},
    };
    for (const Case& c : inConstant)
        EXPECT_EQ(Durnok::AcceptsOperandSelector(c.inst, c.operand, c.selector), c.accepted)
            << c.inst->Opcode() << " " << c.operand << " " << std::hex << c.selector;

    IRInst* inPlace = IRInst::CreateTwoSource(IrAddFloat, temp, IRInst::kWriteAll, temp, IRInst::kIdentitySwizzle, temp,
                                              0x04040100u, h.compiler());
    EXPECT_TRUE(Durnok::AcceptsOperandSelector(inPlace, 1, 0x00000000u));
    IRInst* moved = IRInst::CreateTwoSource(IrAddFloat, temp, IRInst::kWriteAll, temp, IRInst::kIdentitySwizzle, temp,
                                            0x03020101u, h.compiler());
    EXPECT_FALSE(Durnok::AcceptsOperandSelector(moved, 1, IRInst::kIdentitySwizzle));
    EXPECT_TRUE(Durnok::AcceptsOperandSelector(IRInst::Create(IrFetchTextureMap, h.compiler(), false), 1, 0x00000000u));
}

} // namespace
