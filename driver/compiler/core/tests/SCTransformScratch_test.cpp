// Scratch arrays moved into vector registers after allocation: programs of
// physical registers with one array, before and after.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCScratchSetup.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "TestOperands.h"
#include "core/CompilerBase.h"
#include "core/passes/SCTransformScratch.h"
#include "core/target/TargetInfos.h"
#include "encode/SCAssembler.h"
#include "encode/tests/ProgramListing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpDef = 297;
constexpr uint32_t kOpBufferLoad = 10;
constexpr uint32_t kOpBufferStore = 39;
constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpShiftLeft = 737;
constexpr uint32_t kOpEndProgram = 404;

// A pixel program of physical registers, v0-v7 and s0-s3 in use, with one
// scratch array of `dwords` dwords whose state a definition starts.
struct ScratchProgram {
    explicit ScratchProgram(uint32_t dwords, uint32_t chip = IRTestHarness::kChipFamily7) : h(chip) {
        h.compiler().SetCurrentStage(1);
        // The generation's own description: its compares and encodings.
        h.compiler().SetTargetInfo(
            CreateTargetInfo(*h.compiler().GetArena(CompilerBase::kArenaMachineIR), h.compiler().Family()));
        info = CreateShaderInfo(h.compiler(), descriptor);
        info->numVgprs = 8;
        info->numSgprs = 4;
        h.compiler().SetShaderInfo(info);
        block = h.Graph(1, {})[0];
        h.cfg().NewScratchObjectDescriptor(dwords, 1);
        SCInst* def = h.Add(block, SCInst::Create(h.compiler(), kOpDef));
        def->SetDst(0, 24, 0, static_cast<int>(4 * dwords));
        state = def->GetDst(0);
    }
    ~ScratchProgram() { h.compiler().SetShaderInfo(nullptr); }
    int32_t Id() { return static_cast<int32_t>(ir::NextInstId(h.compiler())); }
    // The address: an immediate, or a register of the kind.
    SCOperand* Address(uint32_t kind, int32_t number) { return Reg(h, kind, number); }
    SCInst* Load(int32_t dst, uint32_t offset, SCOperand* address, uint16_t bytes = 4) {
        auto* inst = static_cast<SCInstMemBuf*>(
            SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferLoad, Id()));
        inst->SetDst(0, OPERAND_VECTOR_REG, dst, bytes);
        if (address != nullptr)
            inst->SetSrcOperand(0, address);
        else
            inst->SetSrcImmed(0, 0);
        inst->SetSrcOperand(1, state);
        inst->offset = offset;
        return h.Add(block, inst);
    }
    SCInst* Store(int32_t data, uint32_t offset, SCOperand* address) {
        auto* inst = static_cast<SCInstMemBuf*>(
            SCInstUbufStore::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferStore, Id()));
        inst->SetDst(0, 24, 0, state->size);
        if (address != nullptr)
            inst->SetSrcOperand(0, address);
        else
            inst->SetSrcImmed(0, 0);
        inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, data));
        inst->SetSrcOperand(4, state);
        inst->offset = offset;
        state = inst->GetDst(0);
        return h.Add(block, inst);
    }
    // A per-lane byte address v2 = index << shift.
    SCOperand* ShiftedIndex(uint32_t shift) {
        SCInst* inst = h.Add(block, SCInst::Create(h.compiler(), kOpShiftLeft));
        inst->SetDst(0, OPERAND_VECTOR_REG, 2, 4);
        inst->SetSrcImmed(0, shift);
        inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, 1));
        return inst->GetDst(0);
    }
    void End() {
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
    }
    bool Run(uint32_t threshold = 0) {
        bool moved = false;
        EXPECT_EQ(h.compiler().RunGuarded([&] { moved = SCTransformScratch(h.compiler(), threshold).Run(); }), 0);
        return moved;
    }
    IRTestHarness h;
    SCStageDescriptor descriptor{};
    SCShaderInfo* info;
    SCBlock* block;
    SCOperand* state;
};

// Only dwords 0-2 are touched: the array shrinks to three registers above
// the eight in use; the store's dword is moved in and the array rebuilt
// around it, the loads read their dwords; the scratch area goes.
TEST(SCTransformScratch, ConstantOffsetsBecomeMoves) {
    ScratchProgram p(8);
    p.Store(5, 8, nullptr);
    p.Load(6, 8, nullptr);
    p.Load(7, 4, nullptr);
    p.End();
    ASSERT_TRUE(p.Run());
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  v8 = op297\n  v10 = op824 v5\n  v8 = op307 v8[0:8], v10\n"
                                 "  v6 = op824 v8[8:4]\n  v7 = op824 v8[4:4]\n  op404 #0x0\n");
    EXPECT_EQ(p.h.cfg().ScratchSize(), 0u);
    EXPECT_EQ(p.info->numVgprs, 11u);
    EXPECT_EQ(p.info->numSgprs, 4u);
}

