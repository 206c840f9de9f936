// Virtual and emulated displays and the power event as an application
// reaches them: without the extension each virtual-display entry explains
// that it needs it; with it, and for emulated displays, the requests are
// checked and then answered "unavailable", as the platform makes neither.
#include "DriverFixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace apitest;

class VirtualDisplayTest : public WithDevice {
protected:
    GR_RESULT Create(const GR_VIRTUAL_DISPLAY_CREATE_INFO* info, GR_UINT64* out) {
        return Extension(device, 52, info, out);
    }
    GR_RESULT Destroy() { return Extension(device, 53, GR_UINT64{1}, GR_UINT64{2}, GR_UINT64{3}); }
    GR_RESULT Properties(GR_UINT32* out) { return Extension(device, 54, GR_UINT64{1}, out, GR_UINT64{2}); }
};

// Each of the three explains the missing extension (message 205 with its
// own name); null pointers are refused first.
TEST_F(VirtualDisplayTest, WithoutTheExtensionEachEntryExplainsIt) {
    GR_VIRTUAL_DISPLAY_CREATE_INFO info{{0, 0}, 640, 480, GR_VIRTUAL_DISPLAY_KIND_0, 0, nullptr};
    GR_UINT64 out = 0x77;
    GR_UINT32 properties = 0x77;
    EXPECT_EQ(Create(nullptr, &out), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Create(&info, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Properties(nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_TRUE(Messages().empty());
    const std::pair<std::string, std::function<GR_RESULT()>> cases[] = {
        {"grCreateVirtualDisplay", [&] { return Create(&info, &out); }},
        {"grDestroyVirtualDisplay", [&] { return Destroy(); }},
        {"grGetVirtualDisplayProperties", [&] { return Properties(&properties); }},
    };
    for (const auto& [function, call] : cases) {
        Messages().clear();
        const GR_RESULT result = call();
        EXPECT_EQ(result, GR_RESULT_ERROR_INVALID_EXTENSION) << function;
        ASSERT_EQ(Messages().size(), 1u) << function;
        EXPECT_EQ(Messages()[0].code, 205u);
        EXPECT_EQ(Messages()[0].text,
                  function + " is unavailable when extension \"GR_VIRTUAL_DISPLAY\" isn't enabled at device creation.");
    }
    EXPECT_EQ(out, 0x77u);
    EXPECT_EQ(properties, 0x77u);
}

// The kinds at their edges, a display for the kind over a private display,
// a size for the others; a well-formed request is not taken as done.
TEST_F(VirtualDisplayTest, WithTheExtensionRequestsAreCheckedAndNotTakenAsDone) {
    ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}, {"GR_VIRTUAL_DISPLAY"}), GR_RESULT_SUCCESS);
    const GR_OBJECT someDisplay = reinterpret_cast<GR_OBJECT>(uintptr_t{0x1000});
    const struct {
        GR_ENUM kind;
        GR_UINT32 width, height;
        GR_OBJECT display;
        GR_RESULT result;
    } cases[] = {
        {0x300BFF, 640, 480, nullptr, GR_RESULT_ERROR_INVALID_VALUE},
        {GR_VIRTUAL_DISPLAY_KIND_0, 640, 480, nullptr, GR_RESULT_ERROR_UNAVAILABLE},
        {GR_VIRTUAL_DISPLAY_KIND_0, 0, 480, nullptr, GR_RESULT_ERROR_INVALID_VALUE},
        {GR_VIRTUAL_DISPLAY_KIND_1, 640, 0, nullptr, GR_RESULT_ERROR_INVALID_VALUE},
        {GR_VIRTUAL_DISPLAY_KIND_1, 1, 1, nullptr, GR_RESULT_ERROR_UNAVAILABLE},
        {GR_VIRTUAL_DISPLAY_KIND_PRIVATE_DISPLAY, 0, 0, nullptr, GR_RESULT_ERROR_INVALID_HANDLE},
        {GR_VIRTUAL_DISPLAY_KIND_PRIVATE_DISPLAY, 0, 0, someDisplay, GR_RESULT_ERROR_UNAVAILABLE},
        {0x300C03, 640, 480, nullptr, GR_RESULT_ERROR_INVALID_VALUE},
    };
    for (const auto& c : cases) {
        const GR_VIRTUAL_DISPLAY_CREATE_INFO info{{0, 0}, c.width, c.height, c.kind, 0, c.display};
        GR_UINT64 out = 0x77;
        EXPECT_EQ(Create(&info, &out), c.result) << std::hex << c.kind << " " << c.width << "x" << c.height;
        EXPECT_EQ(out, 0x77u);
    }
    EXPECT_EQ(Destroy(), GR_RESULT_ERROR_UNAVAILABLE);
    GR_UINT32 properties = 0x77;
    EXPECT_EQ(Properties(&properties), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(properties, 0x77u);
    EXPECT_TRUE(Messages().empty());
}

// Every missing pointer of an emulated display is named (the information,
// its display id, the target id), then the kind is checked; a well-formed
// request is not taken as done, and neither is a removal.
TEST_F(VirtualDisplayTest, EmulatedDisplaysAreCheckedAndNotTakenAsDone) {
    const uint8_t id[4] = {1, 2, 3, 4};
    GR_EMULATED_PRIVATE_DISPLAY_INFO info{{0, 0, 0, 0}, GR_EMULATED_PRIVATE_DISPLAY_KIND, sizeof id, id};
    GR_EMULATED_PRIVATE_DISPLAY_INFO noId = info;
    noId.pDisplayId = nullptr;
    GR_UINT32 target = 0x77;
    const struct {
        const GR_EMULATED_PRIVATE_DISPLAY_INFO* info;
        GR_UINT32* target;
        std::vector<std::string> named;
    } cases[] = {
        {nullptr, &target, {"pEmulateInfo"}},
        {nullptr, nullptr, {"pEmulateInfo", "pTargetId"}},
        {&noId, &target, {"pEmulateInfo->pDisplayId"}},
        {&noId, nullptr, {"pEmulateInfo->pDisplayId", "pTargetId"}},
        {&info, nullptr, {"pTargetId"}},
    };
    for (const auto& c : cases) {
        Messages().clear();
        EXPECT_EQ(Extension(device, 35, c.info, c.target), GR_RESULT_ERROR_INVALID_POINTER) << c.named[0];
        ASSERT_EQ(Messages().size(), c.named.size()) << c.named[0];
        for (size_t i = 0; i < c.named.size(); ++i) {
            EXPECT_EQ(Messages()[i].code, 10u);
            EXPECT_EQ(Messages()[i].text, "The " + c.named[i] + " pointer is NULL in grAddEmulatedPrivateDisplay.");
        }
    }
    Messages().clear();
    GR_EMULATED_PRIVATE_DISPLAY_INFO otherKind = info;
    otherKind.kind = 0x300C02;
    EXPECT_EQ(Extension(device, 35, &otherKind, &target), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Extension(device, 35, &info, &target), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(target, 0x77u);
    EXPECT_EQ(Extension(device, 36, GR_UINT32{5}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_TRUE(Messages().empty());
}

// The driver raises no power events.
TEST_F(VirtualDisplayTest, RegisteringForPowerEventsIsUnsupported) {
    EXPECT_EQ(Extension(device, 48), GR_RESULT_UNSUPPORTED);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
