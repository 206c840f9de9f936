#pragma once
// Synthetic programs for the compiler's size sweeps: graphs and instruction
// streams of a chosen size in a few shapes, so that a pass whose cost grows
// faster than its input shows it in at least one of them.
#include <cstdint>

namespace sc {
class MachineSession;
class SCCFG;
} // namespace sc

namespace synthetic {

enum class Shape : int64_t {
    // One block after the other, no branch: the deepest dominator tree.
    StraightLine,
    // If-then-else nested in the then-side of the one before, every fourth a
    // loop: regions and dominators as deep as the program is long.
    DeepNesting,
    // A chain of diamonds, every fourth in a loop: many short blocks, a
    // shallow tree.
    SmallBlocks,
};

const char* ShapeName(Shape shape);

// Fills an empty graph with one function of about `blocks` blocks of the
// shape, regions included; returns the number of blocks made.
uint32_t BuildGraph(sc::SCCFG& cfg, Shape shape, uint32_t blocks);

// What the single-value phi of a group reads.
enum class PhiInput {
    // A move of its own group, defined after it in the block: the value is
    // read on the edge into the block and defined on no path to it, so it is
    // live from the entry down and the live sets grow with the program.
    OwnGroup,
    // The registered result of the group in the block's predecessor (a move
    // at the predecessor's end where it holds no group), as the phis of a
    // compiled program read what their predecessors define.
    Predecessor,
};

// Fills an empty graph with about `instructions` instructions in groups of
// ten (values, moves of them, a single-value phi where the block has one
// predecessor, a combine, a read of its high half, three dead values and a
// registered result): all groups in one block for a straight line, one group
// per block of the shape's graph otherwise. Returns the instructions made.
uint32_t BuildCopyProgram(sc::SCCFG& cfg, Shape shape, uint32_t instructions, PhiInput phiInput = PhiInput::OwnGroup);

// Fills an empty graph with about `instructions` instructions in groups of
// ten that the expansion stages rewrite or pass over: 64-bit add and
// multiply, a 64-bit bit scan, a shift in value-first form, a scalar division
// by a constant, and the moves and adds that feed them. Placed as for
// BuildCopyProgram; returns the instructions made.
uint32_t BuildExpansionProgram(sc::SCCFG& cfg, Shape shape, uint32_t instructions);

// Fills an empty graph with `depth` loops nested in one another after a
// block of eight input values, and about `instructions` instructions spread
// over the loop bodies in groups of four: two adds of the inputs (invariant
// in every loop) and two adds carried round the body's own loop through a
// phi in its header. Returns the instructions made.
uint32_t BuildLoopNest(sc::SCCFG& cfg, uint32_t depth, uint32_t instructions);

} // namespace synthetic
