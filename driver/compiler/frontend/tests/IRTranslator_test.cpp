#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/MachineAssembler.h"
#include "frontend/TranslationContext.h"
#include "frontend/translate/IRTranslator.h"
#include "frontend/translate/IRTranslatorArdo4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// Records which translator operation each block reached.
class KindRecorder : public MachineAssembler {
public:
    std::vector<std::string> calls;

    void BeginTranslation() override {}
    void EndTranslation() override {}
    void TranslateBlock(Block*) override {}
    void TranslateInstructions(Block*, bool flag) override { calls.push_back(flag ? "body+" : "body"); }
    void TranslateInst(IRInst*, Block*, FrontEndSession*) override {}
    void EmitExport(IRInst*, Block*, FrontEndSession*) override {}
    void EmitMove(IRInst*, Block*, FrontEndSession*) override {}
    void EmitIndexedMove(IRInst*, Block*, FrontEndSession*) override {}
    void EmitKill(IRInst*, Block*, FrontEndSession*) override {}
    void EmitCompareKill(IRInst*, Block*, FrontEndSession*) override {}
    void EmitBufferLoad(IRInst*, Block*, FrontEndSession*) override {}
    void EmitTextureOp(IRInst*, Block*, FrontEndSession*) override {}
    void TranslateLoopHeader(Block*, FrontEndSession*) override { calls.push_back("loop"); }
    void TranslateIfHeader(Block*, FrontEndSession*) override { calls.push_back("if"); }
    void TranslateStaticIfHeader(Block*, FrontEndSession*) override { calls.push_back("staticif"); }
    void TranslateIfFooter(Block*, FrontEndSession*) override { calls.push_back("endif"); }
    void StaticIfFooterPrologue(Block*, FrontEndSession*) override { calls.push_back("staticendif"); }
    void TranslateJumpTableHeader(Block*, FrontEndSession*) override { calls.push_back("switch"); }
    void TranslateJumpTableFooter(Block*, FrontEndSession*) override { calls.push_back("endswitch"); }
    void TranslateLoopFooter(Block*, FrontEndSession*) override { calls.push_back("endloop"); }
    void TranslatePostLoopFooter(Block*, FrontEndSession*) override { calls.push_back("afterloop"); }
    void TranslateBreak(Block*, FrontEndSession*) override { calls.push_back("break"); }
    void TranslateContinue(Block*, FrontEndSession*) override { calls.push_back("continue"); }
    void TranslateSyncBarrier(Block*, FrontEndSession*) override { calls.push_back("barrier"); }
    void TranslateCall(Block*, FrontEndSession*) override { calls.push_back("call"); }
    void TranslateSubrEntry(Block*, FrontEndSession*) override { calls.push_back("subroutine"); }
    void TranslateSubrExit(Block*, FrontEndSession*) override { calls.push_back("return"); }
};

TEST(BlockTranslation, EachKindReachesItsTranslatorOperation) {
    using K = Block::Kind;
    struct Case {
        K kind;
        uint32_t flags;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {K::kSimple, 0, {"body"}},
        // Flag bit 14 goes to the translator with the instructions.
        {K::kSimple, 1u << 14, {"body+"}},
        {K::kEntry, 0, {"body"}},
        {K::kExit, 0, {"body"}},
        {K::kAny, 0, {"body"}},
        {K::kMirror, 0, {"body"}},
        {K::kBreakOrContinue, 0, {"body"}},
        {K::kInlineFuncEnd, 1u << 14, {"body+"}},
        {K::kLoopHeader, 0, {"loop"}},
        {K::kIfHeader, 0, {"if"}},
        {K::kIfHeaderStatic, 0, {"staticif"}},
        {K::kJumpTableHeader, 0, {"switch"}},
        {K::kIfFooter, 0, {"endif"}},
        // A static footer runs its prologue, then its instructions.
        {K::kIfFooterStatic, 1u << 14, {"staticendif", "body+"}},
        {K::kJumpTableFooter, 0, {"endswitch"}},
        {K::kLoopFooter, 0, {"endloop"}},
        {K::kPostLoopFooter, 0, {"afterloop"}},
        {K::kBreak, 0, {"break"}},
        {K::kContinue, 0, {"continue"}},
        {K::kSyncBarrier, 0, {"barrier"}},
        {K::kCall, 0, {"call"}},
        {K::kSubrEntry, 0, {"subroutine"}},
        {K::kSubrExit, 0, {"return"}},
    };
    FrontEndHarness h;
    for (const Case& c : cases) {
        KindRecorder recorder;
        const int32_t code = h.compiler()->RunGuarded([&] {
            auto* context =
                h.compiler()->EnsureArena(CompilerBase::kArenaScratch)->New<TranslationContext>(h.cfg(), &recorder);
            Block* block = Block::Create(c.kind, h.cfg(), h.compiler());
            block->SetFlags(c.flags);
            block->Translate(context);
        });
        ASSERT_EQ(code, 0) << static_cast<int>(c.kind);
        EXPECT_EQ(recorder.calls, c.calls) << static_cast<int>(c.kind);
    }
}

