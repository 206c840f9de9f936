// A geometry shader's reads of its input vertices on the direct path: each
// attribute of a vertex comes from the ring the previous stage wrote, four
// loads at the vertex's offset, from the ring descriptor the driver's global
// table holds.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr const char* kHeader = "il_gs_2_0";
constexpr const char* kTriangles = "dcl_input_primitive_triangle\n";
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kOpcodeInputDefinition = 320;
constexpr uint32_t kOpcodeRingLoad = 10;
constexpr uint32_t kOpcodeAdd = 545;

std::vector<SCInst*> WithOpcode(SCCFG& cfg, uint32_t opcode) {
    std::vector<SCInst*> found;
    for (SCBlock* block = cfg.FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock())
            if (inst->opcode == opcode) found.push_back(inst);
    return found;
}

std::string Body(const std::string& lines) { return std::string(kTriangles) + lines; }

// The whole expansion of one read: the vertex's offset out of the registers
// the wave starts with, made a byte address, the four components loaded
// (glc, slc, by offset) from the ring and combined.
TEST(GeometryInputs, AReadLoadsTheAttributesFourComponentsFromTheRing) {
    DirectRun run(Assemble(Program(kHeader, Body("mov r0, vicp[1][2]\n"))));
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    ASSERT_FALSE(run.restarted()) << run.construct();
    EXPECT_EQ(DumpIR(run.cfg()), "B0:\n"
                                 "  st0 = op307\n"
                                 "  s0 = op320\n"
                                 "  v0 = op320\n"
                                 "  st1 = op280 #0xd, #0xc, #0x0\n"
                                 "  %48:0.xyzw = op297\n"
                                 "  st2 = op320\n"
                                 "  k12:3 = op447 st2\n"
                                 "B1:\n"
                                 "  %0:-1.x___ = op824 v0[4:4]\n"
                                 "  %0:-2.x___ = op741 %0:-1.xxxx, #0x2\n"
                                 "  t0 = op10 %0:-2.xxxx, #0x0, st1\n"
                                 "  t1 = op10 %0:-2.xxxx, #0x0, st1\n"
                                 "  t2 = op10 %0:-2.xxxx, #0x0, st1\n"
                                 "  t3 = op10 %0:-2.xxxx, #0x0, st1\n"
                                 "  %0:-3.xyzw = op307 t0, t1, t2, t3\n"
                                 "  %0:0.xyzw = op824 %0:-3.xyzw\n"
                                 "B2:\n"
                                 "  %48:0.xyzw = op281 k12:3, %48:0.xyzw\n");
    EXPECT_EQ(run.cfg().Verify(), "");
    // The offsets of the components are in the loads' offset fields.
    uint32_t component = 0;
    for (SCInst* inst : WithOpcode(run.cfg(), kOpcodeRingLoad)) {
        auto* load = dynamic_cast<SCInstUbufLoad*>(inst);
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->offset, 0x800u + 0x100u * component++);
        EXPECT_EQ(load->glc, 1);
        EXPECT_EQ(load->slc, 1);
        EXPECT_EQ(load->offen, 1);
        EXPECT_EQ(load->idxen, 0);
        EXPECT_EQ(inst->GetDst(0)->size, 4);
    }
}

// Vertex v's offset is v[4r + c] for its register and component (0.x, 0.y,
// 0.w, 1.x, 1.y, 1.z), the same on every family with a geometry stage of its
// own; attribute a's component i lies 1024a + 256i into the ring. Vertex 5
// and attribute 31 are the last a program can read.
TEST(GeometryInputs, EachVertexAndAttributeHasItsPlaceOnEveryFamilyWithARing) {
    const uint32_t offsetBytes[6] = {0, 4, 12, 16, 20, 24};
    for (uint32_t chip : {11u, 12u, 13u, 14u, 15u, 17u}) {
        for (uint32_t vertex = 0; vertex < 6; ++vertex) {
            for (uint32_t attribute : {0u, 3u, 31u}) {
                const std::string read =
                    "mov r0, vicp[" + std::to_string(vertex) + "][" + std::to_string(attribute) + "]\n";
                DirectRun run(Assemble(Program(kHeader, Body(read))), chip);
                ASSERT_EQ(run.code(), 0) << chip << " " << read;
                const std::vector<SCInst*> definitions = WithOpcode(run.cfg(), kOpcodeInputDefinition);
                // The wave's scalar inputs, the vertex offsets and the wave's
                // id, which the end of the program names.
                ASSERT_EQ(definitions.size(), 3u) << read;
                const SCOperand* offsets = definitions[1]->GetDst(0);
                EXPECT_EQ(offsets->kind, OPERAND_VECTOR_REG) << read;
                EXPECT_EQ(offsets->number, 0) << read;
                EXPECT_EQ(offsets->size, 28) << read;
                bool moved = false;
                for (SCInst* move : WithOpcode(run.cfg(), kOpcodeMove)) {
                    if (move->GetSrcOperand(0) != offsets) continue;
                    EXPECT_EQ(move->SrcSubLoc(0), offsetBytes[vertex]) << chip << " " << read;
                    moved = true;
                }
                EXPECT_TRUE(moved) << read;
                const std::vector<SCInst*> loads = WithOpcode(run.cfg(), kOpcodeRingLoad);
                ASSERT_EQ(loads.size(), 4u) << read;
                // What the 12-bit offset field cannot hold is added to the
                // address once.
                const std::vector<SCInst*> adds = WithOpcode(run.cfg(), kOpcodeAdd);
                ASSERT_LE(adds.size(), 1u) << read;
                const uint64_t above = adds.empty() ? 0 : adds[0]->GetSrcOperand(1)->payload;
                EXPECT_EQ(adds.empty(), attribute < 4) << read;
                for (uint32_t i = 0; i < 4; ++i) {
                    const SCOperand* offset = loads[i]->GetSrcOperand(1);
                    ASSERT_TRUE(offset->IsImmediate()) << read;
                    EXPECT_EQ(offset->payload, 0u) << read;
                    const uint32_t field = static_cast<SCInstUbufLoad*>(loads[i])->offset;
                    EXPECT_LE(field, 4095u) << read;
                    EXPECT_EQ(above + field, 1024u * attribute + 256u * i) << chip << " " << read;
                }
            }
        }
    }
}

