/*
 * Builds small one-block programs by hand, runs the legaliser over them and checks how it rewrites
 * operands that an instruction cannot encode. Two styles are used: listing cases compare the whole
 * printed program with an expected text, while the memory tests follow operand, definer and
 * next-in-block links from the instruction under test. Where a memory test needs an opcode of some
 * class, it searches the opcode table with a predicate. The tests end by asking the legaliser's
 * own checker for an instruction it still refuses. Temporaries are numbered in creation order, so
 * the order in which a case adds its instructions is part of its expected text.
 */
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarMem.h"
#include "SCOpcodeInfo.h"
#include "SCOpcodes.h"
#include "SCTargetInfo.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kChipFamily2 = 12;

// Tries the opcodes from 0 upwards, creating a detached instruction for each and returning the
// first that satisfies the predicate. The trial instructions are not put in a block, so they do
// not show up in a later listing. The result depends on the table's order: a new matching opcode
// with a lower number becomes the one tested.
uint32_t FirstOpcodeOfClass(IRTestHarness& h, bool (*is)(const SCInst&)) {
    // Create may yield null for a number in the range, so the null test must come before the
    // predicate dereferences the instruction.
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op)
        if (const SCInst* inst = SCInst::Create(h.compiler(), op); inst != nullptr && is(*inst)) return op;
    // No match gives a value one past the last opcode, which callers reject with ASSERT_LT before
    // creating an instruction from it.
    return SCOpcodeInfo::kOpcodeCount;
}

// Casting the address makes a mismatch a null pointer; a cast of the reference would throw
// instead.
bool IsScalarStore(const SCInst& i) { return dynamic_cast<const SCInstScalarMemStore*>(&i) != nullptr; }

// The legaliser's listing of what the case builds after a scalar pair (st0)
// and a vector value (t0), and no instruction left that the check refuses.
struct ListingCase {
    // Printed with a failure to tell which row broke.
    const char* what;
    // Appends the case's own instructions to the block; a build that has no use for the pair or
    // the value leaves that parameter unnamed.
    std::function<void(IRTestHarness&, SCBlock*, SCInst* pair, SCInst* v)> build;
    // The exact text expected after the two seed lines, including the instructions the case itself
    // added, in block order rather than in numbering order.
    const char* after;
};

// Gives each case a new harness, so numbering restarts and the expected texts can count on st0 and
// t0 being taken. The listing is captured before the build callback runs, which lets a case state
// just what follows. A failed ASSERT leaves this function, so the remaining rows are then not run.
void RunListingCases(const ListingCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const ListingCase& c = cases[i];
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        // Scalar and vector temporaries count separately: this takes st0 and the move below takes
        // t0, so a case's first new values are st1 and t1.
        SCInst* pair = h.Add(b, h.Def(448, OPERAND_SCALAR_TEMP, 8));
        pair->SetSrcImmed64(0, 0x1000);
        SCInst* v = h.Add(b, h.Def(824));
        v->SetSrcImmed(0, 1);
        const std::string prefix = DumpIR(h.cfg());
        c.build(h, b, pair, v);
        // A nonzero result from the guarded run ends the loop here, before the listing of a
        // half-finished program is compared.
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.what;
        // The comparison includes the prefix, so a change to either seed instruction fails the
        // case too, even if the case does not read it.
        EXPECT_EQ(DumpIR(h.cfg()), prefix + c.after) << c.what;
        // Checks the result independently of the text: an expected listing that was itself illegal
        // would still fail here.
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << DumpIR(h.cfg());
    }
}

