/*
 * Checks how the halves of a merged program begin and end. InitExecAtEntry derives EXEC from a
 * thread count in the merged wave information; WrapSecondHalf then branches on that count and
 * LoadExtendedUserData puts its loads behind the set-up, so both need it to have run. At a first
 * half's end come the hand-over, the exit marker and the jump to the second half. MergedProgram
 * builds the input program, and the results are compared as dumps and edge lists or run through
 * its small evaluator.
 */
#include "BlockEdges.h"
#include "IRTestHarness.h"
#include "SCArdo4Transform.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <map>
#include <vector>

using namespace sc;

namespace {

// 320 defines an input register; 539 stands for the shader's own work, which the entry set-up has
// to precede.
constexpr uint32_t kOpInput = 320, kOpBody = 539;

using test::Edges;

// A merged program's entry: the wave's EXEC and its merged wave information
// as inputs, and one body instruction after them.
struct MergedProgram {
    // The slot decides where the wave information can be found. Marking it under the other pair's
    // slot makes it missing for this stage, which one test relies on.
    MergedProgram(uint32_t apiStage, uint32_t hwStage, uint32_t waveInfoSlot = SCArdo4Transform::kSlotWaveInfoLsHs,
                  size_t blocks = 2) {
        h.compiler().SetCurrentStage(apiStage);
        descriptor.hwStageWord = hwStage;
        descriptor.stageKind = 64;
        CreateShaderInfo(h.compiler(), descriptor);
        std::vector<std::pair<int, int>> chain;
        // Links the blocks in a straight line: three blocks give the edges 0 to 1 and 1 to 2, a
        // single block gives none.
        for (size_t b = 1; b < blocks; ++b) chain.push_back({static_cast<int>(b - 1), static_cast<int>(b)});
        graph = h.Graph(blocks, chain);
        entry = graph[0];
        exec = h.Add(entry, SCInst::Create(h.compiler(), kOpInput));
        // Eight bytes hold one bit for each of 64 lanes.
        exec->SetDst(0, OPERAND_EXEC, 0, 8);
        waveInfo = h.Add(entry, SCInst::Create(h.compiler(), kOpInput));
        waveInfo->SetDst(0, OPERAND_SCALAR_REG, 3, 4);
        h.cfg().SetMarkedSlot(waveInfoSlot, waveInfo);
        SCInst* body = h.Add(entry, h.Def(kOpBody));
        body->SetSrcImmed(0, 1);
        body->SetSrcImmed(1, 2);
        t = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
    }

    // Runs the entry's scalar instructions as the wave would, from the
    // merged wave information word; answers EXEC.
    uint64_t Evaluate(uint32_t waveInfoWord) {
        // Registers are keyed by operand kind and number, and only s3 has a value at the start.
        // Reading one that was not written makes at() throw, so a use before its definition fails
        // the test.
        std::map<std::pair<uint32_t, int32_t>, uint64_t> regs{{{OPERAND_SCALAR_REG, 3}, waveInfoWord}};
        auto read = [&](const SCInst* inst, uint32_t n) -> uint64_t {
            const SCOperand* op = inst->GetSrcOperand(n);
            if (op->kind == OPERAND_IMMEDIATE) return op->payload;
            return regs.at({op->kind, op->number});
        };
        for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            uint64_t value;
            switch (inst->opcode) {
            case 351: {
                // The low five bits of the field give the shift, bits 16 to 20 the width. Field
                // 0x80008 on the word 0x4005 shifts by 8 and masks with 0xff, giving 0x40, a count
                // of 64.
                const uint64_t field = read(inst, 1);
                value = (read(inst, 0) >> (field & 31)) & ((1u << ((field >> 16) & 31)) - 1);
                break;
            }
            // The low-bits mask takes its count modulo 64, as the hardware
            // does: a full wave gives no lanes here.
            case 354: value = ((uint64_t{1} << (read(inst, 0) & 63)) - 1) << (read(inst, 1) & 63); break;
            case 62:
            case 387:
                // The evaluator models equality alone, so any other condition is reported. On
                // equality source 2 is taken, otherwise source 3: with a count of 64 this replaces
                // the empty mask by all lanes.
                EXPECT_EQ(inst->GetCondition(), 1u);
                value = read(inst, 0) == read(inst, 1) ? read(inst, 2) : read(inst, 3);
                break;
            case 63: value = read(inst, 0); break;
            // Goes on to the next instruction, skipping the store below, since value has not been
            // set. Inputs and body instructions thus leave the registers as they are.
            default: continue;
            }
            // A later write to the same register replaces the earlier one, so the select's EXEC
            // wins over the mask's.
            regs[{inst->GetDstKind(0), inst->GetDst(0)->number}] = value;
        }
        // Throws when nothing has written EXEC, so this works only on a program that has had its
        // set-up.
        return regs.at({OPERAND_EXEC, 0});
    }