// Once every array is in registers the wave's scratch offset (s4) and
// resource (s[8:11]) serve nothing: their entry definitions go and the
// record names neither, unless something still reads the register.
TEST(SCTransformScratch, AnEmptiedAreaTakesItsScratchSetUpWithIt) {
    for (const bool offsetRead : {false, true}) {
        ScratchProgram p(4);
        const auto setUp = [&](uint32_t tag, int32_t reg, int bytes) {
            auto* def = static_cast<SCInstInternalOp0*>(SCInst::Create(p.h.compiler(), kOpDef));
            def->op0ArgA = kScratchDefinition;
            def->op0ArgB = tag;
            def->SetDst(0, OPERAND_SCALAR_REG, reg, bytes);
            p.block->Prepend(def);
        };
        setUp(kScratchOffsetTag, 4, 4);
        setUp(kScratchResourceTag, 8, 16);
        p.info->scratchWaveOffsetReg = 4;
        p.info->secondReg = 8;
        p.Load(6, 4, nullptr);
        if (offsetRead) {
            SCInst* reader = p.h.Add(p.block, SCInst::Create(p.h.compiler(), kOpMove));
            reader->SetDst(0, OPERAND_VECTOR_REG, 7, 4);
            reader->SetSrcOperand(0, Reg(p.h, OPERAND_SCALAR_REG, 4));
        }
        p.End();
        ASSERT_TRUE(p.Run()) << offsetRead;
        const SCScratchSetup left = FindScratchSetup(p.block);
        EXPECT_EQ(left.offset != nullptr, offsetRead);
        EXPECT_EQ(left.resource, nullptr);
        EXPECT_EQ(p.info->scratchWaveOffsetReg, offsetRead ? 4 : -1);
        EXPECT_EQ(p.info->secondReg, -1);
    }
}

// A per-lane index into a small array (at most the threshold's dwords):
// each dword it may reach is compared with the address and selected. An
// index shifted by 3 reaches every second dword only.
TEST(SCTransformScratch, PerLaneIndexBecomesComparesAndSelects) {
    struct Case {
        const char* what;
        uint32_t shift;
        bool store;
        const char* chain;
    };
    const Case cases[] = {
        {"load, every dword", 2, false,
         "  v8 = op824 v9[0:4]\n"
         "  vcc = op604 #0x4, v2\n  v8 = op609 v8, v9[4:4], vcc\n"
         "  vcc = op604 #0x8, v2\n  v8 = op609 v8, v9[8:4], vcc\n"
         "  vcc = op604 #0xc, v2\n  v6 = op609 v8, v9[12:4], vcc\n"},
        {"load, every second dword", 3, false,
         "  v8 = op824 v9[0:4]\n  vcc = op604 #0x8, v2\n  v6 = op609 v8, v9[8:4], vcc\n"},
        {"store, every second dword", 3, true,
         "  vcc = op604 #0x0, v2\n  v9 = op609 v9[0:4], v5, vcc\n  v9 = op307 v9, v9[4:12]\n"
         "  vcc = op604 #0x8, v2\n  v11 = op609 v9[8:4], v5, vcc\n  v9 = op307 v9[0:8], v11, v9[12:4]\n"},
    };
    for (const Case& c : cases) {
        ScratchProgram p(4);
        SCOperand* address = p.ShiftedIndex(c.shift);
        if (c.store)
            p.Store(5, 0, address);
        else
            p.Load(6, 0, address);
        p.End();
        ASSERT_TRUE(p.Run(4)) << c.what;
        // v8 holds the values the selects build, v9-v12 the array.
        const std::string expected = std::string("B0:\n  v9 = op297\n  v2 = op737 #0x") + std::to_string(c.shift) +
                                     ", v1\n" + c.chain + "  op404 #0x0\n";
        EXPECT_EQ(DumpIR(p.h.cfg()), expected) << c.what;
        EXPECT_EQ(p.info->numVgprs, 13u) << c.what;
    }
}

// VCC written before the chain and read after it: compares that need no
// literal write the spare pair above the scalar registers in use (s4-s5,
// counted in the shader's scalars); one that does keeps the compares on
// VCC, saved into the pair before and restored after.
TEST(SCTransformScratch, VccLiveAcrossTheChainIsKept) {
    struct Case {
        const char* what;
        uint32_t dwords, offset, shift;
        const char* before; // the first instruction the rewrite makes
        const char* after; // the last one
    };
    const Case cases[] = {
        {"inline compares", 4, 0, 2, "v8 = op824 v9[0:4]", "v6 = op609 v8, v9[12:4], s4"},
        {"a literal compare", 20, 68, 4, "s4 = op448 vcc", "vcc = op448 s4"},
    };
    for (const Case& c : cases) {
        ScratchProgram p(c.dwords);
        SCInst* writer = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 604));
        writer->SetDst(0, OPERAND_VCC, 0, 8);
        writer->SetSrcImmed(0, 1);
        writer->SetSrcOperand(1, Reg(p.h, OPERAND_VECTOR_REG, 3));
        SCOperand* address = p.ShiftedIndex(c.shift);
        SCInst* load = p.Load(6, c.offset, address);
        SCInst* reader = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 609));
        reader->SetDst(0, OPERAND_VECTOR_REG, 7, 4);
        reader->SetSrcImmed(0, 0);
        reader->SetSrcImmed(1, 1);
        reader->SetSrcOperand(2, writer->GetDst(0));
        p.End();
        SCInst* first = address->Definer();
        ASSERT_TRUE(p.Run(8)) << c.what;
        ASSERT_NE(first->NextInBlock(), nullptr);
        EXPECT_EQ(DumpInst(*first->NextInBlock()), c.before) << c.what << "\n" << DumpIR(p.h.cfg());
        EXPECT_EQ(DumpInst(*reader->PrevInBlock()), c.after) << c.what << "\n" << DumpIR(p.h.cfg());
        EXPECT_EQ(p.info->numSgprs, 6u) << c.what;
        EXPECT_FALSE(load->IsLinked()) << c.what;
    }
}

