#pragma once
// The one reading of machine.json that every layer goes through. The file
// stands for the hardware, which is always there: one that cannot be used
// (not a readable file, not JSON, not an object) is named in one line on
// standard error and the default machine stands in for it, the same in every
// program and in every library a game loads. The file itself is left for
// its owner to mend; nothing is written over it.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace valtor::machine {

// Why a machine.json cannot be used; line and column (from 1) are where the
// parse stopped, 0 when the file could not be read at all.
struct MachineJsonProblem {
    int line = 0;
    int column = 0;
    std::string reason;
};

// Parses a machine.json text. A text that is not JSON, or whose top level is
// not an object, leaves `out` untouched and returns false with the problem.
bool ParseMachineJson(std::string_view text, nlohmann::json* out, MachineJsonProblem* problem);

// The machine root's machine.json, read now (a test or a user that rewrites
// it is seen at once), or the default machine when it cannot be used.
nlohmann::json ReadMachineJson();

} // namespace valtor::machine
