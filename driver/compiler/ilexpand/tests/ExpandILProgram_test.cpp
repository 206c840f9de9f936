#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "ilexpand/ExpansionInfo.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/VRegInfo.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Builds a program's front-end graph as a front-end-path stage compile does
// and describes it: each block's kind and, in brackets, its instructions'
// descriptor classes without the "Ir" prefix.
class GraphHarness {
public:
    explicit GraphHarness(uint32_t chip = 14) : compiler_(client_.Create(chip)) {
        compiler_->ResetArenas(true);
        compiler_->ResetCompileState();
        compiler_->BuildStageOptions(nullptr);
        compiler_->InitialiseControl();
        compiler_->Control()->modeFlags |= kModeFrontEnd;
    }
    ~GraphHarness() {
        compiler_->Reset(false);
        DestroyCompiler(compiler_);
    }

    int32_t Build(const std::vector<uint32_t>& tokens) {
        cfg_ = nullptr;
        // The stage's input in its entry, as the compile entry puts it:
        // declarations read data from the program through it.
        input_ = ShaderInput{};
        input_.tokens = tokens.data();
        input_.tokenCount = static_cast<uint32_t>(tokens.size());
        return compiler_->RunGuarded([&] {
            compiler_->SetCurrentStage(ShaderInput::GetStage(&input_));
            compiler_->SetStageEntry(compiler_->CurrentStage(), &input_);
            Arena* frontEnd = compiler_->EnsureArena(CompilerBase::kArenaFrontEnd);
            auto* reader = compiler_->EnsureArena(CompilerBase::kArenaScratch)
                               ->New<ILReader>(compiler_, tokens.data(), static_cast<uint32_t>(tokens.size()));
            cfg_ = frontEnd->New<CFG>(compiler_);
            compiler_->SetFrontEndCFG(cfg_);
            ExpandILProgram(reader, compiler_);
        });
    }

    int32_t BuildText(const std::string& text) {
        std::string error;
        ILAssembler assembler;
        tokens_.clear();
        EXPECT_TRUE(assembler.Assemble(text, tokens_, error)) << error;
        return Build(tokens_);
    }

    std::string Describe() const {
        std::string out;
        for (auto* node = static_cast<DListNode*>(cfg_->FirstBlock()); node; node = node->next) {
            auto* block = dynamic_cast<Block*>(node);
            if (!block) break;
            if (!out.empty()) out += ' ';
            out += block->KindName();
            std::string insts;
            for (IRInst* inst = block->FirstInstruction(); inst; inst = Next(block, inst)) {
                std::string name = inst->Info() ? inst->Info()->ClassName() : "?";
                insts += (insts.empty() ? "" : ",") + name.substr(2);
            }
            if (!insts.empty()) out += "(" + insts + ")";
            if (block == cfg_->ExitBlock()) break;
        }
        return out;
    }

    Compiler* compiler() { return compiler_; }
    CFG* cfg() { return cfg_; }
    FakeClient& client() { return client_; }

private:
    static IRInst* Next(const Block* block, IRInst* inst) {
        return inst->next == block->ExitMarker() ? nullptr : static_cast<IRInst*>(inst->next);
    }

    FakeClient client_;
    Compiler* compiler_;
    CFG* cfg_ = nullptr;
    std::vector<uint32_t> tokens_;
    ShaderInput input_{};
};

std::string Program(const char* header, const std::string& body) {
    return std::string(header) + "\n" + body + "endmain\nend\n";
}

struct GraphCase {
    const char* name;
    const char* header;
    const char* body;
    const char* graph;
};

