// Kept calls run lane by lane: every lane's colour is checked against what a
// C++ walk of the program gives, on the structured graph (each lane alone)
// and on the lowered one (the whole wave under EXEC, the calls as calls and
// returns), and on the allocated one (each register holds what was last
// written to it, a call only jumps, its return must find the address the
// call wrote). Calls through interface pointers take each lane's table from
// the function-table buffer at its own pointer, so one wave calls different
// functions in different lanes, and some lanes none; returns from loops of
// a kept body leave in different iterations in different lanes.
#include "SCWaveEvaluator.h"
#include "ir/SCScratchSetup.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptions.h"
#include "ir/CFRegion.h"
#include "ir/ObjectDescriptor.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/IRContext.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOpcodes.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace sc {
namespace kept_call_lanes {
namespace {

constexpr int kLanes = SCWaveEvaluator::kLanes;
constexpr uint32_t kFunctionTableBuffer = 4098;
constexpr uint32_t kUserData = 297;
using Exports = std::vector<std::array<uint32_t, 4>>;

// Three functions: 1 adds one, 2 doubles, 3 triples. Table t's entries
// are the functions its row lists; pointer 0 lists tables 2, 0 and 1. Each
// fcall calls entry k of the lane's table.
const char kFunctions[] = "func 1\nadd r0, r0, l0.x\nret\nendfunc\nfunc 2\nmul r0, r0, l0.y\nret\nendfunc\n"
                          "func 3\nmul r0, r0, l0.z\nret\nendfunc\nend\n";
const std::array<std::array<int, 2>, 3> kTables = {{{1, 3}, {2, 1}, {3, 2}}};
const char kDeclarations[] = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0\n"
                             "dcl_function_table_id(0) = { 1, 3 }\ndcl_function_table_id(1) = { 2, 1 }\n"
                             "dcl_function_table_id(2) = { 3, 2 }\n"
                             "dcl_interface_ptr_id(0)_dynamic(0)[3][2] = { 2, 0, 1 }\n";

float Apply(int function, float r) { return function == 1 ? r + 1.0f : r * static_cast<float>(function); }

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

struct LaneRuns {
    Compiler* compiler = nullptr;
    std::vector<uint32_t> buffer;
    // Each lane's pixel position (x, y, z, w); the barycentric i and j of
    // interpolated inputs are its first two.
    std::array<std::array<float, 4>, kLanes> position{};
    // The planes of the interpolated attribute channels 0-7.
    std::array<std::array<float, 3>, 8> planes{};
    std::array<Exports, kLanes> structured;
    std::array<Exports, kLanes> lowered;
    // The wave on the allocated program, registers read by number.
    std::array<Exports, kLanes> allocated;
    std::string error;
    bool sawStructured = false;
    bool sawLowered = false;
    bool sawAllocation = false;
    bool sawAllocated = false;
    // Plants a fault in the allocated program: each callee overwrites the
    // return address its call wrote, right before it returns.
    bool clobberReturnAddress = false;
    // Calls go through a stack (the call-stack option).
    bool callStack = false;
    // The program calls itself: before allocation every run of a body
    // shares one operand per value, so only the allocated wave runs.
    bool recursive = false;
    bool sawStackFinalization = false;
    // Each subroutine's stack set-up reads the register its caller's frame
    // set-up wrote.
    bool stackHandedOver = false;
    // The stage's record marks its stack unbounded.
    bool unboundedStack = false;
    // After allocation: the main program's scratch offset and resource
    // definitions, in the registers the hardware writes (-1: none or not a
    // register).
    int32_t scratchOffsetRegister = -1, scratchResourceRegister = -1;
    // Where the stage's inputs end (the interface table's user-data cursor).
    int32_t inputsEnd = -1;
    // Each subroutine gets a frame of this many bytes before allocation.
    uint64_t subroutineFrameBytes = 0;
    // The finished stack has a frame somewhere.
    bool stackUsed = false;
};

constexpr uint32_t kOpReturn = 316, kOpScalarMove64 = 448;

void ClobberReturnAddresses(Compiler& compiler, SCCFG& cfg) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const SCInst* call = b->LastInst();
        if (call == nullptr || call->opcode != SCOpCallBlock || call->GetDstCount() == 0) continue;
        for (SCBlock* body = call->GetSrcOperand(0)->Block(); body != nullptr; body = body->NextBlock()) {
            SCInst* ret = body->LastInst();
            if (ret == nullptr || ret->opcode != kOpReturn) continue;
            SCInst* move = SCInst::Create(compiler, kOpScalarMove64);
            move->SetDst(0, call->GetDst(0)->kind, call->GetDst(0)->number, 8);
            SCOperand* zero = SCOperand::Allocate(ir::InstArena(compiler));
            zero->kind = OPERAND_IMMEDIATE;
            zero->size = 8;
            move->SetSrcOperand(0, zero);
            SCBlock::InsertBefore(body, ret, move);
            break;
        }
    }
}

// The buffer's descriptor comes in user-data registers: the main entry's
// one four-register definition.
void Seed(SCCFG& cfg, SCEvaluator& lane, const LaneRuns& run, int l) {
    for (int c = 0; c < 4; ++c)
        lane.SetRegister(c, FloatBits(run.position[static_cast<size_t>(l)][static_cast<size_t>(c)]));
    lane.SetConstantBuffer(kFunctionTableBuffer, run.buffer);
    for (uint32_t channel = 0; channel < run.planes.size(); ++channel)
        lane.SetAttributePlane(channel, run.planes[channel]);
    // The wave's scratch offset, when spills or a call stack use scratch
    // memory (each lane's memory is its own); before allocation each
    // function's scratch definitions, its incoming stack register among
    // them, hold what the hardware or the caller gives.
    const SCScratchSetup scratch = FindScratchSetup(cfg.MainFuncEntry());
    if (scratch.offset != nullptr && scratch.offset->GetDst(0)->kind == OPERAND_SCALAR_REG)
        lane.SetValue(scratch.offset->GetDst(0), 0x100);
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        for (SCInst* inst = f->header->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == kUserData && static_cast<SCInstInternalOp0*>(inst)->op0ArgA == kScratchDefinition &&
                inst->GetDstCount() > 0 && SCOperand::IsTempKind(inst->GetDst(0)->kind))
                lane.SetValue(inst->GetDst(0), 0x100);
    for (SCInst* inst = cfg.FirstBlock()->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kUserData && inst->GetDstCount() > 0 && inst->GetDst(0)->kind == OPERAND_SCALAR_REG &&
            inst->GetDst(0)->size == 16)
            lane.SetDescriptor(inst->GetDst(0), kFunctionTableBuffer);
}

void RunWave(SCCFG& cfg, LaneRuns& run, bool physical, std::array<Exports, kLanes>& exports) {
    SCWaveEvaluator wave;
    wave.SetPhysical(physical);
    for (int l = 0; l < kLanes; ++l) Seed(cfg, wave.Lane(l), run, l);
    if (!wave.Run(cfg, ~0ull)) run.error = (physical ? "allocated wave: " : "wave: ") + wave.Error();
    for (int l = 0; l < kLanes; ++l) exports[static_cast<size_t>(l)] = wave.Lane(l).Exports();
}