// One instruction reading the same element twice loads it once; every
// instruction loads what it reads where it is, and the ring's descriptor and
// the offsets' definition are made once for the whole program.
TEST(GeometryInputs, LoadsAreSharedWithinAnInstructionAndTheDescriptorIsReadOnce) {
    const struct {
        const char* body;
        size_t loads;
    } cases[] = {
        {"add r0, vicp[0][1], vicp[0][1]\n", 4},
        {"add r0, vicp[0][1], vicp[2][1]\n", 8},
        {"add r0, vicp[0][1], vicp[0][2]\n", 8},
        {"mov r0, vicp[0][1]\nmov r1, vicp[0][1]\n", 8},
    };
    for (const auto& c : cases) {
        DirectRun run(Assemble(Program(kHeader, Body(c.body))));
        ASSERT_EQ(run.code(), 0) << c.body;
        EXPECT_EQ(WithOpcode(run.cfg(), kOpcodeRingLoad).size(), c.loads) << c.body;
        EXPECT_EQ(WithOpcode(run.cfg(), kOpcodeInterfaceRead).size(), 1u) << c.body;
        EXPECT_EQ(WithOpcode(run.cfg(), kOpcodeInputDefinition).size(), 3u) << c.body;
        EXPECT_EQ(run.cfg().Verify(), "") << c.body;
    }
}

// A vertex past the six a primitive can have, or an attribute past the 32
// the previous stage writes, is malformed, on the families with a ring and
// on the newest one alike.
TEST(GeometryInputs, ReadsOutsideTheInputsAreRefused) {
    const struct {
        const char* body;
        uint32_t chip;
        int32_t code;
    } cases[] = {
        {"mov r0, vicp[6][0]\n", 14, CompileSession::kErrorMalformedIL},
        {"mov r0, vicp[0][32]\n", 14, CompileSession::kErrorMalformedIL},
        {"mov r0, vicp[6][0]\n", 16, CompileSession::kErrorMalformedIL},
        {"mov r0, vicp[0][32]\n", 16, CompileSession::kErrorMalformedIL},
    };
    for (const auto& c : cases) {
        DirectRun run(Assemble(Program(kHeader, Body(c.body))), c.chip);
        EXPECT_FALSE(run.restarted()) << c.body;
        EXPECT_EQ(run.code(), c.code) << c.body;
    }
}

