#include "FrontEndHarness.h"

#include "frontend/ILCombineContext.h"
#include "frontend/IROpcodes.h"
#include "frontend/Literals.h"
#include "frontend/RegisterTypeTable.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kOptionLiveness = 76;
constexpr uint32_t kOptionDefinedDefaults = 21;

uint32_t CountInEntry(CFG* cfg, int32_t opcode) {
    uint32_t n = 0;
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        n += inst->Opcode() == opcode ? 1u : 0u;
    return n;
}

IRInst* FirstInEntry(CFG* cfg, int32_t opcode) {
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (inst->Opcode() == opcode) return inst;
    return nullptr;
}

bool Precedes(const IRInst* first, const IRInst* second) {
    for (const IRInst* walk = first; walk; walk = static_cast<const IRInst*>(walk->next))
        if (walk == second) return true;
    return false;
}

} // namespace

// A register read before anything writes it gets its first value in the
// entry block, by the kind of register it is, and that value is current;
// an output and an input of a stage other than the pixel stage get none.
TEST(EntryDefinitions, EachKindOfRegisterGetsItsFirstValue) {
    struct Case {
        const char* type;
        uint32_t stage;
        int32_t number;
        int32_t opcode; // -1: no entry value
        int32_t loadsNumber; // the number the load names in word 2; -1: none
    };
    const Case cases[] = {
        {"C", 1, 5, IrLoadConst, -1}, {"SLOT", 1, 2, IrLoadTemp, -1}, {"MEM", 1, 0, IrMemInit, -1},
        {"V", 0, 3, IrLoad, 3},       {"Vx", 0, 4, IrLoad, 4},        {"IN", 1, 2, IrLoadInterp, 2},
        {"IN", 0, 2, -1, -1},         {"EC", 1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.type) + " in stage " + std::to_string(c.stage);
        FrontEndHarness h;
        h.BeginStage(c.stage);
        CFG* cfg = h.cfg();
        ILCombineContext* record = nullptr;
        VRegInfo* reg = nullptr;
        const uint32_t before = cfg->EntryBlock()->InstructionCount();
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            reg = cfg->FindOrCreateVReg(RegisterTypeTable::Find(c.type), c.number, 0);
            record = cfg->CreateEntryDefinition(reg);
        }),
                  0)
            << what;
        if (c.opcode < 0) {
            EXPECT_EQ(record, nullptr) << what;
            EXPECT_EQ(cfg->EntryBlock()->InstructionCount(), before) << what;
            EXPECT_EQ(cfg->EntryDefinitionsMade(), 0) << what;
            continue;
        }
        ASSERT_NE(record, nullptr) << what;
        IRInst* inst = record->Inst();
        EXPECT_EQ(inst->Opcode(), c.opcode) << what;
        EXPECT_EQ(inst->GetBlock(), cfg->EntryBlock()) << what;
        EXPECT_EQ(inst->GetDstValue(), reg) << what;
        EXPECT_EQ(WriteMaskLetters(inst->GetOperand(0)->component), "wwww") << what;
        EXPECT_EQ(reg->CurrentDefinition(), inst) << what;
        EXPECT_EQ(reg->LastExtraEntry(), record) << what;
        if (c.loadsNumber >= 0) EXPECT_EQ(inst->KindData(2), static_cast<uint32_t>(c.loadsNumber)) << what;
        EXPECT_EQ(cfg->EntryDefinitionsMade(), 1) << what;
    }
}

// An element of the immediate constant buffer loads its four values from
// the program's data, as integers; a value beyond the data reads 0.
TEST(EntryDefinitions, ImmediateConstantsComeFromTheProgramsData) {
    static const uint32_t kData[6] = {10, 11, 12, 13, 14, 15};
    struct Case {
        int32_t element;
        uint32_t values[4];
    };
    const Case cases[] = {
        {0, {10, 11, 12, 13}},
        // 14 and 15 are the last two values; the next index is past the data.
        {1, {14, 15, 0, 0}},
        {2, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        h.BeginStage(1);
        h.cfg()->Declarations().immediateConstants = kData;
        h.cfg()->Declarations().immediateConstantCount = 6;
        ILCombineContext* record = nullptr;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            record =
                h.cfg()->CreateEntryDefinition(h.cfg()->FindOrCreateVReg(RegisterTypeTable::Find("icb"), c.element, 0));
        }),
                  0);
        ASSERT_NE(record, nullptr);
        IRInst* load = record->Inst();
        EXPECT_EQ(load->Opcode(), IrLoadConst);
        EXPECT_EQ(load->KindData(0) & 0xFu, 0xFu) << c.element;
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(load->KindData(4 + i), c.values[i]) << c.element << " component " << i;
            EXPECT_EQ(load->KindData(8 + i), Literals::kInteger) << c.element << " component " << i;
        }
    }
}

