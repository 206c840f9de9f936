#include "machine/DisplayTopology.h"

#include <gtest/gtest.h>

#include "machine/MachineRoot.h"

using namespace valtor::machine;

namespace {

TEST(DisplayTopology, DefaultMachineHasOneDesktopPerDisplayAndOneAdapterEach) {
    Topology t;
    ASSERT_TRUE(ParseTopology(std::string(DefaultMachineJson()), &t));
    ASSERT_EQ(t.desktops.size(), 2u);
    ASSERT_EQ(t.adapters.size(), 2u);
    EXPECT_EQ(t.adapters[1].gdiName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(t.desktops[1].adapterIndex, 1);
    EXPECT_EQ(t.desktops[1].x, 2560);
    EXPECT_EQ(t.desktops[1].width, 1920);
    EXPECT_EQ(t.primaryAdapter, 0);
    EXPECT_EQ(t.FirstAdapterOf(0), 0);
    EXPECT_EQ(t.DesktopByName("\\\\.\\display2"), 1);
    EXPECT_EQ(t.DesktopByName("\\\\.\\DISPLAY3"), -1);
}

TEST(DisplayTopology, DesktopsGroupDisplaysAndAdaptersFollowGpus) {
    struct Case {
        const char* name;
        const char* json;
        size_t desktops;
        std::vector<int> adapterGpus;
        std::vector<size_t> displaysPerDesktop;
        int primaryAdapter;
    } cases[] = {
        {"clone of two displays",
         R"({"gpus":[{}],"displays":[{"gpu":0},{"gpu":0,"primary":true}],"desktops":[{"displays":[0,1]}]})",
         1,
         {0},
         {2},
         0},
        {"second GPU without displays keeps one adapter",
         R"({"gpus":[{},{}],"displays":[{"gpu":0},{"gpu":0}]})",
         2,
         {0, 0, 1},
         {1, 1},
         0},
        {"primary display on the second GPU",
         R"({"gpus":[{},{}],"displays":[{"gpu":1,"primary":true},{"gpu":0}]})",
         2,
         {0, 1},
         {1, 1},
         1},
        {"a desktop may not take a display twice, nor one of another GPU",
         R"({"gpus":[{},{}],"displays":[{"gpu":0},{"gpu":1},{"gpu":0}],
           "desktops":[{"displays":[0,1,0,2]},{"displays":[2,1]}]})",
         2,
         {0, 1},
         {2, 1},
         0},
        {"displays of a missing GPU are dropped", R"({"gpus":[{}],"displays":[{"gpu":3},{"gpu":0}]})", 1, {0}, {1}, 0},
        {"wrongly typed fields fall back",
         R"({"gpus":[{}],"displays":[{"gpu":"x","primary":"yes","position":7,"current":{"width":"w"}}]})",
         1,
         {0},
         {1},
         0},
    };
    for (const Case& c : cases) {
        Topology t;
        ASSERT_TRUE(ParseTopology(c.json, &t)) << c.name;
        EXPECT_EQ(t.desktops.size(), c.desktops) << c.name;
        std::vector<int> gpus;
        for (const auto& a : t.adapters) gpus.push_back(a.gpu);
        EXPECT_EQ(gpus, c.adapterGpus) << c.name;
        std::vector<size_t> sizes;
        for (const auto& d : t.desktops) sizes.push_back(d.displays.size());
        EXPECT_EQ(sizes, c.displaysPerDesktop) << c.name;
        EXPECT_EQ(t.primaryAdapter, c.primaryAdapter) << c.name;
    }
}

TEST(DisplayTopology, SurroundAndDisplayFacts) {
    Topology t;
    ASSERT_TRUE(ParseTopology(R"({"gpus":[{}],
    "displays":[{"gpu":0,"orientation":90,"scaling":2,"logicalDisplay":-1},{"gpu":0,"orientation":45},{"gpu":0}],
    "desktops":[{"displays":[0,1,2],"width":5760,"height":1080}],
    "surrounds":[{"displays":[0,1,2],"nativeModes":[{"width":5760,"height":1080}],"bezelModes":[{"width":5900,"height":1080}]},
                 {"displays":[9]}]})",
                              &t));
    ASSERT_EQ(t.surrounds.size(), 1u);
    EXPECT_EQ(t.surrounds[0].displays.size(), 3u);
    ASSERT_EQ(t.surrounds[0].nativeModes.size(), 1u);
    EXPECT_EQ(t.surrounds[0].bezelModes[0].width, 5900);
    EXPECT_EQ(t.desktops[0].width, 5760);
    EXPECT_EQ(t.desktops[0].orientation, 90); // from its first display
    EXPECT_EQ(t.displays[0].logicalDisplay, -1);
    EXPECT_EQ(t.displays[0].physicalDisplay, 0);
    EXPECT_EQ(t.displays[0].scaling, 2);
    EXPECT_EQ(t.displays[1].orientation, 0); // not a right angle
    EXPECT_EQ(t.displays[2].logicalDisplay, 2);
}

TEST(DisplayTopology, MalformedTextIsRefused) {
    Topology t;
    EXPECT_FALSE(ParseTopology("{ not json", &t));
    EXPECT_FALSE(ParseTopology("[1,2]", &t));
    EXPECT_TRUE(t.adapters.empty());
}

} // namespace
