#include "SCSCCVN.h"

#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "CFRegion.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

using namespace sc;

namespace {

constexpr uint32_t kReader = 540;

// A source of a built instruction: another instruction's result, an
// operand, or an immediate.
struct Src {
    Src(SCInst* inst) : op(inst->GetDst(0)) {}
    Src(SCOperand* operand) : op(operand) {}
    Src(int value) : imm(static_cast<uint32_t>(value)) {}
    Src(uint32_t value) : imm(value) {}
    SCOperand* op = nullptr;
    uint32_t imm = 0;
};

// One block numbered once. Inputs are vector registers a case may give a
// range or known bytes before the numbering.
class NumberedBlock {
public:
    NumberedBlock() { block_ = h.Graph(1, {})[0]; }

    // Register n of the size, one operand however often it is asked for.
    SCOperand* Input(int32_t n, uint16_t size = 4) {
        SCOperand*& op = inputs_[{n, size}];
        if (op == nullptr) op = InputRegister(h.compiler(), n, size);
        return op;
    }
    SC_SCCVN& VN() {
        if (!vn_) vn_ = std::make_unique<SC_SCCVN>(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
        return *vn_;
    }
    void Range(SCOperand* op, uint64_t low, uint64_t high, uint32_t zeros = 0) {
        SC_ValueInfo* info = VN().MakeValueInfo(op);
        info->hasRange = true;
        info->low = low;
        info->high = high;
        info->knownZeroBits = zeros;
    }
    SCInst* Op(uint32_t opcode, std::initializer_list<Src> sources, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
        SCInst* inst = h.Add(block_, h.Def(opcode, kind, size));
        uint32_t i = 0;
        for (const Src& s : sources) {
            if (s.op != nullptr)
                inst->SetSrcOperand(i, s.op);
            else
                inst->SetSrcImmed(i, s.imm);
            ++i;
        }
        return inst;
    }
    // A reader the graph keeps, so what it reads is observed afterwards.
    SCInst* Keep(std::initializer_list<Src> sources) {
        SCInst* reader = Op(kReader, sources);
        h.cfg().FindOrAddInstById(reader);
        return reader;
    }
    void Number() {
        VN().NumberAll();
        EXPECT_EQ(h.cfg().Verify(), "");
    }
    std::string Dump() { return DumpIR(h.cfg()); }
    // The kept readers' values for inputs v0 = a, v1 = b.
    std::vector<uint64_t> Evaluate(const std::vector<SCInst*>& kept, uint32_t a, uint32_t b) {
        SCEvaluator e;
        e.SetRegister(0, a);
        e.SetRegister(1, b);
        EXPECT_TRUE(e.Run(h.cfg())) << e.Error();
        std::vector<uint64_t> values;
        for (SCInst* k : kept)
            for (uint32_t s = 0; s < k->SrcSlotCount(); ++s) {
                uint64_t v = 0;
                EXPECT_TRUE(e.ReadSource(*k, s, v));
                values.push_back(v);
            }
        return values;
    }

    IRTestHarness h;
    SCBlock* block_ = nullptr;

private:
    std::unique_ptr<SC_SCCVN> vn_;
    std::map<std::pair<int32_t, uint16_t>, SCOperand*> inputs_;
};

class Simplification : public ::testing::Test, protected NumberedBlock {};

// A move of a whole value into a temporary of its register file, or of an
// immediate, is the value; a move between files, a modified one, one of
// part of a value or an immediate lane mask (no reader takes one) stays.
TEST_F(Simplification, AMoveOfAWholeValueIsTheValue) {
    struct Case {
        const char* name;
        uint32_t opcode;
        uint32_t sourceKind; // 0: an immediate
        uint32_t dstKind;
        bool negate;
        uint16_t offset;
        bool forwarded;
    };
    const Case cases[] = {
        {"vector copy", 824, OPERAND_VECTOR_TEMP, OPERAND_VECTOR_TEMP, false, 0, true},
        {"scalar copy", 447, OPERAND_SCALAR_TEMP, OPERAND_SCALAR_TEMP, false, 0, true},
        {"immediate", 824, 0, OPERAND_VECTOR_TEMP, false, 0, true},
        {"scalar value into a vector register", 824, OPERAND_SCALAR_TEMP, OPERAND_VECTOR_TEMP, false, 0, false},
        {"negated", 824, OPERAND_VECTOR_TEMP, OPERAND_VECTOR_TEMP, true, 0, false},
        {"second dword", 824, OPERAND_VECTOR_TEMP, OPERAND_VECTOR_TEMP, false, 4, false},
        {"immediate lane mask", 448, 0, OPERAND_LANE_MASK_TEMP, false, 0, false},
    };
    for (const Case& c : cases) {
        NumberedBlock p;
        SCInst* value = nullptr;
        if (c.sourceKind != 0) {
            value = p.h.Add(p.block_, p.h.Def(c.sourceKind == OPERAND_VECTOR_TEMP ? 307u : 447u, c.sourceKind,
                                              c.sourceKind == OPERAND_VECTOR_TEMP ? 8 : 4));
            value->SetSrcOperand(0, p.Input(0));
            if (c.sourceKind == OPERAND_VECTOR_TEMP) value->SetSrcOperand(1, p.Input(1));
        }
        SCInst* move = p.h.Add(p.block_, p.h.Def(c.opcode, c.dstKind));
        if (value != nullptr)
            move->SetSrcOperandSub(0, value->GetDst(0), c.offset, 4, p.h.compiler(), 0);
        else
            move->SetSrcImmed(0, 0x1234);
        if (c.negate) move->AsVectorAlu()->negMask = 1;
        SCInst* reader = p.Keep({move, p.Input(2)});
        p.Number();
        EXPECT_EQ(move->IsLinked(), !c.forwarded) << c.name;
        const SCOperand* read = reader->GetSrcOperand(0);
        if (!c.forwarded)
            EXPECT_EQ(read, move->GetDst(0)) << c.name;
        else if (value != nullptr)
            EXPECT_EQ(read, value->GetDst(0)) << c.name;
        else
            EXPECT_TRUE(read->IsImmediate() && read->payload == 0x1234u) << c.name;
    }
}

// Two whole dwords of one value, in order, are the value; the other order
// is a new value.
TEST_F(Simplification, ACombineOfOneValueInOrderIsTheValue) {
    for (bool inOrder : {true, false}) {
        NumberedBlock p;
        SCInst* wide = p.Op(307, {p.Input(0), p.Input(1)}, OPERAND_VECTOR_TEMP, 8);
        SCInst* combine = p.h.Add(p.block_, p.h.Def(307, OPERAND_VECTOR_TEMP, 8));
        combine->SetSrcOperandSub(0, wide->GetDst(0), inOrder ? 0 : 4, 4, p.h.compiler(), 0);
        combine->SetSrcOperandSub(1, wide->GetDst(0), inOrder ? 4 : 0, 4, p.h.compiler(), 0);
        SCInst* reader = p.Keep({combine});
        p.Number();
        EXPECT_EQ(combine->IsLinked(), !inOrder) << inOrder;
        EXPECT_EQ(reader->GetSrcOperand(0), inOrder ? wide->GetDst(0) : combine->GetDst(0)) << inOrder;
    }
}

// A combine of two immediates stays and records its constant; a dword read
// of it becomes an immediate, the whole value is still read from the
// register.
TEST_F(Simplification, ACombineOfImmediatesRecordsItsConstant) {
    SCInst* combine = Op(307, {1, 2}, OPERAND_VECTOR_TEMP, 8);
    SCInst* part = h.Add(block_, h.Def(kReader));
    part->SetSrcOperandSub(0, combine->GetDst(0), 4, 4, h.compiler(), 0);
    part->SetSrcImmed(1, 0);
    h.cfg().FindOrAddInstById(part);
    SCInst* whole = Keep({combine});
    Number();
    EXPECT_TRUE(combine->IsLinked());
    const SC_ValueInfo* info = VN().ValueInfo(combine->GetDst(0));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isConstant);
    EXPECT_EQ(info->constant[0], 0x200000001ull);
    EXPECT_TRUE(part->GetSrcOperand(0)->IsImmediate());
    EXPECT_EQ(part->GetSrcOperand(0)->payload & 0xffffffffu, 2u);
    EXPECT_EQ(whole->GetSrcOperand(0), combine->GetDst(0));
}

// Reads of part of a 16-byte value whose bytes are known: a dword at a
// dword step is its bytes, one at byte 6 stays a register read.
TEST_F(Simplification, PartReadsOfKnownBytesBecomeImmediates) {
    struct Case {
        uint16_t offset;
        uint16_t size;
        std::optional<uint64_t> immediate;
    };
    const Case cases[] = {{8, 4, 0x0b0a0908u},           {12, 4, 0x0f0e0d0cu}, {6, 4, std::nullopt},
                          {8, 8, 0x0f0e0d0c0b0a0908ull}, {3, 1, 0x03u},        {6, 2, 0x0706u}};
    for (const Case& c : cases) {
        NumberedBlock p;
        SCOperand* known = p.Input(0, 16);
        SC_ValueInfo* info = p.VN().MakeValueInfo(known);
        info->isConstant = true;
        info->size = 16;
        info->constant[0] = 0x0706050403020100ull;
        info->constant[1] = 0x0f0e0d0c0b0a0908ull;
        SCInst* reader = p.h.Add(p.block_, p.h.Def(kReader));
        reader->SetSrcOperandSub(0, known, c.offset, c.size, p.h.compiler(), 0);
        p.h.cfg().FindOrAddInstById(reader);
        p.Number();
        const SCOperand* read = reader->GetSrcOperand(0);
        EXPECT_EQ(read->IsImmediate(), c.immediate.has_value()) << c.offset << "/" << c.size;
        if (c.immediate && read->IsImmediate()) EXPECT_EQ(read->payload, *c.immediate) << c.offset << "/" << c.size;
    }
}

// (x + 3) * 4 is x * 4 + 12 and (x + 3) << 2 is (x << 2) + 12, in either
// order of the shift's sources; a negative factor and an add without a
// constant are left. Every program computes what it did.
TEST_F(Simplification, AConstantFactorIsDistributedOverAnAdd) {
    struct Case {
        const char* name;
        uint32_t opcode;
        int constant;
        bool constantFirst;
        bool addOfRegisters;
        const char* after; // null: no change
    };
    const Case cases[] = {
        {"multiply", 844, 4, false, false,
         "B0:\n  t0 = op545 v0, #0x3\n  t3 = op844 v0, #0x4\n  t1 = op545 t3, #0xc\n  t2 = op540 t1, v1\n"},
        {"shift, value first", 741, 2, false, false,
         "B0:\n  t0 = op545 v0, #0x3\n  t3 = op741 v0, #0x2\n  t1 = op545 t3, #0xc\n  t2 = op540 t1, v1\n"},
        {"shift, count first", 737, 2, true, false,
         "B0:\n  t0 = op545 v0, #0x3\n  t3 = op737 #0x2, v0\n  t1 = op545 t3, #0xc\n  t2 = op540 t1, v1\n"},
        {"negative factor", 844, -4, false, false, nullptr},
        {"add of two registers", 844, 4, false, true, nullptr},
    };
    for (const Case& c : cases) {
        NumberedBlock p;
        SCInst* add = c.addOfRegisters ? p.Op(545, {p.Input(0), p.Input(1)}) : p.Op(545, {p.Input(0), 3});
        SCInst* scaled = c.constantFirst ? p.Op(c.opcode, {c.constant, add}) : p.Op(c.opcode, {add, c.constant});
        SCInst* reader = p.Keep({scaled, p.Input(1)});
        const std::string before = p.Dump();
        std::vector<std::vector<uint64_t>> values;
        for (uint32_t x : {0u, 7u, 0x7fffffffu, 0xfffffffdu}) values.push_back(p.Evaluate({reader}, x, 1));
        p.Number();
        EXPECT_EQ(p.Dump(), c.after != nullptr ? std::string(c.after) : before) << c.name;
        uint32_t i = 0;
        for (uint32_t x : {0u, 7u, 0x7fffffffu, 0xfffffffdu})
            EXPECT_EQ(p.Evaluate({reader}, x, 1), values[i++]) << c.name << " at " << x;
    }
}

// A multiply of values known to fit 24 bits takes the 24-bit form: at least
// eight known leading zeros on both sides; seven, or a power-of-two factor,
// leave it.
TEST_F(Simplification, AMultiplyOfNarrowValuesTakesTheNarrowForm) {
    struct Case {
        const char* name;
        uint32_t mask0;
        uint32_t mask1; // 0: the immediate 3
        uint32_t opcode;
        uint32_t expected;
    };
    const Case cases[] = {
        {"16 and 16 bits", 0xffffu, 0xffffu, 844, 846},
        {"24 bits and a constant", 0xffffffu, 0, 844, 846},
        {"25 bits", 0x1ffffffu, 0xffffu, 844, 844},
        {"a 24-bit signed multiply of unsigned values", 0xffffu, 0x7fffffu, 839, 846},
        {"power of two", 0xffffu, 1u << 31, 844, 844},
    };
    for (const Case& c : cases) {
        NumberedBlock p;
        // An and bounds its result only by what is known of both sources.
        p.Range(p.Input(0), 0, 0xffffffffu);
        p.Range(p.Input(1), 0, 0xffffffffu);
        SCInst* a = p.Op(553, {p.Input(0), c.mask0});
        SCInst* m = c.mask1 == 0          ? p.Op(c.opcode, {a, 3})
                    : c.mask1 == 1u << 31 ? p.Op(c.opcode, {a, 16})
                                          : p.Op(c.opcode, {a, p.Op(553, {p.Input(1), c.mask1})});
        SCInst* reader = p.Keep({m, p.Input(1)});
        const auto before = p.Evaluate({reader}, 0xabcdef12u, 0x12345678u);
        p.Number();
        const SCInst* product = reader->GetSrcOperand(0)->Definer();
        ASSERT_NE(product, nullptr) << c.name;
        EXPECT_EQ(product->opcode, c.expected) << c.name;
        EXPECT_EQ(p.Evaluate({reader}, 0xabcdef12u, 0x12345678u), before) << c.name;
    }
}

// The constant parts of a data-share address move into the offset field
// while the rest is known to stay below 0xFFFF0000 and the field can hold
// the sum.
TEST_F(Simplification, ConstantAddressPartsMoveIntoTheDataShareOffset) {
    struct Case {
        const char* name;
        std::optional<uint64_t> high; // the range's high bound of y, none: unbounded
        uint32_t inner;
        uint32_t outer;
        uint32_t offset; // the field after, with the address y when it changed
        bool changed;
    };
    const Case cases[] = {
        {"(y + 16) + 8", 0xFFFEFFEFu, 16, 8, 24, true},
        {"y unbounded", std::nullopt, 16, 8, 0, false},
        {"y + 16 may reach 0xFFFF0000", 0xFFFEFFF0u, 16, 8, 0, false},
        {"the field's last value", 0xFFu, 0xFFF0u, 0xF, 0xFFFF, true},
        {"one past it: only the outer add", 0xFFu, 0xFFF1u, 0xF, 0xF, true},
    };
    for (const Case& c : cases) {
        NumberedBlock p;
        SCOperand* y = p.Input(0);
        if (c.high) p.Range(y, 0, *c.high);
        SCInst* inner = p.Op(545, {y, c.inner});
        SCInst* outer = p.Op(545, {inner, c.outer});
        SCInst* load = p.h.Add(p.block_, p.h.Def(113));
        load->SetSrcOperand(0, outer->GetDst(0));
        p.h.cfg().FindOrAddInstById(load);
        p.Number();
        auto* ds = static_cast<SCInstDataShare*>(load);
        EXPECT_EQ(ds->offset0, c.offset) << c.name;
        const SCOperand* expected = !c.changed ? outer->GetDst(0) : c.offset == 0xF ? inner->GetDst(0) : y;
        EXPECT_EQ(load->GetSrcOperand(0), expected) << c.name;
    }
}

// A scalar compare-select of two known values is a move of the source the
// condition picks.
TEST_F(Simplification, ACompareSelectOfKnownValuesIsAMove) {
    struct Case {
        uint32_t opcode;
        uint32_t a, b, condition;
        uint32_t chosen;
    };
    const Case cases[] = {{384, 2, 3, 5, 2},
                          {384, 3, 2, 5, 3},
                          {384, 0xffffffffu, 1, 5, 2},
                          {386, 0xffffffffu, 1, 5, 3},
                          {386, 4, 4, 1, 2}};
    for (const Case& c : cases) {
        NumberedBlock p;
        SCInst* select = p.Op(c.opcode, {c.a, c.b, p.Input(0), p.Input(1)}, OPERAND_SCALAR_TEMP);
        static_cast<SCInstScalarOpc*>(select)->compareCondition = c.condition;
        SCInst* reader = p.Keep({select});
        p.Number();
        const SCInst* move = reader->GetSrcOperand(0)->Definer();
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->opcode, 447u) << c.a << " " << c.b;
        EXPECT_EQ(move->GetSrcOperand(0)->number, c.chosen == 2 ? 0 : 1) << c.a << " " << c.b;
        EXPECT_FALSE(select->IsLinked());
    }
}