    IRTestHarness h;
    // Tests change the flags here after construction and expect the passes to see it, so it has to
    // live as long as the program.
    SCStageDescriptor descriptor{};
    std::vector<SCBlock*> graph;
    SCBlock* entry = nullptr;
    SCInst* exec = nullptr;
    SCInst* waveInfo = nullptr;
    SCArdo4Transform* t = nullptr;
};

// The first half's set-up in the program of MergedProgram: the count from
// bits 0-7, its low-bits mask, and the select that gives a full wave all
// lanes.
const char kFirstHalfSetup[] = "B0:\n"
                               "  s3 = op320\n"
                               "  st0 = op351 s3, #0x80000\n"
                               "  exec = op354 st0, #0x0\n"
                               "  exec = op387 st0, #0x40, #0xffffffffffffffff, exec\n"
                               "  t0 = op539 #0x1, #0x2\n"
                               "B1:\n";

TEST(MergedExecSetup, FirstHalfTakesTheLowCountLanes) {
    MergedProgram p(0, SCArdo4Transform::kHwLs);
    IRTestHarness& h = p.h;
    SCArdo4Transform* t = p.t;
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  exec = op320\n"
                               "  s3 = op320\n"
                               "  t0 = op539 #0x1, #0x2\n"
                               "B1:\n");
    // Fetched before the call, because the set-up removes the EXEC input from the block while its
    // operand lives on as the select's result.
    SCOperand* execOperand = p.exec->GetDst(0);
    SCInst* select = t->InitExecAtEntry();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(DumpIR(h.cfg()), kFirstHalfSetup);
    EXPECT_EQ(t->GetExecInit(), select);
    // The mask source is the low-bits mask itself, one step before the select that corrects it for
    // a full wave.
    EXPECT_EQ(t->GetExecMaskSource(), select->PrevInBlock());
    EXPECT_EQ(t->GetSecondHalfCount(), nullptr) << "only a second half branches on its count";
    EXPECT_EQ(select->GetDst(0), execOperand) << "the select takes over the input's EXEC operand";
}

TEST(MergedExecSetup, EachHalfReadsItsOwnCountField) {
    const struct {
        // Field is the operand the count must be extracted with: 0x80000 is bits 0 to 7 for a
        // first half, 0x80008 bits 8 to 15 for a second.
        uint32_t apiStage, hwStage, slot, field;
        bool second;
    } cases[] = {
        {0, SCArdo4Transform::kHwLs, SCArdo4Transform::kSlotWaveInfoLsHs, 0x80000, false},
        {4, SCArdo4Transform::kHwHs, SCArdo4Transform::kSlotWaveInfoLsHs, 0x80008, true},
        {0, SCArdo4Transform::kHwEs, SCArdo4Transform::kSlotWaveInfoEsGs, 0x80000, false},
        {2, SCArdo4Transform::kHwGs, SCArdo4Transform::kSlotWaveInfoEsGs, 0x80008, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hwStage);
        MergedProgram p(c.apiStage, c.hwStage, c.slot);
        SCArdo4Transform* t = p.t;
        SCInst* select = t->InitExecAtEntry();
        ASSERT_NE(select, nullptr);
        // The set-up is three instructions in a row, count, mask and select, so the count is two
        // steps back.
        SCInst* count = select->PrevInBlock()->PrevInBlock();
        ASSERT_EQ(count->opcode, 351u);
        EXPECT_EQ(count->GetSrcOperand(0), p.waveInfo->GetDst(0));
        EXPECT_EQ(count->GetSrcOperand(1)->payload, c.field);
        EXPECT_EQ(t->GetSecondHalfCount(), c.second ? count : nullptr);
        // Counts 0, 1, 63 and 64 in this half's field, the other half's full.
        for (uint32_t n : {0u, 1u, 63u, 64u}) {
            // The other half's count is full, so reading the wrong field shows. For a second half
            // with n = 1 the word is 0x140 and EXEC must be 1; the low field would give all lanes.
            const uint32_t word = c.second ? (n << 8) | 64u : n | (64u << 8);
            // A full wave is handled apart, because shifting a 64-bit value by 64 is undefined in
            // C++.
            const uint64_t expected = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
            // The extra bits lie above both count fields and must not reach the result.
            EXPECT_EQ(p.Evaluate(word | 0x35000000u), expected) << "count " << n;
        }
    }
}

