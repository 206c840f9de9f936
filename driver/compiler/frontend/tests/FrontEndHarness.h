#pragma once

#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <string>
#include <vector>

namespace sc {

// A compiler in the state a stage compile on the front-end path has when it
// builds its graph: arenas, options, compile control and an empty CFG.
class FrontEndHarness {
public:
    explicit FrontEndHarness(bool userLists = false, uint32_t chip = 14) : compiler_(client_.Create(chip)) {
        compiler_->ResetArenas(true);
        compiler_->ResetCompileState();
        compiler_->BuildStageOptions(nullptr);
        compiler_->InitialiseControl();
        compiler_->Control()->modeFlags |= kModeFrontEnd;
        cfg_ = compiler_->EnsureArena(CompilerBase::kArenaFrontEnd)->New<CFG>(compiler_);
        compiler_->SetFrontEndCFG(cfg_);
        if (userLists) cfg_->SetFlags(CFG::kFlagUserLists);
    }
    ~FrontEndHarness() {
        compiler_->Reset(false);
        DestroyCompiler(compiler_);
    }

    // Builds a stage from IL text the way a compile does: the stage is
    // known before its graph is made, then CFG::Build reads the program.
    // The new graph replaces the harness's.
    int32_t BuildStage(const std::string& text) {
        std::string error;
        ILAssembler assembler;
        tokens_.clear();
        if (!assembler.Assemble(text, tokens_, error)) return -1;
        ShaderInput input{};
        input.tokens = tokens_.data();
        input.tokenCount = static_cast<uint32_t>(tokens_.size());
        compiler_->SetCurrentStage(ShaderInput::GetStage(&input));
        return compiler_->RunGuarded([&] {
            cfg_ = compiler_->EnsureArena(CompilerBase::kArenaFrontEnd)->New<CFG>(compiler_);
            compiler_->SetFrontEndCFG(cfg_);
            compiler_->HardwareObject()->BeginStage();
            auto* reader = compiler_->EnsureArena(CompilerBase::kArenaScratch)
                               ->New<ILReader>(compiler_, tokens_.data(), static_cast<uint32_t>(tokens_.size()));
            cfg_->Build(reader);
        });
    }

    // The graph as its blocks' kinds in list order, each followed by its
    // instructions' descriptor classes (without "Ir") in brackets.
    std::string Describe() const {
        std::string out;
        for (Block* block = cfg_->FirstBlock(); block; block = cfg_->NextBlock(block)) {
            if (!out.empty()) out += ' ';
            out += block->KindName();
            std::string insts;
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                insts += (insts.empty() ? "" : ",") + std::string(inst->Info() ? inst->Info()->ClassName() + 2 : "?");
            if (!insts.empty()) out += "(" + insts + ")";
        }
        return out;
    }

    // Starts a stage of `stage` kind with a fresh, empty graph, as a
    // stage compile does before its IL is read.
    void BeginStage(uint32_t stage) {
        compiler_->SetCurrentStage(stage);
        compiler_->HardwareObject()->BeginStage();
        cfg_ = compiler_->EnsureArena(CompilerBase::kArenaFrontEnd)->New<CFG>(compiler_);
        compiler_->SetFrontEndCFG(cfg_);
    }

    // Runs the front-end SSA pipeline without liveness, with option 65
    // (copy propagation and modifier folding) on or off; the guarded run's
    // result, or -1 when the pipeline refuses the graph.
    int32_t RunValueNumbering(bool option65) {
        compiler_->ClearOption(76);
        if (option65)
            compiler_->SetOption(65);
        else
            compiler_->ClearOption(65);
        bool ran = false;
        const int32_t code = compiler_->RunGuarded([&] { ran = cfg_->RunSSAPipeline(); });
        return code != 0 ? code : (ran ? 0 : -1);
    }

    // Liveness, then the SSA pipeline, under the options as they are; the
    // same answers as RunValueNumbering.
    int32_t RunLivenessAndValueForm() {
        bool ran = false;
        const int32_t code = compiler_->RunGuarded([&] {
            cfg_->ComputeLiveness();
            ran = cfg_->RunSSAPipeline();
        });
        return code != 0 ? code : (ran ? 0 : -1);
    }

    Compiler* compiler() { return compiler_; }
    CFG* cfg() { return cfg_; }
    FakeClient& client() { return client_; }

private:
    FakeClient client_;
    Compiler* compiler_;
    CFG* cfg_ = nullptr;
    std::vector<uint32_t> tokens_;
};

// A pixel program over one linearly interpolated input v0, one output o0
// and the literal l0 = (0.5, 1.0, 0.0, 2.0), with `body` as its main.
inline std::string LinearPixelProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
           "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\n" +
           body + "endmain\nend\n";
}

// A triangle-strip geometry program of at most three vertices, its position
// output o0 and the literal l0 = (0.5, 1.0, 0.0, 2.0), with `body` as its
// main.
inline std::string TriangleGeometryProgram(const std::string& body) {
    return "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
           "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n"
           "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\n" +
           body + "endmain\nend\n";
}

// The graph's instructions of `opcode`, in block and program order.
inline std::vector<IRInst*> InstructionsOf(CFG* cfg, int32_t opcode) {
    std::vector<IRInst*> out;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == opcode) out.push_back(inst);
    return out;
}

// A destination's write mask as four letters: 'w' written, 'D' left alone.
inline std::string WriteMaskLetters(uint64_t word) {
    std::string out;
    for (int c = 0; c < 4; ++c) out += ((word >> (8 * c)) & 0xFFu) == 0x44 ? 'D' : 'w';
    return out;
}

} // namespace sc
