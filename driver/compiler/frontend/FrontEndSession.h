#pragma once

#include "session/CompileSession.h"

#include <cstdint>

namespace sc {

class CFG;
class HwChip;
class HwLimits;
class ILReader;

// What the front end takes from the compiler object beyond the services of
// every layer: the hardware objects, the front-end graph of the current
// stage and the few words of front-end state that outlive one graph.
class FrontEndSession : public CompileSession {
public:
    virtual CFG* GetFrontEndCFG() = 0;
    virtual int32_t NextDescendingId() = 0;
    // Front-end blocks are numbered from one counter per compile, so every
    // block number stays below the count issued.
    virtual int32_t NextBlockNumber() = 0;
    virtual int32_t BlockNumbersIssued() const = 0;
    // Instructions of every kind made in this compile so far; the front
    // end's use counts are rebased by a multiple of it.
    virtual uint32_t InstructionIdsIssued() const = 0;
    // Reads the stage's whole IL program into the stage graph (front-end
    // path) or the machine IR (direct path).
    virtual void ExpandILProgram(ILReader* reader) = 0;

    // The input of a stage-table entry (vertex to domain input); null when
    // the compile has none.
    virtual ShaderInput* StageInput(uint32_t entry) const = 0;

    virtual HwLimits* HardwareObject() const = 0;
    virtual void SetHardwareObject(HwLimits* object) = 0;
    virtual HwChip* ChipObject() const = 0;

    // The program uses only structured flow control (no label or branch).
    virtual bool StructuredFlow() const = 0;
    virtual void SetStructuredFlow(bool on) = 0;
    virtual void* DescriptorCache() const = 0;
    virtual void SetDescriptorCache(void* cache) = 0;

    // Ends the compile with 126 at a front-end construct that has no
    // translation yet, naming its opcode in the control as well as in the
    // error value, whichever route of the translation refuses it.
    [[noreturn]] void RefuseConstruct(int32_t opcode) {
        Control()->frontEndConstruct = opcode;
        Fail(kErrorNotSupported, opcode);
    }

    // Ends the compile with `code` for a program whose structure is broken,
    // naming what is wrong and the instruction (counted from 1 after the
    // version) for the caller; `value` is the error value the code has
    // always carried. The compile ends here, not in the virtual note, so
    // every caller sees a call that never returns.
    [[noreturn]] void RefuseMalformedIL(int32_t code, const char* what, uint32_t instruction, int32_t value) {
        NoteMalformedIL(what, instruction);
        Fail(code, value);
    }
    // Ends the compile as not supported, naming the form that is not built
    // yet for the caller; `value` is the error value (an opcode, say).
    [[noreturn]] void Refuse(const char* what, int32_t value = -1) {
        NoteRefusal(what);
        Fail(kErrorNotSupported, value);
    }

    // The front end checks its graph after every phase: in debug builds,
    // and in a compile that asks for it (the tests' client does).
    bool ChecksGraphs() const { return checksGraphs_; }
    void SetGraphChecks(bool on) { checksGraphs_ = on; }

protected:
    ~FrontEndSession() = default;
    // What the caller reads of a refusal once the compile has ended.
    virtual void NoteMalformedIL(const char* what, uint32_t instruction) = 0;
    virtual void NoteRefusal(const char* what) = 0;

private:
#ifdef NDEBUG
    bool checksGraphs_ = false;
#else
    bool checksGraphs_ = true;
#endif
};

} // namespace sc
