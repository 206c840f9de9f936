/*
 * Builds synthetic machine programs of a requested size: a straight line, rows or nests of
 * diamonds of which some are loops, and pure loop nests. BuildGraph lays out empty blocks, edges
 * and regions; the copy and expansion builders call it for the branching shapes, then write one
 * ten-instruction group into each block between the first and the last, so the graph must be empty
 * when they start. For a straight line they put all the groups into one body block instead.
 * BuildLoopNest makes its own blocks and instructions. The builders return the count they made,
 * which can differ from the count asked for.
 */
#include "SyntheticProgram.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"

#include <unordered_map>
#include <vector>

using namespace sc;

namespace synthetic {

namespace {

// Opcodes of the groups: a two-source add, a 32-bit and a 64-bit move, a
// phi and a combine of two halves.
constexpr uint32_t kAdd = 539;
constexpr uint32_t kMove = 824;
constexpr uint32_t kPhi = 311;
constexpr uint32_t kCombine = 307;

// The order of these calls matters: phi sources are matched to predecessors by position, so a
// header's forward edge has to be added before its back edge.
void Edge(SCBlock* from, SCBlock* to) { SCBlock::AddSuccessor(from, to); }

// A diamond header -> {then, otherwise} -> join whose then-side is left for
// the caller to continue from; every fourth is a loop around itself.
struct Diamond {
    SCBlock* header;
    SCBlock* then;
    SCBlock* otherwise;
    SCBlock* join;
    // The conditional's region, never the loop around it; a nested diamond takes it as its parent.
    CFRegion* region;
};

// Leaves two edges to the caller: the one into the join from wherever the then-side ends, and the
// back edge that CloseDiamond adds.
Diamond AddDiamond(SCCFG& cfg, CFRegion* parent, int32_t loopDepth, bool loop) {
    Arena& arena = ir::InstArena(*cfg.compiler);
    Diamond d{cfg.AppendNewBlock(), cfg.AppendNewBlock(), cfg.AppendNewBlock(), cfg.AppendNewBlock(), nullptr};
    Edge(d.header, d.then);
    Edge(d.header, d.otherwise);
    Edge(d.otherwise, d.join);
    auto* cond = arena.New<IfThenElse>(d.header, d.join);
    cond->parent = parent;
    if (loop) {
        // The join serves as both the loop's exit and its latch. The loop goes between the
        // conditional and the outer parent, so the blocks, whose region is the conditional, reach
        // the loop through its parent link.
        auto* whileLoop = arena.New<WhileLoop>(d.header, d.join, d.join, loopDepth + 1);
        whileLoop->parent = parent;
        cond->parent = whileLoop;
    }
    for (SCBlock* b : {d.header, d.then, d.otherwise, d.join}) b->region = cond;
    d.region = cond;
    return d;
}

// The loop's back edge goes in last, so the join's first predecessor is the
// forward one in every shape.
void CloseDiamond(const Diamond& d, bool loop) {
    if (loop) Edge(d.join, d.header);
}

} // namespace

const char* ShapeName(Shape shape) {
    switch (shape) {
    case Shape::StraightLine: return "StraightLine";
    case Shape::DeepNesting: return "DeepNesting";
    case Shape::SmallBlocks: return "SmallBlocks";
    }
    // Reached only for a value that no case names.
    return "?";
}

// Returns the number of blocks made, entry and exit included, and at least 2 even when fewer are
// asked for. The diamond shapes round down to 4k + 2: for 12 blocks, made goes 1, 5, 9, a third
// diamond would need 14, and with the exit the result is 10.
uint32_t BuildGraph(SCCFG& cfg, Shape shape, uint32_t blocks) {
    SCBlock* entry = cfg.AppendNewBlock();
    uint32_t made = 1;
    SCBlock* tail = entry;
    switch (shape) {
    case Shape::StraightLine:
        // Stops one short of the total to leave room for the exit.
        for (; made + 1 < blocks; ++made) {
            SCBlock* b = cfg.AppendNewBlock();
            Edge(tail, b);
            tail = b;
        }
        break;
    case Shape::SmallBlocks:
        // The 5 is a diamond's four blocks plus the exit still to come. Diamonds 1, 5, 9 and so on
        // are loops, all at depth 1 because nothing encloses them.
        for (uint32_t i = 0; made + 5 <= blocks; ++i, made += 4) {
            const bool loop = i % 4 == 1;
            Diamond d = AddDiamond(cfg, nullptr, 0, loop);
            Edge(tail, d.header);
            Edge(d.then, d.join);
            CloseDiamond(d, loop);
            tail = d.join;
        }
        break;
    case Shape::DeepNesting: {
        // Diamonds whose then-side is still being filled, outermost first; their joins can be
        // wired only once the innermost level is known.
        std::vector<std::pair<Diamond, bool>> open;
        CFRegion* parent = nullptr;
        int32_t loopDepth = 0;
        for (uint32_t i = 0; made + 5 <= blocks; ++i, made += 4) {
            const bool loop = i % 4 == 1;
            Diamond d = AddDiamond(cfg, parent, loopDepth, loop);
            Edge(tail, d.header);
            tail = d.then;
            parent = d.region;
            // Raised after the diamond is made, so a loop counts only for the levels inside it:
            // level 1 is a loop of depth 1, level 5 one of depth 2.
            loopDepth += loop ? 1 : 0;
            open.emplace_back(d, loop);
        }
        // Unwind: each then-side ends in its own join, each join falls into
        // the join of the level around it.
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            Edge(tail, it->first.join);
            CloseDiamond(it->first, it->second);
            tail = it->first.join;
        }
        break;
    }
    }
    // Appended last in every shape, which lets the program builders find the exit with LastBlock.
    SCBlock* exit = cfg.AppendNewBlock();
    Edge(tail, exit);
    cfg.AddFunction(entry, exit)->mainMarker = 1;
    return made + 1;
}

