/*
 * Builds machine-IR programs, by hand through small builder methods or from a seed through a
 * generator, runs the register allocator over them and reports what a checker finds. Each builder
 * links its sources to result 0 of the instructions passed in, so an instruction pointer stands
 * for its value. Generate drives the same builders through a pool of values that later steps may
 * read. The program must be complete before Allocate, which snapshots it first, while Numbered and
 * Analysed stop the allocator part-way for tests of its inner tables.
 */
#include "RegAllocTestHarness.h"

#include "CFRegion.h"
#include "core/CompilerBase.h"

namespace sc {

RegAllocTestHarness::RegAllocTestHarness(uint32_t chip) : h(chip) {
    Arena& arena = *compiler().GetArena(CompilerBase::kArenaMachineIR);
    info_ = arena.New<SCShaderInfo>(compiler(), 1, descriptor_);
    compiler().SetShaderInfo(info_);
}

SCInst* RegAllocTestHarness::Op(SCBlock* b, uint32_t opcode, std::initializer_list<SCInst*> sources, uint32_t kind,
                                int size) {
    SCInst* inst = h.Add(b, h.Def(opcode, kind, size));
    uint32_t i = 0;
    for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
    return inst;
}

SCInst* RegAllocTestHarness::Const(SCBlock* b, uint32_t value, uint32_t kind) {
    // The scalar file takes opcode 447; any other kind falls to 824, the vector case. The result
    // is 4 bytes either way.
    SCInst* inst = h.Add(b, h.Def(kind == OPERAND_SCALAR_TEMP ? 447u : 824u, kind, 4));
    inst->SetSrcImmed(0, value);
    return inst;
}

SCInst* RegAllocTestHarness::Part(SCBlock* b, SCInst* of, uint32_t subLoc, uint32_t bytes, uint32_t kind) {
    SCInst* inst = h.Add(b, h.Def(kind == OPERAND_SCALAR_TEMP ? kScalarOp : kVectorOp, kind, 4));
    // Both source slots read the same range, because these opcodes take two register sources. The
    // result is 4 bytes whatever `bytes` says; subLoc 4 with 4 bytes reads the second dword of an
    // 8-byte value.
    inst->SetSrcOperandSub(0, of->GetDst(0), static_cast<int32_t>(subLoc), static_cast<int32_t>(bytes), compiler(), 0);
    inst->SetSrcOperandSub(1, of->GetDst(0), static_cast<int32_t>(subLoc), static_cast<int32_t>(bytes), compiler(), 0);
    return inst;
}

SCInst* RegAllocTestHarness::Combine(SCBlock* b, std::initializer_list<SCInst*> sources, uint32_t kind) {
    int size = 0;
    // The result is as wide as its sources together: two 4-byte values make an 8-byte one.
    for (SCInst* s : sources) size += s->GetDst(0)->size;
    SCInst* inst = h.Add(b, h.Def(307, kind, size));
    uint32_t i = 0;
    for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
    return inst;
}

SCInst* RegAllocTestHarness::Phi(SCBlock* b, std::initializer_list<SCInst*> sources) {
    // Kind and size come from the first source, so the list must not be empty and the other
    // sources should match it.
    const SCOperand* first = (*sources.begin())->GetDst(0);
    SCInst* inst = h.Def(311, first->kind, first->size);
    // Goes behind the phis already there and ahead of other instructions, so a phi can still be
    // added to a filled block. Sources must follow the order in which the predecessors were
    // linked.
    b->InsertAfterPhis(inst);
    uint32_t i = 0;
    for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
    return inst;
}

SCInst* RegAllocTestHarness::Use(SCBlock* b, std::initializer_list<SCInst*> values) {
    SCInst* inst = SCInst::Create(compiler(), kSink);
    uint32_t i = 0;
    for (SCInst* s : values) inst->SetSrcOperand(i++, s->GetDst(0));
    b->Append(inst);
    return inst;
}

RegAllocTestHarness::Outcome RegAllocTestHarness::Allocate() {
    Outcome outcome;
    // Built before the allocator runs, since its constructor records what each source reads in the
    // unallocated program.
    AllocationChecker checker(cfg(), !ir::Target(compiler()).HasOpcode(743));
    try {
        allocator = &NewAllocator();
        allocator->Run();
    } catch (const CompilerUnwind&) {
        outcome.error = compiler().ErrorCode();
        // An unwind that left no code becomes -1, so a non-zero error marks every ended run. The
        // checker is skipped then and fault stays empty, so callers must look at error too.
        if (outcome.error == 0) outcome.error = -1;
        return outcome;
    }
    outcome.fault = checker.Check(info_->numSgprs, info_->numVgprs);
    return outcome;
}

SCRegisterAllocator& RegAllocTestHarness::NewAllocator() {
    // The vector holds pointers, so its growth leaves references to earlier allocators valid.
    allocators_.push_back(std::make_unique<SCRegisterAllocator>(compiler(), &cfg()));
    return *allocators_.back();
}

SCRegisterAllocator* RegAllocTestHarness::Numbered() {
    allocator = &NewAllocator();
    allocator->PrepareAllocation();
    allocator->SetUpConstraints();
    allocator->RenumberTemporaries();
    return allocator;
}

SCRegisterAllocator* RegAllocTestHarness::Analysed(int cls) {
    SCRegisterAllocator* ra = Numbered();
    // Set before the two calls below, which take no class argument and work on the current one.
    ra->currentClass = cls;
    ra->ResetClassTables();
    ra->EnsureClassAnalyses();
    return ra;
}

namespace {

// Builds structured code: sequences of straight runs, if-else diamonds with
// phis at the join, and loops with phis at the header.
class ProgramGenerator {
public:
    // A pressure below 2 is raised to 2, the number of values Run puts in the pool at the start.
    ProgramGenerator(RegAllocTestHarness& t, uint32_t seed, uint32_t pressure, bool scalar, bool wide, bool countEvery)
        : t_(t), rng_(seed), pressure_(pressure < 2 ? 2 : pressure), scalar_(scalar), wide_(wide),
          countEvery_(countEvery) {}