// Integer operations on immediates are folded and their readers read the
// result; a float add is not evaluated.
TEST_F(Simplification, ConstantOperationsAreFolded) {
    struct Case {
        uint32_t opcode;
        uint32_t a, b;
        std::optional<uint32_t> result;
    };
    const Case cases[] = {{545, 3, 4, 7u},         {844, 0x10000, 0x10001, 0x10000u}, {741, 1, 33, 2u},
                          {745, 4, 0x80, 8u},      {553, 0xf0, 0x3c, 0x30u},          {813, 5, 0xffffffffu, 5u},
                          {540, 0x3f800000, 0, {}}};
    for (const Case& c : cases) {
        NumberedBlock p;
        SCInst* op = p.Op(c.opcode, {c.a, c.b});
        SCInst* reader = p.Keep({op, p.Input(0)});
        p.Number();
        EXPECT_EQ(op->IsLinked(), !c.result.has_value()) << c.opcode;
        if (c.result) {
            ASSERT_TRUE(reader->GetSrcOperand(0)->IsImmediate()) << c.opcode;
            EXPECT_EQ(reader->GetSrcOperand(0)->payload, *c.result) << c.opcode;
        }
    }
    // With a carry the add stays and records both results: its readers of
    // the carry take no immediate mask.
    NumberedBlock p;
    SCInst* add = p.h.Add(p.block_, p.h.Def(537));
    add->SetDst(1, OPERAND_LANE_MASK_TEMP, 0, 8);
    add->SetSrcImmed(0, 0xffffffffu);
    add->SetSrcImmed(1, 2);
    SCInst* reader = p.Keep({add});
    SCInst* carry = p.Keep({p.Input(0)});
    carry->SetSrcOperand(1, add->GetDst(1));
    p.Number();
    EXPECT_TRUE(add->IsLinked());
    EXPECT_EQ(reader->GetSrcOperand(0), add->GetDst(0));
    const SC_ValueInfo* sum = p.VN().ValueInfo(add->GetDst(0));
    const SC_ValueInfo* out = p.VN().ValueInfo(add->GetDst(1));
    ASSERT_TRUE(sum != nullptr && out != nullptr);
    EXPECT_TRUE(sum->isConstant && out->isConstant);
    EXPECT_EQ(sum->constant[0], 1u);
    EXPECT_EQ(out->constant[0], ~0ull) << "the carry out is set in every lane";
}

