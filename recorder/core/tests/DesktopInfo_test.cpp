#include "core/DesktopInfo.h"

#include <gtest/gtest.h>

using namespace Core;

namespace {

TEST(DesktopInfo, CopiesShareTheDeviceAndMovesEmptyTheSource) {
    DesktopInfo a;
    a.gpu = 0x300;
    a.width = 1920;
    a.height = 1080;
    a.rotation = 90;
    a.type = DesktopInfo::kClone;
    a.name = u"\\\\.\\DISPLAY1";
    a.adapterIndex = 2;
    a.pipState = 5;
    a.displays.push_back({0, 0, 2, 0});
    a.device = std::make_shared<DesktopDevice>(0);
    DesktopInfo copy(a);
    EXPECT_EQ(copy.pipState, 0);
    EXPECT_EQ(copy.device, a.device);
    EXPECT_EQ(copy.GetName(), a.name);
    DesktopInfo target;
    DesktopInfo result = DesktopInfo::CopyInto(&target, a);
    EXPECT_EQ(target.adapterIndex, 2);
    EXPECT_EQ(result.width, 1920);
    DesktopInfo moved(std::move(a));
    EXPECT_EQ(moved.width, 1920);
    EXPECT_EQ(moved.device, copy.device);
    EXPECT_EQ(a.gpu, -1);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.rotation, 0);
    EXPECT_EQ(a.type, 0);
    EXPECT_TRUE(a.name.empty());
    EXPECT_TRUE(a.displays.empty());
    EXPECT_EQ(a.device, nullptr);
}

} // namespace