// Every family's hardware object makes a translator; the newest family
// (chip 16) its own.
TEST(IRTranslator, EachFamilyMakesItsTranslator) {
    for (uint32_t chip : {11u, 12u, 13u, 14u, 15u, 17u, 16u}) {
        FrontEndHarness h(false, chip);
        MachineAssembler* translator = nullptr;
        const int32_t code =
            h.compiler()->RunGuarded([&] { translator = h.compiler()->HardwareObject()->CreateTranslator(); });
        ASSERT_EQ(code, 0) << chip;
        ASSERT_NE(translator, nullptr) << chip;
        EXPECT_NE(dynamic_cast<IRTranslator*>(translator), nullptr) << chip;
        EXPECT_EQ(dynamic_cast<IRTranslatorArdo4*>(translator) != nullptr, chip == 16u) << chip;
    }
}

// Instructions their block or another phase handles pass; the first form
// the translator does not build ends the compile as not supported, naming
// its front-end opcode, with nothing after it translated.
TEST(IRTranslator, TheFirstFormNotBuiltEndsTheCompileNamingItsOpcode) {
    FrontEndHarness h;
    IRTranslator translator(h.compiler());
    Block* block = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    IRInst* entryValue = IRInst::Create(IrLoadTemp, h.compiler(), true);
    IRInst* exported = IRInst::Create(IrExportFloat, h.compiler(), true);
    IRInst* move = IRInst::Create(IrMovFloat, h.compiler(), true);
    for (IRInst* inst : {entryValue, exported, move}) block->Append(inst);
    const int32_t code = h.compiler()->RunGuarded([&] { translator.TranslateInstructions(block, false); });
    EXPECT_EQ(code, CompilerBase::kErrorNotSupported);
    EXPECT_EQ(h.compiler()->ErrorValue(), IrExportFloat);
    EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, IrExportFloat);
    // The entry value and the export were read; the move was not reached.
    EXPECT_EQ(translator.Counter(3), 2u);
}

// An arithmetic form before the translation began has no machine block to
// go to: the compile ends, never a write through a missing block.
TEST(IRTranslator, ArithmeticOutsideATranslationEndsTheCompile) {
    FrontEndHarness h;
    IRTranslator translator(h.compiler());
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), true);
    EXPECT_EQ(h.compiler()->RunGuarded([&] { translator.TranslateInst(add, nullptr, h.compiler()); }),
              CompilerBase::kErrorGeneric);
}

// An if header translates its other instructions before its condition,
// which stays the header's last instruction; outside a translation there
// is no machine block to branch from, and the compile ends naming the test.
TEST(IRTranslator, AnIfHeaderKeepsItsConditionLast) {
    FrontEndHarness h;
    IRTranslator translator(h.compiler());
    IRInst* condition = IRInst::Create(IrCmp1D, h.compiler(), true);
    Block* header = Block::CreateIfHeader(h.cfg(), h.compiler(), condition, nullptr, false);
    IRInst* entryValue = IRInst::Create(IrLoadTemp, h.compiler(), true);
    header->InsertAtStart(entryValue);
    const int32_t code = h.compiler()->RunGuarded([&] { translator.TranslateIfHeader(header, h.compiler()); });
    EXPECT_EQ(code, CompilerBase::kErrorNotSupported);
    EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, IrCmp1D);
    EXPECT_EQ(header->LastInstruction(), condition);
    EXPECT_EQ(header->FirstInstruction(), entryValue);
    EXPECT_EQ(translator.Counter(3), 1u);
}

// An if decided through a constant the driver gives has no machine branch
// yet: the compile ends naming its test, never with both arms run in a row.
TEST(IRTranslator, AStaticIfEndsTheCompileNamingItsTest) {
    FrontEndHarness h;
    IRTranslator translator(h.compiler());
    IRInst* condition = IRInst::Create(IrCmp1D, h.compiler(), true);
    Block* header = Block::CreateIfHeader(h.cfg(), h.compiler(), condition, nullptr, true);
    ASSERT_TRUE(header->IsStatic());
    auto* context =
        h.compiler()->EnsureArena(CompilerBase::kArenaScratch)->New<TranslationContext>(h.cfg(), &translator);
    const int32_t code = h.compiler()->RunGuarded([&] { header->Translate(context); });
    EXPECT_EQ(code, CompilerBase::kErrorNotSupported);
    EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, IrCmp1D);
}

} // namespace