TEST(ExpandILProgram, BuildsStructuredBlocksAndInstructions) {
    const GraphCase cases[] = {
        {"straight line", "il_ps_2_0", "mov r0, r1\nadd r0, r0, r1\nmad r2, r0, r1, r0\n",
         "ENTRY SIMPLE(MovFloat,AddFloat,MulAddFloat) EXIT"},
        {"if without else", "il_ps_2_0", "if_logicalnz r0.x\nmov r1, r2\nendif\nmul r1, r1, r1\n",
         "ENTRY SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) IF_FOOTER SIMPLE(MulFloat) EXIT"},
        {"if with else", "il_vs_2_0", "if_logicalz r0.y\nmov r1, r2\nelse\nadd r1, r2, r2\nendif\n",
         "ENTRY SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) SIMPLE(AddFloat) IF_FOOTER SIMPLE EXIT"},
        {"compare if", "il_ps_2_0", "ifc_relop(lt) r0.x, r1.x\nmov r2, r0\nendif\n",
         "ENTRY SIMPLE(SetGTDx10) IF_HEADER(Cmp1D) SIMPLE(MovFloat) IF_FOOTER SIMPLE EXIT"},
        {"while loop", "il_ps_2_0", "whileloop\nbreak_logicalnz r0.x\nadd r0, r0, r1\nendloop\nmov r2, r0\n",
         "ENTRY SIMPLE LOOP_HEADER SIMPLE IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(AddFloat) "
         "LOOP_FOOTER POST_LOOP_FOOTER SIMPLE(MovFloat) EXIT"},
        {"continue", "il_cs_2_0", "whileloop\ncontinue\nendloop\n",
         "ENTRY SIMPLE LOOP_HEADER SIMPLE CONTINUE SIMPLE LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT"},
        {"literal", "il_ps_2_0", "dcl_literal l0, 0x3F800000, 0, 0, 0\nmul r0, r1, l0.xxxx\n",
         "ENTRY(LoadConst) SIMPLE(MulFloat) EXIT"},
        {"switch: cases as chained ifs on the selector", "il_ps_2_0",
         "switch r0.y\ncase 1\nmov r1, r0\nbreak\ncase 2\nadd r1, r0, r0\nbreak\nendswitch\nmul r1, r1, r1\n",
         "ENTRY(LoadConst,LoadConst) SIMPLE(SetEInt) IF_HEADER(Cmp1D) SIMPLE(MovFloat) SIMPLE(SetEInt) "
         "IF_HEADER(Cmp1D) "
         "SIMPLE(AddFloat) SIMPLE IF_FOOTER SIMPLE IF_FOOTER SIMPLE(MulFloat) EXIT"},
        {"compare break and continue", "il_ps_2_0",
         "whileloop\nbreakc_relop(eq) r0.x, r1.x\ncontinuec_relop(lt) r0.y, r1.y\ncontinue_logicalz r0.z\n"
         "add r0, r0, r1\nendloop\n",
         "ENTRY SIMPLE LOOP_HEADER SIMPLE(SetE_Dx10) IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(SetGTDx10) "
         "IF_HEADER(Cmp1D) SIMPLE CONTINUE SIMPLE IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE CONTINUE SIMPLE IF_FOOTER "
         "SIMPLE(AddFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT"},
        {"loop with its counter", "il_ps_2_0", "loop i0\nbreak_logicalnz r0.x\nadd r0, r0, r1\nendloop\n",
         "ENTRY SIMPLE LOOP_HEADER(LoopStart) SIMPLE IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(AddFloat) "
         "LOOP_FOOTER SIMPLE POST_LOOP_FOOTER SIMPLE EXIT"},
        {"integer", "il_cs_2_0", "iadd r0.x___, vAbsTidFlat.x, vTidInGrpFlat.x\numin r0._y__, r0.x, r0.x\n",
         "ENTRY SIMPLE(AddInt,MinUInt) EXIT"},
    };
    for (const GraphCase& c : cases) {
        GraphHarness h;
        ASSERT_EQ(h.BuildText(Program(c.header, c.body)), 0) << c.name;
        EXPECT_EQ(h.Describe(), c.graph) << c.name;
    }
}

TEST(ExpandILProgram, EdgesFollowTheConstructs) {
    GraphHarness h;
    ASSERT_EQ(h.BuildText(Program("il_ps_2_0", "whileloop\nif_logicalnz r0.x\nbreak\nelse\nmov r1, r0\nendif\n"
                                               "endloop\n")),
              0);
    Block* header = nullptr;
    Block* ifHeader = nullptr;
    Block* post = nullptr;
    Block* breakBlock = nullptr;
    Block* footer = nullptr;
    for (auto* node = static_cast<DListNode*>(h.cfg()->FirstBlock()); node; node = node->next) {
        auto* block = dynamic_cast<Block*>(node);
        if (!block) break;
        if (block->IsLoopHeader()) header = block;
        if (block->IsIfHeader()) ifHeader = block;
        if (block->IsPostLoopFooter()) post = block;
        if (block->IsBreak()) breakBlock = block;
        if (block->IsLoopFooter()) footer = block;
    }
    ASSERT_TRUE(header && ifHeader && post && breakBlock && footer);
    ASSERT_EQ(breakBlock->SuccessorCount(), 1u);
    EXPECT_EQ(breakBlock->Successor(0), post);
    EXPECT_EQ(breakBlock->Header(), header);
    ASSERT_EQ(footer->SuccessorCount(), 1u);
    EXPECT_EQ(footer->Successor(0), header);
    EXPECT_EQ(ifHeader->SuccessorCount(), 2u);
    EXPECT_NE(ifHeader->ElseBlock(), nullptr);
    EXPECT_EQ(ifHeader->Footer()->Header(), ifHeader);
    EXPECT_EQ(ifHeader->LoopDepth(), 1);
    EXPECT_EQ(post->LoopDepth(), 0);
    // Every block is reached from the entry except the one after the break.
    h.cfg()->GetPostOrder();
    EXPECT_EQ(h.cfg()->OrderCount() + 1, h.cfg()->BlockCount());
}