// The frame instruction of a mode (1 frame, 2 stack) at a function's entry.
const SCInst* FrameOf(const FuncRegion* f, uint32_t mode) {
    for (const SCInst* i = f->header->FirstInst(); i != nullptr; i = i->NextInBlock())
        if (i->opcode == 318 && static_cast<const SCInstInternalStack*>(i)->stackArgA == mode) return i;
    return nullptr;
}

// At every call the callee's stack set-up reads the register its caller's
// frame set-up wrote.
bool StackHandedOver(SCCFG& cfg) {
    bool any = false;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const SCInst* call = b->LastInst();
        if (call == nullptr || call->opcode != SCOpCallBlock || call->GetSrcOperand(0)->Block() == nullptr) continue;
        const FuncRegion* caller = nullptr;
        for (CFRegion* r = b->region; r != nullptr && caller == nullptr; r = r->parent)
            if (r->IsFunc()) caller = static_cast<const FuncRegion*>(r);
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr && caller == nullptr; f = cfg.NextFunction(f))
            if (f->mainMarker) caller = f;
        const FuncRegion* callee = nullptr;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
            if (f->header == call->GetSrcOperand(0)->Block()) callee = f;
        const SCInst* frame = caller != nullptr ? FrameOf(caller, 1) : nullptr;
        const SCInst* stack = callee != nullptr ? FrameOf(callee, 2) : nullptr;
        if (frame == nullptr || stack == nullptr) return false;
        // The register the callee reads: the caller's frame register, or a
        // move of it before the call.
        const SCOperand* from = stack->GetSrcOperand(0);
        const SCOperand* to = frame->GetDst(0);
        if (from->kind != OPERAND_SCALAR_REG || to->kind != OPERAND_SCALAR_REG) return false;
        int32_t reads = from->number;
        for (const SCInst* i = call->PrevInBlock(); i != nullptr; i = i->PrevInBlock())
            if (i->GetDstCount() > 0 && i->GetDst(0) != nullptr && i->GetDst(0)->kind == OPERAND_SCALAR_REG &&
                i->GetDst(0)->number == reads) {
                if (i->opcode != 447 || i->GetSrcOperand(0)->kind != OPERAND_SCALAR_REG) return false;
                reads = i->GetSrcOperand(0)->number;
                break;
            }
        if (reads != to->number) return false;
        any = true;
    }
    return any;
}

void Observe(void* context, const char* step, bool) {
    LaneRuns& run = *static_cast<LaneRuns*>(context);
    // A stage compiled over again (the allocation asked for registers set
    // aside at the entry) is observed afresh.
    if (std::strncmp(step, "stage ", 6) == 0) {
        run.sawAllocation = false;
        run.sawAllocated = false;
    }
    if (const SCShaderInfo* info = ir::ShaderInfo(*run.compiler)) run.unboundedStack |= info->unboundedStack != 0;
    SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr) return;
    if (std::strcmp(step, "loop-invariant motion") == 0 && !run.recursive) {
        run.sawStructured = true;
        for (int l = 0; l < kLanes; ++l) {
            SCEvaluator lane;
            Seed(*cfg, lane, run, l);
            if (!lane.Run(*cfg)) run.error = "structured lane " + std::to_string(l) + ": " + lane.Error();
            run.structured[static_cast<size_t>(l)] = lane.Exports();
        }
    } else if (std::strcmp(step, "expand-post-wave-cf") == 0 && !run.recursive) {
        run.sawLowered = true;
        RunWave(*cfg, run, false, run.lowered);
    } else if (std::strcmp(step, "stack finalization") == 0) {
        run.sawStackFinalization = true;
        run.stackHandedOver = StackHandedOver(*cfg);
    } else if (std::strcmp(step, "register allocation") == 0) {
        run.sawAllocation = true;
        for (FuncRegion* f = cfg->FirstFunction(); f != nullptr && run.subroutineFrameBytes != 0;
             f = cfg->NextFunction(f))
            if (!f->mainMarker && f->construct != nullptr) {
                f->construct->frameArea = cfg->NewObjectDescriptor();
                f->construct->frameArea->size = run.subroutineFrameBytes;
            }
    } else if (run.sawAllocation && !run.sawAllocated) {
        // The step recorded next runs right after the allocation.
        run.sawAllocated = true;
        if (run.clobberReturnAddress) ClobberReturnAddresses(*run.compiler, *cfg);
        RunWave(*cfg, run, true, run.allocated);
        const SCScratchSetup scratch = FindScratchSetup(cfg->MainFuncEntry());
        const auto registerOf = [](const SCInst* def) {
            return def != nullptr && def->GetDst(0)->kind == OPERAND_SCALAR_REG ? def->GetDst(0)->number : -1;
        };
        run.scratchOffsetRegister = registerOf(scratch.offset);
        run.scratchResourceRegister = registerOf(scratch.resource);
        if (const SCInterfaceTable* table = run.compiler->InterfaceTable())
            run.inputsEnd = static_cast<int32_t>(table->userRegCursor);
        // The stack finalization marks a program with no frame anywhere.
        run.stackUsed = run.sawStackFinalization && !cfg->flagWord.test(2);
    }
}

int CompileAndRun(const std::string& text, LaneRuns& run, bool keepCalls = false, uint32_t chip = 16) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    if (!assembler.Assemble(text, tokens, error)) {
        run.error = "assembler: " + error;
        return -1;
    }
    FakeClient client;
    run.compiler = client.Create(chip);
    run.compiler->SetCompileRecorder(Observe, &run);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    if (keepCalls) input.optionWords[SCOption_KEEP_CALLS / 32] |= 1u << (SCOption_KEEP_CALLS % 32);
    if (run.callStack)
        input.optionWords[SCOption_KEL40_ENABLE_CALL_STACK / 32] |= 1u << (SCOption_KEL40_ENABLE_CALL_STACK % 32);
    ShaderOutput output{};
    const int code = CompileShader(run.compiler, &input, &output);
    DestroyCompiler(run.compiler);
    return code;
}