// 64-bit immediates a scalar instruction cannot carry are split into two
// scalar moves of their halves and a combine; internal pseudos read what
// the instructions they become can read.
TEST(SCLegalizeInternal, PseudosReadWhatTheirInstructionsRead) {
    // Where a result is rewritten, the original destination keeps its number and the helper values
    // get later ones, although they are printed earlier. Rows marked "no change" pin down the
    // other side of a rule, so that a legaliser which moves too much fails as well.
    const ListingCase cases[] = {
        {"a 64-bit uniform compare of two immediates splits the second",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // The small value 5 stays in place. 0x123456789 splits into the low half 0x23456789
             // and the high half 0x1, and the combine op307 takes the low half first.
             SCInst* branch = h.Add(b, SCInst::Create(h.compiler(), 288));
             branch->SetSrcImmed64(0, 5);
             branch->SetSrcImmed64(1, 0x123456789ull);
         },
         "  st1 = op447 #0x23456789\n  st2 = op447 #0x1\n  st3 = op307 st1, st2\n  op288 #0x5, st3\n"},
        {"no change: a 64-bit uniform compare of an immediate and a scalar pair",
         [](IRTestHarness& h, SCBlock* b, SCInst* pair, SCInst*) {
             // The wide immediate used above now sits in slot 0 beside a register pair, and must
             // stay whole.
             SCInst* branch = h.Add(b, SCInst::Create(h.compiler(), 290));
             branch->SetSrcImmed64(0, 0x123456789ull);
             branch->SetSrcOperand(1, pair->GetDst(0));
         },
         "  op290 #0x123456789, st0\n"},
        {"a sized pseudo's 64-bit immediate is split",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // Both halves are treated as plain 32-bit patterns: the upper one is expected as
             // 0xfffffffe, not as a negative number.
             h.Add(b, SCInst::Create(h.compiler(), SCOpCallBlock))->SetSrcImmed64(0, 0xfffffffe00000001ull);
         },
         "  st1 = op447 #0x1\n  st2 = op447 #0xfffffffe\n  st3 = op307 st1, st2\n  op271 st3\n"},
        {"a scalar-unit result wanted in a vector pair is written to a scalar pair and moved per dword",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* v) {
             // The build takes t1 for this result and t2 for its reader, so the two dword moves
             // become t3 and t4. The combine then writes t1, which leaves the reader as it was.
             // The slices [0:4] and [4:4] are the low and high dwords of the scalar pair.
             SCInst* misc = h.Add(b, h.Def(437, OPERAND_VECTOR_TEMP, 8));
             misc->SetSrcOperand(0, v->GetDst(0));
             // Read, so that the combine of the moved dwords stays.
             h.Add(b, h.Def(825, OPERAND_VECTOR_TEMP, 8))->SetSrcOperand(0, misc->GetDst(0));
         },
         "  st1 = op437 t0\n  t3 = op824 st1[0:4]\n  t4 = op824 st1[4:4]\n  t1 = op307 t3, t4\n"
         "  t2 = op825 t1\n"},
        {"a scalar-unit result wanted in one vector register gets one move",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* v) {
             // Four bytes need no combine: the single move writes t1 directly. It is expected to
             // remain although nothing reads it.
             SCInst* misc = h.Add(b, h.Def(438, OPERAND_VECTOR_TEMP, 4));
             misc->SetSrcOperand(0, v->GetDst(0));
         },
         "  st1 = op438 t0\n  t1 = op824 st1\n"},
        {"no change: a scalar-unit result in a scalar temporary",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* v) {
             // The destination is already scalar, so neither a new register nor a move may appear.
             SCInst* misc = h.Add(b, h.Def(437, OPERAND_SCALAR_TEMP, 4));
             misc->SetSrcOperand(0, v->GetDst(0));
         },
         "  st1 = op437 t0\n"},
        {"a division step's literals go to scalar registers, its inline constant stays",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* v) {
             // The two constants straddle the edge of the inline integer range: 64 can be encoded
             // in the operand itself, while 65 is a literal and goes through st1. Slot 0 already
             // holds a vector value and stays.
             SCInst* step = h.Add(b, h.Def(276));
             step->SetSrcOperand(0, v->GetDst(0));
             step->SetSrcImmed(1, 64);
             step->SetSrcImmed(2, 65);
         },
         "  st1 = op447 #0x41\n  t1 = op276 t0, #0x40, st1\n"},
        {"the lane-active test reads its lane from a vector register",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // The lane number starts in a scalar register, st1, because st0 is the seed pair. The
             // legaliser must copy it to t1 in front of the test; the mask result has a numbering
             // of its own and stays m0.
             SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
             s->SetSrcImmed(0, 3);
             h.Add(b, h.Def(303, OPERAND_LANE_MASK_TEMP, 8))->SetSrcOperand(0, s->GetDst(0));
         },
         "  st1 = op447 #0x3\n  t1 = op824 st1\n  m0 = op303 t1\n"},
        {"no change: the lane-active test of a vector value",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* v) {
             // Same test with the lane already in a vector register: a copy here would be
             // redundant.
             h.Add(b, h.Def(303, OPERAND_LANE_MASK_TEMP, 8))->SetSrcOperand(0, v->GetDst(0));
         },
         "  m0 = op303 t0\n"},
    };
    RunListingCases(cases, sizeof(cases) / sizeof(cases[0]));
}

} // namespace

