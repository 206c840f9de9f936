// iltext started as a reviewer starts it, on streams of the machine root and
// on the IL reader's fuzz seeds, its text then given to sccompile.
#include "testsupport/ChildProgram.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTextWaitMs = 20000;

std::filesystem::path TextRootFile(const std::string& name) {
    const char* root = std::getenv("VALTOR_ROOT");
    return std::filesystem::path(root ? root : ".") / name;
}

// The words of the IL text, and `extra` bytes past them.
std::filesystem::path WriteStream(const std::string& name, const std::string& text, size_t extra = 0) {
    std::vector<uint32_t> tokens;
    std::string error;
    sc::ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    const std::filesystem::path path = TextRootFile(name);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(tokens.data()), static_cast<std::streamsize>(tokens.size() * 4));
    file.write("\x01\x02\x03", static_cast<std::streamsize>(extra));
    return path;
}

const char* const kTextColour = "il_ps_2_0\ndcl_output_generic o0\nmov o0, r0\nendmain\nend\n";

// The exit says what became of the stream: text, no text, no file, no path.
TEST(ILText, TheExitSaysWhatBecameOfTheStream) {
    const std::filesystem::path stream = WriteStream("colour.bin", kTextColour);
    // The same words but one: the source's register type 5 has no name.
    std::vector<char> bytes;
    {
        std::ifstream in(stream, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(bytes.size(), 20u);
    const std::filesystem::path unnamed = TextRootFile("unnamed.bin");
    {
        std::vector<char> changed = bytes;
        changed[changed.size() - 4 * 3 + 2] = 5; // mov's source, past endmain and end
        std::ofstream(unnamed, std::ios::binary).write(changed.data(), static_cast<std::streamsize>(changed.size()));
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        const char* out; // the start of standard output
        const char* error; // in standard error
    };
    const Case cases[] = {
        {"a stream the assembler made", {stream.string()}, 0, "il_ps_2_0\ndcl_output_id(6) o0\nmov o0, r0\n", ""},
        {"a register type without a name", {unnamed.string()}, 65, "", "a register type without a name"},
        {"no such file", {TextRootFile("missing.bin").string()}, 66, "", "cannot read"},
        {"a folder", {TextRootFile("").string()}, 66, "", "cannot read"},
        {"no path", {}, 64, "", "usage"},
        {"two paths", {stream.string(), stream.string()}, 64, "", "usage"},
    };
    for (const Case& c : cases) {
        valtor::test::ChildProgram tool("iltext", c.args);
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(tool.WaitExit(kTextWaitMs), c.exit) << c.what << ": " << tool.Errors();
        EXPECT_EQ(tool.StandardOutput().rfind(c.out, 0), 0u) << c.what << ": " << tool.StandardOutput();
        EXPECT_NE(tool.Errors().find(c.error), std::string::npos) << c.what << ": " << tool.Errors();
    }
}

// --options gives the sccompile arguments the fuzz target reads from the
// bytes past the last whole word: one byte passes calls through, two ask
// for the hull prescan, none and three nothing.
TEST(ILText, OptionsFollowTheBytesPastTheLastWord) {
    const char* const expected[] = {"", "--option 40\n", "--option 152 --option 127\n", ""};
    for (size_t extra = 0; extra < 4; ++extra) {
        const auto path = WriteStream("extra" + std::to_string(extra) + ".bin", kTextColour, extra);
        valtor::test::ChildProgram tool("iltext", {"--options", path.string()});
        ASSERT_TRUE(tool.Started()) << extra;
        EXPECT_EQ(tool.WaitExit(kTextWaitMs), 0) << extra;
        EXPECT_EQ(tool.StandardOutput(), expected[extra]) << extra;
    }
}

// A seed's text compiles: what a comparison of compilers over the seeds
// runs, the text written to a file and given to sccompile.
TEST(ILText, ASeedsTextCompiles) {
    for (const char* seed : {"cs_add", "ps_literal_color"}) {
        valtor::test::ChildProgram text("iltext", {(std::filesystem::path(FUZZ_CORPUS_DIR) / seed).string()});
        ASSERT_TRUE(text.Started()) << seed;
        ASSERT_EQ(text.WaitExit(kTextWaitMs), 0) << seed << ": " << text.Errors();
        const std::filesystem::path il = TextRootFile(std::string(seed) + ".il");
        std::ofstream(il) << text.StandardOutput();
        valtor::test::ChildProgram compile("sccompile", {"--family", "7", il.string()});
        ASSERT_TRUE(compile.Started()) << seed;
        EXPECT_EQ(compile.WaitExit(kTextWaitMs), 0) << seed << ": " << compile.Errors();
        EXPECT_NE(compile.StandardOutput().find("s_endpgm"), std::string::npos) << seed;
    }
}

} // namespace