// An internal compare-and-branch of two immediates becomes a branch on its
// outcome; a condition code outside 1-6 is left.
TEST_F(Simplification, ACompareAndBranchOfImmediatesBranchesOnItsOutcome) {
    struct Case {
        uint32_t opcode, a, b, condition;
        std::optional<uint32_t> outcome;
    };
    const Case cases[] = {{291, 2, 3, 5, 1u},
                          {291, 3, 2, 5, 0u},
                          {289, 0xffffffffu, 0, 5, 1u},
                          {291, 0xffffffffu, 0, 5, 0u},
                          {291, 2, 3, 7, {}}};
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
        SCInst* branch = SCInst::Create(h.compiler(), c.opcode);
        branch->SetSrcImmed(0, c.a);
        branch->SetSrcImmed(1, c.b);
        branch->SetSrcBlock(2, b[1]);
        branch->AsInternalCF()->condition = c.condition;
        h.Add(b[0], branch);
        SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
        vn.NumberAll();
        if (!c.outcome) {
            EXPECT_EQ(branch->opcode, c.opcode);
            continue;
        }
        EXPECT_EQ(branch->opcode, 286u) << c.a << " " << c.b;
        EXPECT_EQ(branch->GetCondition(), 0u);
        ASSERT_EQ(branch->SrcSlotCount(), 2u);
        EXPECT_EQ(branch->GetSrcOperand(0)->payload, *c.outcome) << c.a << " " << c.b;
        EXPECT_EQ(branch->GetSrcOperand(1)->Block(), b[1]) << "the target stays";
    }
}

