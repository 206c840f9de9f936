#include "FakeIcd.h"
#include "gr/GrLoader.h"

#include <windows.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Owns a copy of the text, so the checks do not depend on the driver's pointer after the callback
// returns.
struct HostMessage {
    GR_ENUM code;
    std::string text;
};
// Global because the callback's signature has no user pointer through which a test could pass its
// own list.
std::vector<HostMessage> g_hostMessages;
void HostMessageCallback(GR_ENUM, GR_ENUM, GR_BASE_OBJECT, GR_UINT64, GR_ENUM code, const GR_CHAR* text) {
    g_hostMessages.push_back({code, text});
}
void* HostAlloc(GR_SIZE, GR_SIZE, GR_ENUM) { return nullptr; }
void HostFree(void*) {}

class LoaderTest : public ::testing::Test {
protected:
    // The test keeps the driver loaded, so its records outlive the loader's
    // own reference.
    void SetUp() override {
        g_hostMessages.clear();
        // Shutdown leaves recorded messages in place, so without this the counts would include
        // those of earlier tests.
        grLoaderClearMessages();
        // The u prefix gives 16-bit characters, the width the loader also uses when it calls
        // LoadLibraryW.
        fake = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"grfakeicd.dll"));
        ASSERT_NE(fake, nullptr);
    }
    void TearDown() override {
        // Shutdown comes first because it calls the driver's DllMain. That detach also resets the
        // driver's init counter, so the next test can initialise even if the library stays mapped.
        grLoaderShutdown();
        FreeLibrary(fake);
    }

    // With the defaults the driver still receives a callback record, which the loader fills with
    // its own recorder and null allocators. When initialisation fails, count and gpus keep their
    // earlier values.
    GR_RESULT Init(const GR_APPLICATION_INFO* app = nullptr, const GR_HOST_CALLBACKS* callbacks = nullptr) {
        return grLoaderInitDriver("grfakeicd.dll", app, callbacks, &count, gpus);
    }
    FakeIcdState* State() {
        // Looks the export up through the fixture's own handle, so it still works after
        // grLoaderShutdown has dropped the loader's reference.
        auto f = reinterpret_cast<PFN_FakeIcdState>(reinterpret_cast<void*>(GetProcAddress(fake, "FakeIcdStateOf")));
        return f();
    }

    HMODULE fake = nullptr;

    GR_UINT32 count = 0;
    // Starts out null, so a test can tell which entries the loader wrote.
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
};

TEST_F(LoaderTest, InitHandsTheRecordsToTheDriverAndReturnsItsGpus) {
    const GR_APPLICATION_INFO app{"Game", GrMakeVersion(1, 2, 3), "Engine", 5, GrMakeVersion(1, 0, 0)};
    const GR_HOST_CALLBACKS callbacks{&HostMessageCallback, &HostAlloc, &HostFree};
    ASSERT_EQ(Init(&app, &callbacks), GR_RESULT_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(gpus[1]), 0x2000u);
    // The driver reported two GPUs and the loader copies just that many entries, so the third
    // keeps the fixture's null.
    EXPECT_EQ(gpus[2], nullptr);
    EXPECT_EQ(grLoaderInterfaceVersion(), GR_API_VERSION);

    FakeIcdState* s = State();
    ASSERT_TRUE(s->appInfoGiven);
    EXPECT_STREQ(s->appInfo.pAppName, "Game");
    // The version packs major, minor and patch into one word: 4194304 + 8192 + 3 = 4202499 for
    // 1.2.3.
    EXPECT_EQ(s->appInfo.appVersion, (1u << 22) | (2u << 12) | 3u);
    EXPECT_EQ(s->callbacks.pfnAlloc, &HostAlloc);
    EXPECT_EQ(s->callbacks.pfnFree, &HostFree);
    // The loader's recorder stands in front of the host's callback.
    EXPECT_NE(s->callbacks.pfnMessage, &HostMessageCallback);

    // The driver sends its message from inside IcdInit, so it is already recorded when Init
    // returns.
    ASSERT_EQ(grLoaderMessageCount(), 1u);
    GR_LOADER_MESSAGE m{};
    ASSERT_TRUE(grLoaderGetMessage(0, &m));
    EXPECT_EQ(m.severity, static_cast<GR_ENUM>(GR_DBG_MSG_WARNING));
    EXPECT_EQ(m.validationLevel, static_cast<GR_ENUM>(GR_VALIDATION_LEVEL_0));
    EXPECT_EQ(m.location, 7u);
    EXPECT_EQ(m.msgCode, 530u);
    EXPECT_STREQ(m.text, "fake driver up");
    // Index 1 equals the number of messages, the first value out of range.
    EXPECT_FALSE(grLoaderGetMessage(1, &m));
    // Recording does not swallow the message: the host's callback receives it too.
    ASSERT_EQ(g_hostMessages.size(), 1u);
    EXPECT_EQ(g_hostMessages[0].text, "fake driver up");
}

