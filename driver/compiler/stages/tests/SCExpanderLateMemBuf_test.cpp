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
