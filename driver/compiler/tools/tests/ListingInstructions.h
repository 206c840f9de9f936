// The instructions of an sccompile listing as the tests compare them.
#pragma once

#include "testsupport/ChildProgram.h"

#include <string>

namespace valtor::test {

// One instruction per line, without its address and words, the columns
// closed up; comment lines (what a register holds at entry) and labels
// carry no instruction.
inline std::string ListingInstructions(ChildProgram& tool, int waitMs) {
    std::string out;
    for (std::string line = tool.NextLine("  ", waitMs); !line.empty(); line = tool.NextLine("  ", waitMs)) {
        if (line.find("//") == std::string::npos) continue;
        std::string squeezed;
        for (char ch : line.substr(2, line.find("//") - 2))
            if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        if (!squeezed.empty()) out += squeezed + "\n";
    }
    return out;
}

} // namespace valtor::test
