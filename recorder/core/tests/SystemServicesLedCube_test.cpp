#include <gtest/gtest.h>

#include <string>

#include "LedCubeFixture.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"

using namespace Core;
using namespace recordertest;

namespace {

class SystemServicesLedCube : public LedCubeTest {
protected:
    void TearDown() override {
        ServiceLocator::Teardown();
        LedCubeTest::TearDown();
    }
    SystemServices* Services(const std::string& json) {
        ServiceLocator::Teardown();
        Machine(json);
        return ServiceLocator::GetSystemServices();
    }
};

TEST_F(SystemServicesLedCube, DetectionFindsTheCubeAndTheClipsItHolds) {
    SystemServices* s = Services(CubeMachine(""));
    s->SendLedCubeCommand(8, 0, false); // a clip the cube lacks: nothing is sent
    Utilities::Prismelo cube = s->GetLedCube();
    EXPECT_TRUE(cube.IsConnected());
    EXPECT_EQ(cube.GetHardwareVersion(), 258);
    EXPECT_EQ(cube.GetSoftwareVersion(), 7);
    EXPECT_EQ(cube.GetSerialNumber(), -2);
    for (int clip = 0; clip < Utilities::Prismelo::kClipCount; ++clip) {
        EXPECT_EQ(cube.IsClipAvailable(clip), clip == 2 || clip == 3) << clip;
    }
    EXPECT_NE(Logged().find("\tDEBUG\tsystem_services_component\tPrismelo is connected  hardwarVersion=258, "
                            "softwareVerion=7, serialNo=-2\n"),
              std::string::npos);
    EXPECT_EQ(Transcript(), "i\nl\n");
}

TEST_F(SystemServicesLedCube, ACubeThatIsAbsentOrFailsIsNotConnected) {
    const struct {
        std::string machine;
        const char* error;
        const char* transcript;
    } cases[] = {
        {R"({"ports": [{"port": "COM5", "vendorId": 5824, "productId": 1}]})",
         "Prismelo is not connected or not avalable", ""},
        {CubeMachine(R"("answer": "status", "status": 5)"), "Prismelo is not connected or not avalable", "i\n"},
        {CubeMachine(R"("answer": "short")"), "Prismelo is not connected or not avalable", "i\n"},
        {CubeMachine(R"("answer": "unplugged")"), "Prismelo is not connected or not avalable", ""},
        {CubeMachine(R"("answer": "silent")"), "Prismelo is not connected or not avalable", "i\n"},
        {CubeMachine(R"("answer": "status", "status": 3, "commands": "l")"), "No video files avalable in Prismelo",
         "i\nl\n"},
    };
    for (const auto& c : cases) {
        SystemServices* s = Services(c.machine);
        s->SendLedCubeCommand(2, 0, true);
        Utilities::Prismelo cube = s->GetLedCube();
        EXPECT_FALSE(cube.IsConnected()) << c.machine;
        EXPECT_FALSE(cube.IsClipAvailable(2)) << c.machine;
        EXPECT_NE(Logged().find(std::string("\tERROR\tsystem_services_component\t") + c.error + "\n"),
                  std::string::npos)
            << c.machine;
        EXPECT_EQ(Transcript(), c.transcript) << c.machine;
        std::filesystem::remove(valtor::machine::Folder("serial") / "COM5.log");
    }
}

TEST_F(SystemServicesLedCube, RequestsReachTheCubeOnlyForClipsItHolds) {
    SystemServices* s = Services(CubeMachine(""));
    s->SendLedCubeCommand(2, 0, true);
    EXPECT_EQ(TranscriptOf(4), "i\nl\nr dvrRecord.avi\na dvrRecord.avi 1\n");
    EXPECT_TRUE(WaitForLog("Prismelo add video file dvrRecord.avi ret=1"));
    // Found once, the cube is not looked for again.
    s->SendLedCubeCommand(3, 1, false);
    EXPECT_EQ(TranscriptOf(5), "i\nl\nr dvrRecord.avi\na dvrRecord.avi 1\nr dvrStream.avi\n");
    EXPECT_TRUE(WaitForLog("Prismelo remove video file dvrStream.avi ret=1"));
    // Clips the cube lacks, clips outside the table and other actions send
    // nothing.
    const struct { int clip, action; } ignored[] = {{4, 0}, {0, 1}, {-1, 0}, {9, 0}, {2, 2}, {2, -1}};
    for (const auto& c : ignored) s->SendLedCubeCommand(c.clip, c.action, true);
    s->SendLedCubeCommand(3, 0, false);
    EXPECT_EQ(TranscriptOf(7), "i\nl\nr dvrRecord.avi\na dvrRecord.avi 1\nr dvrStream.avi\nr dvrStream.avi\n"
                               "a dvrStream.avi 0\n");
}

TEST_F(SystemServicesLedCube, AFailedDetectionIsTriedAgainAtTheNextRequest) {
    SystemServices* s = Services(CubeMachine(R"("answer": "status", "status": 5)"));
    EventManager* events = ServiceLocator::GetEventManager();
    ASSERT_FALSE(events->HasSubscribers(WM_DEVICECHANGE));
    ASSERT_FALSE(events->HasSubscribers(WM_DISPLAYCHANGE));
    s->SendLedCubeCommand(2, 0, true);
    EXPECT_EQ(Transcript(), "i\n");
    // Looking for the cube subscribes to device and display changes, even
    // on a machine without GPUs.
    EXPECT_TRUE(events->HasSubscribers(WM_DEVICECHANGE));
    EXPECT_TRUE(events->HasSubscribers(WM_DISPLAYCHANGE));
    // The cube now answers: the next request finds it and is sent.
    Machine(CubeMachine(""));
    s->SendLedCubeCommand(2, 1, true);
    EXPECT_EQ(TranscriptOf(4), "i\ni\nl\nr dvrRecord.avi\n");
    EXPECT_TRUE(s->GetLedCube().IsConnected());
}

} // namespace