// An index every lane holds alike (s1, a byte offset): counted in dwords
// from the array's first register in s4 (the offset added first when the
// access has one), then one move through it. On the newest generation the
// index mode leaves M0 alone; on the oldest the move goes through M0,
// kept in s5 across it when M0 is read later. Assembled, the words are the
// index arithmetic and the moves.
TEST(SCTransformScratch, UniformIndexBecomesAnIndexedMove) {
    struct Case {
        uint32_t chip;
        int backend;
        bool readsM0After;
        const char* chain;
        const char* words;
        bool usesM0Before = false;
    };
    const Case cases[] = {
        {IRTestHarness::kChipFamily7, ZR4_ARDO4, true,
         "  s4 = op329 s1, #0x4\n  s4 = op433 s4, #0x2\n  v8 = op327 s4, v5, v8\n"
         "  s4 = op433 s1, #0x2\n  v6 = op314 s4, v8\n",
         "s_add_i32 s4, s1, 4 | s_lshr_b32 s4, s4, 2 | s_set_gpr_idx_on s4, 0x08 | v_mov_b32 v8, v5 | "
         "s_set_gpr_idx_off | s_lshr_b32 s4, s1, 2 | s_set_gpr_idx_on s4, 0x01 | v_mov_b32 v6, v8 | "
         "s_set_gpr_idx_off | s_mov_b32 s2, m0 | s_endpgm"},
        {IRTestHarness::kChipFamily1, ZR4_YB, true,
         "  s4 = op329 s1, #0x4\n  s4 = op433 s4, #0x2\n  v8, s5 = op327 s4, v5, v8\n"
         "  s4 = op433 s1, #0x2\n  v6, s5 = op314 s4, v8\n",
         "s_add_i32 s4, s1, 4 | s_lshr_b32 s4, s4, 2 | s_mov_b32 s5, m0 | s_mov_b32 m0, s4 | "
         "v_movreld_b32 v8, v5 | s_mov_b32 m0, s5 | s_lshr_b32 s4, s1, 2 | s_mov_b32 s5, m0 | s_mov_b32 m0, s4 | "
         "v_movrels_b32 v6, v8 | s_mov_b32 m0, s5 | s_mov_b32 s2, m0 | s_endpgm"},
        {IRTestHarness::kChipFamily1, ZR4_YB, false,
         "  s4 = op329 s1, #0x4\n  s4 = op433 s4, #0x2\n  v8 = op327 s4, v5, v8\n"
         "  s4 = op433 s1, #0x2\n  v6 = op314 s4, v8\n",
         nullptr},
        // M0 written and read before the accesses only: nothing reads it
        // after them, nothing keeps it.
        {IRTestHarness::kChipFamily1, ZR4_YB, false,
         "  k3:0 = op447 s3\n  s2 = op447 k3:0\n  s4 = op329 s1, #0x4\n  s4 = op433 s4, #0x2\n"
         "  v8 = op327 s4, v5, v8\n  s4 = op433 s1, #0x2\n  v6 = op314 s4, v8\n",
         nullptr, true},
    };
    for (const Case& c : cases) {
        ScratchProgram p(4, c.chip);
        if (c.usesM0Before) {
            SCInst* writer = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 447));
            writer->SetDst(0, OPERAND_M0, 0, 4);
            writer->SetSrcOperand(0, Reg(p.h, OPERAND_SCALAR_REG, 3));
            SCInst* reader = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 447));
            reader->SetDst(0, OPERAND_SCALAR_REG, 2, 4);
            reader->SetSrcOperand(0, Reg(p.h, OPERAND_M0, 0));
        }
        p.Store(5, 4, Reg(p.h, OPERAND_SCALAR_REG, 1));
        p.Load(6, 0, Reg(p.h, OPERAND_SCALAR_REG, 1));
        if (c.readsM0After) {
            SCInst* reader = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 447));
            reader->SetDst(0, OPERAND_SCALAR_REG, 2, 4);
            reader->SetSrcOperand(0, Reg(p.h, OPERAND_M0, 0));
        }
        p.End();
        ASSERT_TRUE(p.Run()) << c.chip;
        const std::string listing = DumpIR(p.h.cfg());
        const size_t from = listing.find("v8 = op297\n") + 11;
        const size_t to = listing.find(c.readsM0After ? "  s2 = op447" : "  op404");
        EXPECT_EQ(listing.substr(from, to - from), c.chain) << c.chip << "\n" << listing;
        EXPECT_EQ(p.info->numSgprs, c.readsM0After && c.chip == IRTestHarness::kChipFamily1 ? 6u : 5u) << c.chip;
        EXPECT_EQ(p.info->numVgprs, 12u) << c.chip;
        if (c.words == nullptr) continue;
        auto* assembler = ir::PassArena(p.h.compiler()).New<SCAssembler>(&p.h.compiler());
        ASSERT_EQ(p.h.compiler().RunGuarded([&] { EXPECT_FALSE(assembler->Run()); }), 0) << c.chip;
        EXPECT_EQ(ListWords(assembler->Program(), assembler->ProgramDwords(), c.backend), c.words) << c.chip;
    }
}

