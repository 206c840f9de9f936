// The parental controls object: creation rules of COM, the user's
// restrictions from machine.json, reference counting and interfaces.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

class ParentalControlsTest : public ::testing::Test {
protected:
    // S_OK is required exactly: S_FALSE would mean that the thread was already initialized, and
    // the uninitialized case in the last test could not be reached.
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
    void TearDown() override {
        CoUninitialize();
        // Puts the default file back so that a test's restrictions do not reach the tests after
        // it.
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                         valtor::machine::DefaultMachineJson()));
    }
    // Starts from the default document and replaces one member, so a case does not inherit
    // anything from the case before it.
    static void SetParental(const nlohmann::json& parental) {
        nlohmann::json doc = nlohmann::json::parse(valtor::machine::DefaultMachineJson());
        doc["account"]["parentalControls"] = parental;
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), doc.dump()));
    }
    // The caller owns the one reference returned. On failure the pointer is null, which the tests
    // check before using it.
    static IWindowsParentalControlsCore* Create() {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_WindowsParentalControls, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWindowsParentalControlsCore, &object),
                  S_OK);
        return static_cast<IWindowsParentalControlsCore*>(object);
    }
};

TEST_F(ParentalControlsTest, RestrictionsOfTheCurrentUser) {
    // A missing description and one of the wrong type both mean no restriction, not an error. The
    // value 5 must come back unchanged, with logging on.
    struct Case {
        const char* what;
        nlohmann::json parental;
        DWORD restrictions;
        BOOL logging;
    } cases[] = {
        {"none described", nullptr, WPCFLAG_NO_RESTRICTION, FALSE},
        {"web filter", {{"restrictions", 2}}, WPCFLAG_WEB_FILTERED, FALSE},
        {"hours and logging", {{"restrictions", 5}, {"loggingRequired", true}}, 5, TRUE},
        {"malformed", {{"restrictions", "all"}}, WPCFLAG_NO_RESTRICTION, FALSE},
    };
    for (const Case& c : cases) {
        // The file is written before the object is created, so the object cannot have read the
        // previous case's restrictions.
        SetParental(c.parental);
        IWindowsParentalControlsCore* core = Create();
        ASSERT_NE(core, nullptr);
        IWPCSettings* settings = nullptr;
        ASSERT_EQ(core->GetUserSettings(nullptr, &settings), S_OK) << c.what;
        // Neither 99 nor 2 is an expected value in the cases, so an output left unwritten fails
        // the comparison.
        DWORD restrictions = 99;
        BOOL logging = 2;
        EXPECT_EQ(settings->GetRestrictions(&restrictions), S_OK);
        EXPECT_EQ(settings->IsLoggingRequired(&logging), S_OK);
        EXPECT_EQ(restrictions, c.restrictions) << c.what;
        EXPECT_EQ(logging, c.logging) << c.what;
        SYSTEMTIME changed{};
        EXPECT_EQ(settings->GetLastSettingsChangeTime(&changed), S_OK);
        // The structure starts zeroed, so a time that was not filled in would show year 0.
        EXPECT_GE(changed.wYear, 2020);
        // Both counts must reach 0 on a single release, which shows that neither object keeps a
        // reference to the other.
        EXPECT_EQ(settings->Release(), 0u);
        EXPECT_EQ(core->Release(), 0u);
    }
}

TEST_F(ParentalControlsTest, InterfacesAndReferences) {
    IWindowsParentalControlsCore* core = Create();
    ASSERT_NE(core, nullptr);
    void* unknown = nullptr;
    // This takes the count from 1 to 2; the two releases below must therefore return 1 and then 0.
    ASSERT_EQ(core->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(core));
    void* other = reinterpret_cast<void*>(1);
    // A class id serves as an interface id that the object cannot support.
    EXPECT_EQ(core->QueryInterface(CLSID_WindowsParentalControls, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(core->Release(), 1u);
    // Starts at the opposite value, so the check proves that the call wrote it.
    WPCFLAG_VISIBILITY visibility = WPCFLAG_WPC_HIDDEN;
    EXPECT_EQ(core->GetVisibility(&visibility), S_OK);
    EXPECT_EQ(visibility, WPCFLAG_WPC_VISIBLE);
    IWPCSettings* settings = nullptr;
    // Settings are given for the current user, passed as null in the test above; a user named by
    // SID is refused.
    EXPECT_EQ(core->GetUserSettings(u"S-1-5-21-1-2-3-1001", &settings), E_INVALIDARG);
    EXPECT_EQ(core->GetWebSettings(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(core->Release(), 0u);
}

TEST_F(ParentalControlsTest, CreationFollowsTheRulesOfCom) {
    void* object = reinterpret_cast<void*>(1);
    const GUID unknownClass = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_WindowsParentalControls, nullptr, CLSCTX_INPROC_SERVER, unknownClass, &object),
              E_NOINTERFACE);
    EXPECT_EQ(CoCreateInstance(CLSID_WindowsParentalControls, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    // Undoes the initialization of SetUp to reach the uninitialized state. The call at the end
    // restores it, so that the CoUninitialize of TearDown has its partner.
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_WindowsParentalControls, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

} // namespace
