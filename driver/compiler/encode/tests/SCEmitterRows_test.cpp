// Every instruction of the five back-ends' lists, encoded by its generation's
// emitter from the fields of the row's sample, gives the row's words. The
// fields are read off the sample words by the layouts below, and the opcode
// read there must be the row's opcode column, so a field in the wrong place
// on either side shows.
#include "EmitterTestArena.h"
#include "SCArdo4Emitter.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sc {
namespace {

// One line of an instruction table. The opcode column is read as decimal and the words as
// hexadecimal. The instruction's own words come first, and a 32-bit constant, if the sample has
// one, is the last word.
struct Row {
    std::string encoding;
    uint32_t opcode;
    std::string mnemonic;
    std::string operands;
    std::vector<uint32_t> words;
};

// A file that can't be opened gives no rows rather than an error here; the size check in the test
// turns that into a failure. A non-numeric opcode or word makes std::stoul throw.
std::vector<Row> ReadRows(const std::string& file) {
    std::string path(SC_ISA_DIR);
    path.append("/").append(file);
    std::ifstream in(path);
    std::vector<Row> rows;
    std::string line;
    // The first line is read and dropped, so it is never parsed as a row.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        // A line that ends right after its fourth tab yields only four columns, so it is skipped
        // too and never reaches Encode without words.
        if (cols.size() < 5) continue;
        Row row{cols[0], static_cast<uint32_t>(std::stoul(cols[1])), cols[2], cols[3], {}};
        std::stringstream words(cols[4]);
        std::string w;
        while (words >> w) row.words.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
        rows.push_back(row);
    }
    return rows;
}

// The width must stay below 32, as shifting 1u by 32 is undefined. Bits(0x7E000000, 25, 6) shifts
// down to 63 and keeps all six bits.
uint32_t Bits(uint32_t w, unsigned lo, unsigned width) { return (w >> lo) & ((1u << width) - 1u); }

// The carry-out forms of the three-operand encoding name a vector destination
// and then a scalar one.
bool HasScalarSecondDestination(const Row& row) {
    const std::string& o = row.operands;
    // Only the text decides: "v1, vcc, v2" and "v1, s[2:3], v2" answer true, "v1, v2, v3" answers
    // false. A row whose first operand is not a vector register is turned away here.
    if (o.empty() || o[0] != 'v') return false;
    const auto comma = o.find(", ");
    if (comma == std::string::npos) return false;
    // The search matched two characters, so comma + 2 is at most the length, and reading a const
    // string at its length gives a null character.
    const char c = o[comma + 2];
    return c == 's' || o.compare(comma + 2, 3, "vcc") == 0;
}

// The table to read and the index that chooses both the emitter class and the field layouts in
// Encode.
struct Generation {
    const char* file;
    int family;
    int index; // 0 oldest ... 4 newest
};

class EmitterRows : public ::testing::TestWithParam<Generation> {
protected:
    // The emitters get no assembler, as these rows compare only words and opcodes.
    std::unique_ptr<SCEmitter> MakeEmitter() {
        switch (GetParam().index) {
        case 0: return std::make_unique<SCDurnokEmitter>(nullptr, nullptr);
        case 1: return std::make_unique<SCKilmaroEmitter>(nullptr, nullptr);
        case 2: return std::make_unique<SCLostramEmitter>(nullptr, nullptr);
        case 3: return std::make_unique<SCArdo31Emitter>(nullptr, nullptr);
        default: return std::make_unique<SCArdo4Emitter>(nullptr, nullptr);
        }
    }

