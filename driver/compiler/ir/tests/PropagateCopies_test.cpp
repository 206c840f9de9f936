#include "IRTestHarness.h"
#include "SCInstInternal.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace sc;

namespace {

// Every case runs with the mark over the instruction objects and with the
// mark over the sources the fold walk records: the size that picks one in a
// compile is far above these programs.
class PropagateCopiesTest : public ::testing::TestWithParam<SCCFG::CopyMark> {
protected:
    explicit PropagateCopiesTest(size_t blocks = 1, const std::vector<std::pair<int, int>>& edges = {}) {
        blocks_ = h.Graph(blocks, edges);
    }

    SCBlock* Entry() { return blocks_[0]; }

    // Appends opcode(sources...) with a fresh vector temporary to a block.
    SCInst* Op(SCBlock* b, uint32_t opcode, std::initializer_list<SCInst*> sources, uint32_t kind = OPERAND_VECTOR_TEMP,
               int size = 4) {
        SCInst* inst = h.Add(b, h.Def(opcode, kind, size));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        return inst;
    }
    SCInst* Const(SCBlock* b, uint32_t value) {
        SCInst* inst = h.Add(b, h.Def(539));
        inst->SetSrcImmed(0, value);
        inst->SetSrcImmed(1, 0);
        return inst;
    }
    // A value of two immediates in the entry block, with an id given by hand.
    SCInst* WithId(int32_t id) {
        SCInst* inst = SCInst::CreateWithId(ir::InstArena(h.compiler()), h.compiler(), 539, id);
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(h.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++),
                     4);
        inst->SetSrcImmed(0, static_cast<uint32_t>(id));
        inst->SetSrcImmed(1, 0);
        return h.Add(Entry(), inst);
    }
    // Marks an instruction as one that must survive.
    SCInst* Keep(SCInst* inst) {
        h.cfg().FindOrAddInstById(inst);
        return inst;
    }
    bool Run() {
        const bool changed = h.cfg().PropagateCopies(GetParam());
        EXPECT_EQ(h.cfg().Verify(), "");
        return changed;
    }

    IRTestHarness h;
    std::vector<SCBlock*> blocks_;
};

TEST_P(PropagateCopiesTest, NothingToDo) {
    SCInst* a = Const(Entry(), 1);
    Keep(Op(Entry(), 539, {a, a}));
    const std::string before = DumpIR(h.cfg());
    EXPECT_EQ(before, "B0:\n"
                      "  t0 = op539 #0x1, #0x0\n"
                      "  t1 = op539 t0, t0\n");
    EXPECT_FALSE(Run());
    EXPECT_EQ(DumpIR(h.cfg()), before);
}

TEST_P(PropagateCopiesTest, MoveIsFoldedAndRemoved) {
    SCInst* a = Const(Entry(), 1);
    SCInst* mov = Op(Entry(), SCOpVectorMove, {a});
    Keep(Op(Entry(), 539, {mov, a}));
    EXPECT_TRUE(Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op539 #0x1, #0x0\n"
                               "  t2 = op539 t0, t0\n");
    EXPECT_FALSE(mov->IsLinked());
}

