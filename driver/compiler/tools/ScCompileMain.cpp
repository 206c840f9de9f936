// sccompile: compiles an IL text file for a GPU generation through the
// compiler's entry interface, the way a person tries the compiler by hand.
//
//   sccompile [--family N] [--words] [--export-stage | --local-stage] [--pattern-off NAME]... shader.il
//
// Prints the machine code as the project's disassembler lists it (or, with
// --words, one hexadecimal word per line) and exits with the compile result:
// 0 for success, the compiler's error code otherwise. 64 is a usage error,
// 65 an IL text the assembler cannot read. --pattern-off switches a peephole
// pattern off by its class name or number, to see what it changes.
#include "ILAssembler.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "dump/Kel40Disassembler.h"
#include "patterns/PatternOrder.h"
#include "session/ChipFamily.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 64;
constexpr int kBadText = 65;
// The user data an export stage's driver gives it: the reserved registers
// and the driver's global table.
constexpr uint32_t kExportStageUserData = 12;

int Usage(const char* message) {
    std::fprintf(stderr,
                 "sccompile: %s\nusage: sccompile [--family 1-7] [--words] [--export-stage | --local-stage] "
                 "[--pattern-off NAME]... shader.il\n",
                 message);
    return kUsage;
}

// The first chip of the driver's chip enum in the family; 0 when none.
uint32_t ChipOfFamily(uint32_t family) {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (sc::MapChipFamily(chip) == family) return chip;
    return 0;
}

// The listing's shader type of a stage kind (vertex, pixel, geometry,
// compute, hull, domain): its row of PS, VS, GS, ES, HS, LS, CS.
int ListingType(uint32_t stage) {
    static const int kTypes[] = {1, 0, 2, 6, 4, 1};
    return stage < 6 ? kTypes[stage] : -1;
}

// A pattern's class name, or its number (its registration position minus one).
bool IsPatternName(const char* text) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    if (end != text && *end == '\0') return number < static_cast<unsigned long>(sc::kPatternPositionCount);
    return sc::PatternPositionOf(text) != 0;
}

void PrintToStdout(void*, const char* prefix, const char* format, va_list args) {
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, args);
}

} // namespace

int main(int argc, char** argv) {
    uint32_t family = 7;
    bool words = false;
    // A vertex or domain shader compiled as the stage that feeds a geometry
    // stage (hardware stage 2).
    bool exportStage = false;
    // A vertex shader compiled as the stage that feeds a hull stage
    // (hardware stage 0).
    bool localStage = false;
    const char* path = nullptr;
    std::vector<const char*> patternsOff;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--words") == 0) {
            words = true;
        } else if (std::strcmp(argv[i], "--family") == 0 && i + 1 < argc) {
            char* end = nullptr;
            family = static_cast<uint32_t>(std::strtoul(argv[++i], &end, 10));
            if (end == argv[i] || *end != '\0' || family < 1 || family > 7) return Usage("the family is 1 to 7");
        } else if (std::strcmp(argv[i], "--export-stage") == 0) {
            exportStage = true;
        } else if (std::strcmp(argv[i], "--local-stage") == 0) {
            localStage = true;
        } else if (std::strcmp(argv[i], "--pattern-off") == 0 && i + 1 < argc) {
            if (!IsPatternName(argv[++i])) return Usage("no peephole pattern has that name or number");
            patternsOff.push_back(argv[i]);
        } else if (argv[i][0] == '-' || path != nullptr) {
            return Usage("unknown argument");
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) return Usage("no IL file given");

    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "sccompile: cannot read %s\n", path);
        return kUsage;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> tokens;
    std::string error;
    sc::ILAssembler assembler;
    if (!assembler.Assemble(text, tokens, error)) {
        std::fprintf(stderr, "sccompile: %s: %s\n", path, error.c_str());
        return kBadText;
    }

    const uint32_t chip = ChipOfFamily(family);
    sc::FakeClient client;
    sc::Compiler* compiler = chip != 0 ? client.Create(chip) : nullptr;
    if (compiler == nullptr) {
        std::fprintf(stderr, "sccompile: no compiler for family %u\n", family);
        return kUsage;
    }
    for (const char* pattern : patternsOff)
        if (!compiler->DisablePeepholePattern(pattern)) {
            sc::DestroyCompiler(compiler);
            return Usage("too many patterns switched off");
        }
    sc::ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    sc::CompileParams params{};
    if (exportStage && localStage) return Usage("a stage is either the export or the local stage");
    if (exportStage || localStage) {
        params.hwStage = exportStage ? 2 : 0;
        params.userDataRegisterCount = kExportStageUserData;
        input.params = &params;
    }
    sc::ShaderOutput output{};
    const int32_t result = sc::CompileShader(compiler, &input, &output);
    if (result != 0) {
        std::fprintf(stderr, "sccompile: %s: the compile ended with %d\n", path, result);
        if (const char* refused = compiler->LastRefusal())
            std::fprintf(stderr, "sccompile: not built yet: %s\n", refused);
    } else if (output.programCode == nullptr || output.codeLenInByte == 0) {
        // A success without code would be a fault of the compiler; never print it as one.
        std::fprintf(stderr, "sccompile: %s: success without code\n", path);
        sc::DestroyCompiler(compiler);
        return 1;
    } else if (words) {
        const auto* code = static_cast<const uint32_t*>(output.programCode);
        for (uint32_t i = 0; i < output.codeLenInByte / 4; ++i) std::printf("%08x\n", code[i]);
    } else {
        sc::PrintCallbackFn print = PrintToStdout;
        sc::Kel40Disassembler listing(&print, nullptr, family, ListingType(sc::ShaderInput::GetStage(&input)));
        listing.SetUserSgprCount(output.userSgprCount);
        listing.DisassembleToListing(output.programCode, output.codeLenInByte, path);
    }
    sc::DestroyCompiler(compiler);
    return result;
}