namespace {

// A scalar store's immediate offset stays where its generation encodes it
// (the second and third take any dword-aligned offset as a literal) and is
// read from M0 one past the edge; a load's goes to a scalar register.
TEST(SCLegalizeScalarMemory, AStoreOffsetBeyondItsEncodingIsReadFromM0) {
    // One store offset on one chip, and whether the legaliser must take it out of the instruction.
    struct Case {
        uint32_t chip;
        int32_t offset;
        bool moved;
    };
    // The rows sit on the edges of the encodings. On the first family 1020 is 255 dwords and fits
    // eight bits, while 1024 is 256 dwords and does not. 0xfffff is the largest unsigned 20-bit
    // value, and -0x100000 the lowest signed 21-bit one. The kChipFamily2 rows stay in place even
    // at 0x100000, the offset that moves on kChipFamily4.
    const Case cases[] = {
        {IRTestHarness::kChipFamily1, 1020, false},
        {IRTestHarness::kChipFamily1, 1024, true},
        {kChipFamily2, 1024, false},
        {kChipFamily2, 0x100000, false},
        {IRTestHarness::kChipFamily4, 0xfffff, false},
        {IRTestHarness::kChipFamily4, 0x100000, true},
        {IRTestHarness::kChipFamily7, -0x100000, false},
        {IRTestHarness::kChipFamily7, -0x100001, true},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        const uint32_t opcode = FirstOpcodeOfClass(h, IsScalarStore);
        ASSERT_LT(opcode, SCOpcodeInfo::kOpcodeCount);
        // The store's slots are filled as base pair, offset, data. Base and data are legal scalar
        // registers already, which leaves the offset as the operand under test.
        SCInst* base = h.Add(b, h.Def(448, OPERAND_SCALAR_TEMP, 8));
        base->SetSrcImmed64(0, 0x1000);
        SCInst* data = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        data->SetSrcImmed(0, 7);
        SCInst* store = h.Add(b, SCInst::Create(h.compiler(), opcode));
        store->SetSrcOperand(0, base->GetDst(0));
        // A negative offset is stored as its 32-bit pattern: -0x100001 becomes 0xffefffff. The
        // check below casts the payload back to signed before comparing.
        store->SetSrcImmed(1, static_cast<uint32_t>(c.offset));
        store->SetSrcOperand(2, data->GetDst(0));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.offset;
        const SCOperand* offset = store->GetSrcOperand(1);
        EXPECT_EQ(!offset->IsImmediate(), c.moved) << c.chip << " " << c.offset << "\n" << DumpIR(h.cfg());
        if (c.moved) {
            // Checks both place and value: the store must read the expected operand kind, and the
            // instruction that defines it must take the original offset as its first source.
            EXPECT_EQ(offset->kind, static_cast<uint32_t>(OPERAND_KIND_12)) << c.chip << " " << c.offset;
            EXPECT_EQ(static_cast<int32_t>(offset->Definer()->GetSrcOperand(0)->payload), c.offset);
        }
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.chip << " " << c.offset;
    }
}

// A scalar load whose base is a 64-bit immediate reads it from a scalar
// pair made of its halves.
TEST(SCLegalizeScalarMemory, AnImmediateBaseIsSplitIntoAScalarPair) {
    // The load's own result takes st0 first, so the halves become st1 and st2 and their combine
    // st3, all printed ahead of the load. The base 0x200001000 splits into 0x1000 and 0x2; the
    // offset 16 stays an immediate.
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* load = h.Add(b, h.Def(426, OPERAND_SCALAR_TEMP, 4));
    load->SetSrcImmed64(0, 0x0000000200001000ull);
    load->SetSrcImmed(1, 16);
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
    EXPECT_EQ(DumpIR(h.cfg()),
              "B0:\n  st1 = op447 #0x1000\n  st2 = op447 #0x2\n  st3 = op307 st1, st2\n  st0 = op426 st3, #0x10\n");
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr);
}

