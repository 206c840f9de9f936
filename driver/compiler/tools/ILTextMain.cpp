// iltext: prints an IL token stream (a file of little-endian words, such as
// a seed of the IL reader's fuzz target) as the IL text sccompile reads, so
// that compilers can be compared on it as on any IL text file.
//
//   iltext [--options] stream
//
// Exits 0 with the text on standard output, 65 when the stream has no text
// the assembler gives back word for word (the first word it cannot give is
// named), 64 on a usage error and 66 when the file cannot be read.
// --options prints instead the sccompile arguments that the fuzz target's
// trailing bytes (the file's size past a whole word) stand for: one byte
// passes calls through, two ask for the hull prescan; none prints nothing.
#include "ILTextWriter.h"
#include "ToolInput.h"
#include "core/ExternalOptions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 64;
constexpr int kNoText = 65;
constexpr int kUnreadable = 66;
// What one trailing byte asks the fuzz target for: option word 1, bit 8.
constexpr uint32_t kTrailingByteOption = 32 + 8;

} // namespace

int main(int argc, char** argv) {
    bool options = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--options") == 0)
            options = true;
        else if (path == nullptr && argv[i][0] != '-')
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: iltext [--options] stream\n");
        return kUsage;
    }
    std::string bytes;
    if (!sc::ReadToolInput(path, bytes)) {
        std::fprintf(stderr, "iltext: cannot read %s\n", path);
        return kUnreadable;
    }
    if (options) {
        if (bytes.size() % 4 == 1) std::printf("--option %u\n", kTrailingByteOption);
        if (bytes.size() % 4 == 2)
            std::printf("--option %u --option %u\n", unsigned{sc::SCOption_HS_IDENTIFY_PASS_THROUGH},
                        unsigned{sc::SCOption_HS_REMOVE_TESS_FACTOR_WRITES});
        return 0;
    }
    std::vector<uint32_t> tokens(bytes.size() / 4);
    if (!tokens.empty()) std::memcpy(tokens.data(), bytes.data(), tokens.size() * 4);
    std::string text, error;
    if (!sc::WriteILText(tokens.data(), tokens.size(), text, error)) {
        std::fprintf(stderr, "iltext: %s: %s\n", path, error.c_str());
        return kNoText;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
