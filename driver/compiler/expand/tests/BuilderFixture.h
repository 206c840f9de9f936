#pragma once
// The fixture of the builder tables: one block, values to feed the builders
// with, and the listing of what a builder made after its destination.
#include "IRTestHarness.h"

#include <gtest/gtest.h>
#include <string>

namespace sc {

class BuilderFixture : public ::testing::Test {
protected:
    BuilderFixture() : block(h.Graph(1, {})[0]) {}
    SCInst* Value() {
        SCInst* inst = h.Add(block, h.Def(824));
        inst->SetSrcImmed(0, 1);
        return inst;
    }
    MachineSession& c() { return h.compiler(); }
    static std::string Sources(const SCInst* inst) {
        const std::string dump = DumpInst(*inst);
        return dump.substr(dump.find('='));
    }

    IRTestHarness h;
    SCBlock* block;
};

} // namespace sc