TEST(InterfaceCalls, EachLaneCallsTheEntryOfItsOwnTable) {
    std::mt19937 random(31);
    std::uniform_int_distribution<int> tableOf(0, 3);
    std::uniform_real_distribution<float> coordinate(0.0f, 16.0f);
    const struct {
        const char* what;
        const char* body;
        // The buffer element of the lane's pointer (its first dword).
        std::function<int(float x, const std::vector<uint32_t>& buffer)> element;
    } cases[] = {
        // The pointer is the lane's own register: element int(x) + 0.
        {"a register pointer", "ftoi r1, v0\n",
         [](float x, const std::vector<uint32_t>&) { return static_cast<int>(x); }},
        // this0 is element 0, the same for every lane; its x is the base.
        {"the this register", "",
         [](float, const std::vector<uint32_t>& buffer) { return static_cast<int>(buffer[0]); }},
    };
    for (const auto& c : cases) {
        const bool viaThis = c.body[0] == '\0';
        const char* pointer = viaThis ? "this0" : "r1";
        const std::string text = std::string(kDeclarations) + c.body + "mov r0, l0.xxxx\nfcall_id(0) " + pointer +
                                 ", 0\nfcall_id(0) " + pointer + ", 1\nmov o0, r0\nendmain\n" + kFunctions;
        // The buffer's elements are four dwords; x of element e is the
        // table id of the lanes whose pointer selects e (3 names no listed
        // table).
        LaneRuns run;
        run.buffer.assign(4 * 20, 0);
        for (int e = 1; e < 20; ++e) run.buffer[static_cast<size_t>(4 * e)] = static_cast<uint32_t>(tableOf(random));
        // Through this0 every lane reads element 7, which names table 1.
        run.buffer[0] = viaThis ? 7u : static_cast<uint32_t>(tableOf(random));
        if (viaThis) run.buffer[4 * 7] = 1;
        for (auto& p : run.position)
            for (float& c : p) c = coordinate(random);
        ASSERT_EQ(CompileAndRun(text, run), 0) << c.what << ": " << run.error;
        ASSERT_TRUE(run.sawStructured && run.sawLowered && run.sawAllocated) << c.what;
        ASSERT_EQ(run.error, "") << c.what;
        int calledLanes = 0;
        for (int l = 0; l < kLanes; ++l) {
            const float x = run.position[static_cast<size_t>(l)][0];
            const uint32_t table = run.buffer[static_cast<size_t>(4 * c.element(x, run.buffer))];
            float r = 1.0f;
            for (int k = 0; k < 2 && table < kTables.size(); ++k) r = Apply(kTables[table][static_cast<size_t>(k)], r);
            calledLanes += table < kTables.size() ? 1 : 0;
            const auto& structured = run.structured[static_cast<size_t>(l)];
            ASSERT_EQ(structured.size(), 1u) << c.what << ": lane " << l;
            EXPECT_EQ(structured[0][0], FloatBits(r)) << c.what << ": lane " << l << ", table " << table;
            EXPECT_EQ(run.lowered[static_cast<size_t>(l)], structured) << c.what << ": lane " << l;
            EXPECT_EQ(run.allocated[static_cast<size_t>(l)], structured) << c.what << ": lane " << l;
        }
        // The random tables gave the wave calls, and (through a register)
        // lanes without one.
        EXPECT_GT(calledLanes, 0) << c.what;
        if (!viaThis) EXPECT_LT(calledLanes, kLanes) << c.what;
    }
}