namespace {

class GroupWriter {
public:
    GroupWriter(SCCFG& cfg, PhiInput phiInput) : cfg_(cfg), c_(*cfg.compiler), phiInput_(phiInput) {}

    // Ten instructions at the end of the block; all their sources but the
    // phi's are inside the group, so any block order keeps definitions
    // before uses. A phi reading its predecessor's result needs the
    // predecessor's group written first: the shapes list a single
    // predecessor before its successor.
    void Write(SCBlock* b) {
        SCInst* a = Def(kAdd);
        // Def has already counted this add, so made_ is at least 1 here and grows from group to
        // group; no two groups start with the same add.
        a->SetSrcImmed(0, made_);
        a->SetSrcImmed(1, 1);
        b->Append(a);
        SCInst* mov = Def(kMove);
        mov->SetSrcOperand(0, a->GetDst(0));
        b->Append(mov);
        SCInst* passOn;
        // Blocks with two predecessors, the joins and the loop headers, get a plain move instead,
        // so every phi written here has exactly one source.
        if (b->PredecessorCount() == 1) {
            passOn = Def(kPhi);
            passOn->SetSrcOperand(0, phiInput_ == PhiInput::OwnGroup ? mov->GetDst(0)
                                                                     : PredecessorValue(b->Predecessor(0)));
            // Right after the block's last phi, as InsertAfterPhis would put
            // it, without walking all the phis of the straight line's one
            // body each time (which made building quadratic).
            if (b == phiBlock_)
                SCBlock::InsertAfter(b, lastPhi_, passOn);
            else
                b->InsertAfterPhis(passOn);
            phiBlock_ = b;
            lastPhi_ = passOn;
        } else {
            passOn = Def(kMove);
            passOn->SetSrcOperand(0, mov->GetDst(0));
            b->Append(passOn);
        }
        SCInst* lo = Def(kAdd);
        lo->SetSrcOperand(0, passOn->GetDst(0));
        lo->SetSrcOperand(1, mov->GetDst(0));
        b->Append(lo);
        SCInst* combine = Def(kCombine, 8);
        combine->SetSrcOperand(0, lo->GetDst(0));
        combine->SetSrcOperand(1, mov->GetDst(0));
        b->Append(combine);
        SCInst* high = Def(kMove);
        // Reads four bytes at offset 4 of the eight-byte combine, the half its second source
        // supplies, so the value is that of mov again.
        high->SetSrcOperandSub(0, combine->GetDst(0), 4, 4, c_, 0);
        b->Append(high);
        // Nothing reads these three and they are not registered, though they have the same opcode
        // and sources as the result below.
        for (int dead = 0; dead < 3; ++dead) {
            SCInst* d = Def(kAdd);
            d->SetSrcOperand(0, high->GetDst(0));
            d->SetSrcOperand(1, lo->GetDst(0));
            b->Append(d);
        }
        SCInst* result = Def(kAdd);
        result->SetSrcOperand(0, high->GetDst(0));
        result->SetSrcOperand(1, lo->GetDst(0));
        b->Append(result);
        // With OwnGroup no instruction reads the result either, so this registration is what sets
        // it apart from the three adds above.
        cfg_.FindOrAddInstById(result);
        if (phiInput_ == PhiInput::Predecessor) lastResult_[b] = result;
    }

