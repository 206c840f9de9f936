#pragma once
// The calls between a shader's functions, for sizing the call stack: each
// function's frame, and the deepest stack a chain of calls from the entry
// function reaches. A chain that can come back to a function still on it
// (recursion) or a call through a register bounds nothing; the stack then
// takes a fixed size and the shader's record says the size is not exact.
#include <cstdint>
#include <map>
#include <set>

namespace sc {

class FuncRegion;
class SCBlock;
class SCCFG;
class SCControlFlowConstruct;
class SCShaderInfo;

class SCCallGraph {
public:
    // Bytes per lane the stack takes when no chain bounds it.
    static constexpr uint64_t kUnboundedDepth = 16000;

    struct Node {
        SCControlFlowConstruct* construct = nullptr;
        FuncRegion* function = nullptr;
        // The other nodes by construct id, one entry per pair.
        std::set<int32_t> callees, callers;
        bool onPath = false, done = false;
        // The deepest stack of a chain starting here, this frame included
        // (bytes per lane).
        uint64_t depth = 0;
    };

    // `lanes`: the wave's lane count, which turns the allocator's vector
    // save counts into dwords.
    SCCallGraph(SCCFG& cfg, uint32_t lanes) : cfg_(cfg), lanes_(lanes) {}

    void Build();
    // The frame of one function: its local and frame areas (each padded
    // where its alignment exceeds `alignment`) and the registers it saves,
    // rounded up to `alignment` (a power of two).
    uint64_t FrameSize(const Node& node, uint32_t alignment) const;
    // Each function's frame instruction at its entry takes its size, times
    // `scale`.
    void SetFrameSizes(uint32_t alignment, uint32_t scale);
    // The deepest stack from the entry function; kUnboundedDepth (and the
    // record's unbounded-stack flag) for recursion or an indirect call.
    uint64_t MaxStackDepth(uint32_t alignment, SCShaderInfo* info);

    // The function the block belongs to (its innermost function region;
    // the main program's for a block in none).
    static FuncRegion* FunctionOf(SCCFG& cfg, const SCBlock* block);

    std::map<int32_t, Node> nodes;
    Node* root = nullptr;
    bool recursion = false;
    bool indirectCall = false;

private:
    Node& NodeOf(FuncRegion* function);

    SCCFG& cfg_;
    uint32_t lanes_;
};

} // namespace sc