TEST(ExpandILProgram, OperandsBecomeRegistersWithMasksSwizzlesAndModifiers) {
    GraphHarness h;
    ASSERT_EQ(h.BuildText(Program("il_ps_2_0", "add r3.x_z_, r1.yxwz_neg(xyzw), r2_abs\nmul r3, r3, r3\n")), 0);
    IRInst* add = h.cfg()->EntryBlock()->Successor(0)->FirstInstruction();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->GetOperand(0)->component, 0x44774477u);
    EXPECT_EQ(add->GetOperand(1)->component, 0x02030001u);
    EXPECT_TRUE(add->SrcHasNegate(1));
    EXPECT_FALSE(add->SrcHasNegate(2));
    EXPECT_TRUE(add->SrcHasAbs(2));
    VRegInfo* r3 = add->GetOperandRegister(0);
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(r3->RegNum(), 3);
    EXPECT_EQ(r3->DefinitionCount(), 2u);
    // The multiply reads r3 twice but is one user.
    EXPECT_EQ(r3->UseCount(), 1u);
    EXPECT_EQ(r3->ReadMask(), 0xF);
    EXPECT_EQ(add->GetOperandRegister(1)->RegNum(), 1);
}

struct ErrorCase {
    const char* name;
    const char* body;
    int32_t code;
};

TEST(ExpandILProgram, UnsupportedAndMalformedProgramsEndTheBuild) {
    const ErrorCase cases[] = {
        {"instruction without an expansion", "mov r0, r1\nlit r0, r1\n", CompilerBase::kErrorNotSupported},
        {"case outside a switch", "case 1\n", CompilerBase::kErrorUnsupportedConstruct},
        {"endswitch without a switch", "endswitch\n", CompilerBase::kErrorUnsupportedConstruct},
        {"shift scale", "mov_x2 r0, r1\n", CompilerBase::kErrorNotSupported},
        {"write of a constant", "mov r0.x1__, r1\n", CompilerBase::kErrorNotSupported},
        {"mixed negate", "mov r0, r1_neg(x)\n", CompilerBase::kErrorNotSupported},
        {"bias", "mov r0, r1_bias\n", CompilerBase::kErrorNotSupported},
        {"undeclared literal", "mov r0, l3\n", CompilerBase::kErrorUndeclaredLiteral},
        {"loop left open", "whileloop\nmov r0, r1\n", CompilerBase::kErrorMalformedIL},
    };
    for (const ErrorCase& c : cases) {
        GraphHarness h;
        EXPECT_EQ(h.BuildText(Program("il_ps_2_0", c.body)), c.code) << c.name;
    }
}

// A break out of a case from inside an if builds: it stays a transfer at
// the end of the if's arm, for the build to lower once the stage is whole.
TEST(ExpandILProgram, BreakFromInsideACasesIfIsATransfer) {
    GraphHarness h;
    ASSERT_EQ(
        h.BuildText(Program("il_ps_2_0", "switch r0.x\ncase 0\nif_logicalnz r1.x\nbreak\nendif\nbreak\nendswitch\n")),
        0);
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE(SetEInt) IF_HEADER(Cmp1D) SIMPLE IF_HEADER(Cmp1D) "
                            "SIMPLE(DynamicReturnSwitch) IF_FOOTER SIMPLE SIMPLE IF_FOOTER SIMPLE EXIT");
    // The case's if is marked as one, where the flag is cleared; the if
    // inside it is not.
    Block* caseIf = h.cfg()->EntryBlock()->GetSuccessor(0)->GetSuccessor(0);
    ASSERT_TRUE(caseIf->IsIfHeader());
    EXPECT_TRUE(caseIf->SwitchCase());
    Block* inner = caseIf->ThenBlock()->GetSuccessor(0);
    ASSERT_TRUE(inner->IsIfHeader());
    EXPECT_FALSE(inner->SwitchCase());
}

// Constant-buffer elements on the front-end path: each is loaded into a
// temporary in front of its reader, which reads the temporary with the
// operand's swizzle; an element an index register gives is loaded at the
// register's first selected component plus the offset, and an element
// past the largest buffer is malformed.
TEST(ExpandILProgram, ConstantBufferElementsAreLoadedInFrontOfTheirReaders) {
    GraphHarness h;
    ASSERT_EQ(h.BuildText(Program("il_vs_2_0", "dcl_cb cb0[8]\nmov r0, cb0[3].yxzw\nmov r1, cb0[r2.y+2]\n")), 0);
    // The entry holds the literals of the element and of the offset.
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst,LoadConst,MemInit) SIMPLE(CbLoad,MovFloat,AddInt,CbLoad,MovFloat) EXIT");
    IRInst* load = h.cfg()->EntryBlock()->GetSuccessor(0)->FirstInstruction();
    ASSERT_EQ(load->Opcode(), IrCbLoad);
    EXPECT_EQ(load->GetOperand(1)->regNum, 0);
    IRInst* move = static_cast<IRInst*>(load->next);
    EXPECT_EQ(move->GetOperand(1)->vreg, load->GetOperand(0)->vreg);
    EXPECT_EQ(move->GetOperand(1)->component, 0x03020001u);
    IRInst* sum = static_cast<IRInst*>(move->next);
    ASSERT_EQ(sum->Opcode(), IrAddInt);
    EXPECT_EQ(sum->GetOperand(1)->regNum, 2);
    EXPECT_EQ(sum->GetOperand(1)->component, 0x01010101u);
    IRInst* indexed = static_cast<IRInst*>(sum->next);
    ASSERT_EQ(indexed->Opcode(), IrCbLoad);
    EXPECT_EQ(indexed->GetOperand(2)->vreg, sum->GetOperand(0)->vreg);
    EXPECT_EQ(static_cast<IRInst*>(indexed->next)->GetOperand(1)->vreg, indexed->GetOperand(0)->vreg);

    GraphHarness past;
    EXPECT_EQ(past.BuildText(Program("il_vs_2_0", "dcl_cb cb0[8]\nmov r0, cb0[4096]\n")),
              CompilerBase::kErrorMalformedIL);
    GraphHarness last;
    EXPECT_EQ(last.BuildText(Program("il_vs_2_0", "dcl_cb cb0[8]\nmov r0, cb0[4095]\n")), 0);
}

