#pragma once
// Every screen a platform lists, each made in storage of the platform's own
// screen size; the test destroys them before the platform goes.
#include "core/IScreen.h"
#include "core/Platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace wddmtest {

// Two desktops of the maker's GPU side by side and one of another maker's
// adapter, turned a quarter.
constexpr const char* kThreeDesktops = R"("gpus": [{}, {}], "displays": [
  {"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480, "refreshHz": 100}},
  {"gpu": 0, "position": {"x": 640, "y": 0}, "current": {"width": 800, "height": 600, "refreshHz": 50}},
  {"gpu": 1, "position": {"x": 1440, "y": 0}, "current": {"width": 1024, "height": 768}, "orientation": 90}])";

struct ScreenList {
    uint32_t Take(::Platform::IPlatform& platform) {
        storage.assign(::Platform::MaxScreens, std::vector<uint64_t>(platform.GetScreenObjectSize() / 8 + 1));
        void* places[::Platform::MaxScreens] = {};
        for (uint32_t i = 0; i < ::Platform::MaxScreens; ++i) {
            places[i] = storage[i].data();
        }
        screens.assign(::Platform::MaxScreens, nullptr);
        uint32_t count = 0;
        EXPECT_EQ(platform.GetScreens(&count, places, screens.data()), ::Platform::Success);
        return count;
    }
    void Destroy() {
        for (void*& screen : screens) {
            if (screen != nullptr) {
                static_cast<::Platform::IScreen*>(screen)->Destroy();
                screen = nullptr;
            }
        }
    }

    std::vector<std::vector<uint64_t>> storage;
    std::vector<void*> screens;
};

} // namespace wddmtest