// A return from loops of a kept body leaves every loop it is in for the
// lanes that take it; they skip the rest of the body and keep r0 as it was
// at the return. The bodies' loops run until a component reaches 8
// (positions are 0 to 16), the returns come in different iterations in
// different lanes. (The position's z and w come from inputs of their own:
// the bodies start from its x and y twice.)
TEST(KeptReturns, AReturnFromLoopsEndsTheBodyForItsLanes) {
    using Vec = std::array<float, 4>;
    // Steps every component by one while x is below 8; where x passes the
    // start's y, the lane returns.
    const auto returnFromLoop = [](Vec r, bool& early) {
        const float y0 = r[1];
        while (r[0] < 8.0f) {
            if ((early = y0 < r[0])) return r;
            for (float& c : r) c += 1.0f;
        }
        for (float& c : r) c *= 2.0f;
        return r;
    };
    // The nested loops: y steps to 8 in the inner loop, then x steps and y
    // starts over, while x is below 8; a lane returns where y passes the
    // start's w. Whether it returned.
    const auto nestedLoops = [](Vec& r, const Vec& start) {
        while (r[0] < 8.0f) {
            while (r[1] < 8.0f) {
                if (start[3] < r[1]) return true;
                r[1] += 1.0f;
            }
            r[0] += 1.0f;
            r[1] = start[1];
        }
        return false;
    };
    const struct {
        const char* what;
        const char* body;
        // The lane's result, and whether it returned early.
        std::function<Vec(Vec, bool&)> expected;
        // Positions lie from 0 to this.
        float range = 16.0f;
    } cases[] = {
        {"a return from a loop",
         "mov r3, r0\nwhileloop\nge r1, r0.x, l0.y\nbreak_logicalnz r1.x\nlt r2, r3.y, r0.x\nif_logicalnz r2.x\n"
         "ret_dyn\nendif\nadd r0, r0, l0.xxxx\nendloop\nmul r0, r0, l0.wwww\n",
         returnFromLoop},
        {"a return from a nested loop under an if",
         "mov r3, r0\nlt r4, r0.z, l0.y\nif_logicalnz r4.x\nwhileloop\nge r1, r0.x, l0.y\nbreak_logicalnz r1.x\n"
         "whileloop\nge r1, r0.y, l0.y\nbreak_logicalnz r1.x\nlt r2, r3.w, r0.y\nif_logicalnz r2.x\nret_dyn\n"
         "endif\nadd r0._y__, r0.y, l0.x\nendloop\nadd r0.x___, r0.x, l0.x\nmov r0._y__, r3.y\nendloop\n"
         "add r0.__z_, r0.z, l0.w\nendif\nmul r0, r0, l0.wwww\n",
         [=](Vec r, bool& early) {
             const Vec start = r;
             if (r[2] < 8.0f) {
                 if ((early = nestedLoops(r, start))) return r;
                 r[2] += 2.0f;
             }
             for (float& c : r) c *= 2.0f;
             return r;
         }},
        // The lanes from 8 on break out in the then arm; in the else arm,
        // which follows the closed if, some lanes return and the others
        // step on, directly and from an if of their own.
        {"a return from an if in a closed if's else arm",
         "mov r3, r0\nwhileloop\nge r1, r0.x, l0.y\nif_logicalnz r1.x\nbreak\nelse\nlt r2, r3.y, r0.x\n"
         "if_logicalnz r2.x\nret_dyn\nendif\nadd r0, r0, l0.xxxx\nendif\nendloop\nmul r0, r0, l0.wwww\n",
         returnFromLoop},
        {"a return directly in a closed if's else arm",
         "whileloop\nge r1, r0.x, l0.y\nif_logicalnz r1.x\nbreak\nelse\nadd r0.__z_, r0.z, l0.w\nret_dyn\nendif\n"
         "endloop\nmul r0, r0, l0.wwww\n",
         [](Vec r, bool& early) {
             if ((early = r[0] < 8.0f)) {
                 r[2] += 2.0f;
                 return r;
             }
             for (float& c : r) c *= 2.0f;
             return r;
         }},
        {"a return from a closed if's else arm in a nested loop",
         "mov r3, r0\nwhileloop\nge r1, r0.x, l0.y\nbreak_logicalnz r1.x\nwhileloop\nge r1, r0.y, l0.y\n"
         "if_logicalnz r1.x\nbreak\nelse\nlt r2, r3.w, r0.y\nif_logicalnz r2.x\nadd r0.__z_, r0.z, l0.w\n"
         "ret_dyn\nendif\nadd r0._y__, r0.y, l0.x\nendif\nendloop\nadd r0.x___, r0.x, l0.x\nmov r0._y__, r3.y\n"
         "endloop\nmul r0, r0, l0.wwww\n",
         [=](Vec r, bool& early) {
             const Vec start = r;
             if ((early = nestedLoops(r, start))) {
                 r[2] += 2.0f;
                 return r;
             }
             for (float& c : r) c *= 2.0f;
             return r;
         }},
        // The inner loop, in the outer loop's closed if, passes the return
        // on: its returned lanes break out of the outer loop too.
        {"a return from a loop inside a closed if's else arm",
         "mov r3, r0\nwhileloop\nge r1, r0.x, l0.y\nif_logicalnz r1.x\nbreak\nelse\nwhileloop\n"
         "ge r1, r0.y, l0.y\nbreak_logicalnz r1.x\nlt r2, r3.w, r0.y\nif_logicalnz r2.x\nret_dyn\nendif\n"
         "add r0._y__, r0.y, l0.x\nendloop\nadd r0.x___, r0.x, l0.x\nmov r0._y__, r3.y\nendif\nendloop\n"
         "mul r0, r0, l0.wwww\n",
         [=](Vec r, bool& early) {
             const Vec start = r;
             if ((early = nestedLoops(r, start))) return r;
             for (float& c : r) c *= 2.0f;
             return r;
         }},
        // Case 0 (x below 1) returns where y is below 1 and adds one
        // elsewhere; case 1 adds two; the returned lanes skip the rest of
        // their case and what follows the switch. Positions up to 3, so
        // every case is taken.
        {"a return from a switch case",
         "ftoi r1, r0\nswitch r1.x\ncase 0\nlt r2, r0.y, l0.x\nif_logicalnz r2.x\nret_dyn\nendif\n"
         "add r0, r0, l0.xxxx\nbreak\ncase 1\nadd r0, r0, l0.wwww\nbreak\ndefault\nbreak\nendswitch\n"
         "mul r0, r0, l0.wwww\n",
         [](Vec r, bool& early) {
             const int selector = static_cast<int>(r[0]);
             if (selector == 0) {
                 if ((early = r[1] < 1.0f)) return r;
                 for (float& c : r) c += 1.0f;
             } else if (selector == 1) {
                 for (float& c : r) c += 2.0f;
             }
             for (float& c : r) c *= 2.0f;
             return r;
         },
         3.0f},
        // In the loop, case 1 (y below 2 and from 1) returns from its
        // second iteration on and counts z up before; the returned lanes
        // leave the case, the switch and the loop.
        {"a return from a switch inside a loop",
         "mov r3, r0\nftoi r4, r0\nwhileloop\nge r1, r0.x, l0.y\nbreak_logicalnz r1.x\nswitch r4.y\ncase 1\n"
         "lt r2, r3.x, r0.x\nif_logicalnz r2.x\nret_dyn\nendif\nadd r0.__z_, r0.z, l0.x\nbreak\ndefault\n"
         "break\nendswitch\nadd r0.x___, r0.x, l0.x\nendloop\nmul r0, r0, l0.wwww\n",
         [](Vec r, bool& early) {
             const Vec start = r;
             while (r[0] < 8.0f) {
                 if (static_cast<int>(start[1]) == 1) {
                     if ((early = start[0] < r[0])) return r;
                     r[2] += 1.0f;
                 }
                 r[0] += 1.0f;
             }
             for (float& c : r) c *= 2.0f;
             return r;
         },
         3.0f},
        // Case 0 (x below 1): where y is below 1 a break leaves the case
        // from inside two ifs; where y is from 1 to 2 the lane counts z up
        // and returns from the if that break left; from 2 on it adds one.
        // The broken lanes skip the rest of the case, the returned ones that
        // and what follows the switch.
        {"a return from an if a case's break left",
         "ftoi r1, r0\nswitch r1.x\ncase 0\nlt r2, r0.y, l0.wwww\nif_logicalnz r2.x\nlt r5, r0.y, l0.xxxx\n"
         "if_logicalnz r5.x\nbreak\nendif\nadd r0.__z_, r0.z, l0.x\nret_dyn\nendif\nadd r0, r0, l0.xxxx\n"
         "break\ncase 1\nadd r0, r0, l0.wwww\nbreak\ndefault\nbreak\nendswitch\nmul r0, r0, l0.wwww\n",
         [](Vec r, bool& early) {
             const int selector = static_cast<int>(r[0]);
             if (selector == 0) {
                 if (r[1] < 2.0f) {
                     if (!(r[1] < 1.0f)) {
                         r[2] += 1.0f;
                         early = true;
                         return r;
                     }
                 } else {
                     for (float& c : r) c += 1.0f;
                 }
             } else if (selector == 1) {
                 for (float& c : r) c += 2.0f;
             }
             for (float& c : r) c *= 2.0f;
             return r;
         },
         3.0f},
    };
    std::mt19937 random(57);
    for (const auto& c : cases) {
        std::uniform_real_distribution<float> coordinate(0.0f, c.range);
        const std::string text = std::string("il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0x40000000\n"
                                             "mov r0, v0.xyxy\ncall 1\nmov o0, r0\nendmain\nfunc 1\n") +
                                 c.body + "ret\nendfunc\nend\n";
        LaneRuns run;
        for (auto& p : run.position)
            for (float& v : p) v = coordinate(random);
        ASSERT_EQ(CompileAndRun(text, run, true), 0) << c.what << ": " << run.error;
        ASSERT_TRUE(run.sawStructured && run.sawLowered && run.sawAllocated) << c.what;
        ASSERT_EQ(run.error, "") << c.what;
        int returned = 0;
        for (int l = 0; l < kLanes; ++l) {
            // The body starts from the position's x and y, twice.
            const auto& p = run.position[static_cast<size_t>(l)];
            bool early = false;
            const Vec r = c.expected({p[0], p[1], p[0], p[1]}, early);
            returned += early ? 1 : 0;
            const auto& structured = run.structured[static_cast<size_t>(l)];
            ASSERT_EQ(structured.size(), 1u) << c.what << ": lane " << l;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(structured[0][static_cast<size_t>(k)], FloatBits(r[static_cast<size_t>(k)]))
                    << c.what << ": lane " << l << ", component " << k;
            EXPECT_EQ(run.lowered[static_cast<size_t>(l)], structured) << c.what << ": lane " << l;
            EXPECT_EQ(run.allocated[static_cast<size_t>(l)], structured) << c.what << ": lane " << l;
        }
        EXPECT_GT(returned, 0) << c.what;
        EXPECT_LT(returned, kLanes) << c.what;
    }
}