// The newest family: the stage before wrote its vertices to the data share.
// Vertex 3's offset is the high half of v1, made a byte address; attribute
// 2's components are four one-dword data-share loads 32 + 4c bytes further,
// and no ring descriptor is read. The wave's id, which the end of the
// program names in M0, is bits 16-23 of the merged wave information.
TEST(GeometryInputs, OnTheNewestFamilyAReadLoadsFromTheDataShare) {
    DirectRun run(Assemble(Program(kHeader, Body("mov r0, vicp[3][2]\n"))), 16);
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    ASSERT_FALSE(run.restarted()) << run.construct();
    EXPECT_EQ(DumpIR(run.cfg()), "B0:\n"
                                 "  st0 = op307\n"
                                 "  s0 = op320\n"
                                 "  v0 = op320\n"
                                 "  k19:0 = op297\n"
                                 "  %48:0.xyzw = op297\n"
                                 "  st1 = op320\n"
                                 "  st2 = op351 st1, #0x80010\n"
                                 "  k12:3 = op447 st2\n"
                                 "B1:\n"
                                 "  %0:-1.x___ = op824 v0[4:4]\n"
                                 "  %0:-2.x___ = op572 %0:-1.xxxx, #0x10, #0x10\n"
                                 "  %0:-3.x___ = op741 %0:-2.xxxx, #0x2\n"
                                 "  %0:-4.x___ = op543 %0:-3.xxxx, #0x20\n"
                                 "  %0:-5.x___ = op543 %0:-4.xxxx, #0x0\n"
                                 "  %0:-6.xyzw = op113 %0:-5.xxxx, #0x0, k19:0\n"
                                 "  %0:-7.x___ = op543 %0:-4.xxxx, #0x4\n"
                                 "  %0:-8.xyzw = op113 %0:-7.xxxx, #0x0, k19:0\n"
                                 "  %0:-9.x___ = op543 %0:-4.xxxx, #0x8\n"
                                 "  %0:-10.xyzw = op113 %0:-9.xxxx, #0x0, k19:0\n"
                                 "  %0:-11.x___ = op543 %0:-4.xxxx, #0xc\n"
                                 "  %0:-12.xyzw = op113 %0:-11.xxxx, #0x0, k19:0\n"
                                 "  %0:-13.xyzw = op307 %0:-6.xxxx, %0:-8.xxxx, %0:-10.xxxx, %0:-12.xxxx\n"
                                 "  %0:0.xyzw = op824 %0:-13.xyzw\n"
                                 "B2:\n"
                                 "  %48:0.xyzw = op281 k12:3, %48:0.xyzw\n");
    EXPECT_EQ(run.cfg().Verify(), "");
    EXPECT_TRUE(WithOpcode(run.cfg(), kOpcodeInterfaceRead).empty());
    EXPECT_TRUE(WithOpcode(run.cfg(), kOpcodeRingLoad).empty());
}

// Two offsets share a register there: vertices 0-5 are the low and high
// halves of v0, v1 and v4 (the definition covers v0-v4); attribute a lies
// 16a bytes into the vertex, up to the last attribute, 31.
TEST(GeometryInputs, OnTheNewestFamilyEachVertexIsAHalfOfItsRegister) {
    constexpr uint32_t kOpcodeBitExtract = 572, kOpcodeAddInt = 543, kOpcodeDataShareLoad = 113;
    const uint32_t registerBytes[6] = {0, 0, 4, 4, 16, 16};
    for (uint32_t vertex = 0; vertex < 6; ++vertex) {
        for (uint32_t attribute : {0u, 1u, 31u}) {
            const std::string read =
                "mov r0, vicp[" + std::to_string(vertex) + "][" + std::to_string(attribute) + "]\n";
            DirectRun run(Assemble(Program(kHeader, Body(read))), 16);
            ASSERT_EQ(run.code(), 0) << read;
            const std::vector<SCInst*> definitions = WithOpcode(run.cfg(), kOpcodeInputDefinition);
            ASSERT_GE(definitions.size(), 2u) << read;
            const SCOperand* offsets = definitions[1]->GetDst(0);
            EXPECT_EQ(offsets->kind, OPERAND_VECTOR_REG) << read;
            EXPECT_EQ(offsets->size, 20) << read;
            const std::vector<SCInst*> moves = WithOpcode(run.cfg(), kOpcodeMove);
            ASSERT_FALSE(moves.empty()) << read;
            EXPECT_EQ(moves[0]->GetSrcOperand(0), offsets) << read;
            EXPECT_EQ(moves[0]->SrcSubLoc(0), registerBytes[vertex]) << read;
            const std::vector<SCInst*> extracts = WithOpcode(run.cfg(), kOpcodeBitExtract);
            ASSERT_EQ(extracts.size(), 1u) << read;
            EXPECT_EQ(extracts[0]->GetSrcOperand(1)->payload, (vertex % 2) * 16u) << read;
            EXPECT_EQ(extracts[0]->GetSrcOperand(2)->payload, 16u) << read;
            EXPECT_EQ(WithOpcode(run.cfg(), kOpcodeDataShareLoad).size(), 4u) << read;
            // The attribute's bytes are one add before the components' four
            // (4c each), absent for attribute 0.
            const std::vector<SCInst*> adds = WithOpcode(run.cfg(), kOpcodeAddInt);
            ASSERT_EQ(adds.size(), attribute == 0 ? 4u : 5u) << read;
            if (attribute != 0) EXPECT_EQ(adds[0]->GetSrcOperand(1)->payload, 16u * attribute) << read;
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(adds[adds.size() - 4 + c]->GetSrcOperand(1)->payload, 4u * c) << read;
        }
    }
}

} // namespace
} // namespace sc