// Relative to the loop register, an element's index is a register of its
// own: an IrLoopIndex in the header of the innermost counted loop writes it
// from the loop register, its slot word the offset, and the load reads it.
// Outside any counted loop (a whileloop has no loop register) the index is
// made where the read is, and the graph's flag 0x400000 says so.
TEST(ExpandILProgram, LoopRelativeElementsReadALoopIndex) {
    struct Case {
        const char* body;
        bool inHeader;
    };
    const Case cases[] = {
        {"def i0, 3, 1, 2, 0\nloop i0\nif_logicalnz r1.x\nmov r0, cb0[al+5]\nendif\nendloop\n", true},
        {"whileloop\nmov r0, cb0[al+5]\nbreak\nendloop\n", false},
    };
    for (const Case& c : cases) {
        GraphHarness h;
        ASSERT_EQ(h.BuildText(Program("il_vs_2_0", std::string("dcl_cb cb0[8]\n") + c.body)), 0) << c.body;
        IRInst* index = nullptr;
        IRInst* load = nullptr;
        for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block)) {
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next)) {
                if (inst->Opcode() == IrLoopIndex) index = inst;
                if (inst->Opcode() == IrCbLoad) load = inst;
            }
        }
        ASSERT_NE(index, nullptr) << c.body;
        ASSERT_NE(load, nullptr) << c.body;
        EXPECT_EQ(index->GetBlock()->IsLoopHeader(), c.inHeader) << c.body;
        if (!c.inHeader) EXPECT_EQ(index->GetBlock(), load->GetBlock());
        EXPECT_EQ(index->IndexBase(), 5);
        EXPECT_EQ(index->GetOperand(1)->regType, 44) << "LOOP";
        EXPECT_EQ(load->GetOperand(2)->vreg, index->GetDstValue());
        EXPECT_EQ(load->GetOperand(1)->regNum, 0);
        EXPECT_EQ((h.cfg()->Flags() & 0x400000u) != 0, !c.inHeader) << c.body;
    }
}

// The immediate constant buffer's elements, at a fixed index (any, as the
// buffer reads zeros past its data) or at an index register's, are
// IrImmedConstLoads of the element; a read without the declaration is
// malformed.
TEST(ExpandILProgram, ImmediateConstantElementsAreLoaded) {
    const auto program = [](const std::string& body) {
        const std::vector<uint32_t> declaration = {118u | (1u << 31), 6, 10, 11, 12, 13, 20, 21};
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        EXPECT_TRUE(assembler.Assemble(Program("il_ps_2_0", "dcl_output_generic o0\n" + body), tokens, error)) << error;
        tokens.insert(tokens.begin() + 2, declaration.begin(), declaration.end());
        return tokens;
    };
    GraphHarness h;
    const std::vector<uint32_t> tokens = program("mov o0, icb[4294967295].y\nmov o0, icb[r1.y+1]\n");
    ASSERT_EQ(h.Build(tokens), 0);
    // The entry holds the literals of the fixed element and of the offset.
    EXPECT_EQ(
        h.Describe(),
        "ENTRY(LoadConst,LoadConst) SIMPLE(ImmedConstLoad,MovFloat,AddInt,ImmedConstLoad,MovFloat) EXIT(ExportFloat)");
    IRInst* fixed = h.cfg()->EntryBlock()->GetSuccessor(0)->FirstInstruction();
    ASSERT_EQ(fixed->Opcode(), IrImmedConstLoad);
    EXPECT_EQ(fixed->GetOperand(2)->regNum, -1) << "the buffer itself";
    auto* move = static_cast<IRInst*>(fixed->next);
    EXPECT_EQ(move->GetOperand(1)->vreg, fixed->GetDstValue());
    EXPECT_EQ(move->GetOperand(1)->component, 0x01010101u);
    auto* sum = static_cast<IRInst*>(move->next);
    ASSERT_EQ(sum->Opcode(), IrAddInt);
    auto* indexed = static_cast<IRInst*>(sum->next);
    EXPECT_EQ(indexed->GetOperand(1)->vreg, sum->GetDstValue());

    GraphHarness undeclared;
    EXPECT_EQ(undeclared.BuildText(Program("il_ps_2_0", "dcl_output_generic o0\nmov o0, icb[0]\n")),
              CompilerBase::kErrorMalformedIL);
}