// The corpus programs with subroutines, their calls kept, give every lane
// what they give with the calls inlined (each lane on the structured graph),
// and the whole wave gives each lane the same on the lowered graph and on
// the allocated one, whose registers hold only what was last written to
// them: a callee writing a register its caller still needs would change a
// lane's result. Interface calls are always kept (their compile restarts
// with calls kept): the structured run is their reference.
TEST(KeptCalls, CorpusProgramsGiveEachLaneTheInlinedResult) {
    std::mt19937 random(91);
    std::uniform_real_distribution<float> coordinate(0.0f, 16.0f);
    std::uniform_real_distribution<float> barycentric(0.0f, 1.0f);
    for (const uint32_t chip : {11u, 16u}) {
        for (const char* name :
             {"ps_subroutines.il", "ps_kept_calls.il", "ps_flow.il", "ps_facing.il", "ps_interface_calls.il"}) {
            const std::string what = std::string(name) + " on chip " + std::to_string(chip);
            std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / name);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(text.empty()) << what;
            LaneRuns inlined, kept;
            for (int l = 0; l < kLanes; ++l) {
                auto& p = inlined.position[static_cast<size_t>(l)];
                for (float& c : p) c = coordinate(random);
                // Interpolated inputs read i and j from the first two.
                if (std::string(name) != "ps_subroutines.il") {
                    p[0] = barycentric(random);
                    p[1] = barycentric(random);
                }
            }
            for (auto& plane : inlined.planes)
                for (float& v : plane) v = coordinate(random);
            // this0 is element 0: its x names table 1.
            inlined.buffer = {1, 0, 0, 0};
            kept.position = inlined.position;
            kept.planes = inlined.planes;
            kept.buffer = inlined.buffer;
            ASSERT_EQ(CompileAndRun(text, inlined, false, chip), 0) << what << ": " << inlined.error;
            ASSERT_EQ(CompileAndRun(text, kept, true, chip), 0) << what << ": " << kept.error;
            ASSERT_EQ(inlined.error, "") << what;
            ASSERT_EQ(kept.error, "") << what;
            ASSERT_TRUE(inlined.sawStructured && inlined.sawAllocated && kept.sawStructured && kept.sawLowered &&
                        kept.sawAllocated)
                << what;
            for (int l = 0; l < kLanes; ++l) {
                const auto& expected = inlined.structured[static_cast<size_t>(l)];
                ASSERT_FALSE(expected.empty()) << what << ": lane " << l;
                EXPECT_EQ(inlined.allocated[static_cast<size_t>(l)], expected) << what << ": lane " << l;
                EXPECT_EQ(kept.structured[static_cast<size_t>(l)], expected) << what << ": lane " << l;
                EXPECT_EQ(kept.lowered[static_cast<size_t>(l)], expected) << what << ": lane " << l;
                EXPECT_EQ(kept.allocated[static_cast<size_t>(l)], expected) << what << ": lane " << l;
            }
        }
    }
}

// The program on both generations, inlined and kept, at random positions
// in [0, range): `check` judges each lane's structured export, and the
// lowered and allocated runs give the same.
void RunEveryWay(const std::string& text, uint32_t seed, float range,
                 const std::function<void(const std::string&, const std::array<float, 4>&, const Exports&)>& check) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(0.0f, range);
    for (const uint32_t chip : {11u, 16u})
        for (const bool keepCalls : {false, true}) {
            const std::string what = std::string(keepCalls ? "kept" : "inlined") + " on chip " + std::to_string(chip);
            LaneRuns run;
            for (auto& p : run.position)
                for (float& v : p) v = coordinate(random);
            ASSERT_EQ(CompileAndRun(text, run, keepCalls, chip), 0) << what << ": " << run.error;
            ASSERT_EQ(run.error, "") << what;
            ASSERT_TRUE(run.sawStructured && run.sawLowered && run.sawAllocated) << what;
            for (int l = 0; l < kLanes; ++l) {
                const auto& structured = run.structured[static_cast<size_t>(l)];
                const std::string lane = what + ": lane " + std::to_string(l);
                check(lane, run.position[static_cast<size_t>(l)], structured);
                EXPECT_EQ(run.lowered[static_cast<size_t>(l)], structured) << lane;
                EXPECT_EQ(run.allocated[static_cast<size_t>(l)], structured) << lane;
            }
        }
}

// Loops left through one test of a counter against each lane's own bound
// (one leaving where its compare fails, one where it holds) run in the
// lowering on EXEC alone, the lanes that are done dropping out of it: each
// lane counts to its own bound, inlined or in a kept body, on the structured,
// lowered and allocated graphs.
TEST(KeptCalls, CountedLoopsGiveEachLaneItsOwnCount) {
    const std::string text = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                             "dcl_literal l1, 1, 0, 0, 0\nmov r0, v0.xyxy\ncall 1\nmov o0, r0\nendmain\n"
                             "func 1\nftoi r1, r0\nmov r2, l1.y\nmov r3, l1.y\n"
                             "whileloop\nilt r4, r2.x, r1.x\nbreak_logicalz r4.x\niadd r2, r2, l1.x\nendloop\n"
                             "whileloop\nige r4, r3.x, r1.y\nbreak_logicalnz r4.x\niadd r3, r3, l1.x\nendloop\n"
                             "itof r0.x___, r2.x\nitof r0._y__, r3.x\nret\nendfunc\nend\n";
    RunEveryWay(text, 48, 12.0f, [](const std::string& lane, const std::array<float, 4>& p, const Exports& out) {
        ASSERT_EQ(out.size(), 1u) << lane;
        EXPECT_EQ(out[0][0], FloatBits(std::trunc(p[0]))) << lane;
        EXPECT_EQ(out[0][1], FloatBits(std::trunc(p[1]))) << lane;
    });
}

// A lane mask made before a call and read after it lives across the body,
// whose own compare writes VCC: the caller's mask must not be in VCC then.
// Per component p: the body makes r0 8 where 1 < p, and the main program
// keeps that where p < 8, 2 elsewhere.
TEST(KeptCalls, AMaskLiveAcrossACallSurvivesTheBodysCompare) {
    const std::string text = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x41000000, 0x3F800000, 0, 0x40000000\nmov r0, v0\n"
                             "lt r1, v0, l0.xxxx\ncall 1\ncmov_logical r2, r1, r0, l0.wwww\nmov o0, r2\nendmain\n"
                             "func 1\nlt r3, l0.yyyy, r0\ncmov_logical r0, r3, l0.xxxx, r0\nret\nendfunc\nend\n";
    RunEveryWay(text, 17, 12.0f, [](const std::string& lane, const std::array<float, 4>& p, const Exports& out) {
        std::array<uint32_t, 4> expected{};
        for (size_t c = 0; c < 4; ++c) expected[c] = FloatBits(p[c] < 8.0f ? (1.0f < p[c] ? 8.0f : p[c]) : 2.0f);
        EXPECT_EQ(out, Exports{expected}) << lane;
    });
}

// Calls go through a stack when the program keeps a call and the option
// asks for one, on an older generation (the stack in the wave's scratch
// offset) and on the newest (each lane's scratch bytes from 0): each
// function sets its stack up at its entry, the subroutine's from the frame
// register its caller wrote, and the stack is finished after the
// allocation, and only then.
TEST(KeptCalls, TheStackIsFinishedForKeptCallsUnderTheOption) {
    const std::string call = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F800000, 0, 0, 0\nmov r0, v0\ncall 1\nmov o0, r0\nendmain\n"
                             "func 1\nadd r0, r0, l0.xxxx\nret\nendfunc\nend\n";
    const std::string none = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nmov o0, v0\nend\n";
    const struct {
        const std::string* text;
        bool keepCalls, option, finished;
    } cases[] = {
        {&call, true, true, true},
        {&call, true, false, false},
        {&call, false, true, false},
        {&none, false, true, false},
    };
    for (const uint32_t chip : {11u, 16u})
        for (const auto& c : cases) {
            const std::string what = std::string(c.text == &call ? "a call" : "no call") +
                                     (c.keepCalls ? " kept" : "") + (c.option ? " with the option" : "") + " on chip " +
                                     std::to_string(chip);
            LaneRuns run;
            run.callStack = c.option;
            for (int l = 0; l < kLanes; ++l)
                run.position[static_cast<size_t>(l)] = {static_cast<float>(l), 1.0f, 2.0f, 3.0f};
            ASSERT_EQ(CompileAndRun(*c.text, run, c.keepCalls, chip), 0) << what << ": " << run.error;
            ASSERT_EQ(run.error, "") << what;
            EXPECT_EQ(run.sawStackFinalization, c.finished) << what;
            EXPECT_EQ(run.stackHandedOver, c.finished) << what;
            const float add = c.text == &call ? 1.0f : 0.0f;
            for (int l = 0; l < kLanes; ++l)
                EXPECT_EQ(run.allocated[static_cast<size_t>(l)],
                          (Exports{{FloatBits(static_cast<float>(l) + add), FloatBits(1.0f + add),
                                    FloatBits(2.0f + add), FloatBits(3.0f + add)}}))
                    << what << ": lane " << l;
        }
}

