// sccompile: compiles an IL text file for a GPU generation through the
// compiler's entry interface, the way a person tries the compiler by hand.
//
//   sccompile [--family N] [--words] [--export-stage | --local-stage] [--stream-out DECLS]
//             [--geometry-stream-out DECLS [--rasterized-stream S |
//             --rasterized-streams MASK]] [--offchip]
//             [--offchip-at-end] [--offchip-by-factors] [--pattern-off NAME]... [--pattern-counts]
//             [--option NAME]... [--debug-image FILE] [--stage-listing] [--registers]
//             [--front-end] [--no-graph-checks] shader.il
//
// Prints the machine code as the project's disassembler lists it (or, with
// --words, one hexadecimal word per line) and exits with the compile result:
// 0 for success, the compiler's error code otherwise. 64 is a usage error,
// 65 an IL text the assembler cannot read. --pattern-off switches a peephole
// pattern off by its class name or number, to see what it changes;
// --pattern-counts prints the peephole pass's counters (each pattern tried,
// matched, applied, refused by its condition) to standard error after each
// run of the pass.
// --stream-out compiles a vertex or domain shader as the hardware vertex
// stage with stream output: DECLS gives, output register by output register,
// comma-separated declarations buffer:offset:mask[:stride] (offset and
// stride in dwords, mask of components xyzw as bits 0-3), "-" for an output
// not streamed. --geometry-stream-out gives a geometry shader's copy shader
// stream output: comma-separated declarations stream:slot:buffer:offset:mask
// (the output register, the dword offset in the buffer's record); with it
// the rasteriser takes no stream unless --rasterized-stream names one, or
// --rasterized-streams the mask of several.
// --offchip keeps a hull shader's outputs, and the domain shader's reads of
// them, in the off-chip buffer (the second off-chip mode);
// --offchip-at-end keeps them in the data share and copies them there at
// the end (the external option SCOption_HS_OFFCHIP_COPY_ALL_AT_END);
// --offchip-by-factors is the first off-chip mode: the hull shader's outputs
// stay in the data share and a group copies them to the buffer when its
// tessellation factors add up to more than the driver's comparison value.
// --option sets an external option by its name (SCOption_...) or bit, as a
// driver that needs it for a chip would. --debug-image asks for debug
// information and writes the stage's debug image (an ELF file with the line
// table of the code) to FILE. --stage-listing prints the record the way the
// compiler's own listing entry does (the stage's printer by its kind, a
// geometry stage's copy shader behind it, then the program information);
// --registers adds the stage's register settings, field by field.
// --front-end compiles through the front-end path from the start (the IL
// read into the front end's graph, its value form, then translated into
// machine IR) in place of the direct path's expansion, printed in the same
// forms; a construct that path does not translate yet ends the compile
// with the compiler's code, the step that refused it named.
// --no-graph-checks compiles as the driver does in a release build: the
// front end does not check its graph after each phase (the tool's client
// asks for the checks otherwise), so a graph a phase left broken goes on to
// the next one instead of ending the compile with 1.
#include "ILAssembler.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptionNames.h"
#include "dump/Kel40Disassembler.h"
#include "patterns/PatternOrder.h"
#include "session/ChipFamily.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ToolInput.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 64;
constexpr int kBadText = 65;
// The user data an export stage's driver gives it: the reserved registers
// and the driver's global table.
constexpr uint32_t kExportStageUserData = 12;
// The reserved registers of a hardware vertex stage.
constexpr uint32_t kVertexStageUserData = 4;
constexpr uint32_t kStreamOutFlag = 0x20;
constexpr uint32_t kHwVertex = 4;
constexpr uint32_t kHwPixel = 5;
constexpr uint32_t kGeometryStageUserData = 8;
constexpr uint32_t kHwHull = 1;
// The hull stage's reserved registers.
constexpr uint32_t kHullStageUserData = 8;
constexpr uint32_t kOffchipFlag = 0x1000;
constexpr uint32_t kDebugInformationFlag = 1;
// The user data a pixel stage's driver gives it.
constexpr uint32_t kPixelStageUserData = 12;
constexpr uint32_t kOffchipByFactorsFlag = 8;
// The external option that copies the off-chip outputs at the end.
constexpr uint32_t kCopyAtEndOption = 97;

