// The LED cube link against the Windows layer's simulated cube on a serial
// port of machine.json: what it sends is read from the port's transcript.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Prismelo.h"
#include "SystemServices.h"
#include "machine/MachineRoot.h"

namespace {

using Utilities::Prismelo;

// A cube on COM5 under the generic ids, described by `device` (members of its
// "device" object besides kind and versions).
std::string CubeMachine(const std::string& device,
                        const std::string& clips = R"(["dvrRecord.avi", "", "DVRSTREAM.AVI"])",
                        const std::string& ids = R"("vendorId": 5824, "productId": 1155)") {
    return R"({"gpus": [], "ports": [{"port": "COM1"}, {"port": "COM5", )" + ids +
           R"(, "device": {"kind": "ledCube", "hardwareVersion": 258, "softwareVersion": 7, "serial": 42, "clips": )" +
           clips + (device.empty() ? "" : ", " + device) + "}}]}";
}

void Machine(const std::string& json) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), json));
    std::filesystem::remove(valtor::machine::Folder("serial") / "COM5.log");
}

std::string Transcript() {
    char text[4096] = {};
    return ValtorSerialTranscript(u"COM5", text, sizeof(text)) ? text : "";
}

// The answers of the identity command as the cube misbehaves: a lone status
// byte is the cube's error below 16 (0 included: the answer is missing), a
// signed byte from 0x80 up passes on as a negative result.
TEST(Prismelo, IdentityResultsFromTheCubesAnswers) {
    const struct {
        const char* device;
        int result;
    } cases[] = {
        {"", 0},
        {R"("answer": "status", "status": 5)", 5},
        {R"("answer": "status", "status": 15)", 15},
        {R"("answer": "status", "status": 16)", 2},
        {R"("answer": "status", "status": 0)", 2},
        {R"("answer": "status", "status": 200)", -56},
        {R"("answer": "short")", 2},
        {R"("answer": "silent")", 2},
        {R"("answer": "unplugged")", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        Machine(CubeMachine(c.device));
        int32_t hardware = 0, software = 0, serial = 0;
        EXPECT_EQ(Prismelo::QueryIdentity(&hardware, &software, &serial), c.result);
        if (c.result == 0)
            EXPECT_EQ(std::vector<int32_t>({hardware, software, serial}), (std::vector<int32_t>{258, 7, 42}));
    }
    Machine(CubeMachine("", "[]", R"("vendorId": 4098, "productId": 19523)"));
    int32_t hardware = 0, software = 0, serial = 0;
    EXPECT_EQ(Prismelo::QueryIdentity(&hardware, &software, &serial), 0) << "the maker's own ids";
    Machine(R"({"gpus": [], "ports": []})");
    EXPECT_EQ(Prismelo::QueryIdentity(&hardware, &software, &serial), 1);
    EXPECT_EQ(Prismelo::QueryIdentity(nullptr, &software, &serial), Prismelo::kBadArguments);
}

// List records whose names fill their 20-byte field without a terminator end
// at the field; empty records are skipped wherever they are.
TEST(Prismelo, ClipNamesStopAtTheirField) {
    std::string records(768 * 2, '0');
    auto put = [&](int record, const std::string& bytes) {
        static const char hex[] = "0123456789abcdef";
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            records[(record * 24 + i) * 2] = hex[b >> 4];
            records[(record * 24 + i) * 2 + 1] = hex[b & 15];
        }
    };
    put(0, std::string(24, 'A')); // 20 name bytes, then the value
    put(2, std::string("dvrRecord.avi"));
    put(31, std::string("last.avi"));
    Machine(CubeMachine(R"("answer": "bytes", "bytes": ")" + records + "\""));
    std::vector<std::string> names;
    ASSERT_EQ(Prismelo::ListClips(&names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{std::string(20, 'A'), "dvrRecord.avi", "last.avi"}));
}

TEST(Prismelo, NamesThatDoNotFitNeverReachThePort) {
    Machine(CubeMachine(""));
    EXPECT_EQ(Prismelo::AddClip(std::string(20, 'x'), 1), Prismelo::kBadName);
    EXPECT_EQ(Prismelo::RemoveClip(""), Prismelo::kBadName);
    EXPECT_EQ(Transcript(), "");
    EXPECT_EQ(Prismelo::AddClip(std::string(19, 'x'), 1), 4); // sent; the cube lacks it
    EXPECT_EQ(Transcript(), "r xxxxxxxxxxxxxxxxxxx\na xxxxxxxxxxxxxxxxxxx 1\n");
}

// Requests go out in the order they were made, each add after a remove of
// its clip, only for clips the cube lists; the presence check runs once until
// a device comes or goes.
TEST(LedCubeRequests, InOrderOnlyForHeldClipsAndCheckedAgainAfterADeviceChange) {
    Machine(CubeMachine("", R"(["driverAvailable.avi", "", "DVRRECORD.AVI"])"));
    {
        Core::SystemServices services;
        services.SendLedCubeCommand(0, 0, 1);
        services.SendLedCubeCommand(0, 1, 1);
        services.SendLedCubeCommand(3, 0, 1); // not on the cube
        services.SendLedCubeCommand(2, 0, 0);
        services.SendLedCubeCommand(9, 0, 1); // no such clip
        services.SendLedCubeCommand(2, 7, 1); // no such command
        services.LedCube().WaitForRequests();
        EXPECT_EQ(Transcript(), "i\nl\nr driverAvailable.avi\na driverAvailable.avi 1\nr driverAvailable.avi\n"
                                "r dvrRecord.avi\na dvrRecord.avi 0\n");
        EXPECT_EQ(services.LedCube().GetSoftwareVersion(), 7);

        DEV_BROADCAST_HDR header{sizeof header, 2, 0};
        const EventArgs arrival{WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<int64_t>(&header)};
        services.OnEvent(&arrival);
        std::filesystem::remove(valtor::machine::Folder("serial") / "COM5.log");
        services.SendLedCubeCommand(2, 2, 0);
        EXPECT_EQ(Transcript(), "i\nl\ns\n");
    }
    // No cube: nothing is sent and nothing waits.
    Machine(R"({"gpus": [], "ports": []})");
    Core::SystemServices services;
    services.SendLedCubeCommand(0, 0, 1);
    services.LedCube().WaitForRequests();
    EXPECT_FALSE(services.LedCube().IsConnected());
    EXPECT_EQ(services.LedCube().GetSoftwareVersion(), -1);
}

} // namespace
