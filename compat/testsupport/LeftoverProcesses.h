#pragma once
// Processes a test left behind in its machine root. A program the test
// starts through another one (the settings tool starting the resident
// instance, the recording tool starting the host, a watchdog's restart) is
// no child of the test, and one still running when the test ends would hold
// the test's output open: the test runner would wait for it without end.
//
//     const int ended = valtor::test::EndLeftoverProcesses(root);
//
// Every process whose environment names `root` as VALTOR_ROOT, other than
// this one, is killed; the count of those killed is returned and each is
// named on standard error.
#include <sys/types.h>

#include <string>
#include <vector>

namespace valtor::test {

int EndLeftoverProcesses(const std::string& root);

// The processes, other than this one, whose environment names `root` as
// VALTOR_ROOT; only those running `program` (the name the kernel keeps for
// it) when one is given. A test counts the hosts of its own machine root
// this way, whatever tests beside it run.
std::vector<pid_t> ProcessesInRoot(const std::string& root, const std::string& program = {});

} // namespace valtor::test
