/*
 * Checks how SCInst::Accept reaches a visitor's methods: the default of a class's own method may
 * forward to the method of its base class, or stop there and do nothing. The recorders override
 * one or two methods and append a name to seen, so the recorded list shows where an instruction
 * ended up. Visit makes a fresh recorder and a fresh instruction for each call, so results do not
 * mix.
 */
#include "IRTestHarness.h"
#include "SCOpcodeInfo.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"
#include "SCInstVisitor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace sc;

namespace {

struct Recorder : SCInstVisitor {
    std::vector<std::string> seen;
};

struct VectorAluOnly : Recorder {
    void VisitVectorAlu(SCInstVectorAlu& inst) override { seen.push_back("alu" + std::to_string(inst.opcode)); }
};

struct Op2Only : Recorder {
    void VisitVectorOp2(SCInstVectorOp2&) override { seen.push_back("op2"); }
};

struct OpnOnly : Recorder {
    void VisitInternalOpn(SCInstInternalOpn&) override { seen.push_back("opn"); }
};

struct HsaMemOnly : Recorder {
    void VisitHsaMem(SCInstHsaMem&) override { seen.push_back("hsa"); }
};

struct GlobalChain : Recorder {
    void VisitGlobal(SCInstGlobal& inst) override {
        seen.push_back("global");
        // Calling the base implementation continues the forwarding by hand; without it the chain
        // would stop here and VisitFlatBase would not run for a global instruction.
        SCInstVisitor::VisitGlobal(inst);
    }
    void VisitFlatBase(SCInstFlatBase&) override { seen.push_back("flatbase"); }
};

class SCInstVisitorTest : public ::testing::Test {
protected:
    template <typename V> std::vector<std::string> Visit(uint32_t opcode) {
        V v;
        SCInst::Create(h.compiler(), opcode)->Accept(v);
        return v.seen;
    }
    IRTestHarness h;
};

TEST_F(SCInstVisitorTest, DefaultVisitorDoesNothing) {
    Recorder v;
    // Create returns null for an opcode with no class, so the sweep over all opcodes has to skip
    // those.
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op)
        if (SCInst* inst = SCInst::Create(h.compiler(), op)) inst->Accept(v);
    EXPECT_TRUE(v.seen.empty());
}

TEST_F(SCInstVisitorTest, VectorAluCatchesTheWholeFamily) {
    VectorAluOnly v;
    size_t vectorAlus = 0;
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op) {
        SCInst* inst = SCInst::Create(h.compiler(), op);
        if (inst == nullptr) continue;
        const size_t before = v.seen.size();
        inst->Accept(v);
        // Each vector ALU must be recorded exactly once and other instructions not at all: a
        // forward that ran twice would give 2 here, a missing one 0.
        EXPECT_EQ(v.seen.size() - before, inst->IsVectorAlu() ? 1u : 0u) << op;
        vectorAlus += inst->IsVectorAlu() ? 1 : 0;
    }
    EXPECT_EQ(v.seen.size(), vectorAlus);
}

TEST_F(SCInstVisitorTest, ForwardingFollowsTheClassTree) {
    struct Case {
        uint32_t opcode;
        std::vector<std::string> op2;
        std::vector<std::string> opn;
        std::vector<std::string> hsa;
    };
    // An empty list means that forwarding did not reach the overridden method. Opcode 923 is
    // recorded as op2 through its base class, while 609, though a vector ALU, does not pass
    // through VisitVectorOp2.
    const Case cases[] = {
        {539, {"op2"}, {}, {}}, // SCInstVectorOp2
        {923, {"op2"}, {}, {}}, // readlane derives from it
        {753, {"op2"}, {}, {}}, // and the literal form
        {609, {}, {}, {}}, // the select does not
        {536, {}, {}, {}}, // nor the carry-in form
        {308, {}, {"opn"}, {}}, // note
        {318, {}, {"opn"}, {}}, // stack
        {281, {}, {}, {}}, // message stops at itself
        {108, {}, {}, {"hsa"}}, // data share
        {10, {}, {}, {"hsa"}}, // buffer
        {508, {}, {}, {"hsa"}}, // typed buffer
        {158, {}, {}, {"hsa"}}, // flat
        {243, {}, {}, {"hsa"}}, // scratch
        {235, {}, {}, {"hsa"}}, // object descriptor
        {279, {}, {}, {"hsa"}}, // internal miscellaneous
        {371, {}, {}, {}}, // scalar memory
        {224, {}, {}, {}}, // image
        {277, {}, {}, {}}, // export
        {71, {}, {}, {}}, // descriptor information
        {309, {}, {}, {}}, // operand table
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Visit<Op2Only>(c.opcode), c.op2) << c.opcode;
        EXPECT_EQ(Visit<OpnOnly>(c.opcode), c.opn) << c.opcode;
        EXPECT_EQ(Visit<HsaMemOnly>(c.opcode), c.hsa) << c.opcode;
    }
}

TEST_F(SCInstVisitorTest, OverrideChainsUpward) {
    // Opcode 188 enters at VisitGlobal and chains on to VisitFlatBase; 158 does not pass
    // VisitGlobal and records the second name only.
    EXPECT_EQ(Visit<GlobalChain>(188), (std::vector<std::string>{"global", "flatbase"}));
    EXPECT_EQ(Visit<GlobalChain>(158), (std::vector<std::string>{"flatbase"}));
    EXPECT_TRUE(Visit<GlobalChain>(243).size() == 1);
}

TEST_F(SCInstVisitorTest, CBranchIsVisitedAsScalarOpp) {
    struct OppOnly : Recorder {
        void VisitScalarOpp(SCInstScalarOpp&) override { seen.push_back("opp"); }
    };
    EXPECT_EQ(Visit<OppOnly>(373), (std::vector<std::string>{"opp"}));
    EXPECT_EQ(Visit<OppOnly>(399), (std::vector<std::string>{"opp"})) << "misc forwards to it";
}

} // namespace
