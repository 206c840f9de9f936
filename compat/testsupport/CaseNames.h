#pragma once
// Names for the cases of a parameterised test: the case's printed parameter
// (its PrintTo), kept to the letters, digits and underscores a test name may
// hold. CTest then lists each case by what it checks, under the same name in
// every build, and a failing case prints its input the same way.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace valtor::test {

struct PrintedName {
    template <typename Param> std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        std::string name;
        for (char c : ::testing::PrintToString(info.param)) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_') name.pop_back();
        return name.empty() ? std::to_string(info.index) : name;
    }
};

} // namespace valtor::test