TEST_P(PropagateCopiesTest, DeadChainIsRemovedAndRequiredInstructionsStay) {
    SCInst* a = Const(Entry(), 1);
    SCInst* b = Op(Entry(), 539, {a, a});
    Op(Entry(), 539, {b, b});
    SCInst* lone = Keep(Const(Entry(), 7));
    EXPECT_TRUE(Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t3 = op539 #0x7, #0x0\n");
    EXPECT_TRUE(lone->IsLinked());
}

// Ids given by hand lie far above the ones the session hands out: the pass's
// id sets must still hold the highest id in the graph (a read value) and the
// highest registered one, or it would take them for dead.
TEST_P(PropagateCopiesTest, InstructionsWithTheHighestIdsAreJudgedLikeOthers) {
    SCInst* read = WithId(900000);
    SCInst* dead = WithId(800000);
    SCInst* reader = Op(Entry(), 539, {read, read});
    Keep(reader);
    // Registered, read by nothing, and the highest id of all.
    SCInst* kept = WithId(1000000);
    Keep(kept);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(read->IsLinked());
    EXPECT_TRUE(reader->IsLinked());
    EXPECT_TRUE(kept->IsLinked());
    EXPECT_FALSE(dead->IsLinked());
}

// A kept instruction may read a value whose definer sits in no block (a
// graph being rebuilt): the mark still follows that definer to its own
// sources, which stay, and a registered instruction in no block is a seed
// whose sources stay too.
TEST_P(PropagateCopiesTest, DefinersOutsideTheBlocksStillKeepTheirSources) {
    SCInst* source = Const(Entry(), 1);
    SCInst* outside = h.Def(539);
    outside->SetSrcOperand(0, source->GetDst(0));
    outside->SetSrcOperand(1, source->GetDst(0));
    SCInst* reader = Keep(Op(Entry(), 539, {outside, outside}));
    SCInst* seedSource = Const(Entry(), 2);
    SCInst* seed = h.Def(539);
    seed->SetSrcOperand(0, seedSource->GetDst(0));
    seed->SetSrcOperand(1, seedSource->GetDst(0));
    Keep(seed);
    SCInst* unread = Const(Entry(), 3);
    EXPECT_TRUE(h.cfg().PropagateCopies(GetParam()));
    EXPECT_TRUE(source->IsLinked());
    EXPECT_TRUE(reader->IsLinked());
    EXPECT_TRUE(seedSource->IsLinked());
    EXPECT_FALSE(unread->IsLinked());
}

// The mark starts from the registered instructions in id order; two that
// carry one id are both seeds, and three are too, so the sources of each
// stay while an unread value beside them goes.
TEST_P(PropagateCopiesTest, RegisteredInstructionsSharingAnIdAllKeepTheirSources) {
    for (int sharing : {2, 3}) {
        IRTestHarness local;
        SCBlock* entry = local.Graph(1, {})[0];
        std::vector<SCInst*> sources, readers;
        for (int i = 0; i < sharing; ++i) {
            SCInst* c = local.Add(entry, local.Def(539));
            c->SetSrcImmed(0, static_cast<uint32_t>(i + 1));
            c->SetSrcImmed(1, 0);
            sources.push_back(c);
        }
        SCInst* unread = local.Add(entry, local.Def(539));
        unread->SetSrcImmed(0, 9);
        unread->SetSrcImmed(1, 0);
        for (int i = 0; i < sharing; ++i) {
            SCInst* r = SCInst::CreateWithId(ir::InstArena(local.compiler()), local.compiler(), 539, 4242);
            r->SetDst(0, OPERAND_VECTOR_TEMP,
                      static_cast<int32_t>(local.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++), 4);
            r->SetSrcOperand(0, sources[i]->GetDst(0));
            r->SetSrcOperand(1, sources[i]->GetDst(0));
            local.Add(entry, r);
            local.cfg().FindOrAddInstById(r);
            readers.push_back(r);
        }
        EXPECT_TRUE(local.cfg().PropagateCopies(GetParam()));
        EXPECT_EQ(local.cfg().Verify(), "");
        for (int i = 0; i < sharing; ++i) {
            EXPECT_TRUE(sources[i]->IsLinked()) << sharing << " " << i;
            EXPECT_TRUE(readers[i]->IsLinked()) << sharing << " " << i;
        }
        EXPECT_FALSE(unread->IsLinked()) << sharing;
    }
}

// The pass finds a registered instruction by its id's rank among the
// registered ids, counted by words of 32 ids: registered ids on both sides
// of each word's edge stay, unregistered ones beside them go, and so does an
// unread instruction carrying a registered one's id.
TEST_P(PropagateCopiesTest, RegisteredIdsAtTheEdgesOfTheIdWordsAreFound) {
    std::vector<SCInst*> kept, dead;
    for (int32_t id : {0, 31, 32, 63, 64, 95}) kept.push_back(Keep(WithId(id + 5024)));
    for (int32_t id : {1, 30, 33, 62, 65, 96}) dead.push_back(WithId(id + 5024));
    dead.push_back(WithId(5024 + 63));
    EXPECT_TRUE(Run());
    for (SCInst* inst : kept) EXPECT_TRUE(inst->IsLinked()) << inst->id;
    for (SCInst* inst : dead) EXPECT_FALSE(inst->IsLinked()) << inst->id;
}

TEST_P(PropagateCopiesTest, NegatedMoveFlipsTheUsersNegate) {
    SCInst* a = Const(Entry(), 1);
    SCInst* mov = Op(Entry(), SCOpVectorMove, {a});
    mov->AsVectorAlu()->negMask = 1;
    SCInst* user = Keep(Op(Entry(), 539, {mov, mov}));
    user->AsVectorAlu()->absMask = 2;
    EXPECT_TRUE(Run());
    EXPECT_EQ(DumpInst(*user), "t2 = op539 -t0, |t0|") << "an absolute value ignores the move's negate";
}

TEST_P(PropagateCopiesTest, ExecDependentCopyIsKept) {
    SCInst* a = Const(Entry(), 1);
    SCInst* lane = Op(Entry(), 922, {a});
    Keep(Op(Entry(), 539, {lane, lane}));
    const std::string before = DumpIR(h.cfg());
    EXPECT_FALSE(Run());
    EXPECT_EQ(DumpIR(h.cfg()), before);
}

TEST_P(PropagateCopiesTest, CombineOfImmediatesBecomesOneImmediate) {
    SCInst* combine = h.Add(Entry(), h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, 8));
    combine->SetSrcImmed(0, 1);
    combine->SetSrcImmed(1, 2);
    SCInst* user = Keep(h.Add(Entry(), h.Def(SCOpVectorMove64, OPERAND_VECTOR_TEMP, 8)));
    user->SetSrcOperand(0, combine->GetDst(0));
    EXPECT_TRUE(Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t1 = op825 #0x200000001\n");
}

TEST_P(PropagateCopiesTest, CombineSegmentIsReadDirectly) {
    SCInst* lo = Const(Entry(), 1);
    SCInst* hi = Const(Entry(), 2);
    SCInst* combine = h.Add(Entry(), h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, 8));
    combine->SetSrcOperand(0, lo->GetDst(0));
    combine->SetSrcOperand(1, hi->GetDst(0));
    SCInst* user = Keep(Op(Entry(), SCOpVectorMove, {}));
    user->SetSrcOperandSub(0, combine->GetDst(0), 4, 4, h.compiler(), 0);
    EXPECT_TRUE(Run());
    EXPECT_EQ(DumpInst(*user), "t3 = op824 t1");
    EXPECT_FALSE(combine->IsLinked());
    EXPECT_FALSE(lo->IsLinked());
}