    uint32_t Made() const { return made_; }

private:
    // Gives every instruction a fresh vector temporary, so each is defined once. It counts the
    // instruction but does not place it; the caller must insert it into a block.
    SCInst* Def(uint32_t opcode, int size = 4) {
        SCInst* inst = SCInst::Create(c_, opcode);
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_VECTOR_TEMP)), size);
        ++made_;
        return inst;
    }

    // A predecessor without a group, such as the entry, gets a new move at its end on each call.
    // The move is not remembered, so a straight line of 10 groups adds 10 moves to the entry and
    // Made gives 110, not 100.
    SCOperand* PredecessorValue(SCBlock* pred) {
        const auto it = lastResult_.find(pred);
        if (it != lastResult_.end()) return it->second->GetDst(0);
        SCInst* value = Def(kMove);
        value->SetSrcImmed(0, made_);
        pred->Append(value);
        return value->GetDst(0);
    }

    SCCFG& cfg_;
    MachineSession& c_;
    PhiInput phiInput_;
    // Filled only for PhiInput::Predecessor; holds the result of the latest group written to each
    // block.
    std::unordered_map<const SCBlock*, SCInst*> lastResult_;
    uint32_t made_ = 0;
    // The block that took the latest phi, with that phi in lastPhi_. The pair stays right only
    // while Write alone adds phis to the block.
    SCBlock* phiBlock_ = nullptr;
    SCInst* lastPhi_ = nullptr;
};

} // namespace

// In the branching shapes the groups round down to a multiple of four: 100 instructions ask for 12
// blocks, get 10, and 8 of them hold groups. Below 40 instructions no diamond fits and nothing is
// written.
uint32_t BuildCopyProgram(SCCFG& cfg, Shape shape, uint32_t instructions, PhiInput phiInput) {
    const uint32_t groups = instructions / 10;
    GroupWriter writer(cfg, phiInput);
    if (shape == Shape::StraightLine) {
        SCBlock* entry = cfg.AppendNewBlock();
        SCBlock* body = cfg.AppendNewBlock();
        SCBlock* exit = cfg.AppendNewBlock();
        Edge(entry, body);
        Edge(body, exit);
        for (uint32_t g = 0; g < groups; ++g) writer.Write(body);
        cfg.AddFunction(entry, exit)->mainMarker = 1;
        return writer.Made();
    }
    BuildGraph(cfg, shape, groups + 2);
    SCBlock* exit = cfg.LastBlock();
    // List order puts a lone predecessor ahead of its successor, as Write needs to find the
    // predecessor's result.
    for (SCBlock* b = cfg.FirstBlock()->NextBlock(); b != nullptr && b != exit; b = b->NextBlock()) writer.Write(b);
    return writer.Made();
}

namespace {

// Unlike GroupWriter::Def, this appends the instruction at once, so the call order is the program
// order.
SCInst* Def(SCCFG& cfg, SCBlock* b, uint32_t opcode, uint32_t kind, int size) {
    MachineSession& c = *cfg.compiler;
    SCInst* inst = SCInst::Create(c, opcode);
    inst->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), size);
    b->Append(inst);
    return inst;
}

