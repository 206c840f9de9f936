/*
 * Turns the calls found in the control-flow graph into stack sizes. Build makes the nodes and
 * edges from blocks that end in a call, and both the frame sizing and the depth walk work on those
 * nodes, so it has to run first. FrameSize is the shared measure: SetFrameSizes writes it, scaled,
 * into the frame instructions, while MaxStackDepth adds it up unscaled along call chains from the
 * root. A call without a known callee, or a cycle met on the walk, replaces the sum with a fixed
 * depth.
 */
#include "SCCallGraph.h"

#include "CFRegion.h"
#include "ObjectDescriptor.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOpcodes.h"
#include "SCShaderInfo.h"

#include <utility>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpFrame = 318;
constexpr uint32_t kFrameAllocate = 1;

// The mask works only for a power of two: 52 with alignment 16 gives 67 & ~15 = 64, and 0 stays 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

} // namespace

FuncRegion* SCCallGraph::FunctionOf(SCCFG& cfg, const SCBlock* block) {
    for (CFRegion* r = block->region; r != nullptr; r = r->parent)
        if (r->IsFunc()) return static_cast<FuncRegion*>(r);
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (f->mainMarker) return f;
    return nullptr;
}

SCCallGraph::Node& SCCallGraph::NodeOf(FuncRegion* function) {
    // Creates the node on first use, so the construct must not be null. The map keeps references
    // valid across later insertions, which Build needs while it holds the caller and adds the
    // callee.
    Node& node = nodes[function->construct->id];
    node.construct = function->construct;
    node.function = function;
    if (function->mainMarker) root = &node;
    return node;
}

void SCCallGraph::Build() {
    indirectCall = false;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        FuncRegion* function = FunctionOf(cfg_, b);
        if (function == nullptr || function->construct == nullptr) continue;
        const SCInst* last = b->LastInst();
        if (last != nullptr && last->opcode == SCOpCallBlock) {
            Node& caller = NodeOf(function);
            FuncRegion* callee = cfg_.FunctionCalledBy(last);
            if (callee == nullptr || callee->construct == nullptr) {
                // Set even when the entry function cannot reach this caller; one such call makes
                // the whole depth unbounded.
                indirectCall = true;
                continue;
            }
            Node& called = NodeOf(callee);
            caller.callees.insert(called.construct->id);
            called.callers.insert(caller.construct->id);
        } else if (function->mainMarker && function->header == b) {
            // A main function that calls nothing still needs a node, or there would be no root and
            // its own frame would count as 0.
            NodeOf(function);
        }
    }
}

uint64_t SCCallGraph::FrameSize(const Node& node, uint32_t alignment) const {
    const SCControlFlowConstruct& u = *node.construct;
    uint64_t s = 0;
    if (u.localArea != nullptr && u.localArea->size != 0) {
        s = u.localArea->size;
        if (alignment < u.localArea->alignment) s += u.localArea->alignment - alignment - 1;
    }
    if (u.frameArea != nullptr && u.frameArea->size != 0) {
        s += u.frameArea->size;
        if (alignment < u.frameArea->alignment) s += u.frameArea->alignment - alignment - 1;
    }
    const uint32_t* c = u.frameCounters;
    const int64_t lanes = lanes_ == 0 ? 1 : lanes_;
    // Lane counts become dwords: c[2] is rounded up and c[3] down before they are subtracted. With
    // 64 lanes and c = {10, 4, 70, 0} this is 2 - 0 + 6 = 8 dwords, or 32 bytes.
    const int64_t dwords = (static_cast<int64_t>(c[2]) + lanes - 1) / lanes - static_cast<int64_t>(c[3]) / lanes +
                           (static_cast<int64_t>(c[0]) - static_cast<int64_t>(c[1]));
    // A negative difference counts as nothing saved, so it cannot wrap in the unsigned sum.
    const uint64_t saved = dwords > 0 ? static_cast<uint64_t>(dwords) * 4 : 0;
    return AlignUp(saved + s, alignment);
}

void SCCallGraph::SetFrameSizes(uint32_t alignment, uint32_t scale) {
    for (auto& [id, node] : nodes) {
        if (node.function == nullptr) continue;
        const uint64_t size = uint64_t{scale} * FrameSize(node, alignment);
        const ObjectDescriptor* frame = node.construct->frameArea;
        const uint32_t tag = frame != nullptr && frame->alignment > alignment ? frame->alignment : alignment;
        for (SCInst* inst = node.function->header->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            auto* x = inst->opcode == kOpFrame ? static_cast<SCInstInternalStack*>(inst) : nullptr;
            if (x == nullptr || x->stackArgA != kFrameAllocate) continue;
            x->SetSrcImmed64(1, size);
            x->stackArgB = tag;
        }
    }
}

uint64_t SCCallGraph::MaxStackDepth(uint32_t alignment, SCShaderInfo* info) {
    if (root != nullptr) {
        // The walk keeps each node's place in its callee set; a callee
        // pushed is met again once it is done.
        std::vector<std::pair<Node*, std::set<int32_t>::const_iterator>> stack;
        root->onPath = true;
        stack.emplace_back(root, root->callees.begin());
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == node->callees.end()) {
                uint64_t deepest = 0;
                for (int32_t id : node->callees) {
                    const Node& k = nodes[id];
                    // Only a callee still on the path is left out, since its depth is not final.
                    // Callees of depth 64 and 48 under a frame of 32 give 96.
                    if (!k.onPath && k.depth > deepest) deepest = k.depth;
                }
                node->depth = deepest + FrameSize(*node, alignment);
                node->done = true;
                node->onPath = false;
                stack.pop_back();
                continue;
            }
            Node& k = nodes[*next];
            if (k.done) {
                ++next;
            } else if (k.onPath) {
                recursion = true;
                ++next;
            } else {
                k.onPath = true;
                // Pushing may move the vector's storage, so node and next must not be used after
                // this.
                stack.emplace_back(&k, k.callees.begin());
            }
        }
    }
    if (!indirectCall && !recursion) return root != nullptr ? root->depth : 0;
    if (info != nullptr) info->unboundedStack = 1;
    return kUnboundedDepth;
}

} // namespace sc
