/*
 * Checks how four-component literals are stored, looked up and read back, and how several IRInst
 * helpers query or rewrite an instruction. A literal is a load instruction in the graph's entry
 * block that operands share: the operand points at it and picks its words through a swizzle, one
 * byte per channel with x in the lowest. The tests therefore check the entry and the swizzle
 * together. Tables whose rows add literals build a new harness per row, so an entry left by one
 * row cannot be shared by the next. The last test runs the indexed lookup against a plain scan of
 * the entries made so far.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/Literals.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <bit>

using namespace sc;

namespace {

// A word joins a kind with 32 raw bits, so equal bits of different kinds are different words.
// Float keeps the bit pattern and does not convert: 1.0f goes in as 0x3F800000.
uint64_t Int(uint32_t v) { return Literals::Word(Literals::kInteger, v); }
uint64_t Float(float v) { return Literals::Word(Literals::kFloat, std::bit_cast<uint32_t>(v)); }

TEST(Literals, EntriesAreSharedAndSelectedThroughTheSwizzle) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    // Four distinct words in a graph with no literals yet make a new entry in the given order,
    // which is why the operand's swizzle comes out as the identity.
    const uint64_t first[4] = {Int(1), Int(2), Int(3), Int(4)};
    add->SetSrcLiteral(cfg, 1, first);
    IRInst* entry = add->GetOperandDef(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Opcode(), IrLoadConst);
    EXPECT_EQ(entry->GetBlock(), cfg->EntryBlock());
    EXPECT_EQ(add->GetOperand(1)->component, IRInst::kIdentitySwizzle);
    // Words the entry already holds, in another order and repeated, share it.
    const uint64_t reordered[4] = {Int(4), Int(4), Int(1), Int(3)};
    add->SetSrcLiteral(cfg, 2, reordered);
    EXPECT_EQ(add->GetOperandDef(2), entry);
    // The entry holds 1, 2, 3, 4 at components 0 to 3. Asking for 4, 4, 1, 3 selects 3, 3, 0, 2,
    // and with x in the lowest byte that reads 0x02000303.
    EXPECT_EQ(add->GetOperand(2)->component, 0x02000303u);
    EXPECT_EQ(cfg->LiteralCount(), 1u);
    // Same values of another kind are another literal.
    const uint64_t floats[4] = {Float(1.0f), Float(1.0f), Float(1.0f), Float(1.0f)};
    add->SetSrcLiteral(cfg, 1, floats);
    EXPECT_NE(add->GetOperandDef(1), entry);
    EXPECT_EQ(cfg->LiteralCount(), 2u);
    // With a count of 1 the single word serves all four channels. It sits at component 0 of the
    // float entry, so the swizzle is 0.
    uint32_t swizzle = 0;
    EXPECT_EQ(cfg->FindLiteral(floats, 1, &swizzle), add->GetOperandDef(1));
    EXPECT_EQ(swizzle, 0u);
    // The first lookup fails because no entry holds 9, even though 1 is held. The other two fail
    // on the count itself, which has to lie between 1 and 4.
    const uint64_t absent[4] = {Int(9), Int(1), Int(1), Int(1)};
    EXPECT_EQ(cfg->FindLiteral(absent, 4, &swizzle), nullptr);
    EXPECT_EQ(cfg->FindLiteral(absent, 0, &swizzle), nullptr);
    EXPECT_EQ(cfg->FindLiteral(absent, 5, &swizzle), nullptr);
    // Fewer components: the channels past them repeat the last one.
    IRInst* two = cfg->GetLiteral(2, absent, &swizzle);
    // Only 9 and 1 are asked for, at components 0 and 1. The z and w channels repeat the second
    // word, giving bytes 0, 1, 1, 1 from x upwards.
    EXPECT_EQ(swizzle, 0x01010100u);
    // Asking again finds the entry just made, so the count grows by one over both calls, from 2 to
    // 3.
    EXPECT_EQ(cfg->GetLiteral(2, absent, &swizzle), two);
    EXPECT_EQ(cfg->LiteralCount(), 3u);
}

TEST(Literals, IntegerHelpersAndTheLoopCount) {
    FrontEndHarness h;
    IRInst* mov = IRInst::Create(IrMovFloat, h.compiler(), false);
    // Starts the operand on an all-x selection. Setting the literal has to replace it, or the
    // components read back below would be 7, 7, 7, 7 instead of 7, 8, 9, 10.
    mov->SetOperandSwizzle(1, 0x00000000u);
    const uint32_t values[4] = {7, 8, 9, 10};
    IRInst* literal = IRInst::MakeSrcLiteralInt4(1, values, mov, h.compiler());
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(mov->GetOperandDef(1), literal);
    uint64_t words[4];
    ASSERT_TRUE(Literals::SourceComponents(mov, 1, words));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Literals::Kind(words[c]), Literals::kInteger);
        EXPECT_EQ(Literals::Value(words[c]), values[c]);
    }
    Block* loop = Block::CreateLoopHeader(h.cfg(), h.compiler(), false, 0);
    EXPECT_FALSE(loop->LoopControlIsIntLiteral());
    // The count reported below is 12, the first of the four values. The same numbers as floats are
    // not an integer literal, and the count then reads as 0, neither 12 nor the bits of 12.0f.
    const uint32_t count[4] = {12, 0, 1, 0};
    loop->LoopControl()->SetSrcLiteralInt4(h.cfg(), 1, count);
    EXPECT_TRUE(loop->LoopControlIsIntLiteral());
    EXPECT_EQ(loop->LoopControlCount(), 12);
    const float floats[4] = {12.0f, 0.0f, 1.0f, 0.0f};
    loop->LoopControl()->SetSrcLiteralFloat4(h.cfg(), 1, floats);
    EXPECT_FALSE(loop->LoopControlIsIntLiteral());
    EXPECT_EQ(loop->LoopControlCount(), 0);
}

// Checks that a source counts as constant when the channels the mask writes all read one value.
// The mask has a byte per channel, 0x77 for written and 0x44 for not, so 0x44777777 leaves out w
// and its differing 6 is ignored. A mask that writes nothing gives no constant. 0x80000000
// compares equal to 0 and is reported as 0, even in a literal set from integers.
TEST(Literals, ReadsConstantOverTheWrittenChannels) {
    struct Case {
        const char* what;
        uint32_t values[4];
        uint32_t swizzle;
        uint64_t mask;
        bool constant;
        uint32_t value;
    };
    const Case cases[] = {
        {"all equal", {5, 5, 5, 5}, 0x03020100u, IRInst::kWriteAll, true, 5},
        {"unwritten channel differs", {5, 5, 5, 6}, 0x03020100u, 0x44777777u, true, 5},
        {"written channel differs", {5, 5, 5, 6}, 0x03020100u, IRInst::kWriteAll, false, 0},
        {"swizzle picks one component", {1, 2, 3, 4}, 0x01010101u, IRInst::kWriteAll, true, 2},
        {"negative zero is zero", {0x80000000u, 0, 0, 0}, 0x03020100u, IRInst::kWriteAll, true, 0},
        {"nothing written", {1, 2, 3, 4}, 0x03020100u, 0x44444444u, false, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        IRInst* mov = IRInst::Create(IrMovFloat, h.compiler(), false);
        // Setting the literal also sets the operand's swizzle to wherever the shared entry holds
        // the values, so the case's own swizzle cannot simply overwrite it.
        mov->SetSrcLiteralInt4(h.cfg(), 1, c.values);
        // Compose the case's selection with the one the shared entry needs.
        const uint64_t base = mov->GetOperand(1)->component;
        uint32_t swizzle = 0;
        // Each channel looks up the value position it wants in the swizzle already there. For
        // values 1, 2, 3, 4 and a wanted 0x01010101, every channel takes byte 1 of the base, the
        // place where 2 is held.
        for (int k = 0; k < 4; ++k) {
            const uint32_t want = (c.swizzle >> (8 * k)) & 0xFFu;
            swizzle |= static_cast<uint32_t>((base >> (8 * want)) & 0xFFu) << (8 * k);
        }
        mov->SetOperandSwizzle(1, swizzle);
        uint32_t value = 0xDEAD;
        EXPECT_EQ(mov->ReadsConstant(1, c.mask, &value), c.constant) << c.what;
        if (c.constant) {
            EXPECT_EQ(value, c.value) << c.what;
        }
    }
    // A register source is never a literal, so the answer is false. The result pointer may be null
    // here.
    FrontEndHarness h;
    IRInst* plain = IRInst::Create(IrMovFloat, h.compiler(), false);
    plain->SetOperandVReg(1, h.cfg()->FindOrCreateVReg(0, 1, 0), h.compiler());
    EXPECT_FALSE(plain->ReadsConstant(1, IRInst::kWriteAll, nullptr));
}

// Modifier bit 0 negates and bit 1 takes the absolute value, which comes first: with both set,
// -1.0f becomes 1.0f and then -1.0f again. The size picks the sign bit: size 4 flips bit 31, size
// 2 flips bit 15, turning 0xBF800000 into 0xBF808000, and size 8 leaves the bits alone. Asking for
// the integer kind fails on this float literal.
TEST(Literals, LiteralComponentsApplyModifiersByKindAndSize) {
    struct Case {
        const char* what;
        uint32_t modifiers;
        uint32_t kind;
        int32_t size;
        bool found;
        uint32_t x;
    };
    const Case cases[] = {
        {"plain", 0, 0, 4, true, 0xBF800000u},
        {"negated", 1, 0, 4, true, 0x3F800000u},
        {"absolute", 2, 0, 4, true, 0x3F800000u},
        {"negated absolute", 3, 0, 4, true, 0xBF800000u},
        {"16-bit sign", 1, 0, 2, true, 0xBF808000u},
        {"other sizes keep the bits", 3, 0, 8, true, 0xBF800000u},
        {"float kind asked", 0, Literals::kFloat, 4, true, 0xBF800000u},
        {"integer kind asked", 0, Literals::kInteger, 4, false, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        IRInst* mov = IRInst::Create(IrMovFloat, h.compiler(), false);
        // The destination writes x only, so just out[0] may be filled. The 0xAAAA put in
        // beforehand shows whether another channel was touched.
        mov->SetOperandSwizzle(0, 0x44444477u);
        const float values[4] = {-1.0f, 2.0f, 3.0f, 4.0f};
        mov->SetSrcLiteralFloat4(h.cfg(), 1, values);
        // The modifiers belong to the operand and not to the shared entry, so they have to be
        // applied while the components are read.
        mov->GetOperand(1)->modifiers = c.modifiers;
        uint32_t out[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
        EXPECT_EQ(mov->LiteralComponents(1, c.kind, out, c.size), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(out[0], c.x) << c.what;
        EXPECT_EQ(out[1], 0xAAAAu) << c.what << ": unwritten channel untouched";
    }
}

// A literal such as 1 or -2 in source 1 changes places with the register in source 2 if the opcode
// is commutative, and the return value says whether that happened. A literal 3 is left in front,
// as is any source of a subtraction.
TEST(IRInstHelpers, CommutativeSourcesPutSmallLiteralsSecond) {
    struct Case {
        const char* what;
        int32_t opcode;
        float a;
        bool aLiteral;
        bool swapped;
    };
    const Case cases[] = {
        {"literal 1 first", IrMulFloat, 1.0f, true, true},        {"literal -2 first", IrAddFloat, -2.0f, true, true},
        {"literal 3 stays", IrMulFloat, 3.0f, true, false},       {"not commutative", IrSubInt, 1.0f, true, false},
        {"register first stays", IrMulFloat, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        IRInst* inst = IRInst::Create(c.opcode, h.compiler(), false);
        VRegInfo* r = h.cfg()->FindOrCreateVReg(0, 4, 0);
        inst->SetOperandVReg(2, r, h.compiler());
        if (c.aLiteral) {
            const float values[4] = {c.a, c.a, c.a, c.a};
            inst->SetSrcLiteralFloat4(h.cfg(), 1, values);
        } else {
            inst->SetOperandVReg(1, h.cfg()->FindOrCreateVReg(0, 5, 0), h.compiler());
        }
        inst->SetOperandCount(2);
        EXPECT_EQ(inst->CanonicalizeCommutativeSources(h.compiler()), c.swapped) << c.what;
        // The register starts as source 2, so finding it at 1 after a swap, or still at 2 without
        // one, shows that the operands agree with the returned flag.
        EXPECT_EQ(inst->GetOperand(c.swapped ? 1 : 2)->vreg, r) << c.what;
    }
    FrontEndHarness h;
    IRInst* nan = IRInst::Create(IrMulFloat, h.compiler(), false);
    // The NaN goes in through the integer setter, which stores the exact bits. A literal 1 in
    // front of it stays put, although the same 1 in front of a register is moved.
    const uint32_t nanBits[4] = {0x7FC00000u, 0x7FC00000u, 0x7FC00000u, 0x7FC00000u};
    nan->SetSrcLiteralInt4(h.cfg(), 2, nanBits);
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    nan->SetSrcLiteralFloat4(h.cfg(), 1, one);
    EXPECT_FALSE(nan->CanonicalizeCommutativeSources(h.compiler()));
}

TEST(IRInstHelpers, ConditionKinds) {
    struct Case {
        int32_t opcode;
        int32_t kind;
    };
    // For these opcodes the kind follows from the opcode alone. IrAddFloat compares nothing and
    // gives 18.
    const Case cases[] = {{IrSetEFloat, 0}, {IrSetNEFloat, 3}, {IrKillEFloat, 8}, {IrKillNEFloat, 11},
                          {IrKillE, 12},    {IrKillNE, 15},    {IrAddFloat, 18}};
    FrontEndHarness h;
    for (const Case& c : cases) EXPECT_EQ(IRInst::Create(c.opcode, h.compiler(), false)->ConditionKind(), c.kind);
    // IrCmp1D has no kind fixed by its opcode: it is read from word 0 of the instruction's kind
    // data.
    IRInst* cmp = IRInst::Create(IrCmp1D, h.compiler(), false);
    cmp->KindData(0) = 5;
    EXPECT_EQ(cmp->ConditionKind(), 5);
}

TEST(IRInstHelpers, ComponentDefinitionFollowsMovesAndPartialWrites) {
    FrontEndHarness h;
    Compiler* c = h.compiler();
    IRInst* full = IRInst::Create(IrAddFloat, c, false);
    IRInst* partial = IRInst::Create(IrMulFloat, c, false);
    partial->SetOperandSwizzle(0, 0x44444477u); // writes x only
    // The extra source supplies the components that the partial write leaves alone. It becomes the
    // last operand, so OperandCount() has to be read after the call to reach its swizzle.
    partial->SetExtraLastSource(full, false, c);
    partial->SetOperandSwizzle(partial->OperandCount(), 0x03020100u);
    IRInst* move = IRInst::Create(IrMovFloat, c, false);
    move->SetOperandCount(1);
    move->AttachOperandValue(1, partial, c);
    move->SetOperandSwizzle(1, 0x00000201u); // x<-y, y<-z, z<-x, w<-x
    struct Case {
        int32_t component;
        IRInst* def;
        int32_t select;
    };
    // Component 0 of the move reads y of the partial write, which does not write y, so the search
    // goes on to y of the full add: select 1. Component 2 reads x, which the partial write does
    // define, so it stops there with select 0. Component 4 is out of range and gives null, leaving
    // select at -1.
    const Case cases[] = {{0, full, 1}, {1, full, 2}, {2, partial, 0}, {3, partial, 0}, {4, nullptr, -1}};
    for (const Case& k : cases) {
        int32_t select = -1;
        EXPECT_EQ(IRInst::ComponentDefinition(move, k.component, &select), k.def) << k.component;
        EXPECT_EQ(select, k.select) << k.component;
    }
    move->GetOperand(1)->modifiers = 1; // a negated move defines its own value
    int32_t select = -1;
    EXPECT_EQ(IRInst::ComponentDefinition(move, 0, &select), move);
    EXPECT_EQ(IRInst::ComponentDefinition(nullptr, 0, &select), nullptr);
}

// Follows the use and definition counts while an instruction shrinks to a move of one source and
// is then destroyed. The counts must drop with each operand removed, or a register would seem to
// be read or written by code that is gone.
TEST(IRInstHelpers, ReduceToSourceMoveAndDestroy) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* block = cfg->NewBlockAfter(cfg->EntryBlock());
    IRInst* mad = IRInst::Create(IrMulAddFloat, h.compiler(), false);
    mad->SetOperandRegister(0, 1, 0, h.compiler());
    for (int32_t i = 1; i <= 3; ++i) mad->SetOperandRegister(i, 10 + i, 0, h.compiler());
    mad->SetOperandCount(3);
    mad->GetOperand(2)->modifiers = 2;
    cfg->AppendInst(mad, block);
    // These calls find the registers the operands already use, as r11's use count of 1 confirms.
    VRegInfo* r11 = cfg->FindOrCreateVReg(0, 11, 0);
    VRegInfo* r12 = cfg->FindOrCreateVReg(0, 12, 0);
    EXPECT_EQ(r11->UseCount(), 1u);
    // Source 2, r12, becomes the only source and keeps its modifiers. The instruction is changed
    // in place, so the pointer stays valid, and r11 loses its use.
    mad->ReduceToSourceMove(2, false, h.compiler());
    EXPECT_EQ(mad->Opcode(), IrMovFloat);
    EXPECT_EQ(mad->OperandCount(), 1);
    EXPECT_EQ(mad->GetOperand(1)->vreg, r12);
    EXPECT_EQ(mad->GetOperand(1)->modifiers, 2u);
    EXPECT_EQ(r11->UseCount(), 0u);
    EXPECT_EQ(r12->UseCount(), 1u);

    VRegInfo* r1 = cfg->FindOrCreateVReg(0, 1, 0);
    EXPECT_EQ(r1->DefinitionCount(), 1u);
    // Destroying it releases the definition of r1 and the remaining use of r12, and takes it out
    // of the block, which must still verify while empty.
    mad->Destroy();
    EXPECT_EQ(r1->DefinitionCount(), 0u);
    EXPECT_EQ(r12->UseCount(), 0u);
    EXPECT_EQ(mad->GetBlock(), nullptr);
    EXPECT_FALSE(block->HasBodyInsts());
    EXPECT_TRUE(block->Verify());
}

// An export carries its mark from creation, before it is put in a block, and the graph's own query
// agrees. Operand 0 still exists although there is no destination; its mask of 0x44444444 writes
// no channel.
TEST(IRInstHelpers, ExportsStartAsMarkedSourceOnlyInstructions) {
    FrontEndHarness h;
    IRInst* exportInst = IRInst::Create(IrExport, h.compiler(), false);
    EXPECT_TRUE(exportInst->Flags() & (1u << 1));
    EXPECT_TRUE(exportInst->Flags() & IRInst::kFlagMarked);
    EXPECT_TRUE(h.cfg()->IsMarked(exportInst));
    EXPECT_FALSE(exportInst->HasDestination());
    EXPECT_EQ(exportInst->OperandCount(), 1);
    EXPECT_EQ(exportInst->GetOperand(0)->component, 0x44444444u);
    EXPECT_EQ(exportInst->KindData(4), 52u);
    for (int32_t word = 0; word < 4; ++word) EXPECT_EQ(exportInst->KindData(word), 0x60000u);
}

} // namespace

namespace {

// The oldest entry that holds every asked word, found by comparing each
// entry made so far: what the indexed lookup must answer.
IRInst* OldestHolder(const std::vector<IRInst*>& entries, const uint64_t words[4], uint32_t count, uint32_t* swizzle) {
    // Entries are scanned in the order they were made, so the first full match is the oldest one.
    for (IRInst* entry : entries) {
        uint64_t held[4];
        Literals::Components(entry, held);
        uint32_t selector = 0;
        bool all = true;
        for (uint32_t c = 0; c < 4 && all; ++c) {
            // Channels past the count repeat the last asked word, so count must be at least 1. The
            // scan below takes the lowest component holding the word: for an entry 5, 5, 7, 5 and
            // the words 7, 5 the selector is 0x00000002.
            const uint64_t word = words[c < count ? c : count - 1];
            uint32_t k = 0;
            while (k < 4 && held[k] != word) ++k;
            // k reaches 4 when the entry lacks the word. That ends the loop, and the selector
            // built so far is dropped with the entry.
            all = k < 4;
            selector |= k << (8 * c);
        }
        if (all) {
            *swizzle = selector;
            return entry;
        }
    }
    return nullptr;
}

// Literals drawn from a small pool of words (so entries share words and
// many hold a word without holding the rest): every lookup answers what a
// comparison with every entry answers, and new entries are made only for
// literals no entry holds.
TEST(Literals, IndexedLookupAgreesWithComparingEveryEntry) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    std::vector<IRInst*> entries;
    // A fixed seed makes each run draw the same literals, so a failing round number can be
    // reproduced.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper 16 are used
        // for the small remainders taken below.
        return seed >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        uint64_t words[4];
        const uint32_t count = 1 + next() % 4;
        // About two words in three are integers from 0 to 11 and the rest floats from 0 to 3. Four
        // words are drawn whatever the count, but only the first count of them are asked for.
        for (uint64_t& word : words) word = (next() % 3 ? Int(next() % 12) : Float(static_cast<float>(next() % 4)));
        uint32_t expectedSwizzle = 0;
        IRInst* expected = OldestHolder(entries, words, count, &expectedSwizzle);
        uint32_t swizzle = 0xDEADu;
        // This also covers misses: when the scan finds no holder, the lookup must return null.
        ASSERT_EQ(cfg->FindLiteral(words, count, &swizzle), expected) << "round " << round;
        if (expected) {
            EXPECT_EQ(swizzle, expectedSwizzle) << "round " << round;
            continue;
        }
        IRInst* made = cfg->GetLiteral(count, words, &swizzle);
        ASSERT_NE(made, nullptr);
        // Appending in creation order is what lets the scan name the oldest holder in later
        // rounds.
        entries.push_back(made);
        ASSERT_EQ(cfg->LiteralCount(), entries.size());
        // No earlier entry held these words, so the scan must now return the new one, and its
        // selector must match the swizzle GetLiteral gave, including where words repeat.
        ASSERT_EQ(OldestHolder(entries, words, count, &expectedSwizzle), made);
        EXPECT_EQ(swizzle, expectedSwizzle);
    }
    // Guards against a run that makes too few entries for the comparison to mean much.
    EXPECT_GT(entries.size(), 100u);
    // 12 integers and 4 floats at most.
    EXPECT_LE(cfg->IndexedLiteralWords(), 16u);
}

} // namespace
