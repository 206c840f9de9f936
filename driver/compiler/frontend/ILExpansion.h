#pragma once

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Block;
class CFG;
class FrontEndSession;
class ILReader;
class IRInst;
class VRegInfo;

// Reads a stage's whole IL program through the reader and builds the
// front-end graph of the compiler's current CFG: structured blocks for ifs
// and while loops, one front-end instruction per arithmetic IL instruction,
// and the literal registers of the program's literal declarations.
//
// An IL instruction the front end cannot express yet ends the compile with
// "not supported" (internal 126, the IL opcode as value) rather than being
// dropped, so a partially built graph never reaches a later stage.
class ILExpansion {
public:
    ILExpansion(ILReader* reader, FrontEndSession* compiler);

    void Run();

    // Front-end opcode of an arithmetic IL opcode; -1 when there is none.
    static int32_t FrontEndOpcode(uint32_t ilOpcode);

private:
    enum class ConstructKind : uint8_t { kIf, kLoop };
    struct Construct {
        ConstructKind kind;
        Block* header;
        Block* footer;
        Block* post; // loops: where breaks lead
        bool elseSeen;
    };

    [[noreturn]] void NotSupported() const;
    [[noreturn]] void Malformed() const;

    void Expand();
    void ExpandArithmetic(int32_t opcode);
    void DeclareLiteral();
    void OpenIf(uint32_t ilOpcode);
    void Else();
    void EndIf();
    void OpenLoop();
    void EndLoop();
    void BreakOrContinue(bool isBreak);

    // Register type of an IL operand in the current stage.
    int32_t FrontEndType(uint32_t ilType) const;
    // Operand decoding: the register, number and component word of the
    // operand at `words`; modifiers the front end cannot express yet end the
    // compile as not supported.
    void DecodeDestination(const uint32_t* words, IRInst* inst);
    void DecodeSource(const uint32_t* words, IRInst* inst, int32_t index);
    void BindSource(IRInst* inst, int32_t index);
    // The condition instruction of an if on `source`'s first component being
    // zero (`zero`) or not.
    IRInst* ZeroTest(IRInst* source, uint32_t sourceIndex, bool zero);

    // Starts a new block after the current one; `linked` gives it an edge
    // from the current block.
    Block* StartBlock(bool linked);
    Construct* InnermostLoop();

    ILReader* reader_;
    FrontEndSession* compiler_;
    CFG* cfg_;
    Block* current_ = nullptr;
    ArenaVector<Construct*> constructs_;
    ArenaVector<VRegInfo*> literals_;
};

// Builds the current stage's front-end graph from its IL program.
void ExpandILProgram(ILReader* reader, FrontEndSession* compiler);

} // namespace sc