TEST(MergedExecSetup, CullingProgramStartsWithAllLanesAndVertexShaderKeepsItsOwn) {
    MergedProgram culling(0, SCArdo4Transform::kHwCullingEs, SCArdo4Transform::kSlotWaveInfoEsGs);
    SCInst* all = culling.t->InitExecAtEntry();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(DumpIR(culling.h.cfg()), "B0:\n"
                                       "  s3 = op320\n"
                                       "  exec = op63 #0xffffffffffffffff\n"
                                       "  t0 = op539 #0x1, #0x2\n"
                                       "B1:\n");
    EXPECT_EQ(culling.t->GetExecInit(), all);
    // Both counts in the word are zero and still all lanes run: the culling program does not take
    // EXEC from the wave information.
    EXPECT_EQ(culling.Evaluate(0), ~uint64_t{0});

    MergedProgram vertex(0, SCArdo4Transform::kHwVs);
    const std::string before = DumpIR(vertex.h.cfg());
    // Null tells the caller that no set-up was built; the EXEC input is left in place.
    EXPECT_EQ(vertex.t->InitExecAtEntry(), nullptr);
    EXPECT_EQ(DumpIR(vertex.h.cfg()), before) << "a hardware VS leaves EXEC to the wave lowering";
    EXPECT_EQ(vertex.t->GetExecInit(), nullptr);
}

TEST(MergedExecSetup, PlaceholderIsExpandedIntoItsRegister) {
    MergedProgram p(0, SCArdo4Transform::kHwLs);
    const std::string before = DumpIR(p.h.cfg());
    p.t->ExpandExecPlaceholder();
    EXPECT_EQ(DumpIR(p.h.cfg()), before) << "no placeholder, no change";

    SCInst* placeholder = p.h.Def(SCArdo4Transform::kOpExecPlaceholder, OPERAND_SCALAR_TEMP, 4);
    // Put first in the entry, ahead of the inputs, yet the dump below shows the set-up after s3,
    // the register its count is read from.
    SCBlock::InsertBefore(p.entry, p.entry->FirstInst(), placeholder);
    // Fetched while the placeholder still exists; readers of this operand have to find the count
    // there after the expansion.
    SCOperand* countRegister = placeholder->GetDst(0);
    p.t->ExpandExecPlaceholder();
    EXPECT_EQ(DumpIR(p.h.cfg()), kFirstHalfSetup) << "the same set-up as at the start of wave lowering";
    EXPECT_EQ(p.t->GetExecInit()->PrevInBlock()->PrevInBlock()->GetDst(0), countRegister)
        << "the count lands in the placeholder's register";
    // Count 5 gives (1 << 5) - 1 = 0x1f, and as 5 is not 64 the select keeps that mask.
    EXPECT_EQ(p.Evaluate(5), uint64_t{0x1f});
}

TEST(MergedExecSetup, MissingWaveInformationChangesNothing) {
    // The hull half looks in the LS-HS slot, but the input is marked under the ES-GS one.
    MergedProgram p(4, SCArdo4Transform::kHwHs, SCArdo4Transform::kSlotWaveInfoEsGs);
    const std::string before = DumpIR(p.h.cfg());
    EXPECT_EQ(p.t->InitExecAtEntry(), nullptr);
    EXPECT_EQ(DumpIR(p.h.cfg()), before);
    EXPECT_EQ(p.t->GetSecondHalfCount(), nullptr);
}

