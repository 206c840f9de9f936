#pragma once
// A machine root of the benchmark's own, so its figures never touch the
// user's machine and two runs at once never share one. Made at start, named
// by VALTOR_ROOT for the whole process, removed when it goes out of scope:
//
//   int main(int argc, char** argv) {
//       bench_floors::OwnMachineRoot root("bench_recorder_core");
//       ...
//   }
//
// With `keepCallers`, a VALTOR_ROOT the caller already set is used as it is
// (and left in place): the settings benchmarks may be pointed at a prepared
// machine.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_floors {

class OwnMachineRoot {
public:
    explicit OwnMachineRoot(const char* prefix, bool keepCallers = false) {
        if (keepCallers && std::getenv("VALTOR_ROOT")) return;
        std::string dir = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        // Without a root of its own the benchmark would measure (and write
        // into) whatever machine the user has: stop instead.
        if (!mkdtemp(dir.data())) std::abort();
        ::setenv("VALTOR_ROOT", dir.c_str(), 1);
        path_ = dir;
    }
    ~OwnMachineRoot() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    OwnMachineRoot(const OwnMachineRoot&) = delete;
    OwnMachineRoot& operator=(const OwnMachineRoot&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace bench_floors
