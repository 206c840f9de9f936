// The two declarations of calls through interface pointers, in the form the
// IL disassembler prints them:
//
//   dcl_function_table_id(3) = { 1, 2 }
//   dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 3 }
//
// A function table is its id (the control field) and the numbers of its
// functions, counted; an interface pointer is its id (bits 0-12 of the
// control field, bit 13 saying whether it is dynamic), two sizes, then the
// ids of its tables, counted the same way.
#include "ILAssembler.h"

#include "frontend/ILOpcodeTable.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kFunctionTable = 314;
constexpr uint32_t kInterfacePointer = 315;
// Ids sit in the low bits of the control field, which starts at bit 16 of the token. A pointer id
// gets 13 bits where a table id gets 14, because bit 13 is the pointer's dynamic flag.
constexpr uint32_t kTableIdLimit = 0x3FFF;
constexpr uint32_t kPointerIdLimit = 0x1FFF;
constexpr uint32_t kDynamicBit = 1u << 13;

std::string_view TrimTable(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Base 0 lets strtoull read 0x10 as 16 and 010 as 8. Leftover text, as in "1 2", is refused, and
// so is an empty entry. A number too large for strtoull comes back as its maximum, which the
// 32-bit check then refuses. value is set only on success.
bool TableNumber(std::string_view text, uint32_t& value) {
    text = TrimTable(text);
    if (text.empty()) return false;
    // strtoull needs a terminating null, which a view into the middle of a line does not have.
    const std::string copy(text);
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(copy.c_str(), &end, 0);
    if (*end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Reads "<open>number<close>" at the front of text.
bool TakeDelimitedNumber(std::string_view& text, char open, char close, uint32_t& value) {
    if (text.empty() || text.front() != open) return false;
    const size_t end = text.find(close);
    // For "(3) = {" the close is at 2, so substr(1, 1) is "3". The front is dropped only once the
    // number has parsed, so a refusal leaves text as it was.
    if (end == std::string_view::npos || !TableNumber(text.substr(1, end - 1), value)) return false;
    text.remove_prefix(end + 1);
    return true;
}

bool TakeWord(std::string_view& text, std::string_view word) {
    // substr stops at the end of text, so a text shorter than the word compares unequal instead of
    // reading past it.
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

} // namespace

bool ILAssembler::IsFunctionTableDeclaration(std::string_view line) {
    const std::string_view table = ILOpcodeTable::Name(kFunctionTable);
    const std::string_view pointer = ILOpcodeTable::Name(kInterfacePointer);
    return line.substr(0, table.size()) == table || line.substr(0, pointer.size()) == pointer;
}

bool ILAssembler::AssembleFunctionTableDeclaration(std::string_view line) {
    // TakeWord consumes nothing when it does not match, so the second name is still tried against
    // the whole line.
    const bool pointer = TakeWord(line, ILOpcodeTable::Name(kInterfacePointer));
    if (!pointer && !TakeWord(line, ILOpcodeTable::Name(kFunctionTable)))
        return Fail("expected a function table or interface pointer declaration");
    const char* what = pointer ? "dcl_interface_ptr" : "dcl_function_table";
    uint32_t id = 0;
    if (!TakeWord(line, "_id") || !TakeDelimitedNumber(line, '(', ')', id) ||
        id > (pointer ? kPointerIdLimit : kTableIdLimit))
        return Fail(std::string(what) + ": expected _id(n) with n up to " +
                    std::to_string(pointer ? kPointerIdLimit : kTableIdLimit));
    uint32_t control = id;
    uint32_t sizes[2] = {0, 0};
    if (pointer) {
        uint32_t dynamic = 0;
        if (!TakeWord(line, "_dynamic") || !TakeDelimitedNumber(line, '(', ')', dynamic) || dynamic > 1)
            return Fail("dcl_interface_ptr: expected _dynamic(0) or _dynamic(1)");
        if (dynamic != 0) control |= kDynamicBit;
        if (!TakeDelimitedNumber(line, '[', ']', sizes[0]) || !TakeDelimitedNumber(line, '[', ']', sizes[1]))
            return Fail("dcl_interface_ptr: expected two sizes in brackets");
    }
    line = TrimTable(line);
    if (!TakeWord(line, "=")) return Fail(std::string(what) + ": expected '= { ... }'");
    line = TrimTable(line);
    // The size test comes first because front and back need a character to look at. "{}" passes
    // and gives an empty list, written with a count of 0.
    if (line.size() < 2 || line.front() != '{' || line.back() != '}')
        return Fail(std::string(what) + ": expected '= { ... }'");
    std::string_view list = TrimTable(line.substr(1, line.size() - 2));
    std::vector<uint32_t> entries;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        uint32_t value = 0;
        // With no comma left, substr(0, npos) is the rest of the list, so the last entry takes the
        // same path as the others.
        if (!TableNumber(list.substr(0, comma), value))
            return Fail(std::string(what) + ": bad entry '" + std::string(TrimTable(list.substr(0, comma))) + "'");
        entries.push_back(value);
        if (comma == std::string_view::npos) break;
        list = TrimTable(list.substr(comma + 1));
        if (list.empty()) return Fail(std::string(what) + ": an entry is missing after ','");
    }
    // Words are pushed only after the whole line has parsed, so a refused line adds none.
    // dcl_function_table_id(3) = { 1, 2 } gives 0x0003013A, 2, 1, 2; a dynamic pointer with id 5
    // starts with 0x2005013B.
    tokens_->push_back((pointer ? kInterfacePointer : kFunctionTable) | (control << 16));
    if (pointer) {
        tokens_->push_back(sizes[0]);
        tokens_->push_back(sizes[1]);
    }
    tokens_->push_back(static_cast<uint32_t>(entries.size()));
    tokens_->insert(tokens_->end(), entries.begin(), entries.end());
    return true;
}

} // namespace sc