// A per-lane index into an array past the candidate threshold: the dword
// index (the access's offset added first) in the register after those in
// use, then a loop over its values: the index in s4, the loop's pairs at
// s6, s8 and s10 (s5 keeps M0 where the moves go through it). Assembled on
// the newest generation, the loop moves through the index mode with an
// EXEC-writing compare; on the oldest through M0.
TEST(SCTransformScratch, PerLaneIndexIntoALargerArrayLoops) {
    struct Case {
        uint32_t chip;
        int backend;
        uint32_t offset;
        const char* chain;
        const char* words;
    };
    const Case cases[] = {
        {IRTestHarness::kChipFamily7, ZR4_ARDO4, 8,
         "  v8 = op545 #0x8, v2\n  v8 = op745 #0x2, v8\n  v6, s4, s8, s10, s6 = op313 v8, v9\n",
         "v_lshlrev_b32 v2, 2, v1 | v_add_u32 v8, 8, v2 | v_lshrrev_b32 v8, 2, v8 | s_cbranch_execz label_000D | "
         "s_mov_b64 s[6:7], exec | v_readfirstlane_b32 s4, v8 | s_mov_b64 s[8:9], exec | "
         "v_cmpx_eq_i32 s[10:11], s4, v8 | s_andn2_b64 s[8:9], s[8:9], s[10:11] | s_set_gpr_idx_on s4, 0x01 | "
         "v_mov_b32 v6, v9 | s_set_gpr_idx_off | s_mov_b64 exec, s[8:9] | s_cbranch_execnz label_FFF7 | "
         "s_mov_b64 exec, s[6:7] | s_mov_b32 s2, m0 | s_endpgm"},
        {IRTestHarness::kChipFamily1, ZR4_YB, 0, "  v8 = op745 #0x2, v2\n  v6, s4, s8, s10, s6, s5 = op313 v8, v9\n",
         "v_lshlrev_b32 v2, 2, v1 | v_lshrrev_b32 v8, 2, v2 | s_cbranch_execz label_000E | s_mov_b32 s5, m0 | "
         "s_mov_b64 s[6:7], exec | v_readfirstlane_b32 s4, v8 | s_mov_b32 m0, s4 | s_mov_b64 s[8:9], exec | "
         "v_cmpx_eq_i32 s[10:11], s4, v8 | s_andn2_b64 s[8:9], s[8:9], s[10:11] | v_movrels_b32 v6, v9 | "
         "s_mov_b64 exec, s[8:9] | s_cbranch_execnz label_FFF8 | s_mov_b64 exec, s[6:7] | s_mov_b32 m0, s5 | "
         "s_mov_b32 s2, m0 | s_endpgm"},
    };
    for (const Case& c : cases) {
        ScratchProgram p(16, c.chip);
        p.Load(6, c.offset, p.ShiftedIndex(2));
        SCInst* reader = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 447));
        reader->SetDst(0, OPERAND_SCALAR_REG, 2, 4);
        reader->SetSrcOperand(0, Reg(p.h, OPERAND_M0, 0));
        p.End();
        ASSERT_TRUE(p.Run()) << c.chip;
        const std::string listing = DumpIR(p.h.cfg());
        const size_t from = listing.find("v1\n") + 3;
        const size_t to = listing.find("  s2 = op447");
        EXPECT_EQ(listing.substr(from, to - from), c.chain) << c.chip << "\n" << listing;
        // v8 the index, v9-v24 the array; s4-s11 the loop's.
        EXPECT_EQ(p.info->numVgprs, 25u) << c.chip;
        EXPECT_EQ(p.info->numSgprs, 12u) << c.chip;
        auto* assembler = ir::PassArena(p.h.compiler()).New<SCAssembler>(&p.h.compiler());
        ASSERT_EQ(p.h.compiler().RunGuarded([&] { EXPECT_FALSE(assembler->Run()); }), 0) << c.chip;
        EXPECT_EQ(ListWords(assembler->Program(), assembler->ProgramDwords(), c.backend), c.words) << c.chip;
    }
}

