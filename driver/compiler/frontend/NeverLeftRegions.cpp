#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

bool CFG::DropKeepsValueForm(Block* before, Block* start, Block* end, Block* after) {
    // The graph as the drop leaves it: `before` leads to `after` in the
    // construct's place, and `after` comes from `before` where it came from
    // `end`.
    auto successor = [&](const Block* block, uint32_t i) {
        Block* next = block->Successor(i);
        return block == before && next == start ? after : next;
    };
    auto predecessor = [&](const Block* block, uint32_t i) -> Block* {
        Block* from = block->Predecessor(i);
        if (block == after && from == end) return before;
        return block == start && from == before ? nullptr : from;
    };
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    // Numbers in post order from 1 (0: not reached), by block id; the
    // blocks and their immediate dominators by number (a root its own).
    ArenaVector<uint32_t> number(scratch, true);
    ArenaVector<Block*> byNumber(scratch);
    ArenaVector<uint32_t> idom(scratch, true);
    byNumber.PushBack(nullptr);
    auto numberOf = [&](const Block* block) {
        const auto id = static_cast<uint32_t>(block->Id());
        return block->Id() >= 0 && id < number.Size() ? number.At(id) : 0u;
    };
    // Writing the last slot sizes a table to every listed block's id.
    const uint32_t bound = ListedIdBound();
    number[bound > 0 ? bound - 1 : 0] = 0;
    ArenaVector<uint32_t> roots(scratch);
    struct Step {
        Block* block;
        uint32_t next;
    };
    ArenaVector<Step> stack(scratch);
    ArenaVector<uint8_t> seen(scratch, true);
    seen[bound > 0 ? bound - 1 : 0] = 0;
    auto walkFrom = [&](Block* root) {
        seen[static_cast<uint32_t>(root->Id())] = 1;
        stack.PushBack({root, 0});
        while (!stack.Empty()) {
            Step& top = stack.Back();
            if (top.next < top.block->SuccessorCount()) {
                Block* next = successor(top.block, top.next++);
                if (next && !next->IsRemoved() && next->Id() >= 0 && static_cast<uint32_t>(next->Id()) < bound &&
                    !seen.At(static_cast<uint32_t>(next->Id()))) {
                    seen[static_cast<uint32_t>(next->Id())] = 1;
                    stack.PushBack({next, 0});
                }
                continue;
            }
            number[static_cast<uint32_t>(top.block->Id())] = byNumber.Size();
            byNumber.PushBack(top.block);
            stack.PopBack();
        }
        roots.PushBack(numberOf(root));
    };
    // The same roots as the graph's dominators: the entry, then each
    // subroutine entry no earlier walk reached.
    walkFrom(entryBlock_);
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        if (block->IsSubrEntry() && !seen.At(static_cast<uint32_t>(block->Id()))) walkFrom(block);
    const uint32_t count = byNumber.Size();
    idom[count] = 0;
    for (uint32_t root : roots) idom[root] = root;
    // The nearest common dominator; 0 for blocks of separate trees.
    auto intersect = [&](uint32_t a, uint32_t b) {
        while (a != b) {
            for (; a < b; a = idom.At(a))
                if (idom.At(a) == a) return 0u;
            for (; b < a; b = idom.At(b))
                if (idom.At(b) == b) return 0u;
        }
        return a;
    };
    // Iterated to a fixed point in reverse post order (a block's
    // predecessors first); trees of separate roots never meet.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t n = count - 1; n >= 1; --n) {
            if (idom.At(n) == n) continue;
            const Block* block = byNumber.At(n);
            uint32_t found = 0;
            for (uint32_t i = 0; i < block->PredecessorCount(); ++i) {
                const Block* from = predecessor(block, i);
                const uint32_t p = from ? numberOf(from) : 0;
                if (p == 0 || idom.At(p) == 0) continue;
                found = found == 0 ? p : intersect(found, p);
                if (found == 0) break;
            }
            if (found != 0 && found != idom.At(n)) {
                idom[n] = found;
                changed = true;
            }
        }
    }
    // Each block's span in a walk of the dominator tree: a block lies above
    // another exactly when the other's entry falls within its span. A walk
    // up the tree per read would cost the tree's depth, which a long chain
    // of constructs makes the program's length, and this check runs once
    // per construct considered.
    ArenaVector<uint32_t> firstChild(scratch, true);
    ArenaVector<uint32_t> children(scratch, true);
    firstChild[count] = 0;
    children[count] = 0;
    for (uint32_t n = 1; n < count; ++n)
        if (idom.At(n) != 0 && idom.At(n) != n) ++firstChild[idom.At(n)];
    for (uint32_t n = 1, sum = 0; n <= count; ++n) {
        const uint32_t many = firstChild.At(n);
        firstChild[n] = sum;
        sum += many;
    }
    // Children placed so far under each block; in the walk below, the
    // next child to enter.
    ArenaVector<uint32_t> filled(scratch, true);
    filled[count] = 0;
    for (uint32_t n = 1; n < count; ++n)
        if (idom.At(n) != 0 && idom.At(n) != n) {
            const uint32_t parent = idom.At(n);
            children[firstChild.At(parent) + filled.At(parent)++] = n;
        }
    // Entry order from 1 (0: in no tree) and the last entry below each block.
    ArenaVector<uint32_t> entered(scratch, true);
    ArenaVector<uint32_t> lastBelow(scratch, true);
    entered[count] = 0;
    lastBelow[count] = 0;
    uint32_t clock = 0;
    ArenaVector<uint32_t> path(scratch);
    for (uint32_t root : roots) {
        entered[root] = ++clock;
        path.PushBack(root);
        filled[root] = 0;
        while (!path.Empty()) {
            const uint32_t n = path.Back();
            if (filled.At(n) < firstChild.At(n + 1) - firstChild.At(n)) {
                const uint32_t child = children.At(firstChild.At(n) + filled.At(n)++);
                entered[child] = ++clock;
                filled[child] = 0;
                path.PushBack(child);
                continue;
            }
            lastBelow[n] = clock;
            path.PopBack();
        }
    }
    auto dominates = [&](const Block* home, const Block* block) {
        const uint32_t a = numberOf(home);
        const uint32_t b = numberOf(block);
        if (a == 0 || b == 0) return false;
        if (a == b) return true;
        const uint32_t at = entered.At(a);
        return at != 0 && at <= entered.At(b) && entered.At(b) <= lastBelow.At(a);
    };
    // Every reached reader still has its definition above it, as the value
    // form's check asks once the construct is gone.
    for (uint32_t n = 1; n < count; ++n) {
        const Block* block = byNumber.At(n);
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            const bool phi = inst->Opcode() == IrPhi;
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                const IRInst* def = inst->GetOperandDef(i);
                if (!def || !def->GetBlock()) continue;
                if (phi) {
                    const auto way = static_cast<uint32_t>(i - 1);
                    const Block* from = way < block->PredecessorCount() ? predecessor(block, way) : nullptr;
                    if (from && numberOf(from) != 0 && !dominates(def->GetBlock(), from)) return false;
                } else if (def->GetBlock() != block && !dominates(def->GetBlock(), block)) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace sc