TEST(Ardo4Transform, ValueTableStartsEmptyAndKeepsItsEntries) {
    MergedProgram p(0, SCArdo4Transform::kHwLs);
    SCArdo4Transform& t = *p.t;
    // Index 6 is already past the table and has to give null as well, instead of reading beyond
    // the end.
    for (uint32_t n = 0; n < 7; ++n) EXPECT_EQ(t.GetValueTableEntry(n), nullptr);
    EXPECT_EQ(t.GetSystemValueInput(), std::make_pair(static_cast<SCInst*>(nullptr), 0u));
    SCInst* a = p.h.Def(kOpBody);
    SCInst* b = p.h.Def(kOpBody);
    SCInst* c = p.h.Def(kOpBody);
    SCInst* const entries[3] = {a, b, c};
    // The three calls after this one fill other entries of the same table: index 3 holds the first
    // half's lane mask and index 5 the system value's instruction. An instruction may stand in two
    // entries, as b does.
    t.SetValueTableEntries(entries);
    t.SetFirstHalfLaneMask(b);
    t.SetSecondHalfLaneMask(c);
    t.SetSystemValueInput({a, 12});
    EXPECT_EQ(t.GetValueTableEntry(0), a);
    EXPECT_EQ(t.GetValueTableEntry(2), c);
    EXPECT_EQ(t.GetValueTableEntry(3), b);
    EXPECT_EQ(t.GetFirstHalfLaneMask(), b);
    EXPECT_EQ(t.GetSecondHalfLaneMask(), c);
    EXPECT_EQ(t.GetValueTableEntry(5), a);
    EXPECT_EQ(t.GetSystemValueInput(), std::make_pair(a, 12u));
    EXPECT_EQ(t.GetValueTableEntry(6), nullptr) << "past the table";

    // The list exists from the first request, empty, and later requests return the same one, so
    // passes can append to it at different times.
    ArenaVector<SCInst*>* handOver = t.GetHandOverValues();
    ASSERT_NE(handOver, nullptr);
    EXPECT_TRUE(handOver->Empty());
    handOver->PushBack(a);
    EXPECT_EQ(t.GetHandOverValues(), handOver) << "one list for the whole compile";
    EXPECT_EQ(t.GetHandOverValues()->Size(), 1u);
}

TEST(SecondHalfBranch, BodyAndOldExitRunOnlyWithThreads) {
    MergedProgram p(4, SCArdo4Transform::kHwHs, SCArdo4Transform::kSlotWaveInfoLsHs, 3);
    SCBlock* body = p.graph[1];
    SCBlock* exit = p.graph[2];
    p.h.Add(body, p.h.Def(kOpBody))->SetSrcImmed(0, 3);
    p.h.Add(exit, p.h.Def(kOpBody))->SetSrcImmed(0, 4);
    // This instruction closes the old exit block. It has to run on both sides of the branch, so it
    // must end up behind the join and not stay in the exit.
    p.h.Add(exit, SCInst::Create(p.h.compiler(), 322));
    // WrapSecondHalf branches on the count recorded here; without it the graph would stay as it
    // is.
    ASSERT_NE(p.t->InitExecAtEntry(), nullptr);
    p.t->WrapSecondHalf();
    EXPECT_EQ(p.h.cfg().Verify(), "");
    // B4 the branch on the count, B5 its taken side into the body, B8 the
    // bridge from the old exit to the join B7, B6 the side without threads
    // (after the body, so each side is in one piece), B3 the final block
    // with the subroutine-table end.
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n"
                                 "  s3 = op320\n"
                                 "  st0 = op351 s3, #0x80008\n"
                                 "  exec = op354 st0, #0x0\n"
                                 "  exec = op387 st0, #0x40, #0xffffffffffffffff, exec\n"
                                 "  t0 = op539 #0x1, #0x2\n"
                                 "B4:\n"
                                 "  op291 st0, #0x0\n"
                                 "B5:\n"
                                 "B1:\n"
                                 "  t1 = op539 #0x3\n"
                                 "B2:\n"
                                 "  t2 = op539 #0x4\n"
                                 "B8:\n"
                                 "B6:\n"
                                 "B7:\n"
                                 "B3:\n"
                                 "  op322\n");
    // With threads a wave goes through B4, B5, B1, B2, B8, B7 and B3; without them through B4, B6,
    // B7 and B3. Both ways pass B3, the new end.
    EXPECT_EQ(Edges(p.h.cfg()), "B0>B4 B4>B5,B6 B5>B1 B1>B2 B2>B8 B8>B7 B6>B7 B7>B3 B3>");
    // The new blocks are found by walking the edges from the entry: the first successor of the
    // header is the side with threads, the second the side without.
    SCBlock* header = p.entry->Successor(0);
    EXPECT_EQ(header->LastInst()->GetCondition(), 2u) << "taken when the count is not zero";
    SCBlock* then = header->Successor(0);
    SCBlock* join = header->Successor(1)->Successor(0);
    SCBlock* bridge = exit->Successor(0);
    SCBlock* final = join->Successor(0);
    EXPECT_EQ(body->Idom(), then);
    // The tree is linked both ways, so a block that gets a new parent has to leave the old
    // parent's child list and enter the new one's.
    EXPECT_EQ(then->DomFirstChild(), body);
    EXPECT_EQ(bridge->Idom(), exit);
    EXPECT_EQ(exit->DomFirstChild(), bridge);
    EXPECT_EQ(final->Idom(), join);
    EXPECT_EQ(join->DomFirstChild(), final);
    // The old exit is now inside the branch, so the function's exit has to move to the block
    // behind the join.
    EXPECT_EQ(p.h.cfg().MainFuncExit(), final);
    EXPECT_EQ(body->region, bridge->region) << "the body joins the construct";
    EXPECT_EQ(final->region, p.entry->region);
}