// Accesses of the next dwords through the same per-lane address, into or
// from the next registers, join one loop: loads read one wider value that a
// split hands back, stores take their data gathered by a combine. The loop
// then moves two dwords each turn.
TEST(SCTransformScratch, ConsecutiveLoopedAccessesShareOneLoop) {
    struct Case {
        bool store;
        const char* chain;
        const char* moves;
    };
    const Case cases[] = {
        {false, "  v8 = op745 #0x2, v2\n  v6, s4, s8, s10, s6 = op313 v8, v9\n  v6, v7 = op307 v6\n",
         "v_movrels_b32 v6, v9 | v_movrels_b32 v7, v10"},
        {true, "  v8 = op745 #0x2, v2\n  v5 = op307 v5, v6\n  v9, s4, s8, s10, s6 = op326 v8, v5, v9\n",
         "v_movreld_b32 v9, v5 | v_movreld_b32 v10, v6"},
    };
    for (const Case& c : cases) {
        ScratchProgram p(16, IRTestHarness::kChipFamily1);
        SCOperand* address = p.ShiftedIndex(2);
        if (c.store) {
            p.Store(5, 0, address);
            p.Store(6, 4, address);
        } else {
            p.Load(6, 0, address);
            p.Load(7, 4, address);
        }
        p.End();
        ASSERT_TRUE(p.Run()) << c.store;
        const std::string listing = DumpIR(p.h.cfg());
        const size_t from = listing.find("v1\n") + 3;
        const size_t to = listing.find("  op404");
        EXPECT_EQ(listing.substr(from, to - from), c.chain) << c.store << "\n" << listing;
        auto* assembler = ir::PassArena(p.h.compiler()).New<SCAssembler>(&p.h.compiler());
        ASSERT_EQ(p.h.compiler().RunGuarded([&] { EXPECT_FALSE(assembler->Run()); }), 0) << c.store;
        const std::string words = ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_YB);
        EXPECT_NE(words.find(c.moves), std::string::npos) << c.store << "\n" << words;
        // One loop: one branch back.
        EXPECT_EQ(words.find("s_cbranch_execnz"), words.rfind("s_cbranch_execnz")) << words;
    }
}

// A clause of accesses that became register moves: the moves leave it
// past its end, in their order, and, left empty, its notes go; a clause
// that keeps a memory access keeps its notes, the moves after it.
TEST(SCTransformScratch, ClausesOfMovedAccessesAreCompacted) {
    const auto note = [](ScratchProgram& p, uint32_t kind) {
        auto* n = static_cast<SCInstInternalNote*>(SCInst::Create(p.h.compiler(), 308));
        n->noteKind = kind;
        p.h.Add(p.block, n);
    };
    for (bool keepsMemory : {false, true}) {
        ScratchProgram p(4);
        note(p, 8);
        p.Load(6, 0, nullptr);
        if (keepsMemory) {
            auto* other = static_cast<SCInstMemBuf*>(
                SCInstUbufLoad::Create(ir::InstArena(p.h.compiler()), p.h.compiler(), kOpBufferLoad, p.Id()));
            other->SetDst(0, OPERAND_VECTOR_REG, 3, 4);
            other->SetSrcImmed(0, 0);
            p.h.Add(p.block, other);
        }
        p.Load(7, 4, nullptr);
        note(p, 9);
        p.End();
        ASSERT_TRUE(p.Run()) << keepsMemory;
        EXPECT_EQ(DumpIR(p.h.cfg()), keepsMemory ? "B0:\n  v8 = op297\n  k0:0 = op308\n  v3 = op10 #0x0\n"
                                                   "  k0:0 = op308\n  v6 = op824 v8[0:4]\n  v7 = op824 v8[4:4]\n"
                                                   "  op404 #0x0\n"
                                                 : "B0:\n  v8 = op297\n  v6 = op824 v8[0:4]\n"
                                                   "  v7 = op824 v8[4:4]\n  op404 #0x0\n")
            << keepsMemory;
    }
}

// One lane of a moved program, over its physical registers: what each
// instruction the rewrite makes does (compares and selects on one lane's
// bit, indexed moves at the index the lane holds).
struct LaneRun {
    uint32_t v[300] = {};
    uint32_t s[128] = {};
    bool vcc = false;

