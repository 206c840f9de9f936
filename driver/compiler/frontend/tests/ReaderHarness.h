/*
 * Gives tests two ways to run assembled IL text: opcode by opcode through a reader, or whole
 * through the compile entry. Both start from the same assembler step and use the one compiler that
 * the constructor prepares and the destructor tears down. The reading path records what the reader
 * delivers, while the compile path reports only a result code.
 */
#pragma once

#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {

// A compiler prepared as a compile entry prepares it, and an IL reader over
// assembled text.
class ReaderHarness {
public:
    explicit ReaderHarness(uint32_t chip = 14) : compiler_(client_.Create(chip)) {
        compiler_->ResetArenas(true);
        compiler_->ResetCompileState();
        compiler_->BuildStageOptions(nullptr);
        compiler_->InitialiseControl();
    }
    ~ReaderHarness() {
        compiler_->Reset(false);
        DestroyCompiler(compiler_);
    }

    std::vector<uint32_t> Assemble(const std::string& text) {
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        // A failed assembly is recorded without stopping the test, so callers go on with whatever
        // tokens were produced.
        EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
        return tokens;
    }

    // Reads the whole program; answers the delivered opcodes' names
    // (trailing tokens of call/endfunc in parentheses) and the internal
    // error code of the compile.
    int32_t Read(const std::vector<uint32_t>& tokens, std::vector<std::string>& delivered) {
        delivered.clear();
        // Construction and reading both run inside the guard, so its return value covers both;
        // names pushed before an error stay in the list.
        return compiler_->RunGuarded([&] {
            reader_ = compiler_->GetArena(CompilerBase::kArenaScratch)
                          ->New<ILReader>(compiler_, tokens.data(), static_cast<uint32_t>(tokens.size()));
            while (reader_->Advance()) {
                const char* name = ILOpcodeTable::Name(reader_->Opcode());
                // An opcode without a name is listed by its decimal number.
                std::string text = name ? name : std::to_string(reader_->Opcode());
                uint32_t op = reader_->Opcode();
                // With a single trailing token 4, "(4)" is appended to the name; any other count
                // leaves the name bare.
                if ((op == 8 || op == 110 || op == 115) && reader_->TrailingCount() == 1)
                    text += "(" + std::to_string(reader_->Tokens()[reader_->TrailingIndex()]) + ")";
                delivered.push_back(text);
            }
        });
    }

    std::vector<std::string> ReadText(const std::string& text) {
        std::vector<std::string> delivered;
        int32_t code = Read(Assemble(text), delivered);
        EXPECT_EQ(code, 0) << text;
        return delivered;
    }

    // Compiles the program whole through the compile entry; answers its
    // internal result.
    int32_t Compile(const std::string& text) {
        const std::vector<uint32_t> tokens = Assemble(text);
        ShaderInput input{};
        // The input only points into the local vector, which must outlive the compile call.
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        return compiler_->CompileShader(&output, &input, nullptr);
    }

    Compiler* compiler() { return compiler_; }
    ILReader* reader() { return reader_; }
    FakeClient& client() { return client_; }

private:
    // Declared before the compiler pointer because the constructor's initializer calls it; it is
    // also destroyed after the destructor body has released the compiler.
    FakeClient client_;
    Compiler* compiler_;
    // Null until the first read, then replaced by each one; the object lives in the compiler's
    // scratch arena and is not deleted here.
    ILReader* reader_ = nullptr;
};

} // namespace sc