TEST(SecondHalfBranch, ALoopAtTheTopStaysInsideTheBranch) {
    MergedProgram p(4, SCArdo4Transform::kHwHs, SCArdo4Transform::kSlotWaveInfoLsHs, 3);
    // The body becomes its own predecessor. The self edge is added after the one to B2, hence the
    // order in B1>B2,B1.
    SCBlock::AddSuccessor(p.graph[1], p.graph[1]);
    ASSERT_NE(p.t->InitExecAtEntry(), nullptr);
    p.t->WrapSecondHalf();
    EXPECT_EQ(p.h.cfg().Verify(), "");
    // B3 is the body's own entry from the branch: B7 never leads back into
    // the loop.
    EXPECT_EQ(Edges(p.h.cfg()), "B0>B5 B5>B6,B7 B6>B3 B3>B1 B1>B2,B1 B2>B9 B9>B8 B7>B8 B8>B4 B4>");
}

TEST(SecondHalfBranch, FirstHalvesAndAHalfWithoutCountAreLeftAlone) {
    for (uint32_t hw :
         {SCArdo4Transform::kHwLs, SCArdo4Transform::kHwEs, SCArdo4Transform::kHwVs, SCArdo4Transform::kHwHs}) {
        MergedProgram p(hw == SCArdo4Transform::kHwHs ? 4 : 0, hw, SCArdo4Transform::kSlotWaveInfoLsHs, 3);
        // The hull half skips the set-up on purpose: it would be wrapped if it had a count, so
        // this covers the case of a missing one.
        if (hw != SCArdo4Transform::kHwHs) p.t->InitExecAtEntry();
        const std::string before = DumpIR(p.h.cfg());
        p.t->WrapSecondHalf();
        EXPECT_EQ(DumpIR(p.h.cfg()), before) << hw;
    }
}

TEST(FirstHalfExit, JumpsToTheAddressTheDriverPasses) {
    const struct {
        uint32_t hw, slot;
    } cases[] = {{SCArdo4Transform::kHwLs, SCArdo4Transform::kSlotSecondHalfLs},
                 {SCArdo4Transform::kHwEs, SCArdo4Transform::kSlotSecondHalfEs}};
    for (const auto& c : cases) {
        MergedProgram p(0, c.hw, SCArdo4Transform::kSlotWaveInfoLsHs, 2);
        SCInst* address = p.h.Add(p.entry, SCInst::Create(p.h.compiler(), kOpInput));
        // Eight bytes from s10, so the address takes the pair s10 and s11.
        address->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
        p.h.cfg().SetMarkedSlot(c.slot, address);
        // The end of program is there before the jump is built, so the jump has to be inserted
        // ahead of it and not appended.
        p.h.Add(p.graph[1], SCInst::Create(p.h.compiler(), 404));
        SCInst* jump = p.t->EmitFirstHalfExitJump();
        ASSERT_NE(jump, nullptr) << c.hw;
        EXPECT_EQ(p.t->GetExitJump(), jump);
        EXPECT_EQ(jump->NextInBlock()->opcode, 404u) << "the end of program stays last";
        EXPECT_EQ(jump->GetSrcOperand(0), address->GetDst(0));
        EXPECT_EQ(DumpInst(*jump), "k0:0 = op479 s10");
    }
}

