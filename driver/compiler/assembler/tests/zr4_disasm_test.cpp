/*
 * Runs the words of each listed instruction of a backend through the disassembler and holds the
 * printed line against the listed sample text. Both sides are first reduced to operand tokens: the
 * sample is rewritten into the form the disassembler prints, and the printed line loses its
 * symbolic names and markers. The two token lists must then agree in length and pairwise in value.
 * A second disassembly, with raw words switched on, checks how many words the instruction took.
 */
#include "zr4/zr4_disasm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "zr4/zr4_context.h"
#include "zr4/zr4_diag.h"
#include "zr4_isa_rows.h"

using namespace sc;

namespace {

// The file name does double duty: it selects the instruction list to read and becomes the suffix
// of the test's name.
struct BackendCase {
    const char* file;
    int backend;
};

// GoogleTest finds this by argument-dependent lookup, so a failure names the backend instead of
// dumping the struct's bytes.
void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.file; }

std::string line_of(int backend, const std::vector<uint32_t>& words, unsigned flags = ZR4_DISASM_NO_RAW_WORDS) {
    // The disassembler gets two words whatever the row holds, so a one-word instruction is
    // followed by a zero. The returned text is owned by the caller and is freed once copied.
    uint32_t w[2] = {words.empty() ? 0 : words[0], words.size() > 1 ? words[1] : 0};
    char* text = disasm_instruction(zr4_thread_context(), backend, w, 0, 0, flags);
    std::string s = text ? text : "<null>";
    free(text);
    return s;
}