// A phi whose inputs are one value at one place (the phi itself around a
// loop counting as that value) is the value; one whose inputs are one
// constant is the constant, an undefined input aside. Anything else stays.
TEST_F(Simplification, APhiOfOneValueIsTheValue) {
    enum class Input { kValue, kValueAtFour, kOther, kPhi, kSeven, kEight, kUndefined };
    struct Case {
        const char* name;
        Input second;
        Input first;
        bool forwarded;
    };
    const Case cases[] = {
        {"one value twice", Input::kValue, Input::kValue, true},
        {"the phi itself", Input::kPhi, Input::kValue, true},
        {"another dword of the value", Input::kValueAtFour, Input::kValue, false},
        {"another value", Input::kOther, Input::kValue, false},
        {"one constant twice", Input::kSeven, Input::kSeven, true},
        {"a constant and an undefined value", Input::kUndefined, Input::kSeven, true},
        {"two constants", Input::kEight, Input::kSeven, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 4}});
        SCInst* value = h.Add(b[0], h.Def(307, OPERAND_VECTOR_TEMP, 8));
        value->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        value->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
        SCInst* other = h.Add(b[0], h.Def(kReader, OPERAND_VECTOR_TEMP, 4));
        other->SetSrcOperand(0, InputRegister(h.compiler(), 2, 4));
        other->SetSrcOperand(1, InputRegister(h.compiler(), 3, 4));
        SCInst* undefined = h.Add(b[0], h.Def(325));
        SCInst* phi = h.Def(311);
        b[3]->Prepend(phi);
        phi->block = b[3];
        const auto set = [&](uint32_t slot, Input in) {
            switch (in) {
            case Input::kValue: phi->SetSrcOperandSub(slot, value->GetDst(0), 0, 4, h.compiler(), 0); break;
            case Input::kValueAtFour: phi->SetSrcOperandSub(slot, value->GetDst(0), 4, 4, h.compiler(), 0); break;
            case Input::kOther: phi->SetSrcOperand(slot, other->GetDst(0)); break;
            case Input::kPhi: phi->SetSrcOperand(slot, phi->GetDst(0)); break;
            case Input::kSeven: phi->SetSrcImmed(slot, 7); break;
            case Input::kEight: phi->SetSrcImmed(slot, 8); break;
            case Input::kUndefined: phi->SetSrcOperand(slot, undefined->GetDst(0)); break;
            }
        };
        set(0, c.first);
        set(1, c.second);
        set(2, c.second);
        SCInst* reader = h.Add(b[3], h.Def(kReader));
        reader->SetSrcOperand(0, phi->GetDst(0));
        reader->SetSrcOperand(1, InputRegister(h.compiler(), 4, 4));
        h.cfg().FindOrAddInstById(reader);
        SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
        vn.NumberAll();
        EXPECT_EQ(h.cfg().Verify(), "") << c.name;
        EXPECT_EQ(phi->IsLinked(), !c.forwarded) << c.name;
        if (!c.forwarded) continue;
        const SCOperand* read = reader->GetSrcOperand(0);
        if (c.first == Input::kSeven) {
            ASSERT_TRUE(read->IsImmediate()) << c.name;
            EXPECT_EQ(read->payload, 7u) << c.name;
        } else {
            EXPECT_EQ(read, value->GetDst(0)) << c.name;
            EXPECT_EQ(reader->SrcSubLoc(0), 0u) << c.name;
        }
    }
}

