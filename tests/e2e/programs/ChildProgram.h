#pragma once
// A program of this tree started as a user's session would start it, with
// its output read back: what end-to-end tests of the programs share.
#include <sys/types.h>

#include <string>
#include <vector>

namespace valtor::test {

class ChildProgram {
public:
    // Starts `program` of the tree's program folder with `args` and the test's
    // environment plus `env` ("NAME=value"), under `umask`.
    ChildProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, mode_t umask = 077);
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    // A child still running is killed.
    ~ChildProgram();

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Waits up to timeoutMs for a line of standard output that starts with
    // prefix; true when one came.
    bool WaitForLine(const std::string& prefix, int timeoutMs);
    // Waits up to timeoutMs for the exit: the exit code, 128 + the signal
    // that ended it, or -1 when it still runs.
    int WaitExit(int timeoutMs);
    // Everything the child wrote to standard error so far (all of it once it
    // has ended).
    std::string Errors();

private:
    bool Drain(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
    int exit_ = -1;
};

} // namespace valtor::test