// The colon-separated numbers of one declaration, at most `most` of them,
// each at most its limit; their count, or -1 for a text that is not one.
int ParseFields(const std::string& item, uint32_t* fields, int most, const uint32_t* limits) {
    int n = 0;
    std::stringstream parts(item);
    std::string part;
    while (std::getline(parts, part, ':')) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(part.c_str(), &end, 0);
        if (n == most || part.empty() || *end != '\0' || value > limits[n]) return -1;
        fields[n++] = static_cast<uint32_t>(value);
    }
    return n;
}

// Stream-output declarations as --stream-out gives them; false for a text
// that is not one.
bool ParseStreamOut(const char* text, std::vector<std::array<uint32_t, 7>>& decls, uint32_t strides[4]) {
    std::stringstream list(text);
    std::string item;
    static constexpr uint32_t kLimits[4] = {0xFFFFu, 0xFFFFu, 0xFFFFu, 0xFFFFu};
    while (std::getline(list, item, ',')) {
        std::array<uint32_t, 7> decl{};
        if (item == "-") {
            decl[4] = 1;
            decls.push_back(decl);
            continue;
        }
        uint32_t fields[4] = {};
        const int n = ParseFields(item, fields, 4, kLimits);
        if (n < 3 || fields[0] > 3 || fields[2] > 15) return false;
        decl[0] = fields[1];
        decl[2] = fields[0];
        decl[3] = fields[2];
        if (n == 4) strides[fields[0]] = fields[3];
        decls.push_back(decl);
    }
    return !decls.empty();
}

// A geometry stage's declarations as --geometry-stream-out gives them, in
// the compiler's layout (slot, offset, -, buffer, mask, stream, -).
bool ParseGeometryStreamOut(const char* text, std::vector<std::array<uint32_t, 7>>& decls) {
    std::stringstream list(text);
    std::string item;
    static constexpr uint32_t kLimits[5] = {3, 31, 3, 1023, 15};
    while (std::getline(list, item, ',')) {
        uint32_t fields[5] = {};
        if (ParseFields(item, fields, 5, kLimits) != 5) return false;
        decls.push_back({fields[1], fields[3], 0, fields[2], fields[4], fields[0], 0});
    }
    return !decls.empty();
}