// Atomics are left out so that the search ends at a plain store, with its address in slot 0 and
// its data in slot 1.
bool IsDataShareStore(const SCInst& i) { return i.IsDataShare() && i.IsStore() && !i.IsAtomic(); }

// Narrow data a data-share store writes is zero-extended to its dword: a
// field that reaches the top of its dword by one shift down, any other by
// an unsigned bit-field extract; a dword stays as it is.
TEST(SCLegalizeNarrowData, DataShareStoreDataIsZeroExtended) {
    // A field given as its size and starting byte within the data register.
    struct Case {
        const char* what;
        uint16_t size, subLoc;
        const char* widening; // the extraction made, or null
    };
    // A field with size + subLoc equal to 4 ends at the top of the dword, so a shift by subLoc * 8
    // both aligns and clears it: byte 3 shifts by 24, or 0x18. Otherwise the extract takes offset
    // subLoc * 8 and width size * 8. Sixteen bits at byte 0 need one too, because the upper half
    // of the register still holds other data.
    const Case cases[] = {
        {"16 bits at byte 2", 2, 2, "  t2 = op745 #0x10, t0\n"},
        {"8 bits at byte 3", 1, 3, "  t2 = op745 #0x18, t0\n"},
        {"8 bits at byte 1", 1, 1, "  t2 = op572 t0, #0x8, #0x8\n"},
        {"16 bits at byte 0", 2, 0, "  t2 = op572 t0, #0x0, #0x10\n"},
        {"no change: a dword", 4, 0, nullptr},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        const uint32_t opcode = FirstOpcodeOfClass(h, IsDataShareStore);
        ASSERT_LT(opcode, SCOpcodeInfo::kOpcodeCount);
        SCInst* data = h.Add(b, h.Def(824));
        data->SetSrcImmed(0, 0x12345678);
        SCInst* address = h.Add(b, h.Def(824));
        address->SetSrcImmed(0, 64);
        SCInst* store = SCInst::Create(h.compiler(), opcode);
        store->SetDst(0, 20u, 0, 4);
        store->SetSrcOperand(0, address->GetDst(0));
        // Makes the store read just c.size bytes starting at byte c.subLoc, while the register
        // behind it stays a full dword.
        store->SetSrcOperandSub(1, data->GetDst(0), c.subLoc, c.size, h.compiler(), 0);
        h.Add(b, store);
        // Taken with the store already in the block, so the dword row can demand an identical
        // listing afterwards.
        const std::string before = DumpIR(h.cfg());
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.what;
        const std::string after = DumpIR(h.cfg());
        if (c.widening == nullptr) {
            EXPECT_EQ(after, before) << c.what;
        } else {
            EXPECT_NE(after.find(c.widening), std::string::npos) << c.what << "\n" << after;
            // The extraction must sit directly in front of the store, and the store must then read
            // a full dword from byte 0. Keeping the old byte offset would select the wrong part:
            // 0x12345678 shifted down by 24 is 0x12, and its byte 3 is zero.
            EXPECT_EQ(store->GetSrcOperand(1)->Definer()->NextInBlock(), store) << c.what << "\n" << after;
            EXPECT_EQ(store->SrcSlotSize(1), 4) << c.what;
            EXPECT_EQ(store->SrcSubLoc(1), 0) << c.what;
        }
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << after;
    }
}