    uint32_t Read(const SCInst& inst, uint32_t slot, uint32_t dword = 0) const {
        const SCOperand* op = inst.GetSrcOperand(slot);
        const uint32_t at = inst.SrcSubLoc(slot) / 4 + dword;
        switch (op->kind) {
        case OPERAND_IMMEDIATE: return static_cast<uint32_t>(op->payload);
        case OPERAND_VECTOR_REG: return v[op->number + at];
        case OPERAND_SCALAR_REG: return s[op->number + at];
        case OPERAND_VCC: return vcc ? 1 : 0;
        default: ADD_FAILURE() << "operand kind " << op->kind; return 0;
        }
    }
    static uint32_t Dwords(const SCInst& inst, uint32_t slot) {
        const uint32_t bytes = inst.SrcSlotSize(slot) ? inst.SrcSlotSize(slot) : inst.GetSrcOperand(slot)->size;
        return (bytes + 3) / 4;
    }
    void Write(const SCOperand* dst, uint32_t dword, uint32_t value) {
        if (dst->kind == OPERAND_VECTOR_REG)
            v[dst->number + dword] = value;
        else if (dst->kind == OPERAND_SCALAR_REG)
            s[dst->number + dword] = value;
        else if (dst->kind == OPERAND_VCC)
            vcc = value != 0;
        else
            ADD_FAILURE() << "destination kind " << dst->kind;
    }
    void Run(SCBlock* block) {
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const SCInst& i = *inst;
            switch (i.opcode) {
            case 297:
            case 404:
            case 308: break;
            case 824:
            case 447:
            case 448:
            case 922: Write(i.GetDst(0), 0, Read(i, 0)); break;
            case 737: Write(i.GetDst(0), 0, Read(i, 1) << Read(i, 0)); break;
            case 745: Write(i.GetDst(0), 0, Read(i, 1) >> Read(i, 0)); break;
            case 545:
            case 329: Write(i.GetDst(0), 0, Read(i, 0) + Read(i, 1)); break;
            case 761: Write(i.GetDst(0), 0, Read(i, 0) * Read(i, 1) + Read(i, 2)); break;
            case 433: Write(i.GetDst(0), 0, Read(i, 0) >> Read(i, 1)); break;
            case 604: Write(i.GetDst(0), 0, Read(i, 0) == Read(i, 1) ? 1 : 0); break;
            case 609: Write(i.GetDst(0), 0, Read(i, 2) != 0 ? Read(i, 1) : Read(i, 0)); break;
            case 307: {
                // Sources in slot order make the destination, read first.
                std::vector<uint32_t> words;
                for (uint32_t k = 0; k < i.SrcSlotCount(); ++k)
                    for (uint32_t d = 0; d < Dwords(i, k); ++d) words.push_back(Read(i, k, d));
                uint32_t at = 0;
                for (uint32_t d = 0; d < i.GetDstCount(); ++d)
                    for (uint32_t w = 0; w < i.GetDst(d)->GetDwordCount(); ++w) Write(i.GetDst(d), w, words[at++]);
                break;
            }
            case 313:
            case 314: {
                const uint32_t index = Read(i, 0);
                for (uint32_t d = 0; d < i.GetDst(0)->GetDwordCount(); ++d)
                    Write(i.GetDst(0), d, v[i.GetSrcOperand(1)->number + index + d]);
                break;
            }
            case 326:
            case 327: {
                const uint32_t index = Read(i, 0);
                for (uint32_t d = 0; d < Dwords(i, 1); ++d) v[i.GetDst(0)->number + index + d] = Read(i, 1, d);
                break;
            }
            default: ADD_FAILURE() << "opcode " << i.opcode; break;
            }
        }
    }
};

// A uniform address held in a vector register (a copy of s1): a flagged
// copy right before the access hands its scalar over and goes; with s1
// written since the copy, the index is read from the copy's first running
// lane instead. Run on a lane, both read the dword the copy named.
TEST(SCTransformScratch, AUniformAddressInAVectorRegisterIsReadAsTheAccessSeesIt) {
    struct Case {
        bool overwritten;
        const char* chain;
    };
    const Case cases[] = {
        {false, "  v6 = op824 v8[12:4]\n  s4 = op433 s1, #0x2\n  v7 = op314 s4, v8\n"},
        {true, "  v6 = op824 v8[12:4]\n  v3 = op824 s1\n  s1 = op447 #0x0\n  s4 = op922 v3\n  s4 = op433 s4, #0x2\n"
               "  v7 = op314 s4, v8\n"},
    };
    for (const Case& c : cases) {
        ScratchProgram p(4);
        p.Load(6, 12, nullptr);
        SCInst* copy = p.h.Add(p.block, SCInst::Create(p.h.compiler(), kOpMove));
        copy->SetDst(0, OPERAND_VECTOR_REG, 3, 4);
        copy->SetSrcOperand(0, Reg(p.h, OPERAND_SCALAR_REG, 1));
        copy->flags |= SCInst::FlagSingleUseCopy;
        if (c.overwritten) {
            SCInst* write = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 447));
            write->SetDst(0, OPERAND_SCALAR_REG, 1, 4);
            write->SetSrcImmed(0, 0);
        }
        p.Load(7, 0, copy->GetDst(0));
        p.End();
        ASSERT_TRUE(p.Run()) << c.overwritten;
        const std::string listing = DumpIR(p.h.cfg());
        const size_t from = listing.find("v8 = op297\n") + 11;
        const size_t to = listing.find("  op404");
        EXPECT_EQ(listing.substr(from, to - from), c.chain) << c.overwritten << "\n" << listing;
        LaneRun run;
        for (uint32_t d = 0; d < 4; ++d) run.v[8 + d] = 1000 + d;
        run.s[1] = 8;
        run.Run(p.block);
        EXPECT_EQ(run.v[7], 1002u) << c.overwritten;
        EXPECT_EQ(run.v[6], 1003u) << c.overwritten;
    }
}

