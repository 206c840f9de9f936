// Jump tables: the header's selector is one value for the whole wave, so
// the table becomes a chain of scalar compares, one block per case, each
// branching to its case when the selector holds the case's value and
// falling into the next test otherwise; the last case is reached by a
// jump. Every case ends with a jump to the join.
//
//   header:  ...                     test0:  s_cmp_eq_u32 sel, value0
//                                            s_cbranch_scc1 case0
//                                    test1:  s_cmp_eq_u32 sel, value1
//                                            s_cbranch_scc1 case1
//                                    test2:  s_branch case2
#include "SCWaveCFGen.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpJumpTable = 321;
constexpr uint32_t kOpJump = 364;
constexpr uint32_t kOpUniformCompareU32 = 291;
// The pseudo branches to its target when its condition fails: "not equal"
// fails exactly when the selector holds the case's value.
constexpr uint32_t kConditionNotEqual = 2;

} // namespace

SCInst* SCWaveCFGen::JumpTableSelector(const SCBlock* header) {
    SCInst* last = header->LastInst();
    return last != nullptr && last->opcode == kOpJumpTable && last->SrcSlotCount() > 0 ? last : nullptr;
}

void SCWaveCFGen::LowerJumpTable(JumpTableRegion* table) {
    SCBlock* header = table->header;
    SCBlock* exit = table->closing;
    SCInst* select = JumpTableSelector(header);
    if (select == nullptr || exit == nullptr || header->SuccessorCount() == 0)
        ir::RaiseError(compiler_, CompileSession::kErrorGeneric);

    // The case each successor stands for; a value that two successors
    // carry goes to the later one.
    const uint32_t cases = header->SuccessorCount();
    ArenaVector<SCBlock*> target(&ir::PassArena(compiler_));
    ArenaVector<int32_t> value(&ir::PassArena(compiler_));
    for (uint32_t j = 0; j < cases; ++j) {
        const int32_t v = j < table->caseValues.Size() ? table->GetCaseValue(j) : 0;
        value.PushBack(v);
        target.PushBack(header->Successor(j));
        for (uint32_t k = 0; k < j; ++k)
            if (value[k] == v) target[k] = header->Successor(j);
    }

    // The join is all the header dominates directly; each test dominates
    // the next one and its case.
    header->DomFirstChild() = exit;
    exit->Idom() = header;
    exit->DomNextSibling() = nullptr;

    SCBlock* prev = header;
    for (uint32_t j = 0; j < cases; ++j) {
        SCBlock* test = cfg_.NewBlockAfter(prev);
        test->region = table;
        test->sourceLocation[0] = header->sourceLocation[0];
        test->sourceLocation[1] = header->sourceLocation[1];
        SCBlock* to = target[j];
        if (header->SuccessorIndex(to) >= 0) {
            // The case keeps its place among the predecessors (phis read
            // their values by it).
            SCBlock::RedirectPredecessor(to, header, test);
        } else {
            SCBlock::AddSuccessor(test, to);
        }
        SCBlock::AddSuccessor(prev, test);
        test->Idom() = prev;
        test->DomNextSibling() = prev->DomFirstChild();
        prev->DomFirstChild() = test;
        to->Idom() = test;
        to->DomNextSibling() = test->DomFirstChild();
        test->DomFirstChild() = to;

        if (j + 1 < cases) {
            SCInst* branch = SCInst::Create(compiler_, kOpUniformCompareU32);
            branch->SetDst(0, OPERAND_NONE, 0, 4);
            branch->CopySrcFrom(0, 0, select, compiler_);
            branch->SetSrcImmed(1, static_cast<uint32_t>(value[j]));
            branch->SetSrcBlock(2, to);
            branch->AsInternalCF()->condition = kConditionNotEqual;
            branch->sourceLocation[0] = select->sourceLocation[0];
            branch->sourceLocation[1] = select->sourceLocation[1];
            test->Append(branch);
            cfg_.FindOrAddInstById(branch);
            LowerUniformBranch(branch);
        } else {
            AppendJump(test, to);
        }
        prev = test;
    }

    // The cases meet at the join wherever the layout puts them.
    for (uint32_t p = 0; p < exit->PredecessorCount(); ++p) {
        SCBlock* pred = exit->Predecessor(p);
        if (pred == nullptr) continue;
        const SCInst* last = pred->LastInst();
        if (last == nullptr || last->opcode != kOpJump) AppendJump(pred, exit);
    }

    header->Unlink(select);
    select->flags |= SCInst::FlagRemoved;
}

} // namespace sc