// Two widenings of one field in a block share one extraction; two other
// fields widened in between push it out of the two the legaliser keeps, and
// a later widening of it makes a new one.
TEST(SCLegalizeNarrowData, WideningsOfOneFieldShareAnExtraction) {
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    const uint32_t opcode = FirstOpcodeOfClass(h, IsDataShareStore);
    ASSERT_LT(opcode, SCOpcodeInfo::kOpcodeCount);
    SCInst* data = h.Add(b, h.Def(824));
    data->SetSrcImmed(0, 0x12345678);
    SCInst* address = h.Add(b, h.Def(824));
    address->SetSrcImmed(0, 64);
    std::vector<SCInst*> stores;
    // Traced with two remembered fields: byte 1 is extracted, the second store reuses it, byte 0
    // joins it, byte 2 pushes byte 1 out, and the last store has to extract byte 1 again. None of
    // these bytes reaches the top of the dword, so the shift form does not come into play.
    const uint16_t subLocs[] = {1, 1, 0, 2, 1};
    for (uint16_t subLoc : subLocs) {
        SCInst* store = SCInst::Create(h.compiler(), opcode);
        store->SetDst(0, 20u, 0, 4);
        store->SetSrcOperand(0, address->GetDst(0));
        store->SetSrcOperandSub(1, data->GetDst(0), subLoc, 1, h.compiler(), 0);
        stores.push_back(h.Add(b, store));
    }
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
    // Finds the instruction that produces a store's data after legalising; comparing these
    // pointers shows whether two stores share one extraction or have equal but separate ones.
    const auto extraction = [&](int i) { return stores[i]->GetSrcOperand(1)->Definer(); };
    EXPECT_EQ(extraction(0), extraction(1)) << DumpIR(h.cfg());
    EXPECT_NE(extraction(0), extraction(2));
    EXPECT_NE(extraction(2), extraction(3));
    EXPECT_NE(extraction(4), extraction(0)) << DumpIR(h.cfg());
    // The new extraction has the same opcode as the first and stands right before its own store,
    // so it is a fresh computation and not a distant one reused.
    EXPECT_EQ(extraction(4)->opcode, extraction(0)->opcode);
    EXPECT_EQ(extraction(4)->NextInBlock(), stores[4]);
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr);
}

} // namespace

