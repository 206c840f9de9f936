/*
 * Creates a target transform for three chip families and checks the concrete class chosen, then
 * the default answers all three share. The fixture tests instead build a two-block graph, append
 * input declarations to its entry block and search them through the transform by register range or
 * by key pair. Searches see only what was declared beforehand, so each test declares first.
 */
#include "IRTestHarness.h"
#include "SCInstInternal.h"
#include "SCArdo4Transform.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace sc;

namespace {

TEST(TargetTransform, EachFamilyTakesItsClassAndTheBaseAnswers) {
    const struct {
        uint32_t chip;
        const std::type_info& type;
    } cases[] = {{IRTestHarness::kChipFamily1, typeid(SCDurnokTransform)},
                 {IRTestHarness::kChipFamily4, typeid(SCLostramTransform)},
                 {IRTestHarness::kChipFamily7, typeid(SCArdo4Transform)}};
    for (const auto& c : cases) {
        IRTestHarness h(c.chip);
        SCTargetTransform* t = SCTargetTransform::Create(h.compiler());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(typeid(*t), c.type);
        EXPECT_FALSE(t->BuildDispatchDrawExit());
        EXPECT_FALSE(t->BuildDispatchDrawCalls());
        EXPECT_FALSE(t->BuildDispatchDrawLoop());
        EXPECT_FALSE(t->WantsStageRewrite());
        EXPECT_EQ(t->GetExitValueList(), nullptr);
        // The pointer 8 is a non-null marker that is never dereferenced; with the 5 it shows that
        // the first query really overwrites both fields.
        SCValueRange a{reinterpret_cast<SCInst*>(8), 5}, b = a;
        t->GetValueRangeA(a);
        t->GetValueRange(b, 0);
        EXPECT_EQ(a.inst, nullptr);
        EXPECT_EQ(a.value, 0);
        EXPECT_EQ(b.value, -1) << "the two range queries answer differently";
        EXPECT_EQ(t->GetEntryInsertPoint(), nullptr);
        SCInst* marker = SCInst::Create(h.compiler(), 824);
        t->SetEntryInsertPoint(marker);
        t->SetAuxInst(marker);
        EXPECT_EQ(t->GetEntryInsertPoint(), marker);
        EXPECT_EQ(t->GetAuxInst(), marker);
    }
}

class InputDecls : public ::testing::Test {
protected:
    InputDecls() : entry(h.Graph(2, {{0, 1}})[0]), t(*SCTargetTransform::Create(h.compiler())) {}
    // `size` is in bytes, four to a register: first 2 with size 16 covers s2-s5.
    SCInst* Decl(uint32_t kind, int32_t first, int size, uint32_t keyA = 0, uint32_t keyB = 0) {
        auto* d = static_cast<SCInstInternalOp0*>(SCInst::Create(h.compiler(), 297));
        d->SetDst(0, kind, first, size);
        d->op0ArgA = keyA;
        d->op0ArgB = keyB;
        return h.Add(entry, d);
    }

    // Must stay declared before `entry` and `t`, whose initialisers use it.
    IRTestHarness h;
    SCBlock* entry;
    SCTargetTransform& t;
};

TEST_F(InputDecls, CoveringSearchMatchesKindAndRange) {
    SCInst* scalar = Decl(OPERAND_SCALAR_REG, 2, 16);
    SCInst* vector = Decl(OPERAND_VECTOR_REG, 4, 8);
    // No hit can yield -7, so it shows whether the offset was written. A hit stores the distance
    // from the declaration's first register: 3 - 2 = 1.
    int32_t offset = -7;
    EXPECT_EQ(t.FindInputDeclCovering(3, 2, true, &offset), scalar);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(t.FindInputDeclCovering(3, 2, false, &offset), nullptr) << "no vector declaration holds v3";
    EXPECT_EQ(t.FindInputDeclCovering(5, 1, false, &offset), vector);
    EXPECT_EQ(offset, 1);
    offset = -7;
    EXPECT_EQ(t.FindInputDeclCovering(5, 2, false, &offset), nullptr) << "v4-v5 ends before v6";
    EXPECT_EQ(offset, -7) << "a miss leaves the offset alone";
    EXPECT_EQ(t.FindInputDeclCovering(5, 1, true, &offset), scalar) << "s2-s5 holds s5, the last one";
    EXPECT_EQ(t.FindInputDeclCovering(6, 1, true, &offset), nullptr);
}

TEST_F(InputDecls, KeySearchFindsTheFirstMatch) {
    Decl(OPERAND_SCALAR_REG, 0, 4, 44, 1);
    SCInst* first = Decl(OPERAND_SCALAR_REG, 1, 4, 45, 0);
    // Same keys as `first` but a later register, so returning the last match would fail.
    Decl(OPERAND_SCALAR_REG, 2, 4, 45, 0);
    EXPECT_EQ(t.FindInputDeclByKey(45, 0), first);
    EXPECT_EQ(t.FindInputDeclByKey(46, 0), nullptr);
}

} // namespace
