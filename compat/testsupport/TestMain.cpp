#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "LeftoverProcesses.h"

// Each test process works in a machine root of its own unless the caller
// named one (an e2e test handing its root to a child process).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string owned;
    const char* given = std::getenv("VALTOR_ROOT");
    if (!given || !*given) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "valtor-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            return 2;
        }
        owned = tmpl;
        ::setenv("VALTOR_ROOT", owned.c_str(), 1);
    }
    int rc = RUN_ALL_TESTS();
    // A program started through another one and still running would keep
    // the runner waiting on this test's output.
    valtor::test::EndLeftoverProcesses(owned);
    if (!owned.empty()) {
        if (rc == 0) {
            std::error_code ec;
            std::filesystem::remove_all(owned, ec);
        } else {
            std::fprintf(stderr, "machine root kept for inspection: %s\n", owned.c_str());
        }
    }
    return rc;
}