// The corpus programs through a call stack on an older and the newest
// generation: each lane exports what the inlined program's structured run
// gives, with every function's stack set up and each subroutine's handed
// over.
TEST(KeptCalls, CorpusProgramsThroughAStackGiveEachLaneTheInlinedResult) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> barycentric(0.0f, 1.0f);
    for (const uint32_t chip : {11u, 16u})
        for (const char* name : {"ps_kept_calls.il", "ps_flow.il", "ps_facing.il", "ps_interface_calls.il"}) {
            std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / name);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(text.empty()) << name;
            LaneRuns inlined, kept;
            for (auto& p : inlined.position)
                for (float& c : p) c = barycentric(random);
            for (auto& plane : inlined.planes)
                for (float& v : plane) v = barycentric(random) * 16.0f;
            inlined.buffer = {1, 0, 0, 0};
            kept.position = inlined.position;
            kept.planes = inlined.planes;
            kept.buffer = inlined.buffer;
            kept.callStack = true;
            ASSERT_EQ(CompileAndRun(text, inlined, false, chip), 0)
                << name << " on chip " << chip << ": " << inlined.error;
            ASSERT_EQ(CompileAndRun(text, kept, true, chip), 0) << name << " on chip " << chip << ": " << kept.error;
            ASSERT_EQ(kept.error, "") << name;
            ASSERT_TRUE(kept.sawStackFinalization && kept.stackHandedOver && kept.sawAllocated)
                << name << " on chip " << chip;
            for (int l = 0; l < kLanes; ++l) {
                const auto& expected = inlined.structured[static_cast<size_t>(l)];
                ASSERT_FALSE(expected.empty()) << name << " on chip " << chip << ": lane " << l;
                EXPECT_EQ(kept.allocated[static_cast<size_t>(l)], expected)
                    << name << " on chip " << chip << ": lane " << l;
            }
        }
}

// More values live across a call than the vector file holds beside the
// body's own: 70 four-component values wait through the call, the body
// makes 40 of its own from its argument. What the allocated wave exports,
// spills around and inside the body included, is what the inlined
// program's structured run gives each lane.
TEST(KeptCalls, ValuesBeyondTheRegisterFileLiveAcrossACall) {
    std::string text = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n";
    for (uint32_t i = 0; i < 10; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "dcl_literal l%u, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n", i,
                      0x3F800000u + i * 4097u, 0x40000000u + i * 8191u, 0x40400000u + i * 12289u,
                      0x40800000u + i * 16381u);
        text += line;
    }
    const auto r = [](uint32_t n) { return "r" + std::to_string(n); };
    const auto l = [](uint32_t n) { return "l" + std::to_string(n % 10); };
    for (uint32_t i = 0; i < 70; ++i) text += "mad " + r(i) + ", v0, " + l(i) + ", " + l(i / 10) + "\n";
    text += "mov r100, v0\ncall 1\nmov r99, r100\n";
    for (uint32_t i = 70; i-- > 0;) text += "add r99, r99, " + r(i) + "\n";
    text += "mov o0, r99\nendmain\nfunc 1\n";
    for (uint32_t i = 0; i < 40; ++i) text += "mad " + r(101 + i) + ", r100, " + l(i) + ", " + l(i + 3) + "\n";
    text += "mov r100, r101\n";
    for (uint32_t i = 1; i < 40; ++i) text += "add r100, r100, " + r(101 + i) + "\n";
    text += "ret\nendfunc\nend\n";
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(0.0f, 16.0f);
    for (const uint32_t chip : {11u, 16u}) {
        const std::string what = "chip " + std::to_string(chip);
        LaneRuns inlined, kept;
        for (auto& p : inlined.position)
            for (float& v : p) v = coordinate(random);
        kept.position = inlined.position;
        ASSERT_EQ(CompileAndRun(text, inlined, false, chip), 0) << what << ": " << inlined.error;
        ASSERT_EQ(CompileAndRun(text, kept, true, chip), 0) << what << ": " << kept.error;
        ASSERT_EQ(inlined.error, "") << what;
        ASSERT_EQ(kept.error, "") << what;
        ASSERT_TRUE(inlined.sawStructured && kept.sawAllocated) << what;
        for (int l = 0; l < kLanes; ++l) {
            const auto& expected = inlined.structured[static_cast<size_t>(l)];
            ASSERT_EQ(expected.size(), 1u) << what << ": lane " << l;
            EXPECT_EQ(kept.allocated[static_cast<size_t>(l)], expected) << what << ": lane " << l;
        }
    }
}

// The allocated run is the machine's: a body that overwrites the return
// address its call wrote does not get back.
TEST(KeptCalls, AnOverwrittenReturnAddressEndsTheAllocatedRun) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / "ps_kept_calls.il");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    for (const bool clobber : {false, true}) {
        LaneRuns run;
        run.clobberReturnAddress = clobber;
        for (auto& p : run.position) p = {0.25f, 0.5f, 1.0f, 1.0f};
        ASSERT_EQ(CompileAndRun(text, run, true), 0) << run.error;
        ASSERT_TRUE(run.sawAllocated);
        if (clobber)
            EXPECT_NE(run.error.find("return without the address its call gave"), std::string::npos) << run.error;
        else
            EXPECT_EQ(run.error, "");
    }
}