TEST(ExpandILProgram, MalformedInputAfterAnUnsupportedInstructionIsReportedAsMalformed) {
    GraphHarness h;
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble(Program("il_ps_2_0", "lit r0, r1\nmov r0, r1\n"), tokens, error)) << error;
    tokens.resize(tokens.size() - 3);
    EXPECT_EQ(h.Build(tokens), CompilerBase::kErrorMalformedIL);
}

std::vector<uint32_t> AssembleFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text.str(), tokens, error)) << path << ": " << error;
    return tokens;
}

struct CorpusCase {
    const char* file;
    int32_t code;
    const char* graph; // when the build succeeds
    // The graph on the family whose geometry inputs come two to a
    // component, when it differs.
    const char* packedGraph = nullptr;
    // The build's result on that family (whose patch data is off-chip),
    // when it differs.
    int32_t packedCode = -1;
};

// Each program of the corpus, one or more per stage type, on every family:
// what the graph build makes of it today.
TEST(ExpandILProgram, CorpusProgramsPerStageType) {
    const CorpusCase cases[] = {
        {"cs_add.il", 0, "ENTRY SIMPLE(AddInt,LshlInt,MinUInt) EXIT"},
        // A domain stage's declared position leaves through its export, as
        // a vertex stage's does.
        {"ds_domain.il", 0, "ENTRY SIMPLE(MulFloat,MulAddFloat,MulAddFloat,MovFloat) EXIT(ExportFloat)"},
        // Each input vertex's attribute is a vertex fetch from the vertex's
        // offset (on the newest family half of a component, extracted
        // first), each output write a ring export of output 0 (a literal)
        // behind it, each emit and cut a message.
        {"gs_passthrough.il", 0,
         "ENTRY(LoadConst) SIMPLE(FetchVertex,MovFloat,MovFloat,ExportRingYB,Emit,FetchVertex,MovFloat,ExportRingYB,"
         "Emit,FetchVertex,MovFloat,ExportRingYB,Emit,Cut) EXIT",
         "ENTRY(LoadConst,LoadConst) SIMPLE(BitExtractUint,FetchVertex,MovFloat,MovFloat,ExportRingYB,Emit,"
         "BitExtractUint,FetchVertex,MovFloat,ExportRingYB,Emit,BitExtractUint,FetchVertex,MovFloat,ExportRingYB,Emit,"
         "Cut) EXIT"},
        // The control point's output: the layout values, its address and
        // its four data-share stores. The fork phase of three instances on
        // one thread: its set-up (two zero values and the patch's factor
        // base), then a loop of three rounds, its counter from 2 down, its
        // instance stepping by 1. At the end the fence that has the outputs
        // stored.
        {"hs_constant.il", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst) "
         "SIMPLE(CbLoad,MulInt24,MulInt24,CbLoad,MovFloat,CbLoad,MovFloat,MovFloat,MovFloat,MovFloat,MulInt24,MulInt24,"
         "AddInt,CbLoad,MovFloat,AddInt,MovFloat,MulInt24,AddInt,AddInt,MovFloat,AddInt,LDSWrite,AddInt,LDSWrite,"
         "AddInt,LDSWrite,AddInt,LDSWrite,MovFloat,MovFloat,MulInt24,MovFloat,MovFloat) LOOP_HEADER SIMPLE(SetGTInt) "
         "IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(MovFloat,AddInt,AddInt) LOOP_FOOTER POST_LOOP_FOOTER "
         "SIMPLE(Fence) EXIT",
         // Off-chip (the newest family) the layout values come between
         // the zero values and the factor base: the input patch's base,
         // the patch count, the output region's base, the constants' size,
         // the off-chip zero and the counter word's address.
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst) "
         "SIMPLE(MovFloat,MovFloat,MovFloat,CbLoad,MulInt24,MulInt24,CbLoad,MovFloat,CbLoad,MovFloat,MovFloat,MovFloat,"
         "CbLoad,MulAddUint24,MulInt24,MovFloat,MovFloat) LOOP_HEADER SIMPLE(SetGTInt) IF_HEADER(Cmp1D) SIMPLE BREAK "
         "SIMPLE IF_FOOTER SIMPLE(MovFloat,AddInt,AddInt) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT"},
        // The inlined function's return stays a transfer in its if's arm,
        // and the body that returned early ends in a block of its own.
        {"ps_flow.il", 0,
         "ENTRY(LoadConst,LoadConst) SIMPLE(MovFloat,AddFloat) LOOP_HEADER SIMPLE(SetGE_Dx10) IF_HEADER(Cmp1D) SIMPLE "
         "BREAK SIMPLE IF_FOOTER SIMPLE(AddFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE(SetEInt) IF_HEADER(Cmp1D) "
         "SIMPLE(MovFloat) SIMPLE(SetEInt) IF_HEADER(Cmp1D) SIMPLE(MovFloat,MovFloat) SIMPLE(MovFloat) IF_FOOTER "
         "SIMPLE "
         "IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE(DynamicReturn) IF_FOOTER SIMPLE(AddFloat) INLINE_FUNC_END "
         "SIMPLE(MovFloat) EXIT(ExportFloat)"},
        // dp3_ieee's products and sums keep IEEE rules.
        {"ps_lighting.il", 0,
         "ENTRY(LoadConst) SIMPLE(MulIEEE,MulAddIEEE,MulAddIEEE,MovFloat,RecipSqrtClamp,MulFloat,MulFloat,MulAddFloat,"
         "MulAddFloat,MovFloat,MulAddFloat,MaxFloat,MovFloat) EXIT(ExportFloat)"},
        {"ps_recipes.il", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst) SIMPLE(MulFloat,MulAddFloat,MulAddFloat,MovFloat,AddFloat,MulAddFloat,"
         "MovFloat,MovFloat,MulFloat,MulAddFloat,RecipFF,SetGE_Dx10) IF_HEADER(Cmp1D) SIMPLE(LogClamp) "
         "SIMPLE(AddFloat) "
         "IF_FOOTER SIMPLE(SetEInt) IF_HEADER(Cmp1D) SIMPLE(SetGTInt) SIMPLE(MovFloat) IF_FOOTER "
         "SIMPLE(MovFloat,MovFloat) "
         "EXIT(ExportFloat)"},
        // Each sample reads copies of its sources and the descriptors of
        // its resource and sampler; a cube's coordinates are addressed by
        // face first.
        {"ps_sample.il", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,MemInit,MemInit) SIMPLE(MovFloat,CbLoad,CbLoad,"
         "FetchTextureMap,MovFloat,MovFloat,Cube,RecipIEEE,MulAddIEEE,MovFloat,MovFloat,CbLoad,CbLoad,SampleL,"
         "MovFloat,MovFloat,CbLoad,SampleC_YB,MulFloat,AddFloat) EXIT(ExportFloat)"},
        {"ps_shade.il", 0,
         "ENTRY(LoadConst) SIMPLE(MulFloat) IF_HEADER(Cmp1D) SIMPLE(AddFloat) SIMPLE(MaxFloat) IF_FOOTER "
         "SIMPLE(MovFloat) EXIT(ExportFloat)"},
        // A vertex shader's declared position and parameter leave through
        // their exports.
        {"vs_passthrough.il", 0, "ENTRY SIMPLE(MovFloat,MovFloat,MulAddFloat) EXIT(ExportFloat,ExportFloat)"},
        // Each dp4 reads its element through one load.
        {"vs_transform.il", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,MemInit) SIMPLE(CbLoad,MulFloat,MulAddFloat,MulAddFloat,"
         "MulAddFloat,MovFloat,CbLoad,MulFloat,MulAddFloat,MulAddFloat,MulAddFloat,MovFloat,CbLoad,MulFloat,"
         "MulAddFloat,"
         "MulAddFloat,MulAddFloat,MovFloat,CbLoad,MulFloat,MulAddFloat,MulAddFloat,MulAddFloat,MovFloat,MovFloat,"
         "MovFloat) EXIT(ExportFloat,ExportFloat)"},
    };
    for (const CorpusCase& c : cases) {
        std::vector<uint32_t> tokens = AssembleFile(std::filesystem::path(IL_CORPUS_DIR) / c.file);
        for (uint32_t chip = 11; chip <= 17; ++chip) {
            GraphHarness h(chip);
            const bool packedFamily = h.compiler()->Family() == 7;
            const int32_t code = packedFamily && c.packedCode >= 0 ? c.packedCode : c.code;
            EXPECT_EQ(h.Build(tokens), code) << c.file << " chip " << chip;
            if (code == 0 && h.cfg()) {
                const bool packed = c.packedGraph && packedFamily;
                EXPECT_EQ(h.Describe(), packed ? c.packedGraph : c.graph) << c.file << " chip " << chip;
            }
        }
    }
}

} // namespace

