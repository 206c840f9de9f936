// The power information a device reads from the simulated kernel driver as
// it is finalised: the power mode and feature value, the power features its
// entries offer and the seven power tables, each machine.json power
// description against what the device kept and the escapes it sent.
#include "DeviceFixture.h"
#include "kmt/KmtControl.h"
#include "wddm/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wddmtest;

constexpr uint32_t kGenericCode = 0x2000000;

class DevicePowerTest : public RealDeviceTest {
protected:
    // A device of a GPU whose feature bits are given, on an adapter with the
    // power description; finalised, its result kept.
    void Finalise(uint32_t featureBits, const std::string& power) {
        const std::string gpu =
            R"({"familyId": 141, "revisionId": 1, "featureBits": )" + std::to_string(featureBits) + "}";
        std::string adapter = AdapterJson(gpu, true);
        if (!power.empty()) {
            adapter.insert(adapter.size() - 1, R"(, "power": )" + power);
        }
        ASSERT_EQ(Open({adapter}), ::Platform::Success);
        device = Dev(0);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        firstEscape = KmtEscapeCount();
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        finalized = device->Finalize(finalize);
    }
    // The generic escapes' sub-functions sent while finalising, in order.
    std::vector<uint32_t> PowerRequests() const {
        std::vector<uint32_t> subs;
        for (uint32_t i = firstEscape; i < KmtEscapeCount(); ++i) {
            KmtEscape e{};
            if (KmtGetEscape(i, &e) && e.code == kGenericCode) {
                uint32_t sub = 0;
                std::memcpy(&sub, e.packet + 136, 4);
                subs.push_back(sub);
            }
        }
        return subs;
    }

    Wddm::Device* device = nullptr;
    uint32_t firstEscape = 0;
    ::Platform::Result finalized = ::Platform::ErrorUnknown;
};

const char* kFullPower = R"({"instances": 2, "featureValue": 9,
  "entries": [{"id": 5, "flags": 1}, {"id": 6, "flags": 2}, {"id": 7, "flags": 1}],
  "tables": [[[1, 2, 3]], [[4, 5, 6], [7, 8, 9]], [], [[10, 11, 12]], [[13, 14, 15]],
             [[16, 17, 18], [19, 20, 21]]]})";

TEST_F(DevicePowerTest, AvailablePowerInformationIsReadWhole) {
    Finalise(1, kFullPower);
    ASSERT_EQ(finalized, ::Platform::Success);
    EXPECT_EQ(device->PowerMode(), Wddm::Device::PowerModeAvailable);
    EXPECT_EQ(device->PowerFeatureValue(), 9u);
    EXPECT_EQ(device->PowerFeatures(), 0x5u) << "the second entry offers both features";
    const std::vector<uint32_t> expected = {0x110001, 0x110052, 0x110059, 0x130035, 0x130035, 0x11004C,
                                            0x11004C, 0x11004C, 0x11004C, 0x11004C, 0x11004C, 0x11004C};
    EXPECT_EQ(PowerRequests(), expected) << "the entry walk ends at the entry that offers both";

    const uint32_t counts[] = {1, 2, 0, 1, 1, 2, 2};
    for (uint32_t t = 0; t < Wddm::Device::PowerTableCount; ++t) {
        EXPECT_EQ(device->GetPowerTable(t).count, counts[t]) << "table " << t;
    }
    EXPECT_EQ(device->GetPowerTable(1).entries[1][0], 7u);
    EXPECT_EQ(device->GetPowerTable(1).entries[1][2], 9u);
    EXPECT_EQ(device->GetPowerTable(5).entries[0][1], 17u);
    EXPECT_EQ(device->GetPowerTable(5).entries[0][2], 0u) << "the first kind-6 table is marked 0";
    EXPECT_EQ(device->GetPowerTable(6).entries[0][2], 1u) << "the second one 1";
    EXPECT_EQ(device->GetPowerTable(6).entries[1][2], 21u);
}

TEST_F(DevicePowerTest, WhatTheKernelDriverDoesNotKeepLeavesNothingRead) {
    struct Case {
        const char* name;
        uint32_t featureBits;
        const char* power;
        std::vector<uint32_t> requests;
    } cases[] = {
        {"the GPU offers no power feature", 0, kFullPower, {}},
        {"no power instances", 1, R"({"instances": 0})", {0x110001}},
        {"no power description at all", 1, "", {0x110001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Finalise(c.featureBits, c.power);
        EXPECT_EQ(finalized, ::Platform::Success);
        EXPECT_EQ(device->PowerMode(), Wddm::Device::PowerModeNone);
        EXPECT_EQ(device->PowerFeatureValue(), 0u);
        EXPECT_EQ(PowerRequests(), c.requests);
        for (uint32_t t = 0; t < Wddm::Device::PowerTableCount; ++t) {
            EXPECT_EQ(device->GetPowerTable(t).count, 0u);
        }
        TearDown();
    }
}

// A refused table ends the reading: it and every later one stay empty, and
// the device's finalisation reports it.
TEST_F(DevicePowerTest, ARefusedTableEndsTheTablesAndFailsFinalisation) {
    Finalise(1, R"({"instances": 1, "refuseTable": 3, "entries": [{"id": 1, "flags": 1}],
                    "tables": [[[1, 1, 1]], [[2, 2, 2]], [[3, 3, 3]], [[4, 4, 4]]]})");
    EXPECT_EQ(finalized, ::Platform::ErrorUnknown);
    EXPECT_EQ(device->PowerFeatures(), 0x1u) << "an entry offering the basic feature only";
    EXPECT_EQ(device->GetPowerTable(0).count, 1u);
    EXPECT_EQ(device->GetPowerTable(1).count, 1u);
    for (uint32_t t = 2; t < Wddm::Device::PowerTableCount; ++t) {
        EXPECT_EQ(device->GetPowerTable(t).count, 0u) << "table " << t;
    }
    const std::vector<uint32_t> expected = {0x110001, 0x110052, 0x110059, 0x130035, 0x11004C, 0x11004C, 0x11004C};
    EXPECT_EQ(PowerRequests(), expected);
}

// A table of more entries than a record holds keeps its first six; so does
// an entry list longer than the room asked for.
TEST_F(DevicePowerTest, LongRepliesKeepWhatARecordHolds) {
    std::string rows;
    for (int i = 0; i < 8; ++i) {
        rows += (i ? ", [" : "[") + std::to_string(i) + ", 0, 0]";
    }
    std::string entries;
    for (int i = 0; i < 8; ++i) {
        entries += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(i + 1) + R"(, "flags": 0})";
    }
    Finalise(1, R"({"instances": 1, "entries": [)" + entries + R"(], "tables": [[)" + rows + "]]}");
    ASSERT_EQ(finalized, ::Platform::Success);
    EXPECT_EQ(device->GetPowerTable(0).count, 6u);
    EXPECT_EQ(device->GetPowerTable(0).entries[5][0], 5u);
    EXPECT_EQ(device->PowerFeatures(), 0u);
    const std::vector<uint32_t> requests = PowerRequests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 0x130035u), 6) << "six entries asked about";
}

} // namespace
