#pragma once
// Shaders of the compiler's IL corpus, assembled to tokens as the
// compiler's own tests assemble them.
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace apitest {

inline std::vector<uint32_t> AssembleIl(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    sc::ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    return tokens;
}

// The tokens of corpus file `name` ("cs_add" for cs_add.il).
inline std::vector<uint32_t> CorpusShader(const std::string& name) {
    std::ifstream in(std::string(IL_CORPUS_DIR) + "/" + name + ".il");
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return AssembleIl(text.str());
}

} // namespace apitest