// A vector address copied from a scalar an earlier indexed move of the
// block already read takes that scalar again instead of reading its first
// lane, while neither the scalar nor the address has been written since.
// An earlier move's own first-lane read is never reused: its add and shift
// overwrote it.
TEST(SCTransformScratch, AnEarlierAccessesIndexIsReused) {
    enum class Between { Nothing, ScalarWritten, AddressWritten };
    struct Case {
        const char* what;
        bool scalarFirst; // the earlier access reads s1 (else the copy v3 too)
        Between between;
        const char* chain;
        uint32_t secondLoaded;
    };
    const Case cases[] = {
        {"copy of the scalar the earlier access read", true, Between::Nothing,
         "  v3 = op824 s1\n  s4 = op433 s1, #0x2\n  v6 = op314 s4, v8\n  s4 = op329 s1, #0x4\n"
         "  s4 = op433 s4, #0x2\n  v7 = op314 s4, v8\n",
         1003},
        {"the scalar written since", true, Between::ScalarWritten,
         "  v3 = op824 s1\n  s4 = op433 s1, #0x2\n  v6 = op314 s4, v8\n  s1 = op447 #0x0\n  s4 = op922 v3\n"
         "  s4 = op329 s4, #0x4\n  s4 = op433 s4, #0x2\n  v7 = op314 s4, v8\n",
         1003},
        {"the address written since", true, Between::AddressWritten,
         "  v3 = op824 s1\n  s4 = op433 s1, #0x2\n  v6 = op314 s4, v8\n  v3 = op824 s2\n  s4 = op922 v3\n"
         "  s4 = op329 s4, #0x4\n  s4 = op433 s4, #0x2\n  v7 = op314 s4, v8\n",
         1001},
        {"both through the copy", false, Between::Nothing,
         "  v3 = op824 s1\n  s4 = op922 v3\n  s4 = op433 s4, #0x2\n  v6 = op314 s4, v8\n  s4 = op922 v3\n"
         "  s4 = op329 s4, #0x4\n  s4 = op433 s4, #0x2\n  v7 = op314 s4, v8\n",
         1003},
    };
    for (const Case& c : cases) {
        ScratchProgram p(4);
        SCInst* copy = p.h.Add(p.block, SCInst::Create(p.h.compiler(), kOpMove));
        copy->SetDst(0, OPERAND_VECTOR_REG, 3, 4);
        copy->SetSrcOperand(0, Reg(p.h, OPERAND_SCALAR_REG, 1));
        p.Load(6, 0, c.scalarFirst ? Reg(p.h, OPERAND_SCALAR_REG, 1) : copy->GetDst(0));
        SCOperand* address = copy->GetDst(0);
        if (c.between == Between::ScalarWritten) {
            SCInst* write = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 447));
            write->SetDst(0, OPERAND_SCALAR_REG, 1, 4);
            write->SetSrcImmed(0, 0);
        } else if (c.between == Between::AddressWritten) {
            SCInst* write = p.h.Add(p.block, SCInst::Create(p.h.compiler(), kOpMove));
            write->SetDst(0, OPERAND_VECTOR_REG, 3, 4);
            write->SetSrcOperand(0, Reg(p.h, OPERAND_SCALAR_REG, 2));
            address = write->GetDst(0);
        }
        p.Load(7, 4, address);
        p.End();
        ASSERT_TRUE(p.Run()) << c.what;
        const std::string listing = DumpIR(p.h.cfg());
        const size_t from = listing.find("v8 = op297\n") + 11;
        const size_t to = listing.find("  op404");
        EXPECT_EQ(listing.substr(from, to - from), c.chain) << c.what << "\n" << listing;
        LaneRun run;
        for (uint32_t d = 0; d < 4; ++d) run.v[8 + d] = 1000 + d;
        run.s[1] = 8;
        run.s[2] = 0;
        run.Run(p.block);
        EXPECT_EQ(run.v[6], 1002u) << c.what;
        EXPECT_EQ(run.v[7], c.secondLoaded) << c.what;
    }
}

// Random programs of loads and stores of one array at constant offsets,
// through an index every lane holds alike and through a per-lane index
// (within the candidate threshold and past it): every value loaded and the
// array's final contents are those of the same accesses in memory, for
// several index values.
TEST(SCTransformScratch, MovedArraysHoldWhatMemoryWould) {
    std::mt19937 random(20261220);
    for (int program = 0; program < 300; ++program) {
        const uint32_t dwords = 4u << (random() % 3);
        const uint32_t threshold = random() % 2 ? dwords : 0;
        const uint32_t index = random() % dwords;
        const uint32_t uniform = random() % dwords;
        ScratchProgram p(dwords, random() % 2 ? IRTestHarness::kChipFamily7 : IRTestHarness::kChipFamily1);
        // Stored data in v20-v39, loads into v40-v63: the array goes above,
        // whatever occupancy that costs (option 195).
        p.info->numVgprs = 64;
        p.h.compiler().SetOption(195);
        SCOperand* lane = p.ShiftedIndex(2);
        struct Access {
            bool store;
            int32_t reg;
            uint32_t dword;
        };
        std::vector<Access> accesses;
        const int count = 2 + static_cast<int>(random() % 6);
        for (int k = 0; k < count; ++k) {
            const bool store = random() % 2 != 0;
            const uint32_t form = random() % 3; // constant, uniform, per lane
            // The access's own offset, within what the index leaves.
            const uint32_t base = form == 0 ? 0 : (form == 1 ? uniform : index);
            const uint32_t offset = static_cast<uint32_t>(random() % (dwords - base));
            SCOperand* address = form == 0 ? nullptr : (form == 1 ? Reg(p.h, OPERAND_SCALAR_REG, 1) : lane);
            const int32_t reg = store ? 20 + k : 40 + k;
            if (store)
                p.Store(reg, 4 * offset, address);
            else
                p.Load(reg, 4 * offset, address);
            accesses.push_back({store, reg, base + offset});
        }
        p.End();
        // Memory as the accesses leave it.
        std::vector<uint32_t> memory(dwords);
        std::vector<uint32_t> data(64);
        for (uint32_t d = 0; d < dwords; ++d) memory[d] = 1000 + d;
        for (uint32_t& x : data) x = static_cast<uint32_t>(random());
        std::vector<std::pair<int32_t, uint32_t>> loaded;
        for (const Access& a : accesses) {
            if (a.store)
                memory[a.dword] = data[a.reg];
            else
                loaded.push_back({a.reg, memory[a.dword]});
        }
        ASSERT_TRUE(p.Run(threshold)) << program;
        LaneRun run;
        SCInst* def = p.block->FirstInst();
        while (def != nullptr && def->opcode != 297) def = def->NextInBlock();
        ASSERT_NE(def, nullptr) << program;
        const int32_t first = def->GetDst(0)->number;
        const uint32_t kept = def->GetDst(0)->GetDwordCount();
        for (uint32_t d = 0; d < kept; ++d) run.v[first + d] = 1000 + d;
        for (uint32_t r = 0; r < 64; ++r)
            if (r >= 20 && r < 40) run.v[r] = data[r];
        run.v[1] = index;
        run.s[1] = 4 * uniform;
        run.Run(p.block);
        const std::string listing = DumpIR(p.h.cfg());
        for (const auto& [reg, value] : loaded)
            ASSERT_EQ(run.v[reg], value) << program << " v" << reg << "\n" << listing;
        for (uint32_t d = 0; d < kept; ++d)
            ASSERT_EQ(run.v[first + d], memory[d]) << program << " dword " << d << "\n" << listing;
    }
}

