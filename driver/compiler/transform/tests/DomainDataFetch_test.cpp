/*
 * Builds a small domain-stage program, runs EmitDomainDataFetch on it and inspects the resulting
 * graph. The fixture puts the patch input, addresses, offset and descriptor in the entry block,
 * and each test adds its loads and readers to the body block before the call. The tests then
 * follow the data from the ballot in the entry through the branch's scalar and vector arms to the
 * merge that feeds each reader. Option 185 must be set and a patch input present for the rewrite
 * to happen.
 */
#include "IRTestHarness.h"
#include "SCArdo4Transform.h"
#include "SCInstHsaMem.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kOpVectorInput = 297, kOpTypedLoad = 519, kOpScalarInput = 320, kOpLoadReader = 540;

// A domain stage: the patch input, a lane address, a scalar offset and a
// descriptor in the entry, data loads in the body block, and a reader of
// each load after them.
struct DomainProgram {
    // The stage and descriptor fields are set before CreateShaderInfo receives them, and the
    // shader info exists before the transform is created. The graph is a plain chain of three
    // blocks, so a branch found later comes from the transform.
    DomainProgram() {
        h.compiler().SetCurrentStage(5);
        descriptor.hwStageWord = SCArdo4Transform::kHwVs;
        descriptor.stageKind = 64;
        CreateShaderInfo(h.compiler(), descriptor);
        graph = h.Graph(3, {{0, 1}, {1, 2}});
        entry = graph[0];
        body = graph[1];
        patch = h.Add(entry, SCInst::Create(h.compiler(), kOpVectorInput));
        patch->SetDst(0, OPERAND_VECTOR_REG, 2, 4);
        address = h.Add(entry, h.Def(539));
        address->SetSrcImmed(0, 0);
        // Differs from the first address only in its immediate, which gives the tests a second,
        // distinct address value.
        otherAddress = h.Add(entry, h.Def(539));
        otherAddress->SetSrcImmed(0, 1);
        offset = h.Add(entry, SCInst::Create(h.compiler(), kOpScalarInput));
        offset->SetDst(0, OPERAND_SCALAR_REG, 2, 4);
        resource = h.Add(entry, SCInst::Create(h.compiler(), kOpScalarInput));
        resource->SetDst(0, OPERAND_SCALAR_REG, 8, 16);
        // The downcast holds only while the harness's default chip is of family 7, since Create
        // returns other classes for the other families.
        t = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
        t->SetDomainPatchInput(patch);
    }

    // Appends a load to the body block, so the order of calls is the program order. The byte
    // offset goes into the instruction's own field, not into an operand, and the lane address is
    // the default one unless another is given.
    SCInst* Load(int bytes, uint32_t byteOffset, SCInst* from = nullptr) {
        auto* load = dynamic_cast<SCInstMemBuf*>(SCInst::Create(h.compiler(), kOpTypedLoad));
        EXPECT_NE(load, nullptr);
        load->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(h.compiler(), OPERAND_VECTOR_TEMP)),
                     bytes);
        load->SetSrcOperand(0, (from != nullptr ? from : address)->GetDst(0));
        load->SetSrcOperand(1, offset->GetDst(0));
        load->SetSrcOperand(2, resource->GetDst(0));
        load->offset = byteOffset;
        h.Add(body, load);
        return load;
    }

    // Gives the load's result a use, so a test can check which value the reader takes after the
    // rewrite.
    SCInst* Reader(SCInst* load) {
        SCInst* reader = h.Add(body, h.Def(kOpLoadReader));
        reader->SetSrcOperand(0, load->GetDst(0));
        return reader;
    }

    uint32_t CountOf(uint32_t opcode) {
        uint32_t n = 0;
        for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                n += inst->opcode == opcode;
        return n;
    }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
    std::vector<SCBlock*> graph;
    SCBlock *entry = nullptr, *body = nullptr;
    SCInst *patch = nullptr, *address = nullptr, *otherAddress = nullptr, *offset = nullptr, *resource = nullptr;
    // Lives in the session's instruction arena, so the fixture does not delete it.
    SCArdo4Transform* t = nullptr;
};

// Finds the first block in list order that holds a 291 or 292, or returns null when the graph has
// no such branch.
SCBlock* HeaderOfBranch(SCCFG& cfg) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == 291 || inst->opcode == 292) return b;
    return nullptr;
}

