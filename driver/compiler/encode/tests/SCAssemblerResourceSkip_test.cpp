// The resource-validity skip around buffer and image accesses, listed by
// the project's disassembler: which accesses it wraps (a load marked for
// the type check unless option 111 turns that off, or under option 139 an
// access of a resource of unchecked type; never one with a sampler), and
// what the wait walk knows after it.
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

// Each case is built by one helper as a single access on a fresh harness, encoded alone and
// compared with its whole listing; the listing also decides what the skip predicate must answer
// for that instruction. A second test never encodes: it runs only the wait insertion over a load
// and a move reading its result, and counts the waits left in the block.
constexpr uint32_t kOpTypedLoad1 = 516;
constexpr uint32_t kOpImageLoad = 226, kOpImageSample = 228;
constexpr uint32_t kFlagTypeChecked = 0x100;
// The same operand kind number goes by kKindUavMemory in the image atomic test; here it is the
// kind of an extra source.
constexpr uint32_t kKindUncheckedResource = 21;

// The cases fill this by position and five members are bools, so a reordering here compiles and
// silently changes what they mean.
struct Skip {
    const char* what;
    uint32_t opcode;
    bool marked;
    bool option111, option139;
    bool uncheckedSource;
    // Read only for image opcodes; a typed load ignores it.
    bool sampler;
};

// Returns the instruction without adding it to a block; the caller does that. The options are set
// on the harness's compiler and not cleared again, so a harness must not be shared between cases.
SCInst* MakeAccess(IRTestHarness& h, const Skip& c) {
    Arena& arena = ir::InstArena(h.compiler());
    const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
    SCInst* inst = nullptr;
    if (c.opcode == kOpTypedLoad1) {
        auto* load = static_cast<SCInstTbuf*>(SCInstTbufLoad::Create(arena, h.compiler(), c.opcode, id));
        load->SetDst(0, OPERAND_VECTOR_REG, 0, 4);
        load->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 4, 4));
        load->SetSrcImmed(1, 0);
        // Sizes are in bytes: 16 is the four registers s[8:11], so the descriptor's last dword is
        // s11, the one the skip tests.
        load->SetSrcOperand(2, Reg(h, OPERAND_SCALAR_REG, 8, 16));
        load->SetSrcSlotSize(2, 16);
        inst = load;
    } else {
        auto* image = static_cast<SCInstImage*>(c.opcode == kOpImageLoad
                                                    ? SCInstImageLoad::Create(arena, h.compiler(), c.opcode, id)
                                                    : SCInstImageSample::Create(arena, h.compiler(), c.opcode, id));
        // All four components give dmask:0xf and match the 16-byte result v[0:3].
        for (uint32_t k = 0; k < 4; ++k) image->channelEnable[k] = 1;
        image->SetDst(0, OPERAND_VECTOR_REG, 0, 16);
        image->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 4, 8));
        image->SetSrcImmed(1, 0);
        image->SetSrcOperand(static_cast<uint32_t>(image->GetResourceSrcIndex()), Reg(h, OPERAND_SCALAR_REG, 8, 32));
        if (c.sampler)
            image->SetSrcOperand(static_cast<uint32_t>(image->GetSamplerSrcIndex()),
                                 Reg(h, OPERAND_SCALAR_REG, 16, 16));
        inst = image;
    }
    // The index is the slot count at this moment, so this has to follow the sources set above to
    // land behind them.
    if (c.uncheckedSource) inst->SetSrcOperand(inst->SrcSlotCount(), Reg(h, kKindUncheckedResource, 0, 4));
    if (c.marked) inst->flags |= kFlagTypeChecked;
    if (c.option111) h.compiler().SetOption(111);
    if (c.option139) h.compiler().SetOption(139);
    return inst;
}

TEST(ResourceSkip, AccessesThatNeedItRunInSkipMode) {
    const std::string load =
        "tbuffer_load_format_x v0, v4, s[8:11], 0 offen format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]";
    // Skip mode is taken from bit 31 of s11: while it is on, vector instructions are passed over.
    const std::string skipOn = "s_setvskip s11, 31 | ";
    const std::string skipOff = " | s_setvskip 0, 0 | s_waitcnt vmcnt(0)";
    const std::string imageLoad = "image_load v[0:3], v4, s[8:15] dmask:0xf";
    const Skip cases[] = {
        {"a marked load", kOpTypedLoad1, true, false, false, false, false},
        {"a marked load under option 111", kOpTypedLoad1, true, true, false, false, false},
        {"an unmarked load", kOpTypedLoad1, false, false, false, false, false},
        {"a load of an unchecked resource under option 139", kOpTypedLoad1, false, false, true, true, false},
        {"a load of an unchecked resource without option 139", kOpTypedLoad1, false, false, false, true, false},
        {"a marked image load", kOpImageLoad, true, false, false, false, false},
        {"a marked sample: it has a sampler", kOpImageSample, true, false, false, false, true},
    };
    // Matched to the cases by index, so both arrays must change together. The image load tests the
    // opposite state of bit 31: s11 is inverted for s_setvskip, then inverted back before the
    // load, which reads it as part of s[8:15].
    const std::string expected[] = {
        skipOn + load + skipOff,
        load,
        load,
        skipOn + load + skipOff,
        load,
        "s_not_b32 s11, s11 | s_setvskip s11, 31 | s_not_b32 s11, s11 | " + imageLoad + skipOff,
        "image_sample v[0:3], v4, s[8:15], s[16:19] dmask:0xf",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        IRTestHarness h(IRTestHarness::kChipFamily4);
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* inst = h.Add(block, MakeAccess(h, cases[i]));
        EXPECT_EQ(EncodeAlone(h, block, inst, ZR4_YD), expected[i]) << cases[i].what;
        // Asked on the same compiler that encoded the access, so the case's options still apply.
        EXPECT_EQ(NeedsResourceSkip(*inst, h.compiler()), expected[i].find("s_setvskip") != std::string::npos)
            << cases[i].what;
    }
}

// The skip's closing wait leaves no vector memory outstanding: a read of
// the loaded register right after needs no wait of its own, where a load
// without the skip gets one.
TEST(ResourceSkip, TheWaitWalkCountsTheSkippedLoadComplete) {
    for (const bool marked : {true, false}) {
        IRTestHarness h(IRTestHarness::kChipFamily4);
        SCBlock* block = h.Graph(1, {})[0];
        h.Add(block, MakeAccess(h, {"load", kOpTypedLoad1, marked, false, false, false, false}));
        SCInst* use = SCInst::Create(h.compiler(), 824);
        // The move reads v0, the register the load writes; without that dependency the unmarked
        // load would show no wait here.
        use->SetDst(0, OPERAND_VECTOR_REG, 9, 4);
        use->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0, 4));
        h.Add(block, use);
        // The skip's closing wait is no instruction of the block at this point, so the marked load
        // counts 0 waits, and the unmarked one the single wait inserted before the move.
        auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        assembler->PrepareBlocks();
        assembler->InsertWaitcnts();
        int waits = 0;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            waits += inst->opcode == 497;
        EXPECT_EQ(waits, marked ? 0 : 1) << marked;
    }
}

} // namespace
} // namespace sc
