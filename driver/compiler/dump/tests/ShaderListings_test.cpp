/*
 * Tests the disassembly listings of shader code, from whole listings compared with stored files to
 * single edge cases such as cut-off instructions, empty code and copy shaders. Instruction words
 * are turned into bytes, described by a zeroed output record and passed to a listing function,
 * whose callback gathers the text and the prefixes in a Captured. Some tests drive the
 * disassembler or the functions for one stage directly to reach return values that the driver's
 * entry point does not show. The last test runs listings on several threads at once.
 */
#include "ShaderListings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Kel40Disassembler.h"

using namespace sc;

namespace {

struct Captured {
    std::string text;
    std::vector<std::string> prefixes;
};

// The prefix must not be null, since a std::string is built from it. A piece longer than 65535
// characters would be cut.
void Capture(void* handle, const char* prefix, const char* format, va_list args) {
    auto* c = static_cast<Captured*>(handle);
    char buffer[1 << 16];
    vsnprintf(buffer, sizeof buffer, format, args);
    c->text += buffer;
    c->prefixes.emplace_back(prefix);
}

// A file that can't be opened yields an empty string, so a wrong directory shows up as a text
// mismatch and not as a read error.
std::string ReadExpected(const std::string& name) {
    std::ifstream in(std::string(DUMP_EXPECTED_DIR) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes each word with its lowest byte first, whatever the host's byte order: 0xBF810000 becomes
// 00 00 81 BF.
std::vector<unsigned char> Bytes(const std::vector<uint32_t>& words) {
    std::vector<unsigned char> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(w >> (8 * i)));
    return b;
}

std::string ListPixelShader(uint32_t chipEnum, const std::vector<uint32_t>& words, uint32_t userSgprCount = 0) {
    const std::vector<unsigned char> code = Bytes(words);
    ShaderOutputFields out{};
    // Offsets count bytes, not words, so three words end at 12.
    out.codeEndOffset = static_cast<uint32_t>(code.size());
    out.shaderType = 1;
    out.chipEnum = chipEnum;
    out.userSgprCount = userSgprCount;
    Captured c;
    PrintCallbackFn fn = Capture;
    DumpShaderListing(&c, &out, code.data(), nullptr, &fn);
    return c.text;
}

// Hand-made pixel shaders: a scalar load, a wait, moves, a literal, a
// forward branch, a VOP3 form, a compare, an export, the end and a zero tail.
struct ListingCase {
    const char* file;
    uint32_t chipEnum;
    std::vector<uint32_t> words;
};

// GoogleTest finds this overload by its name and argument type and uses it to show the parameter
// as its file name.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.file; }

const std::vector<uint32_t> kOldShader = {0xC0800500, 0xBF8C007F, 0xBE800304, 0x7E000304, 0x060010FF,
                                          0x3F800000, 0xBF840002, 0xD2100000, 0x00021104, 0x7C021104,
                                          0xF800180F, 0x0C080400, 0xBF810000, 0x00000000, 0x00000000};

// The second word is zero but belongs to the scalar load, so only the zero at the end counts as a
// tail.
const std::vector<uint32_t> kNewShader = {0xC00A0002, 0x00000000, 0xBF8C007F, 0xBE800004, 0x7E000304,
                                          0x020010FF, 0x3F800000, 0xBF840002, 0xD1050000, 0x00021104,
                                          0x7C821104, 0x7E0002F9, 0x00000504, 0x020010FA, 0xFF011104,
                                          0xC400180F, 0x0C080400, 0xBF810000, 0x00000000};

std::vector<uint32_t> Ardo4Shader() {
    std::vector<uint32_t> w = kNewShader;
    // Puts three more words in front of the export at index 15. Any change to kNewShader that
    // moves the export must adjust this index, or the insertion could split an instruction.
    w.insert(w.begin() + 15, {0xDC508000, 0x007F0004, 0x68001104});
    return w;
}

class ShaderListingFiles : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ShaderListingFiles, MatchesExpectedText) {
    const ListingCase& c = GetParam();
    EXPECT_EQ(ListPixelShader(c.chipEnum, c.words), ReadExpected(c.file));
}

INSTANTIATE_TEST_SUITE_P(Generations, ShaderListingFiles,
                         ::testing::Values(ListingCase{"listing_yb.txt", 11, kOldShader},
                                           ListingCase{"listing_yc.txt", 12, kOldShader},
                                           ListingCase{"listing_yd.txt", 14, kNewShader},
                                           ListingCase{"listing_ardo31.txt", 17, kNewShader},
                                           ListingCase{"listing_ardo4.txt", 16, Ardo4Shader()}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             // Drops the 8 characters of "listing_" and the 4 of ".txt":
                             // "listing_yb.txt" has 14, so 14 - 12 leaves the 2 of "yb". Test
                             // names may hold only letters, digits and underscores, so the dot has
                             // to go.
                             return n.substr(8, n.size() - 12);
                         });

TEST(ShaderListings, ZeroWordFollowedByInstructionsIsKept) {
    // The words lie at byte offsets 0, 4, 8 and 12. The zero at 4 is decoded as an instruction
    // because code follows it, while the one at 12 is tail.
    const std::string text = ListPixelShader(14, {0x7E000304, 0x00000000, 0xBF810000, 0x00000000});
    EXPECT_NE(text.find("v_cndmask_b32  v0, s0, v0, vcc"), std::string::npos);
    EXPECT_NE(text.find("s_endpgm"), std::string::npos);
    EXPECT_EQ(text.find("// 00000000000C"), std::string::npos) << "the trailing zero word is trimmed";
    EXPECT_NE(text.find("\n  end\n"), std::string::npos);
}

TEST(ShaderListings, TruncatedSecondWordPrintsMarker) {
    // A literal-carrying VOP2 whose literal lies past the end of the code.
    const std::string text = ListPixelShader(14, {0xBF800000, 0x020010FF});
    // The marker carries the first word of the incomplete instruction in hexadecimal, so the raw
    // code stays visible.
    EXPECT_NE(text.find("truncated_020010ff"), std::string::npos) << text;
}

TEST(ShaderListings, TruncatedWideInstructionPrintsMarker) {
    // In kNewShader this same word is followed by a second one; here the code ends after it, at
    // byte 8.
    const std::string text = ListPixelShader(16, {0xBF800000, 0xD1050000});
    EXPECT_NE(text.find("  truncated_d1050000                                    // 000000000004: D1050000\n"),
              std::string::npos)
        << text;
}

TEST(ShaderListings, UnknownShaderTypePrintsOnlyTheHeading) {
    Captured c;
    PrintCallbackFn fn = Capture;
    const uint32_t family = 4;
    Kel40Disassembler listing(&fn, &c, family, -1);
    const uint32_t word = 0xBF810000;
    // An unknown type makes the call return false, but the heading has been printed by then.
    EXPECT_FALSE(listing.DisassembleToListing(&word, 4, nullptr));
    EXPECT_EQ(c.text, "; -------- Disassembly --------------------\n");
}

// The header states the user-data count it is given and names the system
// inputs after it; a later listing on the same thread without a count states
// none (the disassembler's context outlives a listing), and naming a hull
// shader's inputs on the newest family leaves no text of its own behind.
TEST(ShaderListings, UserDataCountNamesTheSystemInputs) {
    const uint32_t word = 0xBF810000;
    struct Case {
        uint32_t family;
        int type;
        uint32_t count; // 0: none given
        const char* present;
        const char* absent;
    };
    // The third case must run after the first two: it gives no count, so a count left behind on
    // this thread would show up in its text. The type numbers here are the disassembler's own: 0
    // yields pixel shader inputs, while the record in ListPixelShader uses 1 for them.
    const Case cases[] = {
        {1, 0, 8, "  user_sgpr_count(8)\n", nullptr},
        {1, 0, 8, "// s_ps_state in s8\n", nullptr},
        {1, 0, 0, "// s_ps_state in s0\n", "user_sgpr_count"},
        {7, 0, 4, "// s_ps_state in s4\n", nullptr},
        {7, 4, 2, "  user_sgpr_count(2)\n", "loading registers"},
    };
    for (const Case& c : cases) {
        Captured captured;
        PrintCallbackFn fn = Capture;
        Kel40Disassembler listing(&fn, &captured, c.family, c.type);
        if (c.count != 0) listing.SetUserSgprCount(c.count);
        ASSERT_TRUE(listing.DisassembleToListing(&word, 4, "user")) << c.present;
        EXPECT_NE(captured.text.find(c.present), std::string::npos) << captured.text;
        if (c.absent) EXPECT_EQ(captured.text.find(c.absent), std::string::npos) << captured.text;
    }
    // The driver's listing of a record states the record's count.
    const std::string record = ListPixelShader(14, {word}, 8);
    EXPECT_NE(record.find("  user_sgpr_count(8)\n"), std::string::npos) << record;
    EXPECT_NE(record.find("// s_ps_state in s8\n"), std::string::npos) << record;
}

TEST(ShaderListings, GeometryWithCopyShaderListsBoth) {
    const std::vector<unsigned char> code = Bytes({0xBF810000});
    const std::vector<unsigned char> copy = Bytes({0xBE800004, 0xBF810000});
    ShaderOutputFields out{};
    out.codeEndOffset = 4;
    // Two words make 8 bytes; the copy shader has its own end offset, separate from the main
    // code's.
    out.copyShaderCodeEndOffset = 8;
    out.shaderType = 2;
    out.chipEnum = 14;
    Captured c;
    PrintCallbackFn fn = Capture;
    DumpShaderListing(&c, &out, code.data(), copy.data(), &fn);
    EXPECT_NE(c.text.find("; -------- Disassembly --------------------\nshader main\n  asic(YD)\n  type(GS)\n"),
              std::string::npos);
    EXPECT_NE(c.text.find("; -------- Disassembly of Copy_Shader --------------------\nshader Copy_Shader\n"),
              std::string::npos);
    ASSERT_FALSE(c.prefixes.empty());
    // The copy shader is listed last, so the final prefix is its own.
    EXPECT_EQ(c.prefixes.back(), "cs");
}

TEST(ShaderListings, CopyShaderWithoutEndPrintsNothing) {
    ShaderOutputFields out{};
    out.shaderType = 2;
    Captured c;
    PrintCallbackFn fn = Capture;
    const uint32_t family = 4;
    // An empty copy shader returns 0 and writes nothing, unlike the empty main stages tested
    // below, which return 1 and write a newline.
    EXPECT_EQ(ListCopyShader(&c, &out, "", &fn, &family), 0);
    EXPECT_TRUE(c.text.empty());
}

TEST(ShaderListings, ResultAndHeadingFollowTheCodeLength) {
    const uint32_t family = 4;
    PrintCallbackFn fn = Capture;
    const std::vector<unsigned char> code = Bytes({0xBF810000, 0});
    struct {
        uint32_t length;
        int result;
        bool heading;
        bool end;
    } cases[] = {{0, 1, false, false}, {3, 0, true, false}, {6, 0, true, true}};
    // Length 0 returns 1 without a heading. Length 3 is less than one word, so the heading appears
    // but no instruction does. Length 6 holds one whole word, which is listed, and a half word
    // that does not stop it.
    for (const auto& k : cases) {
        ShaderOutputFields out{};
        out.codeEndOffset = k.length;
        Captured c;
        EXPECT_EQ(ListComputeStage(&c, &out, code.data(), &fn, &family), k.result) << k.length;
        EXPECT_EQ(c.text.find("; -------- Disassembly") != std::string::npos, k.heading) << k.length;
        EXPECT_EQ(c.text.find("s_endpgm") != std::string::npos, k.end) << k.length;
        // Even the empty case must write something, because back() needs a nonempty string.
        EXPECT_EQ(c.text.back(), '\n');
    }
}

TEST(ShaderListings, EndBeforeStartListsNothing) {
    ShaderOutputFields out{};
    // The end lies before the start, which must count as empty code: the result is 1 and the text
    // a single newline, with no read of a wrapped length.
    out.codeStartOffset = 8;
    out.codeEndOffset = 4;
    Captured c;
    PrintCallbackFn fn = Capture;
    const uint32_t family = 4;
    EXPECT_EQ(ListPixelStage(&c, &out, "12345678", &fn, &family), 1);
    EXPECT_EQ(c.text, "\n");
}

TEST(ShaderListings, ChipFamilyChoosesAsic) {
    EXPECT_STREQ(ListingAsicName(10), "YB");
    // Families 0 and 10 have no name of their own here and fall back to YB. The argument is a
    // family, not a chip number.
    EXPECT_STREQ(ListingAsicName(0), "YB");
    EXPECT_STREQ(ListingAsicName(1), "YB");
    EXPECT_STREQ(ListingAsicName(3), "YC");
    EXPECT_STREQ(ListingAsicName(5), "YD");
    EXPECT_STREQ(ListingAsicName(6), "ARDO31");
    EXPECT_STREQ(ListingAsicName(8), "ARDO4");
    // Chip numbers do not follow family order: 16 belongs to family 7 and 17 to family 6. An
    // unknown chip maps to 0.
    EXPECT_EQ(MapChipFamily(16), 7u);
    EXPECT_EQ(MapChipFamily(17), 6u);
    EXPECT_EQ(MapChipFamily(99), 0u);
}

TEST(ShaderListings, MergedListingOnlyForMergedFamilies) {
    const std::vector<unsigned char> code = Bytes({0xBF810000});
    ShaderOutputFields out{};
    out.codeEndOffset = 4;
    out.hwStage = 1;
    out.chipEnum = 14;
    Captured c;
    PrintCallbackFn fn = Capture;
    DumpMergedShaderListing(&c, &out, code.data(), nullptr, &fn);
    // This has to be checked before the second call, which writes into the same Captured.
    EXPECT_TRUE(c.text.empty());
    out.chipEnum = 16;
    DumpMergedShaderListing(&c, &out, code.data(), nullptr, &fn);
    EXPECT_NE(c.text.find("type(HS)"), std::string::npos);
}

} // namespace

namespace {

TEST(ShaderListings, ThreadsListIndependently) {
    // The reference texts are made before any thread starts, so they can't be affected by
    // concurrent listings.
    const std::string want_yd = ListPixelShader(14, kNewShader);
    const std::string want_yb = ListPixelShader(11, kOldShader);
    std::string got[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop changes it. Each thread writes only its
        // own element of got, which needs no lock as long as all threads are joined before the
        // comparison. Only the text of the last round is compared.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                got[i] = ListPixelShader(i % 2 ? 11 : 14, i % 2 ? kOldShader : kNewShader);
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], i % 2 ? want_yb : want_yd);
}

} // namespace
