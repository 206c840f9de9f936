// Reads the instruction lists that the tables are generated from, so tests
// can check the disassembler against every listed instruction.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sc {

struct IsaRow {
    std::string encoding;
    int opcode;
    std::string mnemonic;
    std::string operands;
    std::vector<uint32_t> words;
};

inline std::vector<IsaRow> read_isa_rows(const std::string& backend) {
    std::vector<IsaRow> rows;
    std::ifstream in(std::string(ZR4_ISA_DIR) + "/" + backend + ".tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        if (f.size() < 5) f.resize(5);
        IsaRow r{f[0], std::stoi(f[1]), f[2], f[3], {}};
        std::stringstream ws(f[4]);
        std::string w;
        while (ws >> w) r.words.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
        rows.push_back(r);
    }
    return rows;
}

} // namespace sc
