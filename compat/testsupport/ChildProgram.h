#pragma once
// A program of this tree started by a test as a user's session would start
// it: its own process, the test's environment plus a few words, its output
// read back line by line, killed when the test leaves early. Every test that
// runs one of the package's programs (or a tool of the tree) starts it
// through here, so the waits stay bounded and no child outlives its test.
//
//     valtor::test::ChildProgram host("qvxdvr_core_host", {}, {"log_enabled=1"});
//     ASSERT_EQ(host.NextLine("ready", 10000), "ready");
//     ...
//     EXPECT_EQ(host.WaitExit(10000), 0);
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace valtor::test {

class ChildProgram {
public:
    // Where the child's standard output and error go: each to a pipe of its
    // own (read back through this object), both to the output pipe, or left
    // to the test's own (for children whose words nobody checks: a pipe
    // nobody reads would stall a child that writes much).
    enum class Output { Separate, Merged, Inherited };

    struct Options {
        std::vector<std::string> env; // "NAME=value", replacing what the test has
        std::vector<std::string> unset; // names the child must not see
        mode_t umask = 077;
        Output output = Output::Separate;
        // Standard error to this file instead (the output pipe stays as
        // `output` says); empty: as `output` says.
        std::filesystem::path errorFile;
    };

    // Starts `program` (a name of the tree's program folder, or a path) with
    // `args` and the test's environment plus `env` ("NAME=value"), under
    // `umask`. Started() is false when the process could not be made; a
    // program that cannot be run ends with 127.
    ChildProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, mode_t umask = 077, Output output = Output::Separate);
    ChildProgram(const std::string& program, const std::vector<std::string>& args, const Options& options);
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    // A child still running is killed and reaped.
    ~ChildProgram();

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Every bound below is timeoutMs times WaitScale() (WaitFor.h): a loaded
    // machine starts programs slowly, and a wait that succeeds ends at once.
    // Waits up to timeoutMs for a line of standard output that starts with
    // prefix, among every line so far; true when one came.
    bool WaitForLine(const std::string& prefix, int timeoutMs);
    // Reads the output on from the last line NextLine returned, up to the
    // first line that starts with prefix, and returns that line whole; ""
    // after timeoutMs or at the end of the output. Lines in between are
    // passed over, so a protocol of several answers is read in order.
    std::string NextLine(const std::string& prefix, int timeoutMs);

    // Waits up to timeoutMs for the exit: the exit code, 128 + the signal
    // that ended it, or kRunning when it still runs. A child that a fault
    // ended (a signal like SIGSEGV or SIGABRT this object did not send) is
    // named on the test's standard error once, so a test waiting for what it
    // would have done says why it never came.
    int WaitExit(int timeoutMs);
    bool Running() { return WaitExit(0) == kRunning; }
    static constexpr int kRunning = -1;
    // Sends a signal to a child that still runs.
    void Signal(int signal);

    // Everything the child wrote to standard error / standard output so far
    // (all of it once it has ended).
    std::string Errors();
    std::string StandardOutput();

private:
    bool Drain(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
    size_t nextLine_ = 0; // where NextLine reads on
    int exit_ = kRunning;
    std::string name_;
    int sent_ = 0; // the last signal Signal() sent
};

} // namespace valtor::test
