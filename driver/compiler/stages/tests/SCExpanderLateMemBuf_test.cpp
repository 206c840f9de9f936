#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstHsaMem.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

// A one-block shader with a twelve-byte access of the address modes and
// immediate offset given; source 0 is v0 (two dwords where the mode reads
// two).
struct BufferShader {
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    SCInstMemBuf* access = nullptr;

    BufferShader(uint32_t opcode, uint32_t offset, bool offen, bool idxen, bool addr64 = false) {
        const bool store = opcode == 41;
        SCInst* inst =
            h.Add(block, h.Def(opcode, store ? 19u : static_cast<uint32_t>(OPERAND_VECTOR_TEMP), store ? 4 : 12));
        access = dynamic_cast<SCInstMemBuf*>(inst);
        access->offset = offset;
        access->offen = offen;
        access->idxen = idxen;
        access->addr64 = addr64;
        const uint16_t width = (offen && idxen) || addr64 ? 8 : 4;
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, width));
        if (store) {
            inst->SetSrcOperand(2, InputRegister(h.compiler(), 4, 12));
            inst->SetSrcOperand(3, InputRegister(h.compiler(), 8, 16));
            inst->SetSrcOperand(1, h.Add(block, h.Def(824, 19, 4))->GetDst(0));
            block->Unlink(inst);
            block->Append(inst);
        } else {
            inst->SetSrcOperand(2, InputRegister(h.compiler(), 8, 16));
        }
    }
    bool Expand() { return SCExpanderLate(h.compiler()).Run(); }
    // Each access's opcode, immediate offset and whether source 0 carries
    // an offset, in order.
    std::string Accesses() {
        std::string out;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (auto* b = dynamic_cast<SCInstMemBuf*>(inst))
                out += std::to_string(b->opcode) + "@" + std::to_string(b->offset) + (b->offen ? "+offen" : "") + " ";
        return out;
    }
};

TEST(LateMemBuf, GenerationsWithTwelveByteAccessesKeepThem) {
    for (uint32_t opcode : {12u, 41u}) {
        BufferShader s(opcode, 4000, true, false);
        s.target.native.insert(opcode);
        const std::string before = DumpIR(s.h.cfg());
        EXPECT_FALSE(s.Expand()) << opcode;
        EXPECT_EQ(DumpIR(s.h.cfg()), before) << opcode;
    }
}

// The second access reads 8 bytes further on: through the immediate while
// it fits (4087 + 8 is the last that does), else through source 0.
TEST(LateMemBuf, LoadSplitsIntoEightAndFourBytes) {
    const struct {
        uint32_t offset;
        bool offen, idxen;
        const char* accesses;
        const char* listing;
    } cases[] = {
        {4000, true, false, "11@4000+offen 10@4008+offen ", nullptr},
        {4087, true, false, "11@4087+offen 10@4095+offen ",
         "B0:\n"
         "  t1 = op11 v0, _, v8\n"
         "  t2 = op10 v0, _, v8\n"
         "  t0 = op307 t1, t2\n"},
        {4088, true, false, "11@4088+offen 10@4088+offen ",
         "B0:\n"
         "  t1 = op11 v0, _, v8\n"
         "  t3 = op545 v0, #0x8\n"
         "  t2 = op10 t3, _, v8\n"
         "  t0 = op307 t1, t2\n"},
        // No address mode: the offset register is the immediate 8.
        {4090, false, false, "11@4090 10@4090+offen ",
         "B0:\n"
         "  t1 = op11 v0, _, v8\n"
         "  t2 = op10 #0x8, _, v8\n"
         "  t0 = op307 t1, t2\n"},
        // An index alone gains the offset 8 beside it.
        {4090, false, true, "11@4090 10@4090+offen ",
         "B0:\n"
         "  t1 = op11 v0, _, v8\n"
         "  t3 = op307 v0, #0x8\n"
         "  t2 = op10 t3, _, v8\n"
         "  t0 = op307 t1, t2\n"},
        // Index and offset: the offset dword advances.
        {4090, true, true, "11@4090+offen 10@4090+offen ",
         "B0:\n"
         "  t1 = op11 v0, _, v8\n"
         "  t3 = op545 v0[4:4], #0x8\n"
         "  t4 = op307 v0[0:4], t3\n"
         "  t2 = op10 t4, _, v8\n"
         "  t0 = op307 t1, t2\n"},
    };
    for (const auto& c : cases) {
        BufferShader s(12, c.offset, c.offen, c.idxen);
        SCOperand* result = s.access->GetDst(0);
        EXPECT_TRUE(s.Expand()) << c.offset;
        EXPECT_EQ(s.Accesses(), c.accesses) << c.offset;
        if (c.listing) {
            EXPECT_EQ(DumpIR(s.h.cfg()), c.listing) << c.offset;
        }
        // The twelve bytes still arrive in the access's destination.
        EXPECT_EQ(s.block->LastInst()->GetDst(0), result) << c.offset;
        EXPECT_EQ(s.h.cfg().Verify(), "") << c.offset;
    }
}

