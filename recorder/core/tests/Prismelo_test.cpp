#include "core/Prismelo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LedCubeFixture.h"

using namespace recordertest;
using Utilities::Prismelo;

namespace {

using PrismeloTest = LedCubeTest;

TEST(PrismeloClips, TableAndAvailability) {
    Prismelo cube;
    EXPECT_FALSE(cube.IsConnected());
    EXPECT_EQ(cube.GetHardwareVersion(), -1);
    EXPECT_EQ(cube.GetSoftwareVersion(), -1);
    EXPECT_EQ(cube.GetSerialNumber(), -1);
    const char* names[] = {"driverAvailable.avi", "gameLaunching.avi",   "dvrRecord.avi",
                           "dvrStream.avi",       "dvrCapture.avi",      "dvrInstantPlay.avi",
                           "driverinstall.avi",   "driverinstallsd.avi", "driverinstalfd.avi"};
    for (int clip = 0; clip < Prismelo::kClipCount; ++clip) {
        EXPECT_STREQ(cube.ClipName(clip), names[clip]);
        EXPECT_FALSE(cube.IsClipAvailable(clip));
    }
    EXPECT_EQ(cube.ClipName(-1), nullptr);
    EXPECT_EQ(cube.ClipName(9), nullptr);

    cube.FindClip("DVRRECORD.avi");
    cube.FindClip("driverinstall"); // a prefix is no match
    cube.FindClip("");
    cube.FindClip("driverinstallsd.avi");
    for (int clip = -1; clip <= Prismelo::kClipCount; ++clip) {
        EXPECT_EQ(cube.IsClipAvailable(clip), clip == 2 || clip == 7) << clip;
    }
    cube.SetConnected(true);
    cube.ResetClips();
    EXPECT_FALSE(cube.IsConnected());
    EXPECT_FALSE(cube.IsClipAvailable(2));
}

TEST_F(PrismeloTest, CommandsOverTheSimulatedCube) {
    Machine(CubeMachine("", R"(["dvrRecord.avi", "", "DVRSTREAM.AVI", "abcdefghijklmnopqrstuvwxyz"])"));
    int32_t hardware = 0, software = 0, serial = 0;
    ASSERT_EQ(Prismelo::QueryIdentity(&hardware, &software, &serial), 0);
    EXPECT_EQ(hardware, 258);
    EXPECT_EQ(software, 7);
    EXPECT_EQ(serial, -2);
    EXPECT_EQ(Prismelo::QueryIdentity(nullptr, &software, &serial), Prismelo::kBadArguments);

    std::vector<std::string> clips;
    ASSERT_EQ(Prismelo::ListClips(&clips), 0);
    EXPECT_EQ(clips, (std::vector<std::string>{"dvrRecord.avi", "DVRSTREAM.AVI", "abcdefghijklmnopqrs"}));

    EXPECT_EQ(Prismelo::AddClip("dvrRecord.avi", 1), 0);
    EXPECT_EQ(Prismelo::AddClip("dvrCapture.avi", 0), 4); // the cube's status: a clip it lacks
    EXPECT_EQ(Prismelo::RemoveClip("dvrstream.avi"), 0);
    // Names that do not fit their field never reach the port.
    EXPECT_EQ(Prismelo::AddClip(std::string(20, 'x'), 1), Prismelo::kBadName);
    EXPECT_EQ(Prismelo::RemoveClip(""), Prismelo::kBadName);
    EXPECT_EQ(Prismelo::AddClip(std::string(19, 'x'), 1), 4);
    EXPECT_EQ(Transcript(),
              "i\nl\nr dvrRecord.avi\na dvrRecord.avi 1\nr dvrCapture.avi\na dvrCapture.avi 0\nr dvrstream.avi\n"
              "r xxxxxxxxxxxxxxxxxxx\na xxxxxxxxxxxxxxxxxxx 1\n");

    Machine(R"({"ports": []})");
    EXPECT_EQ(Prismelo::QueryIdentity(&hardware, &software, &serial), 1);
    EXPECT_EQ(Prismelo::AddClip("dvrRecord.avi", 1), 1);
}

TEST_F(PrismeloTest, RequestsRunOnTheirOwnThreadAndLogTheirResult) {
    Machine(CubeMachine(""));
    Prismelo cube;
    cube.SetConnected(true);
    cube.AddVideoFile(2, true);
    EXPECT_EQ(TranscriptOf(2), "r dvrRecord.avi\na dvrRecord.avi 1\n");
    EXPECT_TRUE(WaitForLog("Prismelo add video file dvrRecord.avi ret=1"));
    cube.RemoveVideoFile(3);
    EXPECT_EQ(TranscriptOf(3), "r dvrRecord.avi\na dvrRecord.avi 1\nr dvrStream.avi\n");
    EXPECT_TRUE(WaitForLog("Prismelo remove video file dvrStream.avi ret=1"));
    cube.AddVideoFile(4, false); // the cube lacks it and says so
    EXPECT_TRUE(WaitForLog("Prismelo add video file dvrCapture.avi ret=0"));

    // Not connected: the request fails without touching the port.
    Prismelo absent;
    absent.AddVideoFile(0, true);
    EXPECT_TRUE(WaitForLog("Prismelo add video file driverAvailable.avi ret=0"));
    EXPECT_EQ(Transcript().find("driverAvailable"), std::string::npos);
}

TEST_F(PrismeloTest, ARequestOutlivesItsObject) {
    Machine(CubeMachine(""));
    {
        Prismelo cube;
        cube.SetConnected(true);
        cube.RemoveVideoFile(2);
    }
    EXPECT_EQ(TranscriptOf(1), "r dvrRecord.avi\n");
    EXPECT_TRUE(WaitForLog("Prismelo remove video file dvrRecord.avi ret=1"));
}

} // namespace