// On the older generations the main program's stack starts at the wave's
// scratch offset, which the hardware writes in the register after the
// inputs, and the scratch resource at the next four-register boundary: on
// every older chip a call through a stack, its subroutine with a frame or
// none, finds them there (they had been placed freely, the offset in s1,
// user data), and each lane gives what the inlined program gives.
TEST(KeptCalls, AStackOnTheOlderGenerationsStartsWhereTheHardwareWritesTheScratchOffset) {
    const std::string text = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F800000, 0x40000000, 0, 0\nmov r0, v0\nmul r1, v0, l0.yyyy\n"
                             "call 1\nadd r0, r0, r1\nmov o0, r0\nendmain\n"
                             "func 1\nadd r0, r0, l0.xxxx\nret\nendfunc\nend\n";
    std::mt19937 random(29);
    std::uniform_real_distribution<float> coordinate(0.0f, 16.0f);
    for (const uint32_t chip : {11u, 12u, 13u, 14u, 15u, 17u})
        for (const uint64_t frame : {uint64_t{0}, uint64_t{16}}) {
            const std::string what = "chip " + std::to_string(chip) + ", frame " + std::to_string(frame);
            LaneRuns inlined, kept;
            for (auto& p : inlined.position)
                for (float& v : p) v = coordinate(random);
            kept.position = inlined.position;
            kept.callStack = true;
            kept.subroutineFrameBytes = frame;
            ASSERT_EQ(CompileAndRun(text, inlined, false, chip), 0) << what << ": " << inlined.error;
            ASSERT_EQ(CompileAndRun(text, kept, true, chip), 0) << what << ": " << kept.error;
            ASSERT_EQ(kept.error, "") << what;
            ASSERT_TRUE(inlined.sawStructured && kept.sawStackFinalization && kept.sawAllocated) << what;
            EXPECT_EQ(kept.stackUsed, frame != 0) << what;
            ASSERT_GE(kept.inputsEnd, 0) << what;
            const SCScratchEntryRegisters at = ScratchEntryRegistersAfter(static_cast<uint32_t>(kept.inputsEnd));
            EXPECT_EQ(kept.scratchOffsetRegister, static_cast<int32_t>(at.offset)) << what;
            EXPECT_EQ(kept.scratchResourceRegister, static_cast<int32_t>(at.resource)) << what;
            for (int l = 0; l < kLanes; ++l) {
                const auto& expected = inlined.structured[static_cast<size_t>(l)];
                ASSERT_EQ(expected.size(), 1u) << what << ": lane " << l;
                EXPECT_EQ(kept.allocated[static_cast<size_t>(l)], expected) << what << ": lane " << l;
            }
        }
}

// A recursive program's State: the registers its bodies use, in C++.
struct RecursionState {
    float r0, r1, r2, r5;
};

std::string HexBits(float f) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", FloatBits(f));
    return hex;
}

// Compiles `main + bodies` through a call stack and runs it as a wave: lane
// l's position is (l, 0.5 (l mod 3), 2, 3), so its depth is min(l, bound)
// and r5 = y + 1. `walk` gives the colour's x of one lane in C++.
void ExpectRecursionLanes(const std::string& main, const std::string& bodies, float bound, uint32_t chip,
                          const std::function<float(const std::array<float, 4>&)>& walk) {
    const std::string text = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\ndcl_cb cb0[1]\n"
                             "dcl_literal l0, 0x3F800000, 0, 0x" +
                             HexBits(bound) +
                             ", 0xBF800000\ndcl_literal l1, 0x3F000000, 0, 0, 0\n"
                             "min r0, v0.xxxx, l0.zzzz\nmov r1, l0.yyyy\nadd r5, v0.yyyy, l0.xxxx\n" +
                             main + "mov o0, r1\nendmain\n" + bodies + "end\n";
    const std::string what = "bound " + std::to_string(bound) + " on chip " + std::to_string(chip);
    LaneRuns run;
    run.callStack = true;
    run.recursive = true;
    // cb0[0].x holds the bound too.
    run.buffer = {FloatBits(bound), 0, 0, 0};
    for (int l = 0; l < kLanes; ++l)
        run.position[static_cast<size_t>(l)] = {static_cast<float>(l), 0.5f * static_cast<float>(l % 3), 2.0f, 3.0f};
    ASSERT_EQ(CompileAndRun(text, run, true, chip), 0) << what << ": " << run.error;
    ASSERT_EQ(run.error, "") << what;
    ASSERT_TRUE(run.sawAllocated) << what;
    EXPECT_TRUE(run.unboundedStack) << what;
    // On the older generation the saves reach memory through the wave's
    // scratch resource, which the hardware writes after the offset, both
    // after the inputs.
    if (chip == 11) {
        ASSERT_GE(run.inputsEnd, 0) << what;
        const SCScratchEntryRegisters at = ScratchEntryRegistersAfter(static_cast<uint32_t>(run.inputsEnd));
        EXPECT_EQ(run.scratchOffsetRegister, static_cast<int32_t>(at.offset)) << what;
        EXPECT_EQ(run.scratchResourceRegister, static_cast<int32_t>(at.resource)) << what;
    }
    for (int l = 0; l < kLanes; ++l) {
        const float expected = walk(run.position[static_cast<size_t>(l)]);
        // Only the allocated program runs each call on registers and memory
        // of its own run; before allocation a value is one operand for
        // every run.
        const Exports& allocated = run.allocated[static_cast<size_t>(l)];
        ASSERT_EQ(allocated.size(), 1u) << what << ": lane " << l;
        float got;
        std::memcpy(&got, &allocated[0][0], 4);
        EXPECT_EQ(allocated[0][0], FloatBits(expected))
            << what << ": lane " << l << " gave " << got << ", not " << expected;
    }
}

// A body that calls itself inside an if, each lane to its own depth, on an
// older and the newest generation. r5, which the body only reads, lives
// across the call, as do the if's EXEC, the return address and the stack
// register (the if's EXEC also into the arm the wave runs after the call's);
// r1 is summed on the way down and folded on the way up, so each level's
// work must come back in its order. r2 is written before the call and read
// after it: the nested run's value reaches the outer one (registers are the
// program's, not a run's). Main calls it with every lane, or with the lanes
// of an if.
TEST(KeptCalls, RecursiveCallsThroughAStackGiveEachLaneItsOwnDepth) {
    const std::function<void(RecursionState&)> body = [&](RecursionState& s) {
        s.r2 = s.r0 + 0.5f;
        if (0.0f < s.r0) {
            s.r0 += -1.0f;
            s.r1 += s.r0;
            body(s);
            s.r1 = s.r1 * 0.5f + s.r2 * s.r5;
        }
    };
    const std::string bodies = "func 1\nadd r2, r0.xxxx, l1.xxxx\nlt r3, l0.yyyy, r0.xxxx\nif_logicalnz r3.x\n"
                               "add r0, r0, l0.wwww\nadd r1, r1, r0\ncall 1\nmul r4, r2, r5\n"
                               "mul r1, r1, l1.xxxx\nadd r1, r1, r4\nendif\nret\nendfunc\n";
    const struct {
        const char* what;
        const char* main;
        bool narrowed;
        bool uniform = false;
    } callers[] = {
        {"every lane calls", "call 1\n", false},
        // Lanes whose y is 1 do not call.
        {"the lanes of an if call", "lt r6, v0.yyyy, l0.xxxx\nif_logicalnz r6.x\ncall 1\nendif\n", true},
        // Every lane to the same depth.
        {"the depth read from cb0[0].x", "mov r0, cb0[0].xxxx\ncall 1\n", false, true},
    };
    for (const auto& caller : callers)
        for (const uint32_t chip : {16u, 11u})
            for (const float bound : {0.0f, 1.0f, 4.0f}) {
                SCOPED_TRACE(caller.what);
                ExpectRecursionLanes(caller.main, bodies, bound, chip, [&](const std::array<float, 4>& p) {
                    RecursionState s{caller.uniform ? bound : std::min(p[0], bound), 0.0f, 0.0f, p[1] + 1.0f};
                    if (!caller.narrowed || p[1] < 1.0f) body(s);
                    return s.r1;
                });
            }
}