// A phi of one constant that its inputs hold in registers, each made on its
// own path, becomes a move of the constant (its readers then read the
// immediate); inputs of two constants stay a phi.
TEST_F(Simplification, APhiOfOneConstantInRegistersIsAMoveOfIt) {
    for (const uint32_t high : {2u, 3u}) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCInst* left = h.Add(b[1], h.Def(307, OPERAND_SCALAR_TEMP, 8));
        left->SetSrcImmed(0, 1);
        left->SetSrcImmed(1, 2);
        SCInst* right = h.Add(b[2], h.Def(307, OPERAND_SCALAR_TEMP, 8));
        right->SetSrcImmed(0, 1);
        right->SetSrcImmed(1, high);
        SCInst* phi = h.Def(311, OPERAND_SCALAR_TEMP, 8);
        b[3]->Prepend(phi);
        phi->block = b[3];
        phi->SetSrcOperand(0, left->GetDst(0));
        phi->SetSrcOperand(1, right->GetDst(0));
        SCInst* reader = h.Add(b[3], h.Def(kReader));
        reader->SetSrcOperand(0, phi->GetDst(0));
        reader->SetSrcOperand(1, InputRegister(h.compiler(), 4, 4));
        h.cfg().FindOrAddInstById(reader);
        SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
        vn.NumberAll();
        EXPECT_EQ(h.cfg().Verify(), "") << high;
        EXPECT_EQ(phi->IsLinked(), high != 2) << high;
        const SCOperand* read = reader->GetSrcOperand(0);
        if (high == 2) {
            ASSERT_TRUE(read->IsImmediate());
            EXPECT_EQ(read->payload, 0x200000001ull);
            for (SCInst* i = b[3]->FirstInst(); i != nullptr; i = i->NextInBlock()) EXPECT_NE(i->opcode, 311u);
        } else {
            EXPECT_EQ(read, phi->GetDst(0));
        }
    }
}

// A move into the register M0 places past its first destination, M0 known:
// the element it writes is the moved value, every other the value read for
// it; the instruction stays. With M0 unknown its readers read its results.
TEST_F(Simplification, ARelativeWriteOfAKnownPlaceForwardsItsElements) {
    for (const bool known : {true, false}) {
        NumberedBlock p;
        SCInst* write = p.h.Add(p.block_, p.h.Def(820));
        write->SetDst(0, OPERAND_VECTOR_TEMP, 900, 4);
        for (uint32_t i = 1; i <= 3; ++i) write->SetDst(i, OPERAND_VECTOR_TEMP, static_cast<int32_t>(900 + i), 4);
        write->SetSrcOperand(0, p.Input(0));
        if (known)
            write->SetSrcImmed(1, 2);
        else
            write->SetSrcOperand(1, p.Input(1));
        for (uint32_t i = 1; i <= 3; ++i) write->SetSrcOperand(i + 1, p.Input(static_cast<int32_t>(10 + i)));
        SCInst* reader = p.Keep({write->GetDst(1), write->GetDst(2), write->GetDst(3)});
        p.Number();
        EXPECT_TRUE(write->IsLinked()) << known;
        for (uint32_t i = 1; i <= 3; ++i) {
            const SCOperand* expected = !known   ? write->GetDst(i)
                                        : i == 2 ? p.Input(0)
                                                 : p.Input(static_cast<int32_t>(10 + i));
            EXPECT_EQ(reader->GetSrcOperand(i - 1), expected) << known << " element " << i;
        }
    }
}