namespace {

// An instruction without a machine form moves a direct-path compile to the
// front-end path once (which cannot translate yet); a program the direct
// path expands never needs to, and compiles.
TEST(ExpandILProgram, DirectPathCompileRestartsOnceOnTheFrontEndPath) {
    struct Case {
        const char* body;
        uint32_t restarts;
    };
    const Case cases[] = {
        {"mov r0, r1\ndsx r0, r0\n", 1}, {"mov r0, r1\nadd r0, r0, r1\n", 0}, {"dcl_literal l0, 0, 0, 0, 0\n", 0}};
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble(Program("il_ps_2_0", c.body), tokens, error)) << error;
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        EXPECT_EQ(compiler->CompileShader(&output, &input, nullptr),
                  c.restarts ? CompilerBase::kErrorNotSupported : CompilerBase::kErrorNone)
            << c.body;
        EXPECT_EQ(compiler->Control()->restartCount, c.restarts) << c.body;
        EXPECT_EQ((compiler->Control()->modeFlags & kModeFrontEnd) != 0, c.restarts == 1) << c.body;
        DestroyCompiler(compiler);
        // Only the code buffer is left: it is the driver's to release.
        EXPECT_EQ(client.LiveAllocations(), output.programCode ? 1u : 0u);
    }
}

} // namespace

