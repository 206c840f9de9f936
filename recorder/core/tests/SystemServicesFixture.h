#pragma once
// Tests of the system services run against the installed display library
// stand-in over a machine.json of their own; each case starts from fresh
// singletons and a library that re-reads the machine.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/tests/TestRegistry.h"
#include "machine/MachineRoot.h"

namespace recordertest {

class SystemServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRecorderKeys();
        RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\Qk");
        if (!Core::DisplayLibrary::IsBound()) {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
    }
    void TearDown() override { Core::ServiceLocator::Teardown(); }

    // Describes the machine and starts over with new system services.
    Core::SystemServices* Machine(const std::string& json) {
        Core::ServiceLocator::Teardown();
        EXPECT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), json));
        Core::DisplayLibrary::SetDirty();
        return Core::ServiceLocator::GetSystemServices();
    }
};

} // namespace recordertest
