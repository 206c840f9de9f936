/*
 * Checks how IR opcode descriptors and the static-if header drive the machine assembler, without
 * producing machine code. A recording subclass of the assembler stands in for a real one: its
 * overrides append a short name, or a branch's arguments, to vectors that the tests then read. The
 * opcode tests call a descriptor's Translate with that recorder and compare the name that arrives,
 * or query the descriptor directly for compare results and texture variants. The last test builds
 * a condition and a header block by hand and runs the inherited header translation, which calls
 * back into the recorder's overrides.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/MachineAssembler.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/OpcodeTable.h"
#include "frontend/TranslationContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// Records which emitter each call reached.
class RecordingAssembler : public MachineAssembler {
public:
    std::vector<std::string> calls;
    // Pairs of invert flag and register. They are kept apart from calls, so the order of a branch
    // relative to a body is not recorded.
    std::vector<std::pair<bool, uint32_t>> branches;

    // Overrides with empty bodies leave no trace: a test cannot tell from the vectors whether they
    // were reached.
    void BeginTranslation() override {}
    void EndTranslation() override {}
    void EmitJumpTable(IRInst*, Block*, FrontEndSession*) override { calls.push_back("jumptable"); }
    void EmitConstantBufferLoad(IRInst*, Block*, FrontEndSession*) override { calls.push_back("cbload"); }
    void EmitIndexedScratchLoad(IRInst*, Block*, FrontEndSession*) override { calls.push_back("indexedscratch"); }
    void EmitScratchStore(IRInst*, Block*, FrontEndSession*) override { calls.push_back("scratchstore"); }
    void TranslateBlock(Block*) override {}
    // The flag is folded into the name, so "body+" against "body" is how the static-if test sees
    // which value was passed.
    void TranslateInstructions(Block*, bool flag) override { calls.push_back(flag ? "body+" : "body"); }
    void TranslateInst(IRInst*, Block*, FrontEndSession*) override { calls.push_back("inst"); }
    void EmitExport(IRInst*, Block*, FrontEndSession*) override { calls.push_back("export"); }
    void EmitMove(IRInst*, Block*, FrontEndSession*) override { calls.push_back("move"); }
    void EmitIndexedMove(IRInst*, Block*, FrontEndSession*) override { calls.push_back("indexedmove"); }
    void EmitKill(IRInst*, Block*, FrontEndSession*) override { calls.push_back("kill"); }
    void EmitCompareKill(IRInst*, Block*, FrontEndSession*) override { calls.push_back("comparekill"); }
    void EmitBufferLoad(IRInst*, Block*, FrontEndSession*) override { calls.push_back("buffer"); }
    void EmitTextureOp(IRInst*, Block*, FrontEndSession*) override { calls.push_back("texture"); }
    void EmitCalleeDef(IRInst*, Block*, FrontEndSession*) override { calls.push_back("calleedef"); }
    void TranslateLoopHeader(Block*, FrontEndSession*) override {}
    void TranslateIfHeader(Block*, FrontEndSession*) override {}
    void TranslateIfFooter(Block*, FrontEndSession*) override {}
    void StaticIfFooterPrologue(Block*, FrontEndSession*) override {}
    void TranslateJumpTableHeader(Block*, FrontEndSession*) override {}
    void TranslateJumpTableFooter(Block*, FrontEndSession*) override {}
    void TranslateLoopFooter(Block*, FrontEndSession*) override {}
    void TranslatePostLoopFooter(Block*, FrontEndSession*) override {}
    void TranslateBreak(Block*, FrontEndSession*) override {}
    void TranslateContinue(Block*, FrontEndSession*) override {}
    // The third argument is dropped. The returned pointer only has to be non-null here; no test
    // inspects it.
    void* EmitStaticBranch(bool invert, uint32_t reg, int32_t) override {
        branches.emplace_back(invert, reg);
        return this;
    }
};

TEST(OpcodeTranslate, EachFamilyReachesItsEmitter) {
    struct Case {
        int32_t opcode;
        int32_t extra; // -1: the descriptor's own
        const char* call; // "" when nothing is emitted
    };
    // IrScratchLoad appears three times because its emitter depends on the row's extra value: 37
    // gives "cbload", 38 gives "indexedscratch" and 0 emits nothing.
    const Case cases[] = {
        {IrAddFloat, -1, "inst"},
        {IrMovFloat, -1, "move"},
        {IrMov, -1, "move"},
        {IrMovaFloorInt, -1, "indexedmove"},
        {IrKillE, -1, "kill"},
        {IrKillEFloat, -1, "comparekill"},
        {IrKillEInt, -1, "comparekill"},
        {IrExportFloat, -1, "export"},
        {IrExport, -1, "export"},
        {IrFetchVertex, -1, "buffer"},
        {IrScratchStore, -1, "scratchstore"},
        {IrCalleeDef, -1, "calleedef"},
        {IrScratchLoad, 37, "cbload"},
        {IrScratchLoad, 38, "indexedscratch"},
        {IrScratchLoad, 0, ""},
        {IrCall, -1, ""},
        {IrCmp1D, -1, ""},
        {IrLoadConst, -1, ""},
    };
    FrontEndHarness h;
    // One IrAddFloat instruction serves all the rows. What varies is the descriptor whose
    // Translate is called, so the expected name follows the descriptor and not this instruction's
    // own opcode.
    IRInst* inst = IRInst::Create(IrAddFloat, h.compiler(), false);
    for (const Case& c : cases) {
        RecordingAssembler assembler;
        int32_t code = h.compiler()->RunGuarded([&] {
            const OpcodeRow* found = OpcodeTable::Find(static_cast<uint32_t>(c.opcode));
            // A fatal assertion returns only from the lambda, so the checks after RunGuarded still
            // run for this row.
            ASSERT_NE(found, nullptr) << c.opcode;
            // The scratch load's variant is decided by the hardware; the
            // descriptor is made here with each of them.
            OpcodeRow row = *found;
            // Changes the local copy, leaving the table's row as it was for later lookups. Zero
            // counts as an override; only a negative extra keeps the row's own value.
            if (c.extra >= 0) row.extra = c.extra;
            OpcodeInfo variant(row, h.compiler());
            variant.Translate(inst, &assembler, nullptr, h.compiler());
        });
        ASSERT_EQ(code, 0) << c.opcode;
        std::string got = assembler.calls.empty() ? "" : assembler.calls.front();
        EXPECT_EQ(got, c.call) << c.opcode;
        // Together with the name check this means exactly one call for rows that name an emitter.
        // Rows with "" must have had none, since no override records an empty name.
        EXPECT_LE(assembler.calls.size(), 1u) << c.opcode;
    }
}

// The texture families (and the quad family's texture forms) go to the
// assembler's texture emitter, which decides what it translates.
TEST(OpcodeTranslate, TextureFamiliesReachTheTextureEmitter) {
    FrontEndHarness h;
    IRInst* inst = IRInst::Create(IrAddFloat, h.compiler(), false);
    for (int32_t opcode : {88, 94, 116}) {
        RecordingAssembler assembler;
        int32_t code = h.compiler()->RunGuarded([&] {
            OpcodeInfo::Make(static_cast<uint32_t>(opcode), h.compiler())
                ->Translate(inst, &assembler, nullptr, h.compiler());
        });
        EXPECT_EQ(code, 0) << opcode;
        // Must be fatal: front() on an empty vector is undefined.
        ASSERT_EQ(assembler.calls.size(), 1u) << opcode;
        EXPECT_EQ(assembler.calls.front(), "texture") << opcode;
    }
}

TEST(OpcodeTranslate, CompareResultsAndTextureVariants) {
    FrontEndHarness h;
    struct Case {
        int32_t opcode;
        bool compare;
        int32_t variant;
    };
    const Case cases[] = {{IrSetE, true, 0},
                          {IrSetNE_Dx10, true, 0},
                          {IrSetEInt, true, 0},
                          {IrSetNEInt, true, 0},
                          {IrAddFloat, false, 0},
                          {IrSetEFloat, false, 0},
                          {IrFetchMultiSample, false, 8},
                          {IrGetCompTexLod, false, 8},
                          {IrFetchTextureMapBias, false, 11},
                          {IrFetchTextureLOD, false, 11},
                          {IrFetchTextureMap, false, 0}};
    for (const Case& c : cases) {
        OpcodeInfo* info = OpcodeInfo::Make(static_cast<uint32_t>(c.opcode), h.compiler());
        ASSERT_NE(info, nullptr);
        // The pattern is neither 0 nor all ones, so an untouched value can be told from either
        // result. A compare opcode takes out from the pattern to 0xFFFFFFFF and then to 0; for the
        // others, IrSetEFloat among them, it must survive both calls.
        uint32_t out = 0x5A5A5A5Au;
        info->StoreCompareResult(&out, true);
        EXPECT_EQ(out, c.compare ? 0xFFFFFFFFu : 0x5A5A5A5Au) << c.opcode;
        info->StoreCompareResult(&out, false);
        EXPECT_EQ(out, c.compare ? 0u : 0x5A5A5A5Au) << c.opcode;
        EXPECT_EQ(info->GetTextureVariant(), c.variant) << c.opcode;
    }
}

TEST(MachineAssembler, StaticIfBranchesOnTheConditionRegister) {
    struct Case {
        uint32_t relation;
        uint32_t blockFlags;
        bool invert;
        const char* body;
    };
    // The rows vary one input at a time from the first: relation 7 in place of 1 flips only the
    // invert flag, and block flag bit 14 changes only the body's flag.
    const Case cases[] = {{1, 0, false, "body"}, {7, 0, true, "body"}, {1, 1u << 14, false, "body+"}};
    for (const Case& c : cases) {
        // A fresh harness per row keeps one row's error code and control-flow graph out of the
        // next.
        FrontEndHarness h;
        IRInst* condition = IRInst::Create(IrCmp1D, h.compiler(), false);
        // Operand 1 gets register 9, the number the recorded branch must carry below.
        condition->SetOperandRegister(1, 9, 0, h.compiler());
        condition->KindData(0) = c.relation;
        Block* header = Block::CreateIfHeader(h.cfg(), h.compiler(), condition, nullptr, true);
        header->SetFlags(c.blockFlags);
        RecordingAssembler assembler;
        TranslationContext* context = nullptr;
        // RunGuarded's result is not kept here; a failure shows through the null check on context
        // and the ErrorCode check.
        h.compiler()->RunGuarded([&] {
            // The hardware object makes the generation's translator.
            context = h.compiler()->EnsureArena(CompilerBase::kArenaScratch)->New<TranslationContext>(h.cfg(), 0);
        });
        ASSERT_NE(context, nullptr);
        EXPECT_NE(context->Translator(), nullptr);
        EXPECT_EQ(h.compiler()->ErrorCode(), 0);
        // The recorder does not override this method, so the base class's code runs. For relation
        // 7 with no flags it must record the branch (true, 9) and one "body".
        assembler.TranslateStaticIfHeader(header, h.compiler());
        ASSERT_EQ(assembler.branches.size(), 1u);
        EXPECT_EQ(assembler.branches[0].first, c.invert);
        EXPECT_EQ(assembler.branches[0].second, 9u);
        ASSERT_EQ(assembler.calls.size(), 1u);
        EXPECT_EQ(assembler.calls[0], c.body);
    }
}

} // namespace