// Two independent chains, one in vector temporaries that narrows from eight bytes to four at scan,
// and one in scalar temporaries. No source comes from outside the group, so groups can go into
// blocks in any order.
uint32_t WriteExpansionGroup(SCCFG& cfg, SCBlock* b) {
    SCInst* v = Def(cfg, b, 824, OPERAND_VECTOR_TEMP, 4);
    v->SetSrcImmed(0, 7);
    SCInst* w = Def(cfg, b, 825, OPERAND_VECTOR_TEMP, 8);
    w->SetSrcImmed64(0, 0x123456789ull);
    SCInst* add = Def(cfg, b, 538, OPERAND_VECTOR_TEMP, 8);
    add->SetSrcOperand(0, w->GetDst(0));
    add->SetSrcOperand(1, w->GetDst(0));
    SCInst* mul = Def(cfg, b, 847, OPERAND_VECTOR_TEMP, 8);
    mul->SetSrcOperand(0, add->GetDst(0));
    mul->SetSrcOperand(1, w->GetDst(0));
    SCInst* scan = Def(cfg, b, 696, OPERAND_VECTOR_TEMP, 4);
    scan->SetSrcOperand(0, mul->GetDst(0));
    SCInst* shift = Def(cfg, b, 559, OPERAND_VECTOR_TEMP, 4);
    shift->SetSrcOperand(0, scan->GetDst(0));
    shift->SetSrcImmed(1, 3);
    SCInst* sum = Def(cfg, b, 545, OPERAND_VECTOR_TEMP, 4);
    sum->SetSrcOperand(0, shift->GetDst(0));
    sum->SetSrcOperand(1, v->GetDst(0));
    SCInst* s = Def(cfg, b, 447, OPERAND_SCALAR_TEMP, 4);
    s->SetSrcImmed(0, 1000);
    SCInst* div = Def(cfg, b, 402, OPERAND_SCALAR_TEMP, 4);
    div->SetSrcOperand(0, s->GetDst(0));
    div->SetSrcImmed(1, 7);
    SCInst* use = Def(cfg, b, 330, OPERAND_SCALAR_TEMP, 4);
    use->SetSrcOperand(0, div->GetDst(0));
    use->SetSrcOperand(1, s->GetDst(0));
    // Must equal the number of Def calls above, since the caller adds it up as the instruction
    // count.
    return 10;
}

} // namespace

// Sized like BuildCopyProgram but with no extra moves: 100 instructions give 100 in a straight
// line and 80 in the branching shapes.
uint32_t BuildExpansionProgram(SCCFG& cfg, Shape shape, uint32_t instructions) {
    const uint32_t groups = instructions / 10;
    uint32_t made = 0;
    if (shape == Shape::StraightLine) {
        SCBlock* entry = cfg.AppendNewBlock();
        SCBlock* body = cfg.AppendNewBlock();
        SCBlock* exit = cfg.AppendNewBlock();
        Edge(entry, body);
        Edge(body, exit);
        for (uint32_t g = 0; g < groups; ++g) made += WriteExpansionGroup(cfg, body);
        cfg.AddFunction(entry, exit)->mainMarker = 1;
        return made;
    }
    BuildGraph(cfg, shape, groups + 2);
    SCBlock* exit = cfg.LastBlock();
    for (SCBlock* b = cfg.FirstBlock()->NextBlock(); b != nullptr && b != exit; b = b->NextBlock())
        made += WriteExpansionGroup(cfg, b);
    return made;
}