namespace {

// Recipes in the front-end form: the operations each IL opcode becomes.
TEST(ExpandILProgram, RecipesBuildTheirOperations) {
    const GraphCase cases[] = {
        {"sub", "il_ps_2_0", "sub r0, r1, r2\n", "ENTRY SIMPLE(AddFloat) EXIT"},
        {"abs", "il_ps_2_0", "abs r0, r1\n", "ENTRY SIMPLE(MovFloat,MovFloat) EXIT"},
        {"lrp", "il_ps_2_0", "lrp r0, r1, r2, r3\n", "ENTRY SIMPLE(AddFloat,MulAddFloat) EXIT"},
        {"pow", "il_ps_2_0", "pow r0, r1, r2\n", "ENTRY SIMPLE(LogIEEE,MulFloat,Exp) EXIT"},
        {"sincos", "il_ps_2_0", "sincos r0, r1\n", "ENTRY SIMPLE(MovFloat,Cos,Sin) EXIT"},
        {"sgn", "il_ps_2_0", "sgn r0, r1\n", "ENTRY(LoadConst) SIMPLE(SetGTFloat,SetGTFloat,AddFloat) EXIT"},
        {"ilt", "il_cs_2_0", "ilt r0, r1, r2\n", "ENTRY SIMPLE(SetGTInt) EXIT"},
        {"lt", "il_ps_2_0", "lt r0, r1, r2\n", "ENTRY SIMPLE(SetGTDx10) EXIT"},
        {"inegate", "il_cs_2_0", "inegate r0, r1\n", "ENTRY(LoadConst) SIMPLE(SubInt) EXIT"},
        {"dp4", "il_ps_2_0", "dp4 r0, r1, r2\n",
         "ENTRY SIMPLE(MulFloat,MulAddFloat,MulAddFloat,MulAddFloat,MovFloat) EXIT"},
        {"frc", "il_ps_2_0", "frc r0, r1\n", "ENTRY SIMPLE(FractFloat) EXIT"},
        {"set by relation", "il_ps_2_0", "set_relop(le) r0, r1, r2\n", "ENTRY SIMPLE(SetGEFloat) EXIT"},
        {"div by zero operation", "il_ps_2_0", "div_zeroop(zero) r0, r1, r2\ndiv_zeroop(infinity) r0, r1, r2\n",
         "ENTRY SIMPLE(DivFF,Div) EXIT"},
        {"reciprocal by zero operation", "il_ps_2_0",
         "rcp r0, r1\nrcp_zeroop(zero) r0, r1\nrcp_zeroop(infinity) r0, r1\n",
         "ENTRY SIMPLE(RecipClamp,RecipFF,RecipIEEE) EXIT"},
        {"discard", "il_ps_2_0", "discard_logicalnz r1.y\ndiscard_logicalz r2\n",
         "ENTRY(LoadConst) SIMPLE(KillNEInt,KillEInt) EXIT"},
        {"natural logarithm", "il_ps_2_0", "ln r0, r1\n", "ENTRY(LoadConst) SIMPLE(LogClamp,MulFloat) EXIT"},
    };
    for (const GraphCase& c : cases) {
        GraphHarness h;
        ASSERT_EQ(h.BuildText(Program(c.header, c.body)), 0) << c.name;
        EXPECT_EQ(h.Describe(), c.graph) << c.name;
    }
}

IRInst* OnlyInstruction(CFG* cfg, int32_t opcode) {
    for (auto* node = static_cast<DListNode*>(cfg->FirstBlock()); node; node = node->next) {
        auto* block = dynamic_cast<Block*>(node);
        if (!block) break;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == opcode) return inst;
        if (block == cfg->ExitBlock()) break;
    }
    return nullptr;
}