class PropagateCopiesPhiTest : public PropagateCopiesTest {
protected:
    PropagateCopiesPhiTest() : PropagateCopiesTest(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}) {}
    SCInst* Phi(SCBlock* b, std::initializer_list<SCInst*> sources, int size = 4) {
        SCInst* phi = h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, size);
        b->InsertAfterPhis(phi);
        uint32_t i = 0;
        for (SCInst* s : sources) phi->SetSrcOperand(i++, s->GetDst(0));
        return phi;
    }
};

TEST_P(PropagateCopiesPhiTest, SingleValuePhiHandsItsUsesOn) {
    SCInst* a = Const(blocks_[0], 5);
    SCInst* phi = Phi(blocks_[3], {a, a});
    SCInst* user = Keep(Op(blocks_[3], 539, {phi, phi}));
    EXPECT_TRUE(Run());
    EXPECT_EQ(DumpInst(*user), "t2 = op539 t0, t0");
    EXPECT_EQ(blocks_[3]->FirstInst(), user);
}

TEST_P(PropagateCopiesPhiTest, PhiOfTwoValuesStaysWithItsPassData) {
    SCInst* a = Const(blocks_[1], 5);
    SCInst* b = Const(blocks_[2], 6);
    SCInst* phi = Phi(blocks_[3], {a, b});
    int marker = 0;
    phi->passData = &marker;
    Keep(Op(blocks_[3], 539, {phi, phi}));
    const std::string before = DumpIR(h.cfg());
    EXPECT_FALSE(Run());
    EXPECT_EQ(DumpIR(h.cfg()), before);
    EXPECT_EQ(phi->passData, &marker);
}