// The store's third dword goes 8 bytes on, after the eight-byte store (it
// reads the memory state that one writes).
TEST(LateMemBuf, StoreSplitsAndTheSecondFollowsTheFirst) {
    BufferShader s(41, 100, true, false);
    EXPECT_TRUE(s.Expand());
    EXPECT_EQ(s.Accesses(), "40@100+offen 39@108+offen ");
    SCInst* first = s.block->FirstInst()->NextInBlock();
    SCInst* second = first->NextInBlock();
    EXPECT_EQ(first->SrcSlotSize(2), 8);
    EXPECT_EQ(first->SrcSubLoc(2), 0);
    EXPECT_EQ(second->SrcSlotSize(2), 4);
    EXPECT_EQ(second->SrcSubLoc(2), 8);
    EXPECT_EQ(second->GetSrcOperand(1), first->GetDst(0));
    EXPECT_EQ(s.h.cfg().Verify(), "");
}

// A 64-bit address whose offset leaves no room advances by 8 as a whole,
// the low dword's carry into the high one, so the second part never
// addresses the first part's bytes again.
TEST(LateMemBuf, SixtyFourBitAddressAdvancesWithItsCarry) {
    for (uint64_t address : {0x0000000100000000ull, 0x00000001fffffffcull, 0xfffffffffffffff8ull}) {
        BufferShader s(12, 4090, false, false, true);
        EXPECT_TRUE(s.Expand());
        EXPECT_EQ(s.Accesses(), "11@4090 10@4090 ");
        SCInst* second = s.block->LastInst()->PrevInBlock();
        ASSERT_EQ(second->opcode, 10u);
        SCEvaluator ev;
        ev.SetRegister(0, address);
        for (SCInst* inst = s.block->FirstInst(); inst != second; inst = inst->NextInBlock())
            if (inst->opcode != 11) {
                ASSERT_TRUE(ev.RunInst(*inst)) << ev.Error();
            }
        uint64_t advanced = 0;
        ASSERT_TRUE(ev.ReadSource(*second, 0, advanced)) << ev.Error();
        EXPECT_EQ(advanced, address + 8) << std::hex << address;
        EXPECT_EQ(s.h.cfg().Verify(), "");
    }
}

} // namespace

namespace {

// An append (268) or consume (269) of the amount given: source 0 the
// address v0, 1 the memory state before it, 2 the amount, 3 the descriptor
// v8, 4 the counter (kind 29, s20); its results (a vector dword and the
// memory state after it) have a reader each.
struct AppendShader {
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* atomic = nullptr;
    SCInst* valueReader = nullptr;
    SCInst* stateReader = nullptr;

    AppendShader(uint32_t opcode, bool byOne) {
        SCInst* state = h.Add(block, h.Def(824, 19, 4));
        atomic = h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, 4));
        atomic->SetDst(1, 19, 0, 4);
        atomic->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        atomic->SetSrcOperand(1, state->GetDst(0));
        if (byOne)
            atomic->SetSrcImmed(2, 1);
        else
            atomic->SetSrcOperand(2, InputRegister(h.compiler(), 4, 4));
        atomic->SetSrcOperand(3, InputRegister(h.compiler(), 8, 16));
        SCOperand* counter = InputRegister(h.compiler(), 20, 4);
        counter->kind = OPERAND_KIND_29;
        atomic->SetSrcOperand(4, counter);
        valueReader = h.Add(block, h.Def(824));
        valueReader->SetSrcOperand(0, atomic->GetDst(0));
        stateReader = h.Add(block, h.Def(824, 19, 4));
        stateReader->SetSrcOperand(0, atomic->GetDst(1));
    }
    bool Expand() { return SCExpanderLate(h.compiler()).Run(); }
};

