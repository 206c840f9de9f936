#pragma once
// A test fixture whose tests may replace machine.json; the default one is
// put back afterwards so later tests of the same process see it.
#include <gtest/gtest.h>

#include <string>

#include "machine/MachineRoot.h"

namespace systemtest {

class MachineJsonTest : public ::testing::Test {
protected:
    void TearDown() override { Write(std::string(valtor::machine::DefaultMachineJson())); }
    static void Write(const std::string& json) {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), json));
    }
};

} // namespace systemtest
