/*
 * Builds a three-block graph by hand, runs the hardware object's side-effect ordering over it, and
 * checks which register reads were appended to each instruction. Shapes makes the graph and its
 * instructions for one stage, Order runs the pass, and ReadsFrom lists the operands past those
 * Make supplied. The pass changes the instructions in place, so each stage gets a new Shapes.
 */
#include "FrontEndHarness.h"

#include "frontend/Durnok.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeEC = 10;
constexpr int32_t kTypeKN = 36;
constexpr int32_t kTypeSMB = 61;
constexpr int32_t kTypeG = 77;
constexpr int32_t kTypeUAV = 92;

struct Shapes {
    explicit Shapes(uint32_t stage) {
        h.BeginStage(stage);
        CFG* cfg = h.cfg();
        body = cfg->NewBlockAfter(cfg->EntryBlock());
        cfg->EntryBlock()->AddSuccessor(body);
        body->AddSuccessor(cfg->ExitBlock());
        // Views 3 (raw) and 5 (typed).
        cfg->Declarations().uavDeclared[3] = true;
        cfg->Declarations().uavs[3].kind = 1;
        cfg->Declarations().uavDeclared[5] = true;
        cfg->Declarations().uavs[5].kind = 3;
        // Kill and export write number 0 of their own register types; the test later looks the
        // kill register up by that type and number.
        kill = Make(IrKillGTFloat, kTypeKN, 0, body, 2);
        add = Make(IrAddFloat, kTypeR, 3, body, 2);
        // These two stores share an opcode and sources and differ only in their destination
        // register, so that alone must decide which one gains a read.
        toG = Make(IrScratchStore, kTypeG, 0, body, 2);
        toArray = Make(IrScratchStore, kTypeSMB, 1, body, 2);
        phi = Make(IrPhi, kTypeR, 4, body, 2);
        exportInst = Make(IrExportFloat, kTypeEC, 0, cfg->ExitBlock(), 1);
    }
    // Operand 0 is the destination and sources start at 1, reading temporaries 1 to `sources`. An
    // instruction made with two sources therefore shows its first added read at operand 3, and the
    // export, made with one, at operand 2.
    IRInst* Make(int32_t opcode, int32_t type, int32_t number, Block* block, int32_t sources) {
        IRInst* inst = IRInst::Create(opcode, h.compiler(), true);
        inst->SetFlags2(IRInst::kFlag2Destination);
        inst->SetOperandVReg(0, h.cfg()->FindOrCreateVReg(type, number, 0), h.compiler());
        for (int32_t i = 1; i <= sources; ++i) {
            inst->SetOperandVReg(i, h.cfg()->FindOrCreateVReg(kTypeR, i, 0), h.compiler());
            inst->SetOperandSwizzle(i, IRInst::kIdentitySwizzle);
        }
        inst->SetOperandCount(sources);
        h.cfg()->AppendInst(inst, block);
        return inst;
    }
    int32_t Order() {
        // The cast is unchecked, so the harness's compiler must hold a Durnok as its hardware
        // object.
        auto* hw = static_cast<Durnok*>(h.compiler()->HardwareObject());
        return h.compiler()->RunGuarded([&] { hw->OrderSideEffects(h.cfg(), h.compiler()); });
    }
    // The registers an instruction reads past its first `from` - 1 sources.
    static std::vector<std::pair<int32_t, int32_t>> ReadsFrom(IRInst* inst, int32_t from) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = from; i <= inst->OperandCount(); ++i)
            out.push_back({inst->GetOperand(i)->regType, inst->GetOperand(i)->regNum});
        return out;
    }

    FrontEndHarness h;
    Block* body;
    IRInst *kill, *add, *toG, *toArray, *phi, *exportInst;
};

using Reads = std::vector<std::pair<int32_t, int32_t>>;

// A kill reads its own kill register and every view written without a
// format; in a pixel shader exports and scratch stores to G read the kill
// register too, while arithmetic, stores to indexed temporaries and phis
// are left alone. Other stages order only their kills.
TEST(SideEffectOrdering, KillsAndPixelSideEffectsReadTheKillRegister) {
    for (const uint32_t stage : {1u, 0u}) {
        Shapes s(stage);
        ASSERT_EQ(s.Order(), 0);
        // The comparison is order-sensitive: the kill register comes first, then view 3. View 5 is
        // declared too, but its kind 3 adds no read.
        EXPECT_EQ(Shapes::ReadsFrom(s.kill, 3), (Reads{{kTypeKN, 0}, {kTypeUAV, 3}})) << stage;
        EXPECT_TRUE(s.kill->GetOperand(3)->vreg->HasUse(s.kill));
        const Reads pixelOnly = stage == 1 ? Reads{{kTypeKN, 0}} : Reads{};
        EXPECT_EQ(Shapes::ReadsFrom(s.exportInst, 2), pixelOnly) << stage;
        EXPECT_EQ(Shapes::ReadsFrom(s.toG, 3), pixelOnly) << stage;
        EXPECT_EQ(Shapes::ReadsFrom(s.toArray, 3), Reads{}) << stage;
        EXPECT_EQ(Shapes::ReadsFrom(s.add, 3), Reads{}) << stage;
        EXPECT_EQ(Shapes::ReadsFrom(s.phi, 3), Reads{}) << stage;
        // The new operand must also be recorded among the register's uses, not just on the
        // instruction.
        if (stage == 1) EXPECT_TRUE(s.h.cfg()->FindVReg(kTypeKN, 0)->HasUse(s.exportInst));
    }
}

} // namespace