namespace {

bool IsDataShareLoad(const SCInst& i) { return i.IsDataShare() && i.IsLoad(); }

// A data-share address computed as a register plus 16 is computed again in
// front of a use more than 256 visited instructions after the last one, on
// the generations that do not fold it into the offset; the copy reads what
// the add reads. One fewer instruction between the uses, or the newest
// generation, keeps the one address.
TEST(SCLegalizeDataShareAddress, AnAddressUsedLongAfterItsLastUseIsComputedAgain) {
    // One distance between two loads of the same address, and whether the second load gets its own
    // add.
    struct Case {
        uint32_t chip;
        int between; // instructions between the two loads
        bool recomputed;
    };
    // The second load comes between + 1 instructions after the first: 255 gives a distance of 256,
    // which is not more than the limit, and 256 gives 257, which is. The last row repeats a long
    // distance on the newest generation, where the shared address must survive.
    const Case cases[] = {
        {IRTestHarness::kChipFamily1, 255, false},
        {IRTestHarness::kChipFamily1, 256, true},
        {IRTestHarness::kChipFamily1, 400, true},
        {IRTestHarness::kChipFamily7, 400, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        const uint32_t opcode = FirstOpcodeOfClass(h, IsDataShareLoad);
        ASSERT_LT(opcode, SCOpcodeInfo::kOpcodeCount);
        SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        s->SetSrcImmed(0, 3);
        SCInst* base = h.Add(b, h.Def(824));
        base->SetSrcOperand(0, s->GetDst(0));
        // The address under test: the constant 16 in slot 0 and a register in slot 1. The checks
        // on the recomputed add rely on this operand order.
        SCInst* add = h.Add(b, h.Def(545));
        add->SetSrcImmed(0, 16);
        add->SetSrcOperand(1, base->GetDst(0));
        SCInst* loads[2] = {};
        for (int l = 0; l < 2; ++l) {
            // Filler goes in front of the second load alone. These moves do not touch the address,
            // so they change nothing but the distance.
            if (l == 1)
                for (int i = 0; i < c.between; ++i) h.Add(b, h.Def(824))->SetSrcImmed(0, static_cast<uint32_t>(i));
            loads[l] = h.Add(b, h.Def(opcode));
            loads[l]->SetSrcOperand(0, add->GetDst(0));
        }
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.between;
        // The first use keeps its add directly in front, whether or not the second one is given a
        // copy.
        EXPECT_EQ(loads[0]->GetSrcOperand(0)->Definer()->NextInBlock(), loads[0]) << c.between;
        const SCInst* address = loads[1]->GetSrcOperand(0)->Definer();
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address != loads[0]->GetSrcOperand(0)->Definer(), c.recomputed) << c.chip << " " << c.between;
        if (c.recomputed) {
            // The copy must stand next to the load it serves. It repeats the opcode and the
            // constant, and reads the very same base operand, so the base itself is not computed
            // again.
            EXPECT_EQ(address->NextInBlock(), loads[1]);
            EXPECT_EQ(address->opcode, loads[0]->GetSrcOperand(0)->Definer()->opcode);
            EXPECT_EQ(address->GetSrcOperand(0)->payload, 16u);
            EXPECT_EQ(address->GetSrcOperand(1), base->GetDst(0));
        }
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.chip << " " << c.between;
    }
}

} // namespace

namespace {

constexpr uint32_t kScalarAdd = 330, kScalarAnd64 = 339;

// A scalar instruction keeps its lowest-numbered literal and special
// register; a later one is read from a scalar temporary (a 64-bit literal
// from its two halves).
TEST(SCLegalizeScalarAlu, OneLiteralAndOneSpecialRegisterStay) {
    // The build creates the instruction under test first, giving it st1, so a moved operand gets
    // st2 or later yet is printed before it.
    const ListingCase cases[] = {
        {"two literals: the second moves",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // Both values are beyond the inline range, so they compete for the one literal: slot
             // 0 wins and 0x54321 goes to st2.
             SCInst* add = h.Add(b, h.Def(kScalarAdd, OPERAND_SCALAR_TEMP, 4));
             add->SetSrcImmed(0, 0x12345);
             add->SetSrcImmed(1, 0x54321);
         },
         "  st2 = op447 #0x54321\n  st1 = op330 #0x12345, st2\n"},
        {"no change: a literal and an inline constant",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // 64 is an inline constant and does not count as a second literal.
             SCInst* add = h.Add(b, h.Def(kScalarAdd, OPERAND_SCALAR_TEMP, 4));
             add->SetSrcImmed(0, 0x12345);
             add->SetSrcImmed(1, 64);
         },
         "  st1 = op330 #0x12345, #0x40\n"},
        {"two 64-bit literals: the second is split",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // The first literal stays whole as a 64-bit value. The second, 0x987654321, needs two
             // moves, of 0x87654321 and 0x9, and a combine, since one 32-bit move cannot carry it.
             SCInst* op = h.Add(b, h.Def(kScalarAnd64, OPERAND_SCALAR_TEMP, 8));
             op->SetSrcImmed64(0, 0x123456789ull);
             op->SetSrcImmed64(1, 0x987654321ull);
         },
         "  st2 = op447 #0x87654321\n  st3 = op447 #0x9\n  st4 = op307 st2, st3\n  st1 = op339 #0x123456789, st4\n"},
        {"two special registers: the second moves",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // The two special registers are written first so that the add has definitions to
             // read; in the listing they are k3:0 and k35:0. The add keeps the one in slot 0, and
             // the other is copied to a scalar temporary.
             SCInst* m0 = h.Add(b, h.Def(447, OPERAND_M0, 4));
             m0->SetSrcImmed(0, 1);
             SCInst* base = h.Add(b, h.Def(447, OPERAND_SHARED_BASE, 4));
             base->SetSrcImmed(0, 2);
             SCInst* add = h.Add(b, h.Def(kScalarAdd, OPERAND_SCALAR_TEMP, 4));
             add->SetSrcOperand(0, m0->GetDst(0));
             add->SetSrcOperand(1, base->GetDst(0));
         },
         "  k3:0 = op447 #0x1\n  k35:0 = op447 #0x2\n  st2 = op447 k35:0\n  st1 = op330 k3:0, st2\n"},
        {"no change: a special register and a literal",
         [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
             // The two limits are counted apart: one special register and one literal may stand in
             // the same instruction.
             SCInst* m0 = h.Add(b, h.Def(447, OPERAND_M0, 4));
             m0->SetSrcImmed(0, 1);
             SCInst* add = h.Add(b, h.Def(kScalarAdd, OPERAND_SCALAR_TEMP, 4));
             add->SetSrcOperand(0, m0->GetDst(0));
             add->SetSrcImmed(1, 0x12345);
         },
         "  k3:0 = op447 #0x1\n  st1 = op330 k3:0, #0x12345\n"},
    };
    RunListingCases(cases, sizeof(cases) / sizeof(cases[0]));
}

} // namespace

