#pragma once

#include "CompilerInterface.h"
#include "support/ArenaHost.h"

#include <cstdint>

namespace sc {

class Arena;
class CompileSession;

// Survives the restarts of one compile.
struct CompileControl {
    CompileSession* owner;
    uint8_t restart;
    uint8_t initialised;
    uint32_t modeFlags;
    uint32_t restartCount;
    // The front-end opcode of the construct that moved the compile to the
    // front-end path (-1: none did), named when that path ends unsupported.
    int32_t frontEndConstruct;
};

enum CompileMode : uint32_t {
    kModeCallInlining = 1,
    kModeFrontEnd = 2,
    kModeIfSplit = 4,
    kModeReservedRegisters = 8,
};

// The compiler object's services that every layer uses while it compiles one
// stage: its arenas, error unwinding, the stage being compiled, its option
// set and its counters. The layers take this interface (or one of theirs
// that extends it) instead of the compiler object, so none of them depends
// on the object that drives them.
class CompileSession : public ArenaHost {
public:
    // Internal error codes (MapCompilerResult turns them into results).
    static constexpr int32_t kErrorNone = 0;
    static constexpr int32_t kErrorGeneric = 1;
    static constexpr int32_t kErrorNoConstantRegister = 10;
    static constexpr int32_t kErrorNoTarget = 12;
    // An IL construct the expansion cannot accept (an else, endif or endloop
    // without its opening instruction, ...).
    static constexpr int32_t kErrorUnsupportedConstruct = 13;
    // A stage that must export a position exports none.
    static constexpr int32_t kErrorNoPositionExport = 17;
    static constexpr int32_t kErrorUndeclaredLiteral = 25;
    // Internal errors of the IL reader (the value is the label or macro number).
    static constexpr int32_t kErrorUnknownFunction = 26;
    static constexpr int32_t kErrorDuplicateFunction = 27;
    static constexpr int32_t kErrorMacro = 28;
    // A token stream that is truncated or not well formed (the value is the
    // word position where reading stopped).
    static constexpr int32_t kErrorMalformedIL = 125;
    // A compile that reaches a stage of the compiler that does not exist yet.
    static constexpr int32_t kErrorNotSupported = 126;

    static constexpr uint32_t kArenaCount = 10;
    static constexpr uint32_t kArenaMachineIR = 1;
    static constexpr uint32_t kArenaScratch = 2;
    static constexpr uint32_t kArenaPacking = 3;
    static constexpr uint32_t kArenaFrontEnd = 6;
    static constexpr uint32_t kArenaTranslation = 7;
    // The front-end graph's blocks, apart from what else the front end
    // makes, so that walks over many blocks read one dense stretch rather
    // than blocks spaced out by their instructions and edge lists.
    static constexpr uint32_t kArenaFrontEndBlocks = 8;
    // The rest of each front-end block (its details, entry and exit markers,
    // predecessor list and kind data) in creation order, apart from the
    // instructions, so a walk over the block list reads them as one stream.
    static constexpr uint32_t kArenaFrontEndDetails = 9;

    virtual void SetError(int32_t code, int32_t value) = 0;

    // The arena at `index`, created when missing.
    virtual Arena* EnsureArena(uint32_t index) = 0;

    virtual uint32_t Family() const = 0;
    virtual uint32_t CurrentStage() const = 0;
    virtual void SetCurrentStage(uint32_t stage) = 0;
    virtual bool MultiStage() const = 0;
    virtual ShaderInput* CurrentInput() const = 0;
    virtual ShaderOutput* StageOutput(uint32_t entry) const = 0;
    // Bits 0 and 1 of the current stage's compile-parameter flags: debug
    // information; no copy propagation, entry registers reserved in pairs.
    // (The 16-bit data fallback is the program's own global flag.)
    virtual bool StageFlagBit0() const = 0;
    virtual bool StageFlagBit1() const = 0;

    // Options of the current stage.
    virtual bool TestOption(uint32_t option) const = 0;

    // Compile control.
    virtual CompileControl* Control() const = 0;
    // Restarts a direct-path compile once on the front-end path; `construct`
    // is the front-end opcode that needs it.
    virtual void RequireFrontEndMode(int32_t construct = -1) = 0;
    // Clears a mode flag, counts a restart and unwinds; nothing when already
    // clear.
    virtual void RequestRestartWithoutMode(uint32_t flag) = 0;
    // Sets a mode flag, counts a restart and unwinds; nothing when already set.
    virtual void RequestRestartWithMode(uint32_t flag) = 0;
    // The largest per-block count the front end's instruction-motion step
    // recorded; the register allocator's first restart depends on it.
    virtual uint32_t FrontEndMotionFigure() const = 0;

    // Counters.
    virtual uint32_t NextInstructionId() = 0;
    virtual uint32_t& RegisterCounter(uint32_t kind) = 0;
    // Identity of each front-end register, and the numbers front-end
    // temporaries keep in the output.
    virtual int32_t NextRegisterId() = 0;
    virtual int32_t NextTemporaryNumber() = 0;

protected:
    ~CompileSession() = default;
};

} // namespace sc