TEST(ExpandILProgram, RecipeOperandsCarryTheirModifiers) {
    GraphHarness h;
    ASSERT_EQ(h.BuildText(Program("il_ps_2_0", "sub r0.x_z_, r1.yxwz, r2_neg(xyzw)\n")), 0);
    IRInst* add = OnlyInstruction(h.cfg(), IrAddFloat);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->GetOperand(0)->component, 0x44774477u); // the IL destination's mask
    EXPECT_EQ(add->GetOperand(1)->component, 0x02030001u);
    EXPECT_FALSE(add->GetOperand(1)->modifiers & 1u);
    // The recipe's negate on an operand the IL already negates.
    EXPECT_FALSE(add->GetOperand(2)->modifiers & 1u);

    GraphHarness pow;
    ASSERT_EQ(pow.BuildText(Program("il_ps_2_0", "pow r0, r1.xyzy, r2\n")), 0);
    IRInst* log = OnlyInstruction(pow.cfg(), IrLogIEEE);
    ASSERT_NE(log, nullptr);
    // The fourth selected component, after the IL swizzle.
    EXPECT_EQ(log->GetOperand(1)->component, 0x01010101u);
    EXPECT_EQ(log->GetOperand(0)->component, 0x77444444u);
}

TEST(ExpandILProgram, RecipeConditionsFollowTheOptions) {
    GraphHarness h;
    h.compiler()->SetCurrentStage(kStagePixel);
    h.compiler()->SetOption(77);
    ASSERT_EQ(h.BuildText(Program("il_ps_2_0", "frc r0, r1\n")), 0);
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE(FractFloat,AndInt,MovFloat) EXIT");
}

TEST(ExpandILProgram, ControlFieldsSelectWithinTheirRows) {
    const ErrorCase cases[] = {
        {"last zero operation", "rcp_zeroop(inf_else_max) r0, r1\nrsq_zeroop(inf_else_max) r0, r1\n", 0},
        {"reciprocal past its row", "rcp_id(4) r0, r1\n", CompilerBase::kErrorUnsupportedConstruct},
        {"square root past its row", "rsq_id(16383) r0, r1\n", CompilerBase::kErrorUnsupportedConstruct},
        {"logarithm past its row", "log_id(4) r0, r1\n", CompilerBase::kErrorUnsupportedConstruct},
        {"logarithm without a zero result", "log_zeroop(zero) r0, r1\n", CompilerBase::kErrorNotSupported},
        {"division with any control value", "div_id(16383) r0, r1, r2\n", 0},
        {"the IEEE multiply-add", "mad_ieee r0, r1, r2, r3\n", 0},
        {"a dot product's IEEE multiply-adds", "dp3_ieee r0, r1, r2\n", 0},
        {"recipe not written", "lit r0, r1\n", CompilerBase::kErrorNotSupported},
        // A derivative is a quad operation of the front end's own.
        {"derivative", "dsx r0, r1\n", 0},
    };
    for (const ErrorCase& c : cases) {
        GraphHarness h;
        EXPECT_EQ(h.BuildText(Program("il_ps_2_0", c.body)), c.code) << c.name;
    }
}

} // namespace

namespace {

// On the front-end path the memory declarations leave an initialisation of
// their register in the entry block: indexed arrays and constant buffers
// with their size in registers, the per-thread data share (type 85) and a
// wave value without one.
TEST(ExpandILProgram, MemoryDeclarationsInitialiseTheirRegistersInTheEntryBlock) {
    GraphHarness h;
    ASSERT_EQ(h.BuildText(Program("il_cs_2_0", "dcl_indexed_temp_array x1[5]\ndcl_cb cb2[8]\n"
                                               "dcl_lds_size_per_thread 3\ndcl_wv wv0\nmov r0, r1\n")),
              0);
    struct Init {
        int32_t type;
        int32_t number;
        uint32_t size;
    };
    std::vector<Init> inits;
    Block* entry = h.cfg()->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        ASSERT_EQ(inst->Opcode(), 128);
        inits.push_back({inst->GetOperand(0)->regType, inst->GetOperand(0)->regNum, inst->KindData(0)});
    }
    ASSERT_EQ(inits.size(), 4u);
    const uint32_t sizes[] = {5, 8, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(inits[i].size, sizes[i]) << i;
    EXPECT_EQ(inits[0].number, 1);
    EXPECT_EQ(inits[1].number, 2);
    EXPECT_EQ(inits[2].type, 85);
    EXPECT_EQ(inits[2].number, 0);
    EXPECT_EQ(inits[3].number, 0);
    // A repeated array declaration is the first one's.
    GraphHarness repeated;
    ASSERT_EQ(repeated.BuildText(Program("il_ps_2_0", "dcl_indexed_temp_array x1[5]\ndcl_indexed_temp_array x1[9]\n")),
              0);
    uint32_t initsOfTheArray = 0;
    Block* first = repeated.cfg()->EntryBlock();
    for (IRInst* inst = first->FirstInstruction(); inst && inst != first->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        initsOfTheArray += inst->Opcode() == 128 && inst->KindData(0) == 5;
    EXPECT_EQ(initsOfTheArray, 1u);
}

} // namespace
