#pragma once
// The recording host (or its core services' stand-in, qvxdvr_core_host) as
// a child of an end-to-end test, with the host's own waits on top of the
// tree's child-program helper: its event window, and lines read in order.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <signal.h>
#include <string>
#include <vector>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "core/DVRSharedMemory.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"

namespace recordertest {

class HostProcess {
public:
    // extraEnvironment: "NAME=value" entries the host gets besides the test's own;
    // errors: the host's error output comes through WaitLine too; program:
    // the program of the build's bin folder to start.
    bool Start(const std::vector<std::string>& extraEnvironment = {}, bool errors = false,
               const char* program = "qvxdvr_core_host") {
        using valtor::test::ChildProgram;
        child_ = std::make_unique<ChildProgram>(program, std::vector<std::string>{}, extraEnvironment, 077,
                                                errors ? ChildProgram::Output::Merged : ChildProgram::Output::Separate);
        return child_->Started();
    }
    // Reads what the host wrote for ms milliseconds: a host whose output
    // nobody reads stalls once the pipe is full, so tests that wait for
    // something else (a file) pump it meanwhile.
    void Pump(int ms) { child_->NextLine("\n", ms); }
    // Waits for a line that starts with prefix; returns it whole.
    std::string WaitLine(const std::string& prefix, int ms = 10000) { return child_->NextLine(prefix, ms); }
    // The host's event window once its loop made it ("ready" comes just
    // before); null after ms milliseconds.
    static HWND EventWindow(int ms = 5000) {
        for (int waited = 0; waited <= ms; waited += 2) {
            if (HWND window = FindWindowW(u"DVREventWindowClass", nullptr)) return window;
            usleep(2000);
        }
        return nullptr;
    }
    // Whether the host has not ended yet.
    bool Running() { return child_->Running(); }
    // Ends the host as kill -9 does and waits for it.
    void Kill() {
        child_->Signal(SIGKILL);
        child_->WaitExit(10000);
    }
    // The host's exit code (128 + the signal when one ended it), or kRunning
    // when it still runs after ms milliseconds.
    int Wait(int ms = 10000) { return child_->WaitExit(ms); }
    static constexpr int kRunning = valtor::test::ChildProgram::kRunning;

    // Runs a kinrecctl (the build's, or the one at `tool`, with the build's
    // libraries) with `words` to its end; its exit code, 128 + a signal, or -1
    // when it could not start or did not end within 30 s (it is then killed).
    // extraEnvironment as Start's.
    static int RunCommandTool(const std::vector<std::string>& words, const std::filesystem::path& tool = {},
                              const std::vector<std::string>& extraEnvironment = {}) {
        const std::filesystem::path program = tool.empty() ? valtor::test::BinDir() / "kinrecctl" : tool;
        std::vector<std::string> environment = {"LD_LIBRARY_PATH=" + valtor::test::BinDir().string()};
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        valtor::test::ChildProgram run(program.string(), words, environment, 077,
                                       valtor::test::ChildProgram::Output::Inherited);
        if (!run.Started()) return -1;
        return run.WaitExit(30000);
    }
    static int RunCommandTool(const std::string& word) { return RunCommandTool(std::vector<std::string>{word}); }

private:
    std::unique_ptr<valtor::test::ChildProgram> child_;
};

// The machine's first display 1280 x 720 (60 Hz unless asked) with the second beside it:
// the desktop the recording tests record.
inline bool UseA720pDesktop(int refreshHz = 60) {
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["displays"][0]["current"] = {{"width", 1280}, {"height", 720}, {"refreshHz", refreshHz}};
    machine["displays"][1]["position"]["x"] = 1280;
    return valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump());
}

// A field of the running host's shared block (32 MiB: never copied whole);
// `missing` while there is none.
template <typename T> T ReadSharedBlock(T Core::SharedBlockLayout::*field, T missing) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, Core::kSharedMemoryName);
    if (!mapping) return missing;
    T value = missing;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        value = static_cast<const Core::SharedBlockLayout*>(view)->*field;
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return value;
}

} // namespace recordertest
