// The test main gives a test process one machine root, and CTest runs each
// test in a process of its own; run whole, a binary's tests share the root.
// Before each test the product's state in it goes back to a new root's: its
// registry keys, the files its peers write (the overlay program's pictures
// and log, the chat client stand-in's log) and the machine description, so
// no test sees what an earlier one left.
#include <gtest/gtest.h>

#include <windows.h>

#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"

namespace {

class NewRootPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx");
        for (const char* folder : {"qvxow", "chatclient"}) valtor::test::EmptyFolderInRoot(folder);
        valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), valtor::machine::DefaultMachineJson());
    }
};

// Appended before the test main runs the tests; the listener list owns it.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new NewRootPerTest);
    return true;
}();

} // namespace
