// The application profile lookup of driver start-up against the profiles the
// simulated kernel driver keeps under adapter 0's registry key: the candidate
// names in order, what each kind does to the exposed GPU types and the
// exposure mode, and profiles that are missing or malformed.
#include "DriverFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace apitest;

const char* kAdapterKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";
// Version 1.2.3 of the application.
constexpr GR_UINT32 kVersion = (1u << 22) | (2u << 12) | 3u;
const char* kNames[] = {"Game 1.2.3 (Brovel)", "Game 1.2 (Brovel)", "Game 1 (Brovel)", "Game (Brovel)"};

std::string TypedGpu(uint32_t type) {
    return "{\"familyId\": 141, \"revisionId\": 1, \"gpuType\": " + std::to_string(type) + "}";
}

// A profile record under the name (and the executable path, or none).
void SetProfile(const std::string& name, const char* path, const std::vector<uint32_t>& words) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAdapterKey) + "\\" + name).c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, path, 0, REG_BINARY, reinterpret_cast<const BYTE*>(words.data()),
                             static_cast<DWORD>(words.size() * 4)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string ExecutablePath() {
    WCHAR wide[1024] = {};
    const DWORD length = GetModuleFileNameW(nullptr, wide, 1024);
    return std::string(wide, wide + length);
}

std::string ExecutableName() {
    const std::string path = ExecutablePath();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class ApplicationProfileTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ForgetProfiles();
        // Three GPUs of the platform's types 0, 1 and 2.
        UseAdapters({TypedGpu(0), TypedGpu(1), TypedGpu(2)});
        for (size_t n = 0; n < 3; ++n) {
            OfferNewest(n);
        }
    }
    // Later tests of this process ask for profiles too.
    void TearDown() override {
        DriverTest::TearDown();
        ForgetProfiles();
    }
    void ForgetProfiles() {
        for (const char* name : kNames) {
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kAdapterKey) + "\\" + name).c_str());
        }
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kAdapterKey) + "\\" + ExecutableName()).c_str());
    }
    GR_RESULT InitGame() {
        const GR_APPLICATION_INFO app{"Game", kVersion, "Engine", 0, 0};
        return Init(&app);
    }
    // The platform GPU types of the GPUs handed out, in order.
    std::vector<uint32_t> HandedOutTypes() const {
        std::vector<uint32_t> types;
        Gr::Driver* d = Gr::Driver::Instance();
        for (GR_UINT32 i = 0; i < count; ++i) {
            for (uint32_t r = 0; r < d->GpuCount(); ++r) {
                if (d->Gpu(r)->Handle() == gpus[i]) {
                    types.push_back(d->Gpu(r)->properties.gpuType);
                }
            }
        }
        return types;
    }
};

TEST_F(ApplicationProfileTest, EachKindSetsTheExposedTypesAndTheFoundFlag) {
    struct Case {
        uint32_t kind, value;
        uint32_t mask, mode;
        bool found;
        std::vector<uint32_t> handedOut; // the GPU types, in order
    };
    const Case cases[] = {
        {0, 0, 15, 0, false, {0, 1, 2}}, {0, 1, 2, 0, false, {1}}, {0, 3, 15, 0, false, {0, 1, 2}},
        {1, 0, 2, 0, true, {1}},         {2, 7, 4, 0, true, {2}},  {3, 2, 2, 0, true, {1}},
        {3, 3, 15, 1, true, {0}},        {3, 4, 15, 1, true, {0}}, {3, 5, 15, 0, true, {0, 1, 2}},
        {4, 1, 15, 0, true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SetProfile(kNames[0], nullptr, {c.kind, c.value});
        ASSERT_EQ(InitGame(), GR_RESULT_SUCCESS) << c.kind << "/" << c.value;
        const Gr::Driver* d = Gr::Driver::Instance();
        EXPECT_EQ(d->ExposedTypeMask(), c.mask) << c.kind << "/" << c.value;
        EXPECT_EQ(d->ExposureMode(), c.mode) << c.kind << "/" << c.value;
        EXPECT_EQ(d->ProfileFound(), c.found) << c.kind << "/" << c.value;
        EXPECT_EQ(HandedOutTypes(), c.handedOut) << c.kind << "/" << c.value;
        Gr::DllMain(nullptr, 0, nullptr);
    }
}

TEST_F(ApplicationProfileTest, ExposureModeOneHandsOutRecordZeroAlone) {
    SetProfile(kNames[0], nullptr, {3, 3});
    ASSERT_EQ(InitGame(), GR_RESULT_SUCCESS);
    ASSERT_EQ(count, 1u);
    Gr::Driver* d = Gr::Driver::Instance();
    ASSERT_EQ(d->GpuCount(), 3u);
    EXPECT_EQ(gpus[0], d->Gpu(0)->Handle());
    EXPECT_EQ(d->Gpu(0)->properties.gpuType, 0u);
    EXPECT_FALSE(d->IsExposed(1));
    EXPECT_FALSE(d->IsExposed(2));
}

TEST_F(ApplicationProfileTest, TheFirstCandidateNameFoundWins) {
    SetProfile(kNames[3], nullptr, {1, 0});
    SetProfile(kNames[1], nullptr, {2, 0});
    ASSERT_EQ(InitGame(), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::Driver::Instance()->ExposedTypeMask(), 4u);
    Gr::DllMain(nullptr, 0, nullptr);

    // Without application information only the executable's names are
    // tried, the last with the executable's full path.
    ForgetProfiles();
    SetProfile(ExecutableName(), ExecutablePath().c_str(), {1, 0});
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::Driver::Instance()->ExposedTypeMask(), 2u);
    EXPECT_TRUE(Gr::Driver::Instance()->ProfileFound());
}

TEST_F(ApplicationProfileTest, MalformedAndMissingProfilesAreSkipped) {
    // A record too short for its kind and value is no profile: the next
    // name is asked.
    SetProfile(kNames[0], nullptr, {2});
    SetProfile(kNames[2], nullptr, {1, 0});
    ASSERT_EQ(InitGame(), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::Driver::Instance()->ExposedTypeMask(), 2u);
    EXPECT_EQ(count, 1u);
    Gr::DllMain(nullptr, 0, nullptr);

    ForgetProfiles();
    SetProfile(kNames[0], nullptr, {});
    ASSERT_EQ(InitGame(), GR_RESULT_SUCCESS);
    EXPECT_FALSE(Gr::Driver::Instance()->ProfileFound());
    EXPECT_EQ(count, 3u);
    Gr::DllMain(nullptr, 0, nullptr);

    // The lookup is skipped by its setting, whatever the profiles say.
    SetProfile(kNames[0], nullptr, {1, 0});
    SetSetting(0, "#2952566779", "1");
    ASSERT_EQ(InitGame(), GR_RESULT_SUCCESS);
    EXPECT_FALSE(Gr::Driver::Instance()->ProfileFound());
    EXPECT_EQ(count, 3u);
}

} // namespace