    // Encodes the row from its fields; answers the opcode the layout reads.
    uint32_t Encode(SCEmitter& e, const Row& row) {
        const int g = GetParam().index;
        const uint32_t w0 = row.words[0];
        // A one-word sample reads its second word as zero instead of going past the end of the
        // vector.
        const uint32_t w1 = row.words.size() > 1 ? row.words[1] : 0;
        const std::string& enc = row.encoding;
        if (enc == "VOP1") {
            e.EncodeVOP1(Bits(w0, 9, 8), Bits(w0, 17, 8), Bits(w0, 0, 9));
            return Bits(w0, 9, 8);
        }
        if (enc == "VOP2") {
            e.EncodeVOP2(Bits(w0, 25, 6), Bits(w0, 17, 8), Bits(w0, 0, 9), Bits(w0, 9, 8));
            return Bits(w0, 25, 6);
        }
        if (enc == "VOPC") {
            e.EncodeVOPC(Bits(w0, 17, 8), Bits(w0, 0, 9), Bits(w0, 9, 8));
            return Bits(w0, 17, 8);
        }
        if (enc == "VOP3") {
            // The opcode moved and grew after the second generation. The word 0xD2820000 reads as
            // 0x141 by the older layout and as 0x282 by the newer one.
            const uint32_t op = g < 2 ? Bits(w0, 17, 9) : Bits(w0, 16, 10);
            const uint32_t clamp = g < 2 ? Bits(w0, 11, 1) : Bits(w0, 15, 1);
            // The two forms share bits 8 to 14 of the first word: here they are one seven-bit
            // scalar destination, in the plain form they are separate small fields. Choosing the
            // wrong form would pass modifier bits as a register.
            if (HasScalarSecondDestination(row))
                e.EncodeVOP3SDst(op, Bits(w0, 0, 8), Bits(w1, 0, 9), Bits(w1, 9, 9), Bits(w1, 18, 9), Bits(w0, 8, 7),
                                 clamp, Bits(w1, 29, 3), Bits(w1, 27, 2));
            else
                e.EncodeVOP3(op, Bits(w0, 0, 8), Bits(w1, 0, 9), Bits(w1, 9, 9), Bits(w1, 18, 9), clamp, Bits(w0, 8, 3),
                             Bits(w1, 29, 3), Bits(w1, 27, 2), g == 4 ? Bits(w0, 11, 4) : 0);
            return op;
        }
        if (enc == "VOP3P") {
            // The six bits are gathered from three places: bits 0 to 2 from the first word, 3 and
            // 4 from the second, and 5 from bit 14 of the first. A sample with only that last bit
            // set gives 32.
            const uint32_t opSel = Bits(w0, 11, 3) | Bits(w1, 27, 2) << 3 | Bits(w0, 14, 1) << 5;
            const uint32_t neg = Bits(w1, 29, 3) | Bits(w0, 8, 3) << 3;
            e.EncodeVOP3P(Bits(w0, 16, 7), Bits(w0, 0, 8), Bits(w1, 0, 9), Bits(w1, 9, 9), Bits(w1, 18, 9), opSel,
                          Bits(w0, 15, 1), neg);
            return Bits(w0, 16, 7);
        }
        if (enc == "SOP1") {
            e.EncodeSOP1(Bits(w0, 8, 8), Bits(w0, 16, 7), Bits(w0, 0, 8));
            return Bits(w0, 8, 8);
        }
        if (enc == "SOP2") {
            e.EncodeSOP2(Bits(w0, 23, 7), Bits(w0, 16, 7), Bits(w0, 0, 8), Bits(w0, 8, 8));
            return Bits(w0, 23, 7);
        }
        if (enc == "SOPK") {
            e.EncodeSOPK(Bits(w0, 23, 5), Bits(w0, 16, 7), Bits(w0, 0, 16));
            return Bits(w0, 23, 5);
        }
        if (enc == "SOPC") {
            e.EncodeSOPC(Bits(w0, 16, 7), Bits(w0, 0, 8), Bits(w0, 8, 8));
            return Bits(w0, 16, 7);
        }
        if (enc == "SOPP") {
            e.EncodeSOPP(Bits(w0, 16, 7), Bits(w0, 0, 16));
            return Bits(w0, 16, 7);
        }
        if (enc == "SMRD") {
            // Bit 8 tells an immediate from a register. The immediate field counts 32-bit words
            // while the emitter takes bytes, hence the factor: a field of 3 is passed as 12. A
            // register number is passed unscaled.
            if (Bits(w0, 8, 1))
                e.EncodeScalarMemImm(Bits(w0, 22, 5), 0, Bits(w0, 15, 7), 0, Bits(w0, 9, 6), Bits(w0, 0, 8) * 4, 0);
            else
                e.EncodeScalarMemReg(Bits(w0, 22, 5), 0, Bits(w0, 15, 7), 0, Bits(w0, 9, 6), Bits(w0, 0, 8), 0);
            return Bits(w0, 22, 5);
        }
        if (enc == "SMEM") {
            const uint32_t op = Bits(w0, 18, 8);
            const uint32_t offset = g == 4 ? Bits(w1, 0, 21) : Bits(w1, 0, 20);
            // Only the newest generation has an offset register beside the offset, present when
            // bit 14 is set. Otherwise 128 is passed, which the newest emitter takes as no
            // register; 0 would name a real one.
            const uint32_t soffset = g == 4 && Bits(w0, 14, 1) ? Bits(w1, 25, 7) : 128;
            if (Bits(w0, 17, 1))
                e.EncodeScalarMemImm(op, 0, Bits(w0, 6, 7), soffset, Bits(w0, 0, 6), offset, Bits(w0, 16, 1));
            else
                e.EncodeScalarMemReg(op, 0, Bits(w0, 6, 7), soffset, Bits(w0, 0, 6), offset, Bits(w0, 16, 1));
            return op;
        }
        if (enc == "DS") {
            const uint32_t op = g < 2 ? Bits(w0, 18, 8) : Bits(w0, 17, 8);
            const uint32_t gds = g < 2 ? Bits(w0, 17, 1) : Bits(w0, 16, 1);
            // A second data register other than 0 selects the two-offset form. Both forms cover
            // the same 16 offset bits: 0x0201 is passed whole or as 1 and 2.
            if (Bits(w1, 16, 8) == 0)
                e.EncodeDS(op, gds, Bits(w1, 24, 8), Bits(w1, 0, 8), Bits(w0, 0, 16), Bits(w1, 8, 8));
            else
                e.EncodeDSTwoOffsets(op, gds, Bits(w1, 24, 8), Bits(w1, 0, 8), Bits(w0, 0, 8), Bits(w0, 8, 8),
                                     Bits(w1, 8, 8), Bits(w1, 16, 8));
            return op;
        }
        if (enc == "MUBUF") {
            const uint32_t op = Bits(w0, 18, 7);
            // This bit moved from the second word to the first after the second generation. Bit
            // 15, passed further on, is a field of its own only on the two oldest.
            const uint32_t slc = g < 2 ? Bits(w1, 22, 1) : Bits(w0, 17, 1);
            e.EncodeMUBUF(op, 0, Bits(w0, 14, 1), slc, Bits(w0, 12, 1), Bits(w0, 13, 1), Bits(w1, 0, 8),
                          Bits(w1, 24, 8), Bits(w0, 0, 12), Bits(w1, 8, 8), Bits(w1, 16, 5),
                          g < 2 ? Bits(w0, 15, 1) : 0, Bits(w1, 23, 1), Bits(w0, 16, 1));
            return op;
        }
        if (enc == "MTBUF") {
            // The newer opcode takes in bit 15, so that bit is passed as a separate field only for
            // the older layout.
            const uint32_t op = g < 2 ? Bits(w0, 16, 3) : Bits(w0, 15, 4);
            e.EncodeMTBUF(op, 0, Bits(w0, 14, 1), Bits(w1, 22, 1), Bits(w0, 19, 4), Bits(w0, 23, 3), Bits(w0, 12, 1),
                          Bits(w0, 13, 1), Bits(w1, 0, 8), Bits(w1, 24, 8), Bits(w0, 0, 12), Bits(w1, 8, 8),
                          Bits(w1, 16, 5), g < 2 ? Bits(w0, 15, 1) : 0);
            return op;
        }
        if (enc == "MIMG") {
            // The newest generation keeps the opcode's eighth bit in bit 0 of the word, so 94 with
            // that bit set reads as 222.
            const uint32_t op = Bits(w0, 18, 7) | (g == 4 ? Bits(w0, 0, 1) << 7 : 0);
            const uint32_t cache = Bits(w0, 16, 1) | Bits(w0, 17, 1) << 1 | (g == 4 ? Bits(w0, 15, 1) << 2 : 0) |
                                   Bits(w1, 31, 1) << 3 | Bits(w0, 13, 1) << 4 | Bits(w0, 25, 1) << 5;
            // The word tells only whether the image is arrayed, not its dimension, so 8 stands in
            // for every arrayed one and 0 for the rest.
            e.EncodeMIMG(op, 0, cache, g < 4 ? Bits(w0, 15, 1) : 0, Bits(w0, 14, 1) ? 8 : 0, Bits(w0, 12, 1),
                         Bits(w0, 8, 4), Bits(w1, 21, 5), Bits(w1, 0, 8), Bits(w1, 8, 8), Bits(w1, 16, 5));
            return op;
        }
        if (enc == "VINTRP") {
            e.EncodeVINTRP(Bits(w0, 16, 2), Bits(w0, 18, 8), Bits(w0, 0, 8), Bits(w0, 10, 6), Bits(w0, 8, 2));
            return Bits(w0, 16, 2);
        }
        if (enc == "EXP") {
            e.EncodeEXP(Bits(w0, 0, 4), Bits(w0, 4, 6), Bits(w0, 10, 1), Bits(w0, 12, 1), Bits(w1, 0, 8),
                        Bits(w1, 8, 8), Bits(w1, 16, 8), Bits(w1, 24, 8), Bits(w0, 11, 1));
            // An export has no opcode field; the caller leaves out the opcode comparison for it.
            return 0;
        }
        const uint32_t op = Bits(w0, 18, 7);
        if (enc == "FLAT") {
            // Bit 23 of the second word goes to one parameter before the newest generation and to
            // the next one on it.
            e.EncodeFLAT(op, 0, Bits(w0, 16, 1), Bits(w0, 17, 1), Bits(w1, 24, 8), Bits(w1, 0, 8),
                         g < 4 ? Bits(w1, 23, 1) : 0, g == 4 ? Bits(w1, 23, 1) : 0, Bits(w0, 13, 1), Bits(w0, 0, 12),
                         Bits(w1, 8, 8));
            return op;
        }
        if (enc == "GLOBAL" || enc == "SCRATCH") {
            // Both methods take the same arguments, so one call through a member pointer serves
            // both. The offset here has 13 bits, against 12 for FLAT.
            auto encode = enc == "GLOBAL" ? &SCEmitter::EncodeFLATGlobal : &SCEmitter::EncodeFLATScratch;
            (e.*encode)(op, 0, Bits(w0, 16, 1), Bits(w0, 17, 1), Bits(w1, 24, 8), Bits(w1, 0, 8), 0, Bits(w1, 23, 1),
                        Bits(w0, 13, 1), Bits(w0, 0, 13), Bits(w1, 8, 8), Bits(w1, 16, 7));
            return op;
        }
        ADD_FAILURE() << "no layout for " << enc;
        return ~0u;
    }
};

