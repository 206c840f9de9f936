#pragma once
// A program compiled through the compile entry on the first chip of a
// family, without a restart, and its code as the disassembler lists it.
#include "DirectRun.h"

#include "dump/Kel40Disassembler.h"
#include "session/ShaderOutput.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace sc {

inline void AppendDisassembly(void* handle, const char*, const char* format, va_list args) {
    char buffer[1 << 14];
    vsnprintf(buffer, sizeof buffer, format, args);
    *static_cast<std::string*>(handle) += buffer;
}

inline void ListOnFamily(const std::vector<uint32_t>& tokens, uint32_t family, std::string* listing) {
    ShaderOutput output{};
    uint32_t restarts = 0;
    std::vector<uint32_t> code;
    ASSERT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, &restarts, nullptr, nullptr, &code), 0)
        << family;
    EXPECT_EQ(restarts, 0u) << family;
    PrintCallbackFn print = AppendDisassembly;
    Kel40Disassembler disassembler(&print, listing, family, 2);
    disassembler.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "cs");
}

} // namespace sc