// The wave's first active lane adds the total once, whether or not the
// generation encodes the per-lane form; the readers read the lane's slot
// (the returned value as every lane sees it, plus the lanes below times the
// amount; a consume counts down from the returned value less the total)
// and the memory state as either arm leaves it.
TEST(LateMemBuf, AppendAndConsumeBecomeOneAtomicAddOfTheWave) {
    const struct {
        uint32_t opcode;
        bool byOne;
        const char* listing;
    } cases[] = {
        {268, true,
         "B0:\n"
         "  k19:0 = op824\n"
         "  t2 = op266 k29:20\n"
         "  st0 = op265 k29:20\n"
         "B2:\n"
         "  m0 = op607 t2, #0x0\n"
         "  k0:0 = op284 m0\n"
         "B3:\n"
         "  t4, k19:0 = op8 v0, k19:0, st0, v8, k29:20\n"
         "B4:\n"
         "B5:\n"
         "  k19:0 = op311 k19:0, k19:0\n"
         "  t3 = op311 t4, #0x0\n"
         "B1:\n"
         "  st1 = op922 t3\n"
         "  t0 = op543 st1, t2\n"
         "  t1 = op824 t0\n"
         "  k19:1 = op824 k19:0\n"},
        {269, false,
         "B0:\n"
         "  k19:0 = op824\n"
         "  t2 = op266 k29:20\n"
         "  st0 = op265 k29:20\n"
         "  st1 = op452 st0, v4\n"
         "B2:\n"
         "  m0 = op607 t2, #0x0\n"
         "  k0:0 = op284 m0\n"
         "B3:\n"
         "  t5, k19:0 = op8 v0, k19:0, st1, v8, k29:20\n"
         "B4:\n"
         "B5:\n"
         "  k19:0 = op311 k19:0, k19:0\n"
         "  t3 = op311 t5, #0x0\n"
         "B1:\n"
         "  st2 = op922 t3\n"
         "  st3 = op493 st2, st1\n"
         "  t4 = op842 t2, v4\n"
         "  t0 = op543 st3, t4\n"
         "  t1 = op824 t0\n"
         "  k19:1 = op824 k19:0\n"},
    };
    // A generation without the signed add (543) gets the plain one (545).
    for (const auto& c : cases)
        for (bool signedAdd : {true, false}) {
            AppendShader s(c.opcode, c.byOne);
            if (signedAdd) s.target.native.insert(543);
            std::string listing = c.listing;
            if (!signedAdd) listing.replace(listing.find("op543"), 5, "op545");
            SCOperand* state = s.atomic->GetDst(1);
            EXPECT_TRUE(s.Expand()) << c.opcode;
            EXPECT_EQ(DumpIR(s.h.cfg()), listing) << c.opcode;
            EXPECT_EQ(s.h.cfg().Verify(), "") << c.opcode;
            EXPECT_EQ(s.atomic->opcode, 8u);
            // The state phi took the state operand its reader reads: from the
            // then arm the atomic's new state, from the other the one before.
            SCInst* statePhi = state->Definer();
            ASSERT_EQ(statePhi->opcode, 311u);
            EXPECT_EQ(s.stateReader->GetSrcOperand(0), state);
            EXPECT_EQ(statePhi->GetSrcOperand(0)->Definer(), s.atomic);
            EXPECT_EQ(statePhi->GetSrcOperand(1)->Definer()->opcode, 824u);
            EXPECT_EQ(statePhi->block->Predecessor(0), s.atomic->block);
            EXPECT_EQ(statePhi->NextInBlock()->GetSrcOperand(0), s.atomic->GetDst(0));
            EXPECT_EQ(s.valueReader->GetSrcOperand(0)->Definer()->opcode, signedAdd ? 543u : 545u);
        }
}

} // namespace