// The integer identities with one known source or two reads of one value:
// the result is the other source, the fixed constant, or zero; a float add
// of 0, a clamped add, a count of 32 and a known source on the count-less
// side stay. Every program computes what it did before.
TEST_F(Simplification, IntegerIdentitiesForwardTheResult) {
    enum class Result { kValue, kConstant, kStays };
    constexpr int kX = -1; // the value x in that source
    struct Case {
        const char* name;
        uint32_t opcode;
        int64_t src0;
        int64_t src1;
        Result result;
        uint32_t constant;
        bool clamp;
    };
    const Case cases[] = {
        {"x + 0", 545, kX, 0, Result::kValue, 0, false},
        {"0 + x", 543, 0, kX, Result::kValue, 0, false},
        {"x + 1", 545, kX, 1, Result::kStays, 0, false},
        {"x + 0 clamped", 543, kX, 0, Result::kStays, 0, true},
        {"x - 0", 965, kX, 0, Result::kValue, 0, false},
        {"0 - x", 965, 0, kX, Result::kStays, 0, false},
        {"x - x", 965, kX, kX, Result::kConstant, 0, false},
        {"x & ~0", 553, kX, 0xffffffff, Result::kValue, 0, false},
        {"0 & x", 553, 0, kX, Result::kConstant, 0, false},
        {"x & x", 553, kX, kX, Result::kValue, 0, false},
        {"x | 0", 851, kX, 0, Result::kValue, 0, false},
        {"x | ~0", 851, kX, 0xffffffff, Result::kConstant, 0xffffffff, false},
        {"x ^ 0", 998, 0, kX, Result::kValue, 0, false},
        {"x ^ x", 998, kX, kX, Result::kConstant, 0, false},
        {"x << 0", 741, kX, 0, Result::kValue, 0, false},
        {"x << 32", 741, kX, 32, Result::kStays, 0, false},
        {"0 << x", 741, 0, kX, Result::kStays, 0, false},
        {"x >> 0, count first", 745, 0, kX, Result::kValue, 0, false},
        {"x >> 0 signed, count first", 556, 0, kX, Result::kValue, 0, false},
        {"x >> 0 signed", 559, kX, 0, Result::kValue, 0, false},
        {"x * 1", 844, 1, kX, Result::kValue, 0, false},
        {"x * 0", 844, kX, 0, Result::kConstant, 0, false},
        {"x * 2", 844, kX, 2, Result::kStays, 0, false},
        {"float x + 0", 540, kX, 0, Result::kStays, 0, false},
    };
    for (const Case& c : cases) {
        NumberedBlock p;
        SCInst* x = p.Op(545, {p.Input(0), p.Input(1)});
        const auto src = [&](int64_t v) { return v == kX ? Src(x) : Src(static_cast<uint32_t>(v)); };
        SCInst* inst = p.Op(c.opcode, {src(c.src0), src(c.src1)});
        if (c.clamp) inst->AsVectorAlu()->SetClamp(true);
        SCInst* reader = p.Keep({inst, p.Input(2)});
        const std::vector<uint64_t> before = p.Evaluate({reader}, 0x12345678, 0x0f0f0f0f);
        p.Number();
        EXPECT_EQ(p.Evaluate({reader}, 0x12345678, 0x0f0f0f0f), before) << c.name;
        EXPECT_EQ(inst->IsLinked(), c.result == Result::kStays) << c.name;
        const SCOperand* read = reader->GetSrcOperand(0);
        switch (c.result) {
        case Result::kValue: EXPECT_EQ(read, x->GetDst(0)) << c.name; break;
        case Result::kConstant:
            ASSERT_TRUE(read->IsImmediate()) << c.name;
            EXPECT_EQ(read->payload & 0xffffffffu, c.constant) << c.name;
            break;
        case Result::kStays: EXPECT_EQ(read, inst->GetDst(0)) << c.name; break;
        }
    }
}

// A kill that always fires in an arm of an if becomes a kill on the if's
// condition, the way that leads to the arm; one that never fires, or one
// in a block neither arm leads to, stays.
TEST_F(Simplification, AKillInAnArmKillsOnTheIfsCondition) {
    struct Case {
        const char* name;
        uint32_t branch;
        uint32_t kill;
        uint32_t constant;
        int block;
        uint32_t expected; // 0: unchanged
    };
    const Case cases[] = {
        {"then arm of a non-zero test", 284, 299, 1, 1, 299}, {"else arm of a non-zero test", 284, 299, 1, 2, 300},
        {"then arm of a zero test", 283, 300, 0, 1, 300},     {"else arm of a zero test", 283, 300, 0, 2, 299},
        {"a kill that never fires", 284, 299, 0, 1, 0},       {"the join", 284, 299, 1, 3, 0},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}});
        auto* region = ir::NewInArena<IfThenElse>(ir::InstArena(h.compiler()), b[0], b[3]);
        for (int i : {1, 2, 3}) b[i]->region = region;
        SCInst* x = h.Add(b[0], h.Def(kReader));
        x->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        x->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
        SCInst* branch = SCInst::Create(h.compiler(), c.branch);
        branch->SetSrcOperand(0, x->GetDst(0));
        h.Add(b[0], branch);
        SCInst* kill = SCInst::Create(h.compiler(), c.kill);
        kill->SetSrcImmed(0, c.constant);
        h.Add(b[c.block], kill);
        h.cfg().FindOrAddInstById(kill);
        SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
        vn.NumberAll();
        EXPECT_EQ(kill->opcode, c.expected != 0 ? c.expected : c.kill) << c.name;
        EXPECT_EQ(kill->GetSrcOperand(0) == x->GetDst(0), c.expected != 0) << c.name;
    }
}

