#pragma once
// A compiler object with its two arenas, a target and a graph, and small
// builders for the machine-IR tests.
#include "IRContext.h"
#include "support/Arena.h"
#include "tools/FakeClient.h"
#include "CFRegion.h"
#include "support/PointerHashMap.h"
#include "core/Compiler.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCTargetInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace sc {

class IRTestHarness {
public:
    // Chip numbers of compiler families 1, 4 and 7.
    static constexpr uint32_t kChipFamily1 = 11;
    static constexpr uint32_t kChipFamily4 = 14;
    static constexpr uint32_t kChipFamily7 = 16;

    explicit IRTestHarness(uint32_t chip = kChipFamily7);
    ~IRTestHarness();
    IRTestHarness(const IRTestHarness&) = delete;
    IRTestHarness& operator=(const IRTestHarness&) = delete;

    Compiler& compiler() { return *compiler_; }
    SCCFG& cfg() { return *compiler_->MachineCFG(); }
    FakeClient& client() { return client_; }

    // An instruction of the opcode with a fresh temporary destination.
    SCInst* Def(uint32_t opcode, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4);
    // Appends an instruction to a block.
    SCInst* Add(SCBlock* block, SCInst* inst);
    // A graph of n blocks in one function: block 0 is the entry, block n-1 the
    // exit; edges are given as (from, to) pairs.
    std::vector<SCBlock*> Graph(size_t n, const std::vector<std::pair<int, int>>& edges);

private:
    FakeClient client_;
    Compiler* compiler_;
};

// One line per instruction, blocks introduced by their id, for stating the
// expected IR of a test.
std::string DumpIR(SCCFG& cfg);
std::string DumpInst(const SCInst& inst);

} // namespace sc