TEST_P(PropagateCopiesPhiTest, ChainOfPhisCollapses) {
    SCInst* a = Const(blocks_[0], 5);
    SCInst* first = Phi(blocks_[3], {a, a});
    SCInst* second = h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 4);
    blocks_[3]->InsertAfterPhis(second);
    second->SetSrcOperand(0, first->GetDst(0));
    second->SetSrcOperand(1, second->GetDst(0));
    SCInst* user = Keep(Op(blocks_[3], 539, {second, first}));
    EXPECT_TRUE(Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op539 #0x5, #0x0\n"
                               "B1:\n"
                               "B2:\n"
                               "B3:\n"
                               "  t3 = op539 t0, t0\n");
    EXPECT_EQ(user->block, blocks_[3]);
}

TEST_P(PropagateCopiesPhiTest, ScalarIntoVectorPhiBecomesAMove) {
    SCInst* s = h.Add(blocks_[1], h.Def(SCOpFramePlaceholder, OPERAND_SCALAR_TEMP, 4));
    s->SetSrcImmed(0, 3);
    s->SetSrcImmed(1, 4);
    SCInst* branch = Keep(h.Add(blocks_[1], SCInst::Create(h.compiler(), 373)));
    SCInst* phi = h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 4);
    blocks_[3]->InsertAfterPhis(phi);
    phi->SetSrcOperand(0, s->GetDst(0));
    SCInst* user = Keep(Op(blocks_[3], 539, {phi, phi}));
    EXPECT_TRUE(Run());
    SCInst* move = branch->PrevInBlock();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(DumpInst(*move), "t0 = op824 st0");
    EXPECT_TRUE(move->flags & SCInst::FlagExecDependent);
    EXPECT_EQ(move->GetDst(0), user->GetSrcOperand(0)) << "the phi's operand moves to the new definer";
    EXPECT_EQ(phi->GetDst(0), nullptr);
    EXPECT_EQ(DumpInst(*user), "t1 = op539 t0, t0");
    EXPECT_EQ(blocks_[3]->FirstInst(), user);
}