TEST_P(EmitterRows, EveryRowEncodesToItsWords) {
    const std::vector<Row> rows = ReadRows(GetParam().file);
    // Without this, a missing or nearly empty table would pass with hardly a row compared.
    ASSERT_GT(rows.size(), 1000u);
    HeapArena heap;
    for (const Row& row : rows) {
        ArenaVector<uint32_t> code(&heap.arena);
        auto emitter = MakeEmitter();
        emitter->AttachCode(&code);
        // Counts the words of the format itself; the "SOP" prefix covers all five scalar formats.
        // Any word beyond that is a constant, which must be set before Encode, since the emitter
        // writes it together with the instruction.
        const size_t formatWords = row.encoding == "SMRD" || row.encoding.rfind("SOP", 0) == 0 ||
                                           row.encoding == "VOP1" || row.encoding == "VOP2" || row.encoding == "VOPC" ||
                                           row.encoding == "VINTRP"
                                       ? 1
                                       : 2;
        // A sample with a 32-bit constant carries it as the word after the instruction.
        if (row.words.size() > formatWords) emitter->SetLiteral(row.words.back());
        const uint32_t op = Encode(*emitter, row);
        if (row.encoding != "EXP") {
            EXPECT_EQ(op, row.opcode) << row.encoding << " " << row.mnemonic;
        }
        // Comparing whole vectors also catches a missing or surplus word, not just a wrong one.
        std::vector<uint32_t> got(code.begin(), code.end());
        EXPECT_EQ(got, row.words) << GetParam().file << ": " << row.encoding << " " << row.opcode << " " << row.mnemonic
                                  << " " << row.operands;
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, EmitterRows,
                         ::testing::Values(Generation{"yb.tsv", 1, 0}, Generation{"yc.tsv", 2, 1},
                                           Generation{"yd.tsv", 4, 2}, Generation{"ardo31.tsv", 6, 3},
                                           Generation{"ardo4.tsv", 7, 4}),
                         [](const auto& info) {
                             // Test names may not contain a dot, so "ardo31.tsv" becomes "ardo31".
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace sc