    // The instructions made, the final use included.
    uint32_t Run(uint32_t size) {
        SCBlock* entry = NewBlock();
        // The pool must not be empty when Any picks from it, as Pick would then divide by zero.
        for (uint32_t i = 0; i < 2; ++i) pool_.push_back(t_.Const(entry, i + 1, Kind()));
        SCBlock* end = Sequence(entry, size, 0);
        SCBlock* exit = NewBlock();
        SCBlock::AddSuccessor(end, exit);
        std::vector<SCInst*> all(pool_.begin(), pool_.end());
        SCInst* use = SCInst::Create(t_.compiler(), RegAllocTestHarness::kSink);
        // The final use reads the whole pool, so the values left there stay live to the end of the
        // program.
        for (uint32_t i = 0; i < all.size(); ++i) use->SetSrcOperand(i, all[i]->GetDst(0));
        exit->Append(use);
        FuncRegion* f = t_.cfg().AddFunction(entry, exit);
        f->mainMarker = 1;
        uint32_t made = 0;
        for (SCBlock* b = t_.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
            if (b->region == nullptr) b->region = f;
            // Counted from the blocks rather than taken from made_, which leaves out the two
            // starting constants and the final use.
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) ++made;
        }
        return made;
    }

private:
    uint32_t Kind() const { return scalar_ ? OPERAND_SCALAR_TEMP : OPERAND_VECTOR_TEMP; }
    uint32_t Opcode() const { return scalar_ ? RegAllocTestHarness::kScalarOp : RegAllocTestHarness::kVectorOp; }
    SCBlock* NewBlock() { return t_.cfg().AppendNewBlock(); }
    // Takes the raw generator output, whose sequence the C++ standard fixes, so a seed gives the
    // same picks with any library. n must not be 0.
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    SCInst* Any() { return pool_[Pick(static_cast<uint32_t>(pool_.size()))]; }

    // One instruction: a new value from two pool values (sometimes wide
    // values, their parts and combines), replacing a pool value when the
    // pool is full.
    void Straight(SCBlock* b) {
        SCInst* v = nullptr;
        const uint32_t r = Pick(10);
        ++made_;
        if (wide_ && r == 0) {
            SCInst* a = Any();
            SCInst* c = Any();
            // Pool values are all 4 bytes, so the combine has 8 and the part below reads offset 0
            // or 4. Two instructions are made here, hence the second count.
            SCInst* w = t_.Combine(b, {a, c}, Kind());
            v = t_.Part(b, w, 4 * Pick(2), 4, Kind());
            ++made_;
        } else if (r == 1) {
            v = t_.Const(b, Pick(100), Kind());
        } else {
            v = t_.Op(b, Opcode(), {Any(), Any()}, Kind(), 4);
        }
        if (pool_.size() < pressure_)
            pool_.push_back(v);
        else
            pool_[Pick(static_cast<uint32_t>(pool_.size()))] = v;
    }

