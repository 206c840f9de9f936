#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// Turns IL text (the form the IL disassembler prints: a header line such as
// "il_ps_2_0", then one instruction per line) into an IL token stream. It
// covers the instructions test programs use: every opcode with plain
// destination and source operands, trailing literals, relational and
// resource suffixes, the common declarations and comments.
class ILAssembler {
public:
    // On failure answers false and says which line and why in `error`.
    bool Assemble(std::string_view text, std::vector<uint32_t>& tokens, std::string& error);

private:
    struct Operand;

    bool AssembleLine(std::string_view line);
    bool ParseHeader(std::string_view line);
    bool ParseInstructionName(std::string_view word, uint32_t& opcode, std::string_view& suffixes);
    bool ApplyInstructionSuffixes(uint32_t opcode, std::string_view suffixes, uint32_t& control, uint32_t& dstModifier,
                                  bool& hasDstModifier);
    bool ParseDestination(std::string_view text, uint32_t dstModifier, bool hasDstModifier, std::vector<uint32_t>& out);
    bool ParseSource(std::string_view text, std::vector<uint32_t>& out);
    // An operand inside another's index: each level is a call, so the depth
    // is bounded, as the IL text writer bounds it.
    bool ParseNestedSource(std::string_view text, std::vector<uint32_t>& out);
    bool ParseRegister(std::string_view& text, uint32_t& type);
    bool ParseLiteral(std::string_view text, bool asFloat, uint32_t& value);
    bool Fail(const std::string& message);
    // An operand refused: by its depth where that was the cause (the
    // refusal of each index around it says only that the index is bad).
    bool OperandRefused();
    // Function tables and interface pointers: counted lists after the token.
    static bool IsFunctionTableDeclaration(std::string_view line);
    bool AssembleFunctionTableDeclaration(std::string_view line);

    std::vector<uint32_t>* tokens_ = nullptr;
    std::string* error_ = nullptr;
    int lineNumber_ = 0;
    // Component formats of a resource declaration, gathered from its suffixes.
    uint32_t resourceFormats_ = 0;
    // A sampling instruction's extra words: the control word (token bit 31)
    // and the immediate texel offsets (bit 29), when its suffixes give them.
    bool hasSampleControl_ = false;
    uint32_t sampleControl_ = 0;
    bool hasImmediateOffsets_ = false;
    uint32_t immediateOffsets_ = 0;
    // An indexed resource range: its index word (the dimension), and two
    // more sources, the resource and the sampler index.
    bool hasResourceIndex_ = false;
    bool hasResourceIndexWord_ = false;
    uint32_t resourceIndexWord_ = 0;
    bool headerSeen_ = false;
    // How deep the operand being read lies in indices, and whether it went
    // past the limit (the operand's refusal then names that, not its index).
    uint32_t nesting_ = 0;
    bool tooDeep_ = false;
};

} // namespace sc