// The exit marker (279, mode 1) goes before the end of program and the jump
// behind it: hand-over, marker, jump, end. Without a jump the marker is
// the last before the end; a second half gets none.
TEST(FirstHalfExit, TheMarkerStandsBeforeTheJumpAndTheEnd) {
    const struct {
        uint32_t apiStage, hw;
        bool address;
        const char* tail;
    } cases[] = {{0, SCArdo4Transform::kHwLs, true, "317 279 479 404"},
                 {0, SCArdo4Transform::kHwEs, false, "317 279 404"},
                 {4, SCArdo4Transform::kHwHs, true, "404"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hw);
        MergedProgram p(c.apiStage, c.hw, SCArdo4Transform::kSlotWaveInfoLsHs, 2);
        if (c.address) {
            SCInst* address = p.h.Add(p.entry, SCInst::Create(p.h.compiler(), kOpInput));
            address->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
            // Marked for the LS slot alone, and the ES case passes no address at all, so that case
            // gets the marker without a jump.
            p.h.cfg().SetMarkedSlot(SCArdo4Transform::kSlotSecondHalfLs, address);
        }
        p.h.Add(p.graph[1], SCInst::Create(p.h.compiler(), 404));
        p.t->EmitHandOver();
        p.t->EmitFirstHalfExitJump();
        // Called last, after hand-over and jump exist, yet its marker has to land between the two.
        SCInst* marker = p.t->PlaceFirstHalfExit();
        std::string tail;
        for (SCInst* inst = p.graph[1]->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            tail += (tail.empty() ? "" : " ") + std::to_string(inst->opcode);
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(marker != nullptr, c.hw != SCArdo4Transform::kHwHs);
        // For a second half marker is null, the cast gives null too, and the check is skipped.
        if (auto* misc = dynamic_cast<SCInstInternalMisc*>(marker)) EXPECT_EQ(misc->miscKind, 1u);
    }
}

TEST(FirstHalfExit, OtherStagesAndAMissingAddressBuildNoJump) {
    const struct {
        uint32_t apiStage, hw;
        bool address;
    } cases[] = {{4, SCArdo4Transform::kHwHs, true},
                 {0, SCArdo4Transform::kHwVs, true},
                 {0, SCArdo4Transform::kHwCullingEs, true},
                 {0, SCArdo4Transform::kHwLs, false}};
    for (const auto& c : cases) {
        MergedProgram p(c.apiStage, c.hw, SCArdo4Transform::kSlotWaveInfoLsHs, 2);
        if (c.address) {
            SCInst* address = p.h.Add(p.entry, SCInst::Create(p.h.compiler(), kOpInput));
            address->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
            // Both slots are marked, so when a stage with an address builds no jump the reason is
            // the stage and not a missing address. The LS case covers the missing address.
            p.h.cfg().SetMarkedSlot(SCArdo4Transform::kSlotSecondHalfLs, address);
            p.h.cfg().SetMarkedSlot(SCArdo4Transform::kSlotSecondHalfEs, address);
        }
        p.h.Add(p.graph[1], SCInst::Create(p.h.compiler(), 404));
        const std::string before = DumpIR(p.h.cfg());
        EXPECT_EQ(p.t->EmitFirstHalfExitJump(), nullptr) << c.hw;
        EXPECT_EQ(DumpIR(p.h.cfg()), before) << c.hw;
    }
}

// The hand-over at a first half's end reads the second half's inputs: the
// wave information, then the fixed registers (before a geometry stage s2,
// v0-v1, v2, v3, v4; before a hull stage s2, s4, v0, v1), then the values
// other passes listed; it stands before the end of program. Second halves
// and the culling path's first half get none.
TEST(FirstHalfHandOver, ReadsTheSecondHalfsInputsBeforeTheEnd) {
    const struct {
        uint32_t apiStage, hw, slot;
        const char* handOver;
    } cases[] = {
        {0, SCArdo4Transform::kHwEs, SCArdo4Transform::kSlotWaveInfoEsGs, "k0:0 = op317 s3, s2, v0, v2, v3, v4, t0"},
        {0, SCArdo4Transform::kHwLs, SCArdo4Transform::kSlotWaveInfoLsHs, "k0:0 = op317 s3, s2, s4, v0, v1, t0"},
        {4, SCArdo4Transform::kHwHs, SCArdo4Transform::kSlotWaveInfoLsHs, nullptr},
        {2, SCArdo4Transform::kHwGs, SCArdo4Transform::kSlotWaveInfoEsGs, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hw);
        MergedProgram p(c.apiStage, c.hw, c.slot, 2);
        p.h.Add(p.graph[1], SCInst::Create(p.h.compiler(), 404));
        // The entry holds the EXEC input, the wave information and the body, so this is the body,
        // whose result t0 must close the hand-over's sources.
        SCInst* listed = p.entry->FirstInst()->NextInBlock()->NextInBlock();
        p.t->GetHandOverValues()->PushBack(listed);
        const std::string before = DumpIR(p.h.cfg());
        p.t->EmitHandOver();
        // A null string marks the stages that get no hand-over; for them the list entry must not
        // cause one either.
        if (c.handOver == nullptr) {
            EXPECT_EQ(p.t->GetHandOver(), nullptr);
            EXPECT_EQ(DumpIR(p.h.cfg()), before);
            continue;
        }
        SCInst* handOver = p.t->GetHandOver();
        ASSERT_NE(handOver, nullptr);
        // The hand-over belongs in the block that ends the program, not in the entry where its
        // values are defined.
        EXPECT_EQ(handOver->block, p.graph[1]);
        ASSERT_NE(handOver->NextInBlock(), nullptr);
        EXPECT_EQ(handOver->NextInBlock()->opcode, 404u);
        EXPECT_EQ(DumpInst(*handOver), c.handOver);
        // Before a geometry stage v0 and v1 go as one pair: the offsets of
        // vertices 0-3.
        if (c.hw == SCArdo4Transform::kHwEs) EXPECT_EQ(handOver->GetSrcOperand(2)->size, 8);
    }
}

// In merged mode only: outside it the first half keeps its end of program
// (a jump to the driver's address comes before it).
TEST(FirstHalfHandOver, TheEndOfProgramStaysOutsideMergedMode) {
    MergedProgram p(0, SCArdo4Transform::kHwEs, SCArdo4Transform::kSlotWaveInfoEsGs, 2);
    p.h.Add(p.graph[1], SCInst::Create(p.h.compiler(), 404));
    // States the precondition: in merged mode the call below may remove the end of program, and
    // the checks after it would mean nothing.
    ASSERT_FALSE(p.h.compiler().ShaderInfo()->MergedStages());
    p.t->DropFirstHalfEndOfProgram();
    ASSERT_NE(p.graph[1]->LastInst(), nullptr);
    EXPECT_EQ(p.graph[1]->LastInst()->opcode, 404u);
}

// A second half's user data in memory: loads from the pointer (s[0:1]) into
// the user-data registers from s8, after the EXEC set-up, 16 dwords a load
// at most, the last one the next power of two; the scalar count covers the
// last load. Without the flag, under split user data, without a count, or
// when no user-data value is read through the registers, nothing is loaded
// (the count going to zero in the last case).
// A merged half's target description: its user data from s8.
struct MergedHalfTarget : SCTargetInfo {
    MergedHalfTarget() : SCTargetInfo(7) {}
    // The loads start at this register, so the second one, 16 dwords on, starts at s24.
    uint32_t FirstUserDataRegister() const override { return 8; }
};

TEST(ExtendedUserData, LoadsTheUserDataInMemoryAfterTheExecSetUp) {
    const struct {
        const char* what;
        uint32_t hw, dwords, kind;
        bool flag;
        const char* loads;
        // Here sgprs is the first register past the last load, after rounding: 5 dwords load 8, so
        // 8 + 8 = 16, and 20 dwords load 16 + 4, so 8 + 20 = 28. The count itself is not rounded;
        // 5 stays 5. Cases that load nothing leave sgprs at 0.
        uint32_t sgprs, countAfter;
    } cases[] = {
        {"16 dwords", SCArdo4Transform::kHwHs, 16, 1, true, "s8 = op426 s0, #0x0, #0x0 (64 bytes)\n", 24, 16},
        {"17 dwords", SCArdo4Transform::kHwHs, 17, 1, true,
         "s8 = op426 s0, #0x0, #0x0 (64 bytes)\ns24 = op426 s0, #0x40, #0x0 (4 bytes)\n", 25, 17},
        {"20 dwords", SCArdo4Transform::kHwGs, 20, 1, true,
         "s8 = op426 s0, #0x0, #0x0 (64 bytes)\ns24 = op426 s0, #0x40, #0x0 (16 bytes)\n", 28, 20},
        {"5 dwords", SCArdo4Transform::kHwGs, 5, 1, true, "s8 = op426 s0, #0x0, #0x0 (32 bytes)\n", 16, 5},
        {"32 dwords, the most", SCArdo4Transform::kHwHs, 32, 1, true,
         "s8 = op426 s0, #0x0, #0x0 (64 bytes)\ns24 = op426 s0, #0x40, #0x0 (64 bytes)\n", 40, 32},
        {"no flag", SCArdo4Transform::kHwHs, 16, 1, false, "", 0, 16},
        {"no count", SCArdo4Transform::kHwHs, 0, 1, true, "", 0, 0},
        {"a first half", SCArdo4Transform::kHwLs, 16, 1, true, "", 0, 16},
        {"only a table pointer read", SCArdo4Transform::kHwHs, 16, 4, true, "", 0, 0},
        {"kind 44", SCArdo4Transform::kHwHs, 16, 44, true, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t api = c.hw == SCArdo4Transform::kHwGs ? 2 : c.hw == SCArdo4Transform::kHwLs ? 0 : 4;
        const uint32_t slot =
            c.hw == SCArdo4Transform::kHwGs ? SCArdo4Transform::kSlotWaveInfoEsGs : SCArdo4Transform::kSlotWaveInfoLsHs;
        // Declared before the program, so it is destroyed after it; the compiler is given a
        // pointer to it.
        MergedHalfTarget target;
        MergedProgram p(api, c.hw, slot, 2);
        p.h.compiler().SetTargetInfo(&target);
        if (c.flag) p.descriptor.flags |= SCStageDescriptor::UserDataInMemory;
        SCShaderInfo* info = p.h.compiler().ShaderInfo();
        info->userDataDwordsInMemory = c.dwords;
        auto* value = static_cast<SCInstInternalOp0*>(p.h.Add(p.entry, SCInst::Create(p.h.compiler(), 297)));
        // The kind decides whether the value counts as read through the registers: kind 1 makes
        // the loads necessary, kinds 4 and 44 do not.
        value->op0ArgA = c.kind;
        value->SetDst(0, OPERAND_SCALAR_REG, 8, 4);
        SCInst* pointer = p.h.Add(p.entry, SCInst::Create(p.h.compiler(), kOpInput));
        pointer->SetDst(0, OPERAND_SCALAR_REG, 0, 8);
        // The pointer has a slot for each stage pair, like the wave information, so the geometry
        // half must be given the ES-GS one.
        p.h.cfg().SetMarkedSlot(c.hw == SCArdo4Transform::kHwGs ? SCArdo4Transform::kSlotUserDataPointerEsGs
                                                                : SCArdo4Transform::kSlotUserDataPointerLsHs,
                                pointer);
        // The loads are placed behind the instruction that GetExecInit returns, so the set-up has
        // to exist first.
        ASSERT_NE(p.t->InitExecAtEntry(), nullptr);
        p.t->LoadExtendedUserData();
        std::string loads;
        for (SCInst* inst = p.entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == 426) {
                // The position is checked for the first load alone; the string is still empty only
                // then.
                if (loads.empty()) EXPECT_EQ(inst->PrevInBlock(), p.t->GetExecInit()) << "after the EXEC set-up";
                // The size is appended because the dumped instruction does not show it, and it is
                // what tells a rounded load from an exact one.
                loads += DumpInst(*inst) + " (" + std::to_string(inst->GetDst(0)->size) + " bytes)\n";
            }
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(info->numSgprs, c.sgprs);
        EXPECT_EQ(info->userDataDwordsInMemory, c.countAfter);
    }
}

// One dword past the two loads the registers take, or no pointer to load
// from: the compile ends with an error, never a load the hardware lacks or
// user data read from nowhere.
TEST(ExtendedUserData, MoreThanTwoLoadsOrNoPointerEndTheCompile) {
    const struct {
        // Two loads of 16 dwords cover 32, so 33 would need a third. The second case has an
        // acceptable count but no marked pointer.
        uint32_t dwords;
        bool pointer;
    } cases[] = {{33, true}, {16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwords);
        MergedHalfTarget target;
        MergedProgram p(4, SCArdo4Transform::kHwHs, SCArdo4Transform::kSlotWaveInfoLsHs, 2);
        p.h.compiler().SetTargetInfo(&target);
        p.descriptor.flags |= SCStageDescriptor::UserDataInMemory;
        p.h.compiler().ShaderInfo()->userDataDwordsInMemory = c.dwords;
        auto* value = static_cast<SCInstInternalOp0*>(p.h.Add(p.entry, SCInst::Create(p.h.compiler(), 297)));
        // Kind 1 makes the user data needed. Without such a value the count would just go to zero
        // and no error could arise.
        value->op0ArgA = 1;
        value->SetDst(0, OPERAND_SCALAR_REG, 8, 4);
        if (c.pointer) {
            SCInst* pointer = p.h.Add(p.entry, SCInst::Create(p.h.compiler(), kOpInput));
            pointer->SetDst(0, OPERAND_SCALAR_REG, 0, 8);
            p.h.cfg().SetMarkedSlot(SCArdo4Transform::kSlotUserDataPointerLsHs, pointer);
        }
        ASSERT_NE(p.t->InitExecAtEntry(), nullptr);
        // RunGuarded answers non-zero when the compile was ended inside the call. The set-up above
        // runs outside it, so the error can come from the load alone.
        EXPECT_NE(p.h.compiler().RunGuarded([&] { p.t->LoadExtendedUserData(); }), 0);
    }
}

} // namespace