class ValueRanges : public ::testing::Test {};

// The ranges and known leading zeros the rules record, from the edges the
// rules are defined by. A source range of {0, 0} in a case means no range.
TEST_F(ValueRanges, BoundsFollowTheSourcesBounds) {
    struct Bound {
        uint64_t low, high;
    };
    struct Case {
        const char* name;
        uint32_t opcode;
        std::optional<Bound> r0, r1; // ranges of v0 and v1
        std::optional<uint32_t> i0, i1, i2; // immediates in place of v0, v1; source 2
        std::optional<Bound> expected;
        uint32_t zeros;
    };
    const Case cases[] = {
        {"and of an unknown register", 553, {}, {}, {}, 0xffu, {}, {}, 0},
        {"and of [0, 1000]", 553, Bound{0, 1000}, {}, {}, 0xffu, {}, Bound{0, 255}, 24},
        {"add of [10, 20] and 5", 545, Bound{10, 20}, {}, {}, 5u, {}, Bound{15, 25}, 0},
        {"add of [10, 20] and -5", 545, Bound{10, 20}, {}, {}, static_cast<uint32_t>(-5), {}, Bound{5, 15}, 0},
        {"add of [0, 20] and -5 wraps", 545, Bound{0, 20}, {}, {}, static_cast<uint32_t>(-5), {}, {}, 0},
        {"add past 32 bits", 545, Bound{0, 0xfffffff0u}, {}, {}, 0x20u, {}, {}, 0},
        {"multiply of [2, 3] and [4, 5]", 844, Bound{2, 3}, Bound{4, 5}, {}, {}, {}, Bound{8, 15}, 0},
        {"multiply past 32 bits", 844, Bound{0, 0x10000}, Bound{0, 0x10000}, {}, {}, {}, {}, 0},
        {"multiply by a negative immediate", 844, Bound{2, 3}, {}, {}, static_cast<uint32_t>(-1), {}, {}, 0},
        {"signed subtract", 492, Bound{10, 20}, Bound{1, 2}, {}, {}, {}, Bound{8, 19}, 0},
        {"signed subtract below zero", 492, Bound{0, 5}, Bound{10, 20}, {}, {}, {}, {}, 0},
        {"shift right, count first", 745, {}, Bound{16, 64}, 2u, {}, {}, Bound{4, 16}, 0},
        {"shift right by a count past 31", 745, Bound{0, 40}, Bound{16, 64}, {}, {}, {}, {}, 0},
        {"shift right, value first", 748, Bound{16, 64}, Bound{1, 2}, {}, {}, {}, Bound{4, 32}, 0},
        {"or", 851, Bound{0, 1}, Bound{0, 2}, {}, {}, {}, Bound{0, 3}, 0},
        {"or of [4, 5] and [0, 9]", 851, Bound{4, 5}, Bound{0, 9}, {}, {}, {}, Bound{4, 15}, 0},
        {"select", 609, Bound{0, 4}, Bound{8, 9}, {}, {}, {}, Bound{0, 9}, 0},
        {"unsigned minimum", 813, {}, {}, {}, 64u, {}, Bound{0, 64}, 0},
        {"unsigned maximum", 790, {}, {}, {}, 64u, {}, Bound{64, 0xffffffffu}, 0},
        {"field of 8 bits at 0", 572, {}, {}, {}, 0u, 8u, Bound{0, 255}, 24},
        {"field of 8 bits at 28", 572, {}, {}, {}, 28u, 8u, Bound{0, 255}, 0},
        {"float add: not evaluated", 540, Bound{1, 2}, Bound{1, 2}, {}, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        NumberedBlock p;
        SCOperand* v0 = p.Input(0);
        SCOperand* v1 = p.Input(1);
        if (c.r0) p.Range(v0, c.r0->low, c.r0->high);
        if (c.r1) p.Range(v1, c.r1->low, c.r1->high);
        SCInst* inst = p.h.Add(p.block_, p.h.Def(c.opcode));
        if (c.i0)
            inst->SetSrcImmed(0, *c.i0);
        else
            inst->SetSrcOperand(0, v0);
        if (c.i1)
            inst->SetSrcImmed(1, *c.i1);
        else
            inst->SetSrcOperand(1, v1);
        if (c.i2)
            inst->SetSrcImmed(2, *c.i2);
        else if (c.opcode == 609)
            inst->SetSrcOperand(2, p.Input(2, 8));
        p.Keep({inst, v0});
        p.Number();
        const SC_ValueInfo* info = p.VN().ValueInfo(inst->GetDst(0));
        const bool recorded = info != nullptr && info->hasRange;
        EXPECT_EQ(recorded, c.expected.has_value()) << c.name;
        if (!recorded || !c.expected) continue;
        EXPECT_EQ(info->low, c.expected->low) << c.name;
        EXPECT_EQ(info->high, c.expected->high) << c.name;
        EXPECT_EQ(info->knownZeroBits, c.zeros) << c.name;
    }
}

// A field width is read modulo 32: one whose bound passes 31 may be any
// width up to 31, so the field is bounded by 31 bits.
TEST_F(ValueRanges, AFieldWidthPastItsBitsIsAnyWidth) {
    for (uint64_t high : {31u, 32u, 40u}) {
        NumberedBlock p;
        SCOperand* width = p.Input(1);
        p.Range(width, 0, high);
        SCInst* field = p.Op(572, {p.Input(0), 0, width});
        p.Keep({field, p.Input(0)});
        p.Number();
        const SC_ValueInfo* info = p.VN().ValueInfo(field->GetDst(0));
        ASSERT_TRUE(info != nullptr && info->hasRange) << high;
        EXPECT_EQ(info->high, 0x7fffffffu) << high;
        EXPECT_EQ(info->knownZeroBits, 1u) << high << ": the top bit is never in the field";
    }
}

// A byte result (instruction flag 0x80) is in [0, 256] with 24 known zeros.
TEST_F(ValueRanges, AByteResultIsBoundedByItsByte) {
    for (uint32_t flag : {0x80u, 0x800u}) {
        NumberedBlock p;
        SCInst* inst = p.Op(540, {p.Input(0), p.Input(1)});
        inst->flags |= flag;
        p.Keep({inst, p.Input(0)});
        p.Number();
        const SC_ValueInfo* info = p.VN().ValueInfo(inst->GetDst(0));
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->hasRange);
        EXPECT_EQ(info->high, 256u);
        EXPECT_EQ(info->knownZeroBits, 24u);
    }
}