// Each case takes away one of the three conditions and keeps the other two, so every condition is
// shown to be needed by itself.
TEST(DomainDataFetch, LeavesTheProgramAloneWithoutLoadsSwitchOrPatchInput) {
    struct Case {
        const char* name;
        bool load, option, patchInput;
    } cases[] = {
        {"no load", false, true, true}, {"switch off", true, false, true}, {"no patch input", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DomainProgram p;
        if (c.load) p.Reader(p.Load(16, 0));
        if (c.option) p.h.compiler().SetOption(185);
        if (!c.patchInput) p.t->SetDomainPatchInput(nullptr);
        // Taken after the case's own set-up, so the comparison sees only what the call changes.
        const std::string before = DumpIR(p.h.cfg());
        p.t->EmitDomainDataFetch();
        EXPECT_EQ(DumpIR(p.h.cfg()), before);
    }
}

TEST(DomainDataFetch, AUniformWaveLoadsOnceThroughTheScalarUnitAndBroadcasts) {
    DomainProgram p;
    p.h.compiler().SetOption(185);
    SCInst* load = p.Load(16, 32);
    SCInst* reader = p.Reader(load);
    p.t->EmitDomainDataFetch();
    SCCFG& cfg = p.h.cfg();
    EXPECT_EQ(cfg.Verify(), "");

    // The ballot of the lanes whose patch is the first active lane's.
    SCInst* ballot = nullptr;
    for (SCInst* inst = p.entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == 343) ballot = inst;
    ASSERT_NE(ballot, nullptr);
    SCInst* both = ballot->GetSrcDefInst(0);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->opcode, 60u);
    SCInst* same = both->GetSrcDefInst(1);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->opcode, 607u);
    EXPECT_EQ(same->GetSrcOperand(0), p.patch->GetDst(0));
    EXPECT_EQ(same->GetSrcDefInst(1)->opcode, 922u);

    SCBlock* header = HeaderOfBranch(cfg);
    ASSERT_NE(header, nullptr);
    SCInst* branch = header->LastInst();
    EXPECT_EQ(branch->GetSrcOperand(0), ballot->GetDst(0));
    EXPECT_EQ(branch->GetCondition(), 1u);
    // The ballot is compared with a mask of all ones as wide as itself: 64 bits when its result
    // has 8 bytes, otherwise 32.
    EXPECT_EQ(branch->GetSrcOperand(1)->payload, ballot->GetDst(0)->size == 8 ? ~uint64_t{0} : 0xFFFFFFFFull);
    SCBlock* scalar = header->Successor(0);
    SCBlock* vector = header->Successor(1);

    std::vector<uint32_t> opcodes;
    for (SCInst* inst = scalar->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        opcodes.push_back(inst->opcode);
    // In order: the first-lane read of the address, the add, one scalar load, a move for each of
    // the four dwords of the 16-byte result, and the 307 that gathers them into one value.
    EXPECT_EQ(opcodes, (std::vector<uint32_t>{922, 330, 371, 824, 824, 824, 824, 307}));
    SCInst* scalarLoad = scalar->FirstInst()->NextInBlock()->NextInBlock();
    EXPECT_EQ(scalarLoad->GetDst(0)->size, 16);
    EXPECT_EQ(scalarLoad->GetSrcOperand(0), p.resource->GetDst(0));
    EXPECT_EQ(scalarLoad->GetSrcOperand(1)->payload, 32u);
    SCInst* move = scalarLoad->NextInBlock()->NextInBlock()->NextInBlock()->NextInBlock();
    EXPECT_EQ(move->GetSrcOperand(0), scalarLoad->GetDst(0));
    // This is the fourth move, so it reads the load's last dword, at byte 3 * 4 = 12.
    EXPECT_EQ(move->SrcSubLoc(0), 12u);

    // The other arm keeps the vector load; the reader takes the merge.
    ASSERT_EQ(vector->InstCount(), 1u);
    SCInst* copy = vector->FirstInst();
    EXPECT_EQ(copy->opcode, 519u);
    EXPECT_EQ(copy->GetSrcOperand(0), p.address->GetDst(0));
    EXPECT_NE(copy->GetDst(0), load->GetDst(0));
    // The copy is the only vector load left, so the original is gone from the body block.
    EXPECT_EQ(p.CountOf(519), 1u);
    SCInst* phi = reader->GetSrcDefInst(0);
    ASSERT_NE(phi, nullptr);
    EXPECT_EQ(phi->opcode, 311u);
    SCBlock* join = phi->block;
    // The phi's sources follow the join's predecessor order, so each arm's index is looked up
    // instead of assumed.
    const uint32_t fromScalar = static_cast<uint32_t>(join->PredecessorIndex(scalar));
    const uint32_t fromVector = static_cast<uint32_t>(join->PredecessorIndex(vector));
    EXPECT_EQ(phi->GetSrcDefInst(fromScalar)->opcode, 307u);
    EXPECT_EQ(phi->GetSrcOperand(fromVector), copy->GetDst(0));
    // The body block was split at the load: what came after it now runs behind the join.
    EXPECT_EQ(reader->block, join->Successor(0));
}

// The first two loads share an address and the third uses the other one, while all three stand in
// one run and so share a single branch.
TEST(DomainDataFetch, TwelveBytesLoadAsEightAndFourAndOneAddressServesAKey) {
    DomainProgram p;
    p.h.compiler().SetOption(185);
    SCInst* a = p.Load(12, 0);
    SCInst* b = p.Load(4, 16);
    SCInst* c = p.Load(8, 0, p.otherAddress);
    p.Reader(a);
    p.Reader(b);
    p.Reader(c);
    p.t->EmitDomainDataFetch();
    EXPECT_EQ(p.h.cfg().Verify(), "");
    SCBlock* header = HeaderOfBranch(p.h.cfg());
    ASSERT_NE(header, nullptr);
    SCBlock* scalar = header->Successor(0);
    // One run, two distinct addresses: two first-lane reads and adds.
    uint32_t adds = 0;
    std::vector<std::pair<int, uint64_t>> loads;
    for (SCInst* inst = scalar->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        adds += inst->opcode == 330;
        if (inst->opcode == 371) loads.push_back({inst->GetDst(0)->size, inst->GetSrcOperand(1)->payload});
    }
    EXPECT_EQ(adds, 2u);
    // Pairs of size and byte offset, in program order. The 12 bytes at 0 become 8 at 0 and 4 at 8,
    // then come the 4 bytes at 16, and last the 8 bytes at 0 from the other address.
    EXPECT_EQ(loads, (std::vector<std::pair<int, uint64_t>>{{8, 0}, {4, 8}, {4, 16}, {8, 0}}));
    // The vector arm keeps the three loads whole, including the 12-byte one, and each gets its own
    // merge.
    EXPECT_EQ(header->Successor(1)->InstCount(), 3u);
    EXPECT_EQ(p.CountOf(311), 3u);
}

} // namespace