// Needs a depth of at least 1, because headers[0] is used and the instruction count is divided by
// depth. The nest has 3 * depth + 3 blocks.
uint32_t BuildLoopNest(SCCFG& cfg, uint32_t depth, uint32_t instructions) {
    MachineSession& c = *cfg.compiler;
    Arena& arena = ir::InstArena(c);
    // entry, inputs, then header and body per level, the exits inside out.
    SCBlock* entry = cfg.AppendNewBlock();
    SCBlock* inputs = cfg.AppendNewBlock();
    Edge(entry, inputs);
    std::vector<SCBlock*> headers, bodies, exits(depth);
    for (uint32_t i = 0; i < depth; ++i) {
        headers.push_back(cfg.AppendNewBlock());
        bodies.push_back(cfg.AppendNewBlock());
    }
    for (uint32_t i = depth; i-- > 0;) exits[i] = cfg.AppendNewBlock();
    SCBlock* exit = cfg.AppendNewBlock();
    FuncRegion* func = cfg.AddFunction(entry, exit);
    func->mainMarker = 1;
    Edge(inputs, headers[0]);
    CFRegion* parent = func;
    for (uint32_t i = 0; i < depth; ++i) {
        const bool innermost = i + 1 == depth;
        // An inner loop's exit block is the latch of the loop around it; only the innermost loop
        // branches back from its own body.
        SCBlock* latch = innermost ? bodies[i] : exits[i + 1];
        auto* loop = arena.New<WhileLoop>(headers[i], exits[i], latch, static_cast<int32_t>(i + 1));
        loop->parent = parent;
        headers[i]->region = bodies[i]->region = exits[i]->region = loop;
        Edge(headers[i], bodies[i]);
        Edge(headers[i], exits[i]);
        Edge(bodies[i], innermost ? headers[i] : headers[i + 1]);
        parent = loop;
    }
    // These outer back edges come after all the forward edges, so each header lists its forward
    // predecessor first and its latch second, the order the phi sources below rely on.
    for (uint32_t i = depth; i-- > 1;) Edge(exits[i], headers[i - 1]);
    for (SCBlock* b : {entry, inputs, exit}) b->region = func;
    Edge(exits[0], exit);

    uint32_t made = 0;
    auto def = [&](SCBlock* b, uint32_t opcode) {
        SCInst* inst = SCInst::Create(c, opcode);
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), 4);
        b->Append(inst);
        ++made;
        return inst;
    };
    std::vector<SCInst*> in;
    for (uint32_t v = 0; v < 8; ++v) {
        SCInst* x = def(inputs, kAdd);
        x->SetSrcImmed(0, v);
        x->SetSrcImmed(1, 1);
        in.push_back(x);
    }
    // Each step makes four adds, so the total is 8 + depth * (1 + 4 * perBody): for 1000
    // instructions at depth 3, perBody is 83 and the total 1007.
    const uint32_t perBody = instructions / depth / 4;
    for (uint32_t i = 0; i < depth; ++i) {
        // Made without def, which would append it; its sources wait until the body has produced
        // the carried value.
        SCInst* phi = SCInst::Create(c, kPhi);
        phi->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), 4);
        headers[i]->InsertAfterPhis(phi);
        ++made;
        SCInst* carried = phi;
        for (uint32_t g = 0; g < perBody; ++g) {
            // This add and the next read only values from the inputs block, so they are invariant
            // in every loop; x and y depend on the phi. The choice of inputs repeats every eight
            // steps.
            SCInst* a = def(bodies[i], kAdd);
            a->SetSrcOperand(0, in[g % 8]->GetDst(0));
            a->SetSrcOperand(1, in[(g + 3) % 8]->GetDst(0));
            SCInst* b = def(bodies[i], kAdd);
            b->SetSrcOperand(0, a->GetDst(0));
            b->SetSrcOperand(1, in[(g + 5) % 8]->GetDst(0));
            SCInst* x = def(bodies[i], kAdd);
            x->SetSrcOperand(0, b->GetDst(0));
            x->SetSrcOperand(1, carried->GetDst(0));
            SCInst* y = def(bodies[i], kAdd);
            y->SetSrcOperand(0, x->GetDst(0));
            y->SetSrcOperand(1, x->GetDst(0));
            carried = y;
        }
        phi->SetSrcOperand(0, in[0]->GetDst(0));
        // The value arriving over the back edge. With perBody 0, carried is still the phi, which
        // then reads itself.
        phi->SetSrcOperand(1, carried->GetDst(0));
        cfg.FindOrAddInstById(carried);
    }
    return made;
}

} // namespace synthetic
