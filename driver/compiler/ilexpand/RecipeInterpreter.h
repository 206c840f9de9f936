#pragma once

#include "ExpansionInfo.h"
#include "Recipes.h"

#include <cstdint>

namespace sc {

class IRInst;
class VRegInfo;

// Runs the expansion recipe of one IL instruction (RecipeCodes.h): builds
// its operations as front-end instructions at once (front-end mode) or
// collects each and emits it as a machine instruction when the next one
// begins (direct path). Lives for one IL instruction.
class RecipeInterpreter {
public:
    RecipeInterpreter(ExpansionInfo& expansion, const int32_t* recipe);
    void Run();

private:
    static constexpr uint32_t kTemps = 9;
    static constexpr uint32_t kMaxSources = 8;
    static constexpr uint32_t kMaxDepth = 8;
    using Source = ExpansionInfo::Source;

    // Where the interpreter resumes after a sub-recipe; the blocks that were
    // current when the sub-recipe was entered, when it asked to keep them
    // (null: the sub-recipe's blocks stay current).
    struct Frame {
        const int32_t* words;
        uint32_t pc;
        Block* block = nullptr;
        SCBlock* machineBlock = nullptr;
    };

    int32_t Word(uint32_t offset) const;
    void Execute(int32_t code);
    void BeginOperation(int32_t opcode);
    void FinishFrontEndOperation();
    void EmitMachineOperation();
    void ResetOperation();
    void ResetNext();

    void PlaceILDestination();
    void PlaceILSource(uint32_t index);
    void PlaceTemp(uint32_t index);
    void PlaceKillRegister();
    void PlaceLiteral(bool isFloat, uint32_t bits);
    // Moves to the next source position (a destination must come first).
    void AdvanceToSource();

    bool Condition(int32_t condition, int32_t operand);
    void SkipTo(bool elseStops);
    uint32_t OperandWords(uint32_t at) const;
    void EnterTable(Recipes::Table table, uint32_t row, uint32_t index);
    void Enter(const int32_t* words, bool saveBlocks = false);
    VRegInfo* Temp(uint32_t index);

    ExpansionInfo& x_;
    const int32_t* words_;
    uint32_t pc_ = 0;
    bool stop_ = false;
    Frame frames_[kMaxDepth];
    uint32_t depth_ = 0;
    bool conditions_[kMaxDepth * 2];
    uint32_t conditionCount_ = 0;
    VRegInfo* temps_[kTemps] = {};

    // The operation being built.
    int32_t opcode_ = -1;
    IRInst* feInst_ = nullptr;
    int32_t expected_ = 0;
    uint32_t operandPos_ = 0;
    bool clamp_ = false;
    // Direct path: the collected operation.
    VRegInfo* dstValue_ = nullptr;
    uint64_t dstMask_ = 0;
    // The destination is kept even where its mask writes nothing.
    bool dstKept_ = false;
    int32_t dstSlot_ = -1; // the output slot the destination is exported through
    Source sources_[kMaxSources];

    // Modifiers for the next operand.
    uint32_t destIndex_ = 0;
    uint64_t nextSwizzle_;
    uint64_t nextMask_;
    bool nextAbs_ = false;
    bool nextNegate_ = false;
};

} // namespace sc