// Temporaries read before any write share one default value: a move of the
// declared defaults (0.0 or 1.0 per component). A component whose default
// is undefined stays unwritten and comes from an undefined value the move
// completes; with option 21 it is 0.0 instead.
TEST(EntryDefinitions, TemporariesReadFirstShareTheDefaultValue) {
    struct Case {
        const char* what;
        uint32_t kinds[4];
        bool definedDefaults;
        const char* mask;
        uint32_t values[4];
        bool undefined;
    };
    const uint32_t kOne = 0x3F800000u;
    const Case cases[] = {
        {"all undefined", {0, 0, 0, 0}, false, "DDDD", {0, 0, 0, 0}, true},
        {"mixed", {1, 2, 0, 1}, false, "wwDw", {0, kOne, 0, 0}, true},
        {"mixed, undefined read as 0", {1, 2, 0, 1}, true, "wwww", {0, kOne, 0, 0}, false},
        {"all 1.0", {2, 2, 2, 2}, false, "wwww", {kOne, kOne, kOne, kOne}, false},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram("add r1, r0, r2\nmov o0, r1\n")), 0) << c.what;
        h.compiler()->ClearOption(kOptionLiveness);
        if (c.definedDefaults)
            h.compiler()->SetOption(kOptionDefinedDefaults);
        else
            h.compiler()->ClearOption(kOptionDefinedDefaults);
        CFG* cfg = h.cfg();
        for (int i = 0; i < 4; ++i) cfg->Declarations().tempDefaults[i] = c.kinds[i];
        const uint32_t movesBefore = CountInEntry(cfg, IrMovFloat);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { ASSERT_TRUE(cfg->RunSSAPipeline()); }), 0) << c.what;
        const char* fault = "";
        EXPECT_TRUE(cfg->Verify(false, &fault)) << c.what << ": " << fault;
        EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << c.what << ": " << fault;
        // The two temporaries, and the lanes' kill state the colour export
        // waits for.
        EXPECT_EQ(cfg->EntryDefinitionsMade(), 3) << c.what;
        ASSERT_EQ(CountInEntry(cfg, IrMovFloat), movesBefore + 1) << c.what;
        IRInst* move = FirstInEntry(cfg, IrMovFloat);
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(WriteMaskLetters(move->GetOperand(0)->component), c.mask) << c.what;
        EXPECT_EQ(move->ILPosition(), -2) << c.what;
        uint64_t words[4];
        ASSERT_TRUE(Literals::SourceComponents(move, 1, words)) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Literals::Value(words[i]), c.values[i]) << c.what << " " << i;
        ASSERT_NE(move->GetOperandDef(1), nullptr) << c.what;
        EXPECT_TRUE(Precedes(move->GetOperandDef(1), move)) << c.what;
        const bool extra = (move->Flags() & IRInst::kFlagExtraLastSource) != 0;
        EXPECT_EQ(extra, c.undefined) << c.what;
        EXPECT_EQ(CountInEntry(cfg, IrUndefined), c.undefined ? 1u : 0u) << c.what;
        if (extra) {
            IRInst* undefined = move->GetOperandDef(move->OperandCount());
            ASSERT_NE(undefined, nullptr) << c.what;
            EXPECT_EQ(undefined->Opcode(), IrUndefined) << c.what;
            EXPECT_TRUE(Precedes(undefined, move)) << c.what;
        }
        // Both sources of the sum read the one default.
        VRegInfo* sum = cfg->FindVReg(0, 1);
        ASSERT_NE(sum, nullptr);
        IRInst* add = sum->FirstDef();
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->GetOperandDef(1), move) << c.what;
        EXPECT_EQ(add->GetOperandDef(2), move) << c.what;
    }
}

// A program that writes every register before reading it, and reads only
// its declared literal, makes no entry values of its own: only the lanes'
// kill state, which its colour export waits for, is loaded on entry.
TEST(EntryDefinitions, RegistersWrittenFirstGetNone) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LinearPixelProgram("mov r0, l0\nadd r1, r0, l0\nmov o0, r1\n")), 0);
    h.compiler()->ClearOption(kOptionLiveness);
    const std::string before = h.Describe();
    ASSERT_EQ(h.compiler()->RunGuarded([&] { ASSERT_TRUE(h.cfg()->RunSSAPipeline()); }), 0);
    EXPECT_EQ(h.cfg()->EntryDefinitionsMade(), 1);
    EXPECT_EQ(CountInEntry(h.cfg(), IrUndefined), 0u);
    EXPECT_EQ(CountInEntry(h.cfg(), IrLoadTemp), 1u);
    EXPECT_EQ(before.substr(0, before.find(' ')), "ENTRY(LoadConst)");
    EXPECT_EQ(h.Describe().substr(0, h.Describe().find(' ')), "ENTRY(LoadTemp,LoadConst)");
    const char* fault = "";
    EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << fault;
}
