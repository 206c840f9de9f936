#pragma once
// Runs straight-line machine IR for one lane, so a test can check that an
// expansion computes what the instruction it replaced meant. Inputs are
// physical vector registers (kind 1); every opcode it runs has its meaning
// in the opcode-meaning table, and an opcode it does not know fails the run.
#include "SCCFG.h"
#include "SCOperand.h"

#include <cstdint>
#include <map>
#include <string>

namespace sc {

class SCEvaluator {
public:
    // Input register n (kind 1) holds the value, dword n the low dword.
    void SetRegister(int32_t n, uint64_t value);
    // Runs the blocks in layout order; false (with Error()) on an opcode or
    // operand it cannot run.
    bool Run(SCCFG& cfg);
    // The value an operand holds after the run (its low `size` bytes).
    uint64_t Value(const SCOperand* op) const;
    const std::string& Error() const { return error_; }

    // Whether the evaluator knows the opcode's meaning.
    static bool Knows(uint32_t opcode);

private:
    bool Read(const SCInst& inst, uint32_t slot, uint64_t& value);
    bool Exec(const SCInst& inst);
    void Write(const SCOperand* op, uint64_t value);

    std::map<int32_t, uint32_t> registers_;
    std::map<const SCOperand*, uint64_t> values_;
    std::string error_;
};

// An input operand: physical vector register n of the size.
SCOperand* InputRegister(MachineSession& compiler, int32_t n, uint16_t size);

} // namespace sc
