// The display library stand-in as a program loads it by name: adapters come
// from machine.json, features not simulated answer "not supported", and a
// build without an export really lacks it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "machine/MachineRoot.h"
#include "oxl/oxl.h"
#include "testsupport/TestSupport.h"

namespace {

typedef int (*CreateFn)(OXL_MAIN_MALLOC_CALLBACK, int, void**, int);
typedef int (*ContextFn)(void*);
typedef int (*CountFn)(void*, int*);
typedef int (*InfoFn)(void*, int, int*, void**);
typedef int (*EventFn)(void*, int, int, int, HANDLE);
typedef int (*RaiseFn)(int);

void* Alloc(int size) { return std::malloc(static_cast<size_t>(size)); }

const char kTwoGpus[] = R"({"driver":{"version":"26.12.1","registryPath":"{4d36e968-e325-11ce-bfc1-08002be10318}\\0001"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3,"device":0,"function":0},
          {"name":"Valtor A","vendorId":7861,"bus":3,"device":0,"function":1}],"displays":[]})";
const char kNoGpu[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},"gpus":[],"displays":[]})";

class DisplayLib : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"vkqoxlxx.dll");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module_, name));
  }
  void* Create() {
    void* ctx = nullptr;
    EXPECT_EQ(Get<CreateFn>("OXL2_Main_ControlX2_Create")(Alloc, 1, &ctx, 1), OXL_OK);
    return ctx;
  }
  void Destroy(void* ctx) { Get<ContextFn>("OXL2_Main_Control_Destroy")(ctx); }
  HMODULE module_ = nullptr;
};

TEST_F(DisplayLib, AdapterRecordsFollowMachineJson) {
  ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
  void* ctx = Create();
  int n = 0;
  ASSERT_EQ(Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &n), OXL_OK);
  EXPECT_EQ(n, 2);
  void* records = nullptr;
  int count = 0;
  ASSERT_EQ(Get<InfoFn>("OXL2_Adapter_AdapterInfoX3_Get")(ctx, -1, &count, &records), OXL_OK);
  ASSERT_EQ(count, 2);
  auto* r = static_cast<OxlAdapterRecord*>(records);
  EXPECT_EQ(r[1].size, 1572);
  EXPECT_EQ(r[1].adapterIndex, 1);
  EXPECT_EQ(r[1].bus, 3);
  EXPECT_EQ(r[1].function, 1);
  EXPECT_STREQ(r[0].adapterName, "Valtor A");
  EXPECT_STREQ(r[0].driverPathExtension, "{4d36e968-e325-11ce-bfc1-08002be10318}\\0001");
  std::free(records);
  records = nullptr;
  EXPECT_EQ(Get<InfoFn>("OXL2_Adapter_AdapterInfoX3_Get")(ctx, 2, &count, &records), OXL_ERR_INVALID_ADAPTER_INDEX);
  EXPECT_EQ(records, nullptr);
  Destroy(ctx);
}

TEST_F(DisplayLib, NoGpuGivesNoRecordsAndRefreshSeesChanges) {
  ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kNoGpu));
  void* ctx = Create();
  int n = -1;
  Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &n);
  EXPECT_EQ(n, 0);
  ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
  ASSERT_EQ(Get<ContextFn>("OXL2_Main_Control_Refresh")(ctx), OXL_OK);
  Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &n);
  EXPECT_EQ(n, 2);
  Destroy(ctx);
}

TEST_F(DisplayLib, MalformedMachineJsonFailsContextCreation) {
  ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), "{ not json"));
  void* ctx = nullptr;
  EXPECT_EQ(Get<CreateFn>("OXL2_Main_ControlX2_Create")(Alloc, 1, &ctx, 1), OXL_ERR);
  EXPECT_EQ(ctx, nullptr);
  // A stale or foreign context is refused rather than dereferenced.
  int n = 0;
  EXPECT_EQ(Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(&n, &n), OXL_ERR);
}

TEST_F(DisplayLib, FeaturesNotSimulatedAnswerNotSupported) {
  ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
  void* ctx = Create();
  for (const char* name : {"OXL2_Display_EdidData_Get", "OXL2_Clockvane6_StateEx_Get", "OXL2_FPS_Settings_Get",
                           "OXL2_New_QueryPMLogData_Get"}) {
    auto fn = Get<ContextFn>(name);
    ASSERT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn(ctx), OXL_ERR_NOT_SUPPORTED) << name;
  }
  Destroy(ctx);
}

TEST_F(DisplayLib, RegisteredDriverEventIsSignalledByTheSimulation) {
  void* ctx = Create();
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(Get<EventFn>("OXL2_RegisterEventX2")(ctx, -1, 2, 10, e), OXL_OK);
  EXPECT_EQ(Get<RaiseFn>("OXLSim_RaiseEvent")(10), 1);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(Get<EventFn>("OXL2_UnRegisterEventX2")(ctx, -1, 2, 10, e), OXL_OK);
  EXPECT_EQ(Get<RaiseFn>("OXLSim_RaiseEvent")(10), 0);
  EXPECT_EQ(Get<EventFn>("OXL2_UnRegisterEventX2")(ctx, -1, 2, 10, e), OXL_ERR_INVALID_PARAM);
  CloseHandle(e);
  Destroy(ctx);
}

TEST(DisplayLibMissingExport, LacksOnlyTheOmittedEntryPoint) {
  std::string path = (valtor::test::BinDir() / "displaylib-missing-export" / "libvkqoxlxx.so").string();
  HMODULE m = LoadLibraryA(path.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddress(m, "OXL2_Display_EdidData_Get"), nullptr);
  EXPECT_NE(GetProcAddress(m, "OXL2_Display_YKDRecords_Get"), nullptr);
  FreeLibrary(m);
}

}  // namespace