    SCBlock* Sequence(SCBlock* b, uint32_t size, uint32_t depth) {
        while (size > 0) {
            const uint32_t r = Pick(10);
            const uint32_t before = made_;
            uint32_t step = 1;
            if (depth < 3 && r == 0 && size > 8) {
                // A nested construct gets at least 4 steps and at most half of what is left: size
                // 40 gives 4 to 20, size 9 gives exactly 4.
                step = std::min<uint32_t>(size / 2, 4 + Pick(size / 2));
                b = IfElse(b, step, depth + 1);
            } else if (depth < 3 && r == 1 && size > 8) {
                step = std::min<uint32_t>(size / 2, 4 + Pick(size / 2));
                b = Loop(b, step, depth + 1);
            } else {
                Straight(b);
            }
            // Phis, parts and combines are then charged as well. Each branch above makes at least
            // one instruction, so the loop still ends.
            if (countEvery_) step = made_ - before;
            // The step can exceed what is left, for instance through a loop's phis; the min keeps
            // the unsigned size from wrapping.
            size -= std::min(size, step);
        }
        return b;
    }

    SCBlock* IfElse(SCBlock* head, uint32_t size, uint32_t depth) {
        SCBlock* thenB = NewBlock();
        SCBlock* elseB = NewBlock();
        SCBlock::AddSuccessor(head, thenB);
        SCBlock::AddSuccessor(head, elseB);
        const std::vector<SCInst*> before = pool_;
        SCBlock* thenEnd = Sequence(thenB, size / 2 + 1, depth);
        const std::vector<SCInst*> afterThen = pool_;
        // The else arm starts from the pool as it was before the branch, because values made in
        // the then arm do not reach it.
        pool_ = before;
        SCBlock* elseEnd = Sequence(elseB, size / 2 + 1, depth);
        const std::vector<SCInst*> afterElse = pool_;
        SCBlock* join = NewBlock();
        SCBlock::AddSuccessor(thenEnd, join);
        SCBlock::AddSuccessor(elseEnd, join);
        pool_.clear();
        // The arms may have grown the pool by different amounts. With 5 and 4 values only the
        // first 4 slots go on, since the fifth exists on one path only.
        const size_t n = std::min(afterThen.size(), afterElse.size());
        for (size_t i = 0; i < n; ++i) {
            // An equal slot holds a value from before the branch, which reaches the join without a
            // phi.
            if (afterThen[i] == afterElse[i]) {
                pool_.push_back(afterThen[i]);
                continue;
            }
            pool_.push_back(t_.Phi(join, {afterThen[i], afterElse[i]}));
            ++made_;
        }
        return join;
    }

    SCBlock* Loop(SCBlock* pre, uint32_t size, uint32_t depth) {
        SCBlock* header = NewBlock();
        SCBlock::AddSuccessor(pre, header);
        // Header phis carry every pool value around the loop; their back-edge
        // operands are set once the body is built. A rotation of the pool
        // makes the back-edge copies a cycle.
        const std::vector<SCInst*> entryValues = pool_;
        std::vector<SCInst*> phis;
        // The second operand only fills the back-edge slot until the body exists.
        for (SCInst* v : entryValues) phis.push_back(t_.Phi(header, {v, v}));
        made_ += static_cast<uint32_t>(entryValues.size());
        pool_ = phis;
        SCBlock* body = NewBlock();
        SCBlock::AddSuccessor(header, body);
        SCBlock* bodyEnd = Sequence(body, size, depth);
        SCBlock::AddSuccessor(bodyEnd, header);
        const uint32_t shift = Pick(2);
        for (size_t i = 0; i < phis.size(); ++i) {
            // With shift 1 and an unchanged pool of three, the phis take values 1, 2 and 0. The
            // modulus is the pool's size, not the phi count, because the body may have added
            // values.
            SCInst* back = pool_[(i + shift) % pool_.size()];
            phis[i]->SetSrcOperand(1, back->GetDst(0));
        }
        SCBlock* after = NewBlock();
        SCBlock::AddSuccessor(header, after);
        // The loop is left from its header, so code after it may read the phis but not values made
        // in the body.
        pool_ = phis;
        return after;
    }

    RegAllocTestHarness& t_;
    std::mt19937 rng_;
    uint32_t pressure_;
    bool scalar_;
    bool wide_;
    bool countEvery_;
    uint32_t made_ = 0;
    std::vector<SCInst*> pool_;
};

} // namespace

uint32_t RegAllocTestHarness::Generate(uint32_t seed, uint32_t size, uint32_t pressure, bool scalar, bool wide,
                                       bool countEvery) {
    return ProgramGenerator(*this, seed, pressure, scalar, wide, countEvery).Run(size);
}

} // namespace sc