// The fold walk asks ahead at every phi: for the instructions after it by
// their links and for the definers of the next one's sources. Where the phis
// end the block, the next link is the list's tail marker, which is no
// instruction; where the code after them reads immediates, a label or an
// undefined value, the operand's payload is no definer. Both must only be
// asked for, never read, and the walk must leave the program as it was.
TEST_P(PropagateCopiesPhiTest, PhisAtTheEndOfTheirBlockAndBeforeNonRegisterSourcesStayAsTheyAre) {
    enum class After { Nothing, OtherPhi, NonRegisterSources, EmptySlot };
    const struct {
        const char* name;
        After after;
    } cases[] = {
        {"a phi alone ends its block", After::Nothing},
        {"a run of phis ends its block", After::OtherPhi},
        {"the code after a phi reads an immediate, a label and an undefined value", After::NonRegisterSources},
        {"the code after a phi has an empty source slot", After::EmptySlot},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        const std::vector<SCBlock*> blocks = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        auto value = [&h](SCBlock* in, uint32_t bits) {
            SCInst* inst = h.Add(in, h.Def(539));
            inst->SetSrcImmed(0, bits);
            inst->SetSrcImmed(1, 0);
            return inst;
        };
        auto phiOf = [&](SCInst* x, SCInst* y) {
            SCInst* phi = h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 4);
            blocks[3]->InsertAfterPhis(phi);
            phi->SetSrcOperand(0, x->GetDst(0));
            phi->SetSrcOperand(1, y->GetDst(0));
            h.cfg().FindOrAddInstById(phi);
            return phi;
        };
        SCInst* a = value(blocks[1], 5);
        SCInst* b = value(blocks[2], 6);
        SCInst* phi = phiOf(a, b);
        if (c.after == After::OtherPhi) phiOf(b, a);
        if (c.after == After::NonRegisterSources || c.after == After::EmptySlot) {
            SCInst* user = h.Add(blocks[3], h.Def(539));
            h.cfg().FindOrAddInstById(user);
            user->SetSrcOperand(1, phi->GetDst(0));
            if (c.after == After::NonRegisterSources) {
                user->SetSrcImmed(0, 0x40);
                user->SetSrcBlock(2, blocks[1]);
                user->SetSrcUndefined(3);
            }
        }
        const std::string before = DumpIR(h.cfg());
        h.cfg().PropagateCopies(GetParam());
        EXPECT_EQ(h.cfg().Verify(), "") << c.name;
        EXPECT_EQ(DumpIR(h.cfg()), before) << c.name;
    }
}

std::string MarkName(const ::testing::TestParamInfo<SCCFG::CopyMark>& info) {
    return info.param == SCCFG::CopyMark::Objects ? "OverObjects" : "OverRecordedSources";
}

INSTANTIATE_TEST_SUITE_P(Marks, PropagateCopiesTest,
                         ::testing::Values(SCCFG::CopyMark::Objects, SCCFG::CopyMark::Recorded), MarkName);
INSTANTIATE_TEST_SUITE_P(Marks, PropagateCopiesPhiTest,
                         ::testing::Values(SCCFG::CopyMark::Objects, SCCFG::CopyMark::Recorded), MarkName);

// A chain of diamonds whose joins merge the arms' values in phis (some with
// one value twice, some fed by a copy), with copies of copies, dead chains
// and kept values drawn from a fixed sequence.
void BuildDiamondChain(IRTestHarness& h, uint32_t diamonds, uint32_t seed) {
    std::vector<std::pair<int, int>> edges;
    for (uint32_t d = 0; d < diamonds; ++d) {
        const int head = static_cast<int>(3 * d);
        edges.insert(edges.end(), {{head, head + 1}, {head, head + 2}, {head + 1, head + 3}, {head + 2, head + 3}});
    }
    const std::vector<SCBlock*> blocks = h.Graph(3 * diamonds + 1, edges);
    uint32_t state = seed;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    auto op = [&h](SCBlock* b, uint32_t opcode, SCInst* x, SCInst* y) {
        SCInst* inst = h.Add(b, h.Def(opcode));
        inst->SetSrcOperand(0, x->GetDst(0));
        if (y != nullptr) inst->SetSrcOperand(1, y->GetDst(0));
        return inst;
    };
    // Values of the heads dominate everything after them.
    std::vector<SCInst*> dominating;
    SCInst* seedValue = h.Add(blocks[0], h.Def(539));
    seedValue->SetSrcImmed(0, seed);
    seedValue->SetSrcImmed(1, 0);
    dominating.push_back(seedValue);
    auto pick = [&](const std::vector<SCInst*>& local) {
        const uint32_t i = next(static_cast<uint32_t>(dominating.size() + local.size()));
        return i < dominating.size() ? dominating[i] : local[i - dominating.size()];
    };
    auto fill = [&](SCBlock* b, std::vector<SCInst*>& local) {
        for (uint32_t i = 0, n = 3 + next(5); i < n; ++i) {
            SCInst* made = nullptr;
            switch (next(4)) {
            case 0: made = op(b, SCOpVectorMove, pick(local), nullptr); break;
            case 1: made = op(b, SCOpVectorMove, op(b, SCOpVectorMove, pick(local), nullptr), nullptr); break;
            default: made = op(b, 539, pick(local), pick(local)); break;
            }
            if (next(4) == 0) h.cfg().FindOrAddInstById(made);
            local.push_back(made);
        }
    };
    for (uint32_t d = 0; d < diamonds; ++d) {
        std::vector<SCInst*> head, left, right;
        fill(blocks[3 * d], head);
        dominating.insert(dominating.end(), head.begin(), head.end());
        fill(blocks[3 * d + 1], left);
        fill(blocks[3 * d + 2], right);
        SCBlock* join = blocks[3 * d + 3];
        for (uint32_t i = 0, n = 1 + next(3); i < n; ++i) {
            SCInst* phi = h.Def(SCOpPhi);
            join->InsertAfterPhis(phi);
            SCInst* fromLeft = pick(left);
            phi->SetSrcOperand(0, fromLeft->GetDst(0));
            phi->SetSrcOperand(1, next(3) == 0 ? fromLeft->GetDst(0) : pick(right)->GetDst(0));
            dominating.push_back(op(join, next(2) ? SCOpVectorMove : 539, phi, phi));
        }
    }
    std::vector<SCInst*> none;
    h.cfg().FindOrAddInstById(op(blocks.back(), 539, pick(none), pick(none)));
}