// Ranges feed the later rules: a field of 8 bits times a field of 12 bits
// multiplies in 24 bits.
TEST_F(ValueRanges, ARangeNarrowsALaterMultiply) {
    NumberedBlock p;
    SCInst* a = p.Op(572, {p.Input(0), 0, 8});
    SCInst* b = p.Op(572, {p.Input(1), 4, 12});
    SCInst* m = p.Op(844, {a, b});
    SCInst* reader = p.Keep({m, p.Input(0)});
    const auto before = p.Evaluate({reader}, 0xdeadbeefu, 0x01234567u);
    p.Number();
    ASSERT_NE(reader->GetSrcOperand(0)->Definer(), nullptr);
    EXPECT_EQ(reader->GetSrcOperand(0)->Definer()->opcode, 846u);
    EXPECT_EQ(p.Evaluate({reader}, 0xdeadbeefu, 0x01234567u), before);
}

// A load of the immediate constant buffer (the descriptor the driver binds
// its values as: the compiler's own id here, no compile record) at a known
// byte offset holds the stage's values: a reader of one of its dwords reads
// the value. The offset may be folded; a load reaching past the data, at an
// unaligned or unknown offset, or of another buffer stays unknown.
TEST(ImmediateConstantLoads, AKnownOffsetInsideTheDataGivesItsValues) {
    static const uint32_t kData[] = {10, 11, 12, 13, 20, 21};
    struct Case {
        const char* what;
        int64_t offset; // bytes, -1 an unknown register, -2 folded from 4 + 4
        uint32_t added; // source 1
        uint32_t field; // the load's offset field
        uint32_t buffer;
        int64_t dword1; // what the reader of dword 1 reads, -1 the load
    };
    const Case cases[] = {
        {"element 0", 0, 0, 0, 4102, 11},
        {"the last four dwords: the data's last byte", 8, 0, 0, 4102, 13},
        {"a dword past the data", 12, 0, 0, 4102, -1},
        {"source 1 adds", 4, 4, 0, 4102, 13},
        {"the offset field adds", 0, 0, 4, 4102, 12},
        {"past the data by the field", 8, 0, 4, 4102, -1},
        {"a folded offset", -2, 0, 0, 4102, 13},
        {"an unaligned offset", 2, 0, 0, 4102, -1},
        {"an unknown offset", -1, 0, 0, 4102, -1},
        {"another buffer", 0, 0, 0, 3, -1},
    };
    for (const Case& c : cases) {
        NumberedBlock p;
        p.h.compiler().SetCurrentStage(1);
        SCStageDescriptor stage{};
        SCShaderInfo* info = CreateShaderInfo(p.h.compiler(), stage);
        ASSERT_NE(info, nullptr);
        info->embeddedData = kData;
        info->embeddedDataBytes = sizeof kData;
        SCInst* descriptor = p.Op(280, {5u, c.buffer, 0u}, OPERAND_SCALAR_TEMP, 16);
        Src offset = static_cast<uint32_t>(c.offset);
        if (c.offset == -1) offset = p.Input(0);
        if (c.offset == -2) offset = p.Op(545, {4, 4});
        SCInst* load = p.Op(519, {offset, c.added, descriptor}, OPERAND_VECTOR_TEMP, 16);
        static_cast<SCInstMemBuf*>(load)->offset = c.field;
        p.h.cfg().FindOrAddInstById(load);
        SCInst* reader = p.Keep({p.Input(1)});
        reader->SetSrcOperandSub(1, load->GetDst(0), 4, 4, p.h.compiler(), 0);
        p.Number();
        EXPECT_TRUE(load->IsLinked()) << c.what << ": the load stays";
        const SCOperand* read = reader->GetSrcOperand(1);
        if (c.dword1 < 0) {
            EXPECT_EQ(read, load->GetDst(0)) << c.what;
        } else {
            ASSERT_TRUE(read->IsImmediate()) << c.what << "\n" << p.Dump();
            EXPECT_EQ(read->payload, static_cast<uint64_t>(c.dword1)) << c.what;
        }
    }
}

} // namespace