// An array some access rules out stays in memory, program unchanged.
TEST(SCTransformScratch, ArraysSomeAccessRulesOutStayInMemory) {
    enum Access { kAtomic, kWideLoad, kOutOfRange, kUniformIndexBeforeSccRead, kFence, kOtherReader };
    struct Case {
        const char* what;
        Access access;
    };
    const Case cases[] = {
        {"an atomic", kAtomic},
        {"an 8-byte load", kWideLoad},
        {"a constant offset past the array", kOutOfRange},
        {"a uniform index whose arithmetic would clobber SCC still read", kUniformIndexBeforeSccRead},
        {"a fence naming the array", kFence},
        {"a move reading the array's state", kOtherReader},
    };
    for (const Case& c : cases) {
        ScratchProgram p(4);
        p.Load(6, 4, nullptr);
        switch (c.access) {
        case kAtomic: {
            SCInst* atomic = SCInstUbufAtomic::Create(ir::InstArena(p.h.compiler()), p.h.compiler(), 510, p.Id());
            atomic->SetDst(0, 24, 0, 16);
            atomic->SetSrcOperand(1, p.state);
            p.h.Add(p.block, atomic);
            break;
        }
        case kWideLoad: p.Load(6, 0, nullptr, 8); break;
        case kOutOfRange: p.Load(6, 16, nullptr); break;
        case kUniformIndexBeforeSccRead: {
            p.Load(6, 0, Reg(p.h, OPERAND_SCALAR_REG, 1));
            SCInst* reader = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 447));
            reader->SetDst(0, OPERAND_SCALAR_REG, 2, 4);
            reader->SetSrcOperand(0, Reg(p.h, OPERAND_SCC, 0));
            break;
        }
        case kOtherReader: {
            SCInst* reader = p.h.Add(p.block, SCInst::Create(p.h.compiler(), kOpMove));
            reader->SetDst(0, OPERAND_VECTOR_REG, 7, 4);
            reader->SetSrcOperand(0, p.state);
            break;
        }
        case kFence: {
            SCInst* fence = p.h.Add(p.block, SCInst::Create(p.h.compiler(), 279));
            fence->SetSrcOperand(0, p.state);
            break;
        }
        }
        p.End();
        const std::string before = DumpIR(p.h.cfg());
        EXPECT_FALSE(p.Run(0)) << c.what;
        EXPECT_EQ(DumpIR(p.h.cfg()), before) << c.what;
        EXPECT_EQ(p.h.cfg().ScratchSize(), 16u) << c.what;
        EXPECT_EQ(p.info->numVgprs, 8u) << c.what;
    }
}

// Two arrays, the smaller first: it takes v8-v11; the larger would pass
// the register file and stays in memory with its accesses, and so does the
// scratch area.
TEST(SCTransformScratch, AnArrayPastTheRegisterFileStaysInMemory) {
    ScratchProgram p(4);
    p.Load(6, 12, nullptr);
    SCOperand* small = p.state;
    p.h.cfg().NewScratchObjectDescriptor(250, 1);
    SCInst* def = p.h.Add(p.block, SCInst::Create(p.h.compiler(), kOpDef));
    def->SetDst(0, 24, 1, 1000);
    p.state = def->GetDst(0);
    SCInst* large = p.Load(7, 996, nullptr);
    p.state = small;
    p.End();
    ASSERT_TRUE(p.Run());
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  v8 = op297\n  v6 = op824 v8[12:4]\n  k24:1 = op297\n"
                                 "  v7 = op10 #0x0, k24:1\n  op404 #0x0\n");
    EXPECT_TRUE(large->IsLinked());
    EXPECT_EQ(p.h.cfg().ScratchSize(), 1016u);
    EXPECT_EQ(p.info->numVgprs, 12u);
}

} // namespace
} // namespace sc