// The two marks must leave one program in the same state: the compile picks
// one by size, and a difference would show only on one side of that size.
TEST(PropagateCopiesMarks, BothMarksLeaveTheSameListing) {
    for (uint32_t seed : {1u, 7u, 42u}) {
        IRTestHarness objects, recorded;
        BuildDiamondChain(objects, 12, seed);
        BuildDiamondChain(recorded, 12, seed);
        const std::string before = DumpIR(objects.cfg());
        ASSERT_EQ(before, DumpIR(recorded.cfg()));
        const bool changedObjects = objects.cfg().PropagateCopies(SCCFG::CopyMark::Objects);
        const bool changedRecorded = recorded.cfg().PropagateCopies(SCCFG::CopyMark::Recorded);
        EXPECT_TRUE(changedObjects) << seed;
        EXPECT_EQ(changedObjects, changedRecorded) << seed;
        EXPECT_EQ(objects.cfg().Verify(), "");
        EXPECT_EQ(recorded.cfg().Verify(), "");
        const std::string after = DumpIR(objects.cfg());
        EXPECT_NE(after, before) << seed;
        EXPECT_EQ(after, DumpIR(recorded.cfg())) << seed;
    }
}

} // namespace

namespace {

TEST_P(PropagateCopiesTest, DeadVertexInputReadsDropTheirChannels) {
    SCStageDescriptor descriptor;
    SCShaderInfo info(h.compiler(), 0, descriptor);
    info.inputCount = 1;
    info.inputs[0].inputSlot = 4;
    info.inputs[0].channelFlags = 0xf;
    info.inputs[0].valid = 1;
    h.compiler().SetShaderInfo(&info);
    h.compiler().SetCurrentStage(0);
    auto read = [&](int32_t reg) {
        auto* inst = static_cast<SCInstInternalOp0*>(SCInst::Create(h.compiler(), SCOpInternalDef));
        inst->op0ArgA = 47;
        inst->SetDst(0, OPERAND_VECTOR_REG, reg, 8);
        Entry()->Append(inst);
    };
    read(6);
    EXPECT_TRUE(Run());
    EXPECT_EQ(info.inputs[0].channelFlags, 0x3u) << "components 2 and 3 are no longer read";
    EXPECT_TRUE(info.inputs[0].valid);
    read(4);
    EXPECT_TRUE(Run());
    EXPECT_EQ(info.inputs[0].channelFlags, 0u);
    EXPECT_FALSE(info.inputs[0].valid);
    h.compiler().SetShaderInfo(nullptr);
}

} // namespace
