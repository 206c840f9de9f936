#pragma once

#include "FakeClient.h"
#include "session/CompilerInterface.h"

#include <cstdint>
#include <vector>

namespace sc {

class Compiler;

// A compile as a driver asks for one: a client of its own, a compiler made
// over it for a chip, and an input over a token stream the caller keeps
// alive. The compiler goes with the object unless Destroy ended it first.
class ClientCompile {
public:
    ClientCompile(uint32_t chip, const std::vector<uint32_t>& tokens);
    ~ClientCompile();
    ClientCompile(const ClientCompile&) = delete;
    ClientCompile& operator=(const ClientCompile&) = delete;

    // Null when the creation failed.
    Compiler* compiler() const { return compiler_; }
    ShaderInput& input() { return input_; }
    FakeClient& client() { return client_; }

    // Through the public entry, with the input as the caller left it.
    int32_t Compile(ShaderOutput* output);
    // Ends the compiler, so that what the client still holds is the
    // caller's to count.
    void Destroy();

private:
    FakeClient client_;
    Compiler* compiler_;
    ShaderInput input_{};
};

} // namespace sc
