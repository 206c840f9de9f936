#pragma once
// Tests of the LED cube link run against the Windows layer's simulated cube
// on a serial port of machine.json; they read what the cube was sent from the
// port's transcript and what the host logged from its log file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <windows.h>

#include "core/base/Logger.h"
#include "machine/MachineRoot.h"

namespace recordertest {

// A cube on COM5 under the generic ids, described by `device` (members of its
// "device" object besides kind and versions), with the given clips.
inline std::string CubeMachine(const std::string& device,
                               const std::string& clips = R"(["dvrRecord.avi", "", "DVRSTREAM.AVI", "other.avi"])",
                               const std::string& ids = R"("vendorId": 5824, "productId": 1155)") {
    return R"({"ports": [{"port": "COM1"}, {"port": "COM5", )" + ids +
           R"(, "device": {"kind": "ledCube", "hardwareVersion": 258, "softwareVersion": 7, "serial": -2, "clips": )" +
           clips + (device.empty() ? "" : ", " + device) + "}}]}";
}

class LedCubeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::Logger::ResetForTesting();
        ASSERT_TRUE(Core::Logger::Open(0, 0, {0})); // component 0: every component
        logStart_ = LogText().size();
    }
    void TearDown() override {
        Core::Logger::ResetForTesting();
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                         std::string(valtor::machine::DefaultMachineJson())));
        std::filesystem::remove(valtor::machine::Folder("serial") / "COM5.log");
    }
    static void Machine(const std::string& json) {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), json));
    }
    static std::string Transcript() {
        char text[4096] = {};
        return ValtorSerialTranscript(u"COM5", text, sizeof(text)) ? text : "";
    }
    // The transcript once it holds `lines` lines (the requests run on threads
    // of their own), or as it is after five seconds.
    static std::string TranscriptOf(size_t lines) {
        std::string text;
        for (int i = 0; i < 500; ++i) {
            text = Transcript();
            size_t count = 0;
            for (char c : text) count += c == '\n';
            if (count >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }
    static std::string LogText() {
        std::ifstream in(Core::Logger::CurrentFilePath());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // What this test logged.
    std::string Logged() const { return LogText().substr(logStart_); }
    // Waits until the log of this test holds `line`.
    bool WaitForLog(const std::string& line) const {
        for (int i = 0; i < 500; ++i) {
            if (Logged().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    size_t logStart_ = 0;
};

} // namespace recordertest