// A body that calls itself from inside a loop: the loop's masks and its
// count live across the call, and the wave goes round the loop again after
// it.
TEST(KeptCalls, ARecursiveCallInsideALoopGivesEachLaneItsOwnCount) {
    struct State {
        float r0, r1, r6;
    };
    const std::function<void(State&)> body = [&](State& s) {
        s.r6 = s.r0;
        while (!(0.0f >= s.r6)) {
            s.r6 += -1.0f;
            if (0.0f < s.r0) {
                s.r0 += -1.0f;
                body(s);
            }
            s.r1 += 1.0f;
        }
    };
    const std::string bodies = "func 1\nmov r6, r0\nwhileloop\nge r3, l0.yyyy, r6.xxxx\nbreak_logicalnz r3.x\n"
                               "add r6, r6, l0.wwww\nlt r7, l0.yyyy, r0.xxxx\nif_logicalnz r7.x\nadd r0, r0, l0.wwww\n"
                               "call 1\nendif\nadd r1, r1, l0.xxxx\nendloop\nret\nendfunc\n";
    for (const uint32_t chip : {16u, 11u})
        for (const float bound : {0.0f, 1.0f, 3.0f})
            ExpectRecursionLanes("call 1\n", bodies, bound, chip, [&](const std::array<float, 4>& p) {
                State s{std::min(p[0], bound), 0.0f, 0.0f};
                body(s);
                return s.r1;
            });
}

// Two bodies calling each other (or three in a ring), each lane to its own
// depth, on an older and the newest generation. Each call inside the cycle saves what lives
// across it (the if's EXEC, the return address, the stack register, r5);
// 2 is linked to no caller, yet main's input y lives across the outer call
// (main's r7 = 0.5 y is folded into a multiply-add after it) and must keep
// its register through 2's runs. r2, written by 1 only, is a result of 2's
// call of 1 and so of the call of 2 in 1: the innermost run's value reaches
// the outer ones. 1 runs an else arm after the arm holding its call. Main
// may then call the cycle again, at another body or the same: that call
// enters a cycle of copies, and r7 lives across both calls.
TEST(KeptCalls, BodiesCallingEachOtherGiveEachLaneItsOwnDepth) {
    bool throughThird = false;
    std::function<void(RecursionState&)> second, third;
    const std::function<void(RecursionState&)> first = [&](RecursionState& s) {
        s.r2 = s.r0 + 0.5f;
        if (0.0f < s.r0) {
            s.r0 += -1.0f;
            s.r1 += s.r0;
            second(s);
            s.r1 = s.r1 * 0.5f + s.r2 * s.r5;
        } else {
            s.r1 += s.r5;
        }
    };
    second = [&](RecursionState& s) {
        if (0.0f < s.r0) {
            s.r0 += -1.0f;
            s.r1 = s.r1 * 0.5f + 1.0f;
            throughThird ? third(s) : first(s);
            s.r1 += s.r5;
        }
    };
    third = [&](RecursionState& s) {
        s.r1 += 1.0f;
        first(s);
        s.r1 *= 0.5f;
    };
    const std::string bodies = "func 1\nadd r2, r0.xxxx, l1.xxxx\nlt r3, l0.yyyy, r0.xxxx\nif_logicalnz r3.x\n"
                               "add r0, r0, l0.wwww\nadd r1, r1, r0\ncall 2\nmul r4, r2, r5\n"
                               "mul r1, r1, l1.xxxx\nadd r1, r1, r4\nelse\nadd r1, r1, r5\nendif\nret\nendfunc\n"
                               "func 2\nlt r3, l0.yyyy, r0.xxxx\nif_logicalnz r3.x\nadd r0, r0, l0.wwww\n"
                               "mad r1, r1, l1.xxxx, l0.xxxx\ncall 1\nadd r1, r1, r5\nendif\nret\nendfunc\n";
    // Or three: 2 calls 3, which calls 1.
    std::string threeBodies = bodies;
    threeBodies.replace(threeBodies.rfind("call 1"), 6, "call 3");
    threeBodies += "func 3\nadd r1, r1, l0.xxxx\ncall 1\nmul r1, r1, l1.xxxx\nret\nendfunc\n";
    const std::function<void(RecursionState&)>* const bodyOf[] = {nullptr, &first, &second, &third};
    // Main calls 1, and then maybe a body of the cycle again: each later
    // call enters a copy of the whole cycle. r7 lives across both calls.
    const std::string once = "mul r7, v0.yyyy, l1.xxxx\ncall 1\nadd r1, r1, r7\n";
    const auto twice = [&](int body) {
        return once + "min r0, v0.xxxx, l0.zzzz\ncall " + std::to_string(body) + "\nmad r1, r1, l1.xxxx, r7\n";
    };
    const struct {
        const char* what;
        std::string main;
        int then;
        bool three;
    } cases[] = {
        {"two bodies", once, 0, false},
        {"three bodies", once, 0, true},
        {"two bodies entered at 1, then 2", twice(2), 2, false},
        {"two bodies entered at 1, then 1", twice(1), 1, false},
        {"three bodies entered at 1, then 3", twice(3), 3, true},
    };
    for (const auto& c : cases)
        for (const uint32_t chip : {16u, 11u})
            for (const float bound : {0.0f, 1.0f, 2.0f, 5.0f}) {
                SCOPED_TRACE(c.what);
                throughThird = c.three;
                ExpectRecursionLanes(c.main, c.three ? threeBodies : bodies, bound, chip,
                                     [&](const std::array<float, 4>& p) {
                                         RecursionState s{std::min(p[0], bound), 0.0f, 0.0f, p[1] + 1.0f};
                                         first(s);
                                         s.r1 += p[1] * 0.5f;
                                         if (c.then == 0) return s.r1;
                                         s.r0 = std::min(p[0], bound);
                                         (*bodyOf[c.then])(s);
                                         return s.r1 * 0.5f + p[1] * 0.5f;
                                     });
            }
}

// Recursion the back end cannot run is refused before it reaches it:
// without the call-stack option there is nowhere to keep a run's values.
TEST(KeptCalls, RecursionTheBackEndCannotRunIsRefused) {
    const std::string head = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F800000, 0, 0, 0xBF800000\nmov r0, v0.xxxx\ncall 1\nmov o0, r0\n"
                             "endmain\n";
    const std::string test = "lt r3, l0.yyyy, r0.xxxx\nif_logicalnz r3.x\nadd r0, r0, l0.wwww\n";
    const struct {
        const char* what;
        std::string bodies;
    } cases[] = {
        {"a body calling itself without a call stack", "func 1\n" + test + "call 1\nendif\nret\nendfunc\n"},
        {"two bodies calling each other without a call stack",
         "func 1\n" + test + "call 2\nendif\nret\nendfunc\nfunc 2\n" + test + "call 1\nendif\nret\nendfunc\n"},
    };
    for (const auto& c : cases) {
        LaneRuns run;
        EXPECT_EQ(CompileAndRun(head + c.bodies + "end\n", run, true, 16), kCompileResultFailed) << c.what;
        EXPECT_FALSE(run.sawAllocation) << c.what;
    }
}

} // namespace
} // namespace kept_call_lanes
} // namespace sc