namespace {

// Selects stores by their class, as the scalar store predicate does, for the opcode search.
bool IsBufferStore(const SCInst& i) { return dynamic_cast<const SCInstUbufStore*>(&i) != nullptr; }

// A buffer store's data that does not start its dword is widened; a dword
// of data stays.
TEST(SCLegalizeNarrowData, BufferStoreDataOffItsDwordIsZeroExtended) {
    struct Case {
        uint16_t size, subLoc;
        bool widened;
    };
    // The rows cover a field that ends at the top of its dword, one in the middle, and a full
    // dword that must be left alone.
    const Case cases[] = {{2, 2, true}, {1, 1, true}, {4, 0, false}};
    for (const Case& c : cases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        const uint32_t opcode = FirstOpcodeOfClass(h, IsBufferStore);
        ASSERT_LT(opcode, SCOpcodeInfo::kOpcodeCount);
        SCInst* data = h.Add(b, h.Def(824));
        data->SetSrcImmed(0, 0x12345678);
        SCInst* store = SCInst::Create(h.compiler(), opcode);
        store->SetDst(0, 20u, 0, 4);
        // One value serves both slot 0 and the stored data; the checks below look at slot 2, the
        // data.
        store->SetSrcOperand(0, data->GetDst(0));
        store->SetSrcImmed(1, 0);
        store->SetSrcOperandSub(2, data->GetDst(0), c.subLoc, c.size, h.compiler(), 0);
        h.Add(b, store);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.subLoc;
        const SCInst* read = store->GetSrcOperand(2)->Definer();
        // An untouched store still has the original move as the definer of its data, so a
        // different definer means a widening was inserted.
        EXPECT_EQ(read != data, c.widened) << c.size << "@" << c.subLoc << "\n" << DumpIR(h.cfg());
        if (c.widened) {
            // The form follows from where the field ends: 2 + 2 = 4 reaches the top and takes the
            // shift 745, while 1 + 1 = 2 does not and takes the extract 572.
            EXPECT_EQ(read->opcode, c.size + c.subLoc == 4 ? 745u : 572u) << c.size << "@" << c.subLoc;
            EXPECT_EQ(store->SrcSlotSize(2), 4);
        }
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.size << "@" << c.subLoc;
    }
}

} // namespace