TEST_F(LoaderTest, InstanceFunctionsGoThroughTheInstanceTable) {
    // No table is stored before initialisation, so the loader answers by itself.
    EXPECT_EQ(grGetGpuInfo(nullptr, 0, nullptr, nullptr), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(grGetGpuInfo(gpus[1], 0x6100, nullptr, nullptr), FakeInstanceAnswer);
    // The second GPU is used so that a loader passing the first one regardless would fail.
    EXPECT_EQ(reinterpret_cast<void*>(State()->lastHandle), reinterpret_cast<void*>(gpus[1]));
    EXPECT_EQ(grGetExtensionSupport(gpus[0], "X"), FakeInstanceAnswer + 1);
    GR_DEVICE device = nullptr;
    EXPECT_EQ(grCreateDevice(gpus[0], nullptr, &device), FakeInstanceAnswer + 2);
    EXPECT_EQ(device, State()->object);
    EXPECT_NE(State()->createContext, nullptr);
    // The loader inserts a context pointer before the GPU and a zero after it. Checking both shows
    // that the public arguments were shifted correctly around them.
    EXPECT_EQ(State()->createIgnored, 0u);
    EXPECT_EQ(grGetGpuPairCompatibility(gpus[0], gpus[1], nullptr), FakeInstanceAnswer + 3);
}

using SlotEntry = GR_RESULT (*)(GR_OBJECT, const void*);
struct NamedSlot {
    const char* name;
    GR_RESULT answer;
};
// Each macro turns one entry of a slot list into an initialiser that ends in a comma, so the three
// lists can follow one another without separators. Core slot 32 becomes {"grCreateQueryPool",
// 0x50020}.
#define GR_TEST_CORE(slot, name) {#name, FakeCoreAnswer + slot},
#define GR_TEST_EXTENSION(slot, name) {#name, FakeExtensionAnswer + slot},
#define GR_TEST_PRESENT(slot, name) {#name, FakePresentAnswer + slot},
const NamedSlot kSlots[] = {GR_CORE_SLOTS(GR_TEST_CORE) GR_EXTENSION_SLOTS(GR_TEST_EXTENSION)
                                GR_PRESENT_SLOTS(GR_TEST_PRESENT)};

TEST_F(LoaderTest, EveryExportReachesItsSlotWithItsArguments) {
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    GR_OBJECT object = State()->object;
    int probe = 0;
    for (const NamedSlot& slot : kSlots) {
        auto entry = reinterpret_cast<SlotEntry>(dlsym(RTLD_DEFAULT, slot.name));
        ASSERT_NE(entry, nullptr) << slot.name;
        // Cleared first, so the handle left by the previous slot cannot satisfy the check below.
        State()->lastHandle = nullptr;
        EXPECT_EQ(entry(object, &probe), slot.answer) << slot.name;
        EXPECT_EQ(State()->lastHandle, object) << slot.name;
        EXPECT_EQ(State()->lastArgument, &probe) << slot.name;
        // A null handle never reaches the driver.
        EXPECT_EQ(entry(nullptr, &probe), GR_RESULT_ERROR_INVALID_HANDLE) << slot.name;
    }
}

// The query functions as a program calls them through the API header: each
// reaches its slot with the handle first and the second argument as given.
TEST_F(LoaderTest, TheQueryFunctionsReachTheirSlots) {
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    GR_OBJECT object = State()->object;
    const GR_QUERY_POOL_CREATE_INFO info{GR_QUERY_OCCLUSION, 8};
    GR_QUERY_POOL pool = nullptr;
    // The slot records its arguments and writes no output, so pool stays null and the answer alone
    // identifies slot 32.
    EXPECT_EQ(grCreateQueryPool(object, &info, &pool), FakeCoreAnswer + 32);
    EXPECT_EQ(State()->lastArgument, &info);
    GR_SIZE size = 0;
    EXPECT_EQ(grGetQueryPoolResults(object, 4, 2, &size, nullptr), FakeCoreAnswer + 33);
    // The second argument is the number 4, not a pointer. The slot records it as a pointer, so the
    // expected value is 4 cast to one.
    EXPECT_EQ(State()->lastArgument, reinterpret_cast<const void*>(uintptr_t{4}));
    // An invented handle that is not dereferenced. It differs from object, so swapped arguments
    // would be noticed.
    auto* named = reinterpret_cast<GR_QUERY_POOL>(uintptr_t{0x7700});
    // Lambdas without captures convert to plain function pointers, which gives calls with
    // different parameter lists one common shape. The remaining arguments are filler that the
    // slots do not record.
    const struct {
        const char* name;
        void (*call)(GR_CMD_BUFFER, GR_QUERY_POOL);
    } recordings[] = {
        {"grCmdBeginQuery", [](GR_CMD_BUFFER c, GR_QUERY_POOL p) { grCmdBeginQuery(c, p, 1, 0); }},
        {"grCmdEndQuery", [](GR_CMD_BUFFER c, GR_QUERY_POOL p) { grCmdEndQuery(c, p, 1); }},
        {"grCmdResetQueryPool", [](GR_CMD_BUFFER c, GR_QUERY_POOL p) { grCmdResetQueryPool(c, p, 0, 8); }},
        {"grCmdCopyOcclusionData",
         [](GR_CMD_BUFFER c, GR_QUERY_POOL p) { grCmdCopyOcclusionData(c, p, 0, 8, nullptr, 0, 0); }},
        {"grCmdSetOcclusionPredication",
         [](GR_CMD_BUFFER c, GR_QUERY_POOL p) { grCmdSetOcclusionPredication(c, p, 1, 0, 0, 0); }},
    };
    for (const auto& r : recordings) {
        State()->lastHandle = nullptr;
        // Both records are cleared, because these calls are checked only by what the driver saw.
        State()->lastArgument = nullptr;
        r.call(object, named);
        EXPECT_EQ(State()->lastHandle, object) << r.name;
        EXPECT_EQ(State()->lastArgument, named) << r.name;
    }
    State()->lastHandle = nullptr;
    grCmdResetOcclusionPredication(object);
    // This function takes nothing but the command buffer, so there is no second argument to
    // compare.
    EXPECT_EQ(State()->lastHandle, object);
}

// The private-display image and present functions as a program calls them
// through the API header: device and display extension slots 30 and 31,
// the record handed on as given.
TEST_F(LoaderTest, ThePrivateDisplayImageFunctionsReachTheirSlots) {
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    GR_OBJECT object = State()->object;
    const GR_PRIVATE_DISPLAY_IMAGE_CREATE_INFO create{object, {9, 1}, 0, 0, 0};
    GR_IMAGE image = nullptr;
    GR_GPU_MEMORY memory = nullptr;
    // 0x60000 + 30 = 0x6001E. The record's contents do not matter here: the driver notes its
    // address without reading it.
    EXPECT_EQ(grCreatePrivateDisplayImage(object, &create, &image, &memory), FakeExtensionAnswer + 30);
    EXPECT_EQ(State()->lastHandle, object);
    EXPECT_EQ(State()->lastArgument, &create);
    const GR_PRIVATE_DISPLAY_PRESENT_INFO present{object, nullptr, GR_PRIVATE_DISPLAY_PRESENT_MODE, 0};
    EXPECT_EQ(grPrivateDisplayPresent(object, &present), FakeExtensionAnswer + 31);
    EXPECT_EQ(State()->lastArgument, &present);
    // The loader refuses the null handle itself, even when the record is valid.
    EXPECT_EQ(grPrivateDisplayPresent(nullptr, &present), GR_RESULT_ERROR_INVALID_HANDLE);
}

TEST_F(LoaderTest, ASecondInitPassesTheDriversAnswerAndShutdownDetachesOnce) {
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    // The loader keeps the driver loaded after the first call, so the second reaches IcdInit again
    // and the driver's refusal comes back unchanged.
    EXPECT_EQ(Init(), GR_RESULT_ERROR_ALREADY_INITIALIZED);
    // Taken as a baseline because the driver does not reset this counter when it is detached.
    const int detached = State()->detachCalls;
    grLoaderShutdown();
    EXPECT_EQ(State()->detachCalls, detached + 1);
    // The first shutdown cleared the DllMain pointer, so this one has nothing to call and the
    // count stays put.
    grLoaderShutdown();
    EXPECT_EQ(State()->detachCalls, detached + 1);
    // Shutdown also clears the instance table, so the GPU handle from before no longer reaches the
    // driver.
    EXPECT_EQ(grGetGpuInfo(gpus[0], 0x6100, nullptr, nullptr), GR_RESULT_ERROR_UNAVAILABLE);
    // Works because the detach reset the driver's init counter, though the fixture's reference
    // kept the library mapped throughout.
    EXPECT_EQ(Init(), GR_RESULT_SUCCESS);
}

TEST_F(LoaderTest, AMissingDriverIsUnavailable) {
    EXPECT_EQ(grLoaderInitDriver("nosuchdriver.dll", nullptr, nullptr, &count, gpus), GR_RESULT_ERROR_UNAVAILABLE);
    // The missing count pointer is refused before any library is loaded, so the answer differs
    // from that for a missing driver although this one exists.
    EXPECT_EQ(grLoaderInitDriver("grfakeicd.dll", nullptr, nullptr, nullptr, gpus), GR_RESULT_ERROR_INVALID_POINTER);
}

} // namespace