int Usage(const char* message) {
    std::fprintf(
        stderr,
        "sccompile: %s\nusage: sccompile [--family 1-7] [--words] [--export-stage | --local-stage] "
        "[--stream-out DECLS] [--geometry-stream-out DECLS [--rasterized-stream S | --rasterized-streams MASK]] "
        "[--offchip] [--offchip-at-end] "
        "[--offchip-by-factors] [--pattern-off NAME]... [--pattern-counts] "
        "[--option NAME]... [--debug-image FILE] [--stage-listing] [--registers] "
        "[--front-end] [--no-graph-checks] shader.il\n",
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

// An external option's bit by its name or number; -1 for neither.
int ExternalOptionBit(const char* text) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    if (end != text && *end == '\0') return number < sc::kExternalOptionCount ? static_cast<int>(number) : -1;
    for (uint32_t bit = 0; bit < sc::kExternalOptionCount; ++bit)
        if (std::strcmp(sc::kExternalOptionNames[bit], text) == 0) return static_cast<int>(bit);
    return -1;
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
    bool offchip = false;
    bool copyAtEnd = false;
    // A vertex shader compiled as the stage that feeds a hull stage
    // (hardware stage 0).
    bool localStage = false;
    uint32_t offchipFlag = kOffchipFlag;
    const char* path = nullptr;
    const char* debugImage = nullptr;
    std::vector<const char*> patternsOff;
    bool patternCounts = false;
    bool stageListing = false;
    bool registers = false;
    bool frontEnd = false;
    bool graphChecks = true;
    std::vector<int> optionsOn;
    std::vector<std::array<uint32_t, 7>> streamOut;
    std::vector<std::array<uint32_t, 7>> geometryStreamOut;
    // The stream the rasteriser takes beside the stream output; -1 none.
    int32_t rasterizedStream = -1;
    int32_t rasterizedStreams = -1;
    uint32_t strides[4] = {};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--words") == 0) {
            words = true;
        } else if (std::strcmp(argv[i], "--family") == 0 && i + 1 < argc) {
            char* end = nullptr;
            family = static_cast<uint32_t>(std::strtoul(argv[++i], &end, 10));
            if (end == argv[i] || *end != '\0' || family < 1 || family > 7) return Usage("the family is 1 to 7");
        } else if (std::strcmp(argv[i], "--export-stage") == 0) {
            exportStage = true;
        } else if (std::strcmp(argv[i], "--offchip") == 0) {
            offchip = true;
        } else if (std::strcmp(argv[i], "--offchip-at-end") == 0) {
            offchip = true;
            copyAtEnd = true;
        } else if (std::strcmp(argv[i], "--offchip-by-factors") == 0) {
            offchip = true;
            offchipFlag = kOffchipByFactorsFlag;
        } else if (std::strcmp(argv[i], "--stream-out") == 0 && i + 1 < argc) {
            if (!streamOut.empty() || !ParseStreamOut(argv[++i], streamOut, strides))
                return Usage("stream output is buffer:offset:mask[:stride] or - for each output register");
        } else if (std::strcmp(argv[i], "--geometry-stream-out") == 0 && i + 1 < argc) {
            if (!geometryStreamOut.empty() || !ParseGeometryStreamOut(argv[++i], geometryStreamOut))
                return Usage("geometry stream output is stream:slot:buffer:offset:mask for each declaration");
        } else if (std::strcmp(argv[i], "--rasterized-stream") == 0 && i + 1 < argc) {
            char* end = nullptr;
            rasterizedStream = static_cast<int32_t>(std::strtol(argv[++i], &end, 10));
            if (end == argv[i] || *end != '\0' || rasterizedStream < 0 || rasterizedStream > 3)
                return Usage("the rasterized stream is 0 to 3");
        } else if (std::strcmp(argv[i], "--rasterized-streams") == 0 && i + 1 < argc) {
            char* end = nullptr;
            rasterizedStreams = static_cast<int32_t>(std::strtol(argv[++i], &end, 10));
            if (end == argv[i] || *end != '\0' || rasterizedStreams < 1 || rasterizedStreams > 15 ||
                rasterizedStream >= 0)
                return Usage("the rasterized streams are a mask of 1 to 15, instead of one stream");
        } else if (std::strcmp(argv[i], "--debug-image") == 0 && i + 1 < argc) {
            debugImage = argv[++i];
        } else if (std::strcmp(argv[i], "--local-stage") == 0) {
            localStage = true;
        } else if (std::strcmp(argv[i], "--pattern-off") == 0 && i + 1 < argc) {
            if (!IsPatternName(argv[++i])) return Usage("no peephole pattern has that name or number");
            patternsOff.push_back(argv[i]);
        } else if (std::strcmp(argv[i], "--pattern-counts") == 0) {
            patternCounts = true;
        } else if (std::strcmp(argv[i], "--stage-listing") == 0) {
            stageListing = true;
        } else if (std::strcmp(argv[i], "--registers") == 0) {
            registers = true;
        } else if (std::strcmp(argv[i], "--front-end") == 0) {
            frontEnd = true;
        } else if (std::strcmp(argv[i], "--no-graph-checks") == 0) {
            graphChecks = false;
        } else if (std::strcmp(argv[i], "--option") == 0 && i + 1 < argc) {
            const int bit = ExternalOptionBit(argv[++i]);
            if (bit < 0) return Usage("no external option has that name or number");
            optionsOn.push_back(bit);
        } else if (argv[i][0] == '-' || path != nullptr) {
            return Usage("unknown argument");
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) return Usage("no IL file given");
    if (words && (stageListing || registers)) return Usage("--words prints the code alone");

    std::string text;
    if (!sc::ReadToolInput(path, text)) {
        std::fprintf(stderr, "sccompile: cannot read %s\n", path);
        return kUsage;
    }
    std::vector<uint32_t> tokens;
    std::string error;
    sc::ILAssembler assembler;
    if (!assembler.Assemble(text, tokens, error)) {
        std::fprintf(stderr, "sccompile: %s: %s\n", path, error.c_str());
        return kBadText;
    }

    const uint32_t chip = ChipOfFamily(family);
    sc::FakeClient client;
    client.CheckGraphs(graphChecks);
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
    compiler->ChooseFrontEndPath(frontEnd);
    if (patternCounts)
        compiler->SetPassReporter(
            [](void*, const char* pass, const char* text) { std::fprintf(stderr, "%s:\n%s", pass, text); }, nullptr);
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
    if (!streamOut.empty()) {
        if (exportStage || localStage) return Usage("stream output is the hardware vertex stage's");
        params.flags |= kStreamOutFlag;
        params.hwStage = kHwVertex;
        params.userDataRegisterCount = kVertexStageUserData;
        params.streamOutDeclarationCount = static_cast<uint32_t>(streamOut.size());
        params.streamOutDeclarations = reinterpret_cast<const uint32_t(*)[7]>(streamOut.data());
        for (uint32_t b = 0; b < 4; ++b) params.streamOutStrides[b] = strides[b];
        input.params = &params;
    }
    if (!geometryStreamOut.empty()) {
        if (sc::ShaderInput::GetStage(&input) != sc::kStageGeometry || !streamOut.empty() || exportStage || localStage)
            return Usage("geometry stream output is a geometry shader's");
        // The user data and hardware stage a compile without a record has.
        params.flags |= kStreamOutFlag;
        params.hwStage = kHwPixel;
        params.userDataRegisterCount = family == 7 ? kVertexStageUserData : kGeometryStageUserData;
        params.streamOutDeclarationCount = static_cast<uint32_t>(geometryStreamOut.size());
        params.streamOutDeclarations = reinterpret_cast<const uint32_t(*)[7]>(geometryStreamOut.data());
        if (rasterizedStream >= 0) {
            params.streamWord = 1;
            params.rasterizedStream = static_cast<uint32_t>(rasterizedStream);
        } else if (rasterizedStreams >= 0) {
            params.streamWord = 2;
            params.rasterizedStream = static_cast<uint32_t>(rasterizedStreams);
        }
        input.params = &params;
    } else if (rasterizedStream >= 0 || rasterizedStreams >= 0) {
        return Usage("the rasterized stream goes with geometry stream output");
    }
    if (offchip) {
        const bool hull = sc::ShaderInput::GetStage(&input) == sc::kStageHull;
        params.flags |= offchipFlag;
        if (input.params == nullptr) {
            params.hwStage = hull ? kHwHull : kHwVertex;
            params.userDataRegisterCount = hull ? kHullStageUserData : kVertexStageUserData;
            input.params = &params;
        }
        if (copyAtEnd) input.optionWords[kCopyAtEndOption / 32] |= 1u << (kCopyAtEndOption % 32);
    }
    for (int bit : optionsOn) input.optionWords[bit / 32] |= 1u << (bit % 32);
    if (debugImage != nullptr) {
        params.flags |= kDebugInformationFlag;
        if (input.params == nullptr) {
            const uint32_t stage = sc::ShaderInput::GetStage(&input);
            if (stage != sc::kStagePixel && stage != sc::kStageVertex)
                return Usage("--debug-image takes a vertex or pixel shader here");
            params.hwStage = stage == sc::kStagePixel ? kHwPixel : kHwVertex;
            params.userDataRegisterCount = stage == sc::kStagePixel ? kPixelStageUserData : kVertexStageUserData;
            input.params = &params;
        }
    }
    sc::ShaderOutput output{};
    const int32_t result = sc::CompileShader(compiler, &input, &output);
    if (result == 0 && debugImage != nullptr) {
        std::ofstream image(debugImage, std::ios::binary);
        image.write(static_cast<const char*>(output.debugStart), static_cast<std::streamsize>(output.debugSize));
        if (output.debugStart == nullptr || !image) {
            std::fprintf(stderr, "sccompile: cannot write the debug image to %s\n", debugImage);
            sc::DestroyCompiler(compiler);
            return 1;
        }
    }
    if (result != 0) {
        std::fprintf(stderr, "sccompile: %s: the compile ended with %d\n", path, result);
        if (const char* refused = compiler->LastRefusal())
            std::fprintf(stderr, "sccompile: not built yet: %s\n", refused);
        if (const char* malformed = compiler->LastMalformedIL())
            std::fprintf(stderr, "sccompile: malformed IL: %s\n", malformed);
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
        // On the generations that merge stages, a hull or export-side stage
        // is one half of a merged hardware stage and lists as one.
        const bool merged = sc::MapChipFamily(output.chip) == 7 &&
                            (output.hwStage == 1 || output.hwStage == 2 || output.hwStage == 3 || output.hwStage == 7);
        if (stageListing && merged) {
            sc::DumpMergedShaderListing(nullptr, &output, output.programCode, output.programCode, &print);
        } else if (stageListing) {
            sc::DumpShaderListing(nullptr, &output, output.programCode, output.programCode, &print);
        } else {
            sc::Kel40Disassembler listing(&print, nullptr, family, ListingType(sc::ShaderInput::GetStage(&input)));
            listing.SetUserSgprCount(output.userSgprCount);
            listing.DisassembleToListing(output.programCode, output.codeLenInByte, path);
        }
        if (registers && merged)
            sc::DumpMergedHwRegisters(nullptr, &output, &print);
        else if (registers)
            sc::DumpHwRegisters(nullptr, &output, &print);
    }
    sc::DestroyCompiler(compiler);
    return result;
}