// Separators in a row give no empty tokens, and colons and brackets stay inside one: "v0, v[2:3]"
// becomes "v0" and "v[2:3]".
std::vector<std::string> split_tokens(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',' || c == ' ' || c == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The whole token must be a number, so "v1" and "1.5" are refused and leave v untouched. Base 0
// lets the 0x prefix choose hexadecimal.
bool parse_number(const std::string& t, long long& v) {
    static const std::regex num("-?(0x[0-9a-fA-F]+|[0-9]+)");
    if (!std::regex_match(t, num)) return false;
    v = std::stoll(t, nullptr, 0);
    return true;
}

std::string strip_suffix(const std::string& m) {
    for (const char* s : {"_e32", "_e64"}) {
        // A name must be longer than the suffix itself, so the result is not empty:
        // "v_mov_b32_e32" gives "v_mov_b32".
        if (m.size() > 4 && m.compare(m.size() - 4, 4, s) == 0) return m.substr(0, m.size() - 4);
    }
    return m;
}

// The sample text in the forms the disassembler prints: wait counts and
// index modes as their immediate, the default dmask left out, and MIMG
// addresses as four registers on the generations that always print four.
std::vector<std::string> expected_tokens(int backend, const IsaRow& row, const std::string& printed) {
    std::string text = row.operands;
    std::smatch m;
    static const std::regex hwreg("hwreg\\((\\d+), (\\d+), (\\d+)\\)");
    // When the printed line keeps the symbolic form, the sample stays as it is. Otherwise the
    // three fields are packed with the last stored less one: hwreg(1, 0, 32) becomes 1 | 0 | 31 <<
    // 11 = 63489.
    if (printed.find("hwreg(") == std::string::npos && std::regex_search(text, m, hwreg)) {
        const unsigned v = std::stoi(m[1]) | (std::stoi(m[2]) << 6) | ((std::stoi(m[3]) - 1) << 11);
        text = m.prefix().str() + std::to_string(v) + m.suffix().str();
    }
    static const std::regex wait("vmcnt\\((\\d+)\\) expcnt\\((\\d+)\\) lgkmcnt\\((\\d+)\\)");
    if (std::regex_search(text, m, wait)) {
        const int vm = std::stoi(m[1]), exp = std::stoi(m[2]), lgkm = std::stoi(m[3]);
        // Only the low four bits of vmcnt fit below expcnt; ARDO4 puts the next two at bit 14.
        // Counts of 63, 7 and 15 give 3967, and 53119 on ARDO4.
        unsigned v = (vm & 15) | (exp << 4) | (lgkm << 8);
        if (backend == ZR4_ARDO4) v |= ((vm >> 4) & 3) << 14;
        text = m.prefix().str() + std::to_string(v) + m.suffix().str();
    }
    static const std::regex gpr("gpr_idx\\(([A-Z0-9,]*)\\)");
    // Must be replaced before the text is split, because the mode list holds commas.
    // gpr_idx(SRC0,DST) becomes 1 | 8 = 9.
    if (std::regex_search(text, m, gpr)) {
        unsigned v = 0;
        const std::string modes = m[1];
        if (modes.find("SRC0") != std::string::npos) v |= 1;
        if (modes.find("SRC1") != std::string::npos) v |= 2;
        if (modes.find("SRC2") != std::string::npos) v |= 4;
        if (modes.find("DST") != std::string::npos) v |= 8;
        text = m.prefix().str() + std::to_string(v) + m.suffix().str();
    }
    std::vector<std::string> tokens;
    // op_sel_hi is left out only when all its bits are set, while the samples
    // leave out each instruction's own default: the modifier is not compared.
    static const std::regex op_sel_hi(" ?op_sel_hi:\\[[0-9,]*\\]");
    text = std::regex_replace(text, op_sel_hi, "");
    for (const std::string& t : split_tokens(text))
        if (t != "dmask:0x1") tokens.push_back(t);
    if (row.encoding == "MIMG" && !tokens.empty() && row.words.size() > 1) {
        // The data registers follow the dmask bits.
        const int count = std::max(1, __builtin_popcount((row.words[0] >> 8) & 15));
        // The data operand is rebuilt from the encoding instead of taken from the sample. With
        // three dmask bits set and a first register of 4 it becomes v[4:6]; an empty dmask still
        // counts as one register.
        const int first = static_cast<int>((row.words[1] >> 8) & 0xFF);
        tokens[0] = count == 1 ? "v" + std::to_string(first)
                               : "v[" + std::to_string(first) + ":" + std::to_string(first + count - 1) + "]";
    }
    if (row.encoding == "DS" && tokens.size() == 1 && tokens[0][0] == 'v' && row.words.size() > 1) {
        // A lone DS operand prints from the address field, the first source.
        tokens[0] = "v" + std::to_string(row.words[1] & 0xFF);
    }
    // Keeps the sample's first address register and widens the range to four: "v3" and "v[3:4]"
    // both become "v[3:6]".
    if (row.encoding == "MIMG" && backend != ZR4_YD && backend != ZR4_ARDO4 && tokens.size() > 1) {
        static const std::regex vreg("v\\[?(\\d+).*");
        if (std::regex_match(tokens[1], m, vreg)) {
            const int a = std::stoi(m[1]);
            tokens[1] = "v[" + std::to_string(a) + ":" + std::to_string(a + 3) + "]";
        }
    }
    return tokens;
}

// Brings the printed side to the same form as expected_tokens: GS operation names become their
// numbers, and op_sel_hi goes before the split because its list holds commas. The vop3 marker is
// dropped here, so the test looks for it in the whole line.
std::vector<std::string> printed_tokens(const std::string& operands) {
    static const std::vector<std::pair<std::string, std::string>> ops = {
        {"GS_OP_NOP", "0"}, {"GS_OP_CUT", "1"}, {"GS_OP_EMIT", "2"}, {"GS_OP_EMIT_CUT", "3"}};
    static const std::regex op_sel_hi(" ?op_sel_hi:\\[[0-9,]*\\]");
    std::vector<std::string> tokens;
    for (std::string t : split_tokens(std::regex_replace(operands, op_sel_hi, ""))) {
        for (const auto& [name, value] : ops)
            if (t == name) t = value;
        if (t != "vop3") tokens.push_back(t);
    }
    return tokens;
}

// Equal text passes at once. Numbers are also compared by their low 32 bits, so -1 agrees with
// 0xffffffff. A branch offset counts from the word after the branch, so 3 agrees with the label
// whose hexadecimal part is 4, and -1 with label 0.
bool tokens_agree(const std::string& want, const std::string& got) {
    if (want == got) return true;
    long long a, b;
    if (parse_number(want, a)) {
        if (parse_number(got, b)) return a == b || (a & 0xFFFFFFFF) == (b & 0xFFFFFFFF);
        // A branch offset prints as the label it reaches from address 0.
        if (got.rfind("label_", 0) == 0) return std::stoll(got.substr(6), nullptr, 16) == ((a + 1) & 0xFFFF);
    }
    return false;
}

class Zr4RoundTrip : public ::testing::TestWithParam<BackendCase> {};

TEST_P(Zr4RoundTrip, EveryListedInstructionPrintsItsNameAndOperands) {
    const BackendCase c = GetParam();
    const std::vector<IsaRow> rows = read_isa_rows(c.file);
    // A list that cannot be opened yields no rows, and the loop below would then pass without
    // checking anything.
    ASSERT_GT(rows.size(), 1000u);
    for (const IsaRow& row : rows) {
        const std::string line = line_of(c.backend, row.words);
        const std::string where = row.encoding + " " + std::to_string(row.opcode) + " '" + row.mnemonic + " " +
                                  row.operands + "' printed as '" + line + "'";
        size_t start = line.find_first_not_of(' ');
        // Has to stop the test, since taking a substring from npos would throw.
        ASSERT_NE(start, std::string::npos) << where;
        size_t end = line.find(' ', start);
        const std::string mnemonic = line.substr(start, end - start);
        EXPECT_EQ(mnemonic, strip_suffix(row.mnemonic)) << where;
        const std::vector<std::string> want = expected_tokens(c.backend, row, line);
        // An instruction without operands has no space after its mnemonic; end is then npos and
        // must not reach substr.
        const std::vector<std::string> got = printed_tokens(end == std::string::npos ? "" : line.substr(end));
        // The length check comes first so that the loop never indexes past the shorter list.
        bool same = want.size() == got.size();
        for (size_t i = 0; same && i < want.size(); ++i) same = tokens_agree(want[i], got[i]);
        EXPECT_TRUE(same) << where;
        // Only a VOP3 word can ask for the VOP3 form.
        if (line.find(" vop3") != std::string::npos) {
            EXPECT_EQ(row.encoding, "VOP3") << where;
        }
        // The raw-word comment shows the words the instruction took. YB never
        // counts a SOPK literal (its listing steps one word).
        const std::string raw = line_of(c.backend, row.words, 0);
        // Searching from the right finds the separator before the raw words even if the text to
        // its left contains another one.
        const size_t colon = raw.rfind(": ");
        ASSERT_NE(colon, std::string::npos) << raw;
        const size_t shown = split_tokens(raw.substr(colon + 1)).size();
        const size_t want_words = (c.backend == ZR4_YB && row.encoding == "SOPK") ? 1 : row.words.size();
        EXPECT_EQ(shown, want_words) << where;
    }
}

// GoogleTest requires the suffixes to be unique and made of letters, digits and underscores, which
// the list names are.
INSTANTIATE_TEST_SUITE_P(Backends, Zr4RoundTrip,
                         ::testing::Values(BackendCase{"yb", ZR4_YB}, BackendCase{"yc", ZR4_YC},
                                           BackendCase{"yd", ZR4_YD}, BackendCase{"ardo31", ZR4_ARDO31},
                                           BackendCase{"ardo4", ZR4_ARDO4}),
                         [](const auto& info) { return std::string(info.param.file); });

} // namespace
