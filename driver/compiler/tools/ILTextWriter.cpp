/*
 * Turns an IL token stream into text and vouches for it by assembling that text again and
 * comparing the words. Writer walks the stream once with a single cursor: Write prints the header,
 * then calls Instruction for one line at a time, which hands operands to Destination and Source.
 * Each read moves the cursor, so the order of the reads is the layout of the stream and cannot be
 * rearranged. A refusal keeps its first reason, and Write adds the word where the instruction
 * began. Indices may hold operands of their own, so Source, IndexPart and Relative call one
 * another up to a fixed depth.
 */
#include "ILTextWriter.h"

#include "ILAssembler.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILToken.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace sc {

namespace {

// The name the assembler reads for each register type it knows (the
// first of two spellings); null for a type it has no name for.
const char* RegisterName(uint32_t type) {
    // Types absent here, such as 5, 6, 11, 29, 37 and 40, give null, and RegisterOf then refuses
    // the operand. Types from 64 up need the extra type bit of the token.
    static const struct {
        uint32_t type;
        const char* name;
    } kNames[] = {
        {0, "b"},
        {1, "c"},
        {2, "i"},
        {3, "a"},
        {4, "r"},
        {7, "vObjIndex"},
        {8, "vBaryCoord"},
        {9, "vPrimIndex"},
        {10, "vQuadIndex"},
        {12, "vPixIn"},
        {13, "oSprite"},
        {14, "oPos"},
        {15, "vInterp"},
        {16, "vFog"},
        {17, "vT"},
        {18, "vPriColor"},
        {19, "vSecColor"},
        {20, "vSpriteCoord"},
        {21, "vFace"},
        {22, "vWinCoord"},
        {23, "vPrimCoord"},
        {24, "vPrimType"},
        {25, "oC"},
        {26, "oDepth"},
        {27, "oStencil"},
        {28, "oClip"},
        {30, "x"},
        {31, "cb"},
        {32, "l"},
        {33, "v"},
        {34, "o"},
        {35, "icb"},
        {36, "oMask"},
        {38, "g"},
        {39, "cbr"},
        {41, "vTidInGrp"},
        {42, "vTidInGrpFlat"},
        {43, "vAbsTid"},
        {44, "vAbsTidFlat"},
        {45, "vThreadGrpId"},
        {46, "vThreadGrpIdFlat"},
        {47, "mem"},
        {48, "vicp"},
        {49, "vpc"},
        {50, "vDomain"},
        {51, "vocp"},
        {52, "vOutputControlPointID"},
        {53, "vInstanceID"},
        {54, "this"},
        {55, "oEdgeFlag"},
        {56, "oDepthLE"},
        {57, "oDepthGE"},
        {58, "vCoverageMask"},
        {59, "Tmr"},
        {60, "vLineStipple"},
        {61, "in"},
        {62, "out"},
        {63, "imgDesc"},
        {64, "samDesc"},
        {65, "bufDesc"},
        {66, "imgUavDesc"},
        {67, "bufUavDesc"},
        {68, "wv"},
    };
    for (const auto& row : kNames)
        if (row.type == type) return row.name;
    return nullptr;
}

// These types are written as name, number and one bracketed index, as in cb2[7]. There the
// register number names the array, so the offset has to come from an immediate word.
bool IndexedType(uint32_t type) { return type == 30 || type == 35 || type == 38 || type == 39 || type == 31; }

// 64 bits hold both an unsigned word and a negative 32-bit offset, so one function prints either.
std::string Number(int64_t value) { return std::to_string(value); }

// How deep one operand's index may hold another operand: each level is a
// call of the writer (and of the assembler reading the text back), so a
// stream of nothing but nested indices would otherwise run the stack out.
constexpr uint32_t kMaxNesting = 8;

// Trailing literals are printed as raw bits, so nothing is lost whether the word is an integer or
// a float.
std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", value);
    return buffer;
}

// Good for one stream: the cursor and the failure reason are not reset. It borrows the tokens,
// which must outlive it.
class Writer {
public:
    Writer(const uint32_t* tokens, size_t count) : tokens_(tokens), count_(count) {}

    bool Write(std::string& text, std::string& error);

private:
    // Leaves word untouched at the end of the stream, so callers must test the result before using
    // it.
    bool Take(uint32_t& word) {
        if (at_ >= count_) return false;
        word = tokens_[at_++];
        return true;
    }
    // The innermost refusal comes first and is kept, so callers around it can return false without
    // a reason of their own.
    bool Fail(const char* why) {
        if (why_ == nullptr) why_ = why;
        return false;
    }
    bool Instruction(std::string& line);
    bool Comment(uint32_t words, std::string& line);
    bool Resource(uint32_t control, std::string& line);
    // The token's number, with the extension word that follows it when
    // the token says so.
    bool NumberOf(uint32_t token, uint32_t& number);
    // The register a token names: its type, name and number.
    bool RegisterOf(uint32_t token, uint32_t& type, const char*& name, uint32_t& number);
    bool Relative(uint32_t token, bool indexed, uint32_t number, std::string& index, bool& offsetInNumber);
    // One part of a two-dimensional source: its number or relative index.
    bool IndexPart(uint32_t token, uint32_t number, std::string& out);
    bool Source(std::string& out);
    bool Destination(bool first, uint32_t& instructionModifier, std::string& out);

    const uint32_t* tokens_;
    size_t count_;
    size_t at_ = 0;
    // Operands whose index is being written around the one at hand.
    uint32_t nesting_ = 0;
    const char* why_ = nullptr;
};

bool Writer::Comment(uint32_t words, std::string& line) {
    // The cursor never passes count_, so the subtraction cannot wrap. Testing before the
    // allocation keeps a huge length word from asking for that much memory.
    if (words > count_ - at_) return Fail("a comment longer than the stream");
    std::string body(words * 4, '\0');
    std::memcpy(body.data(), tokens_ + at_, words * 4);
    at_ += words;
    const size_t length = body.find('\0');
    // The body must be the text and its null, rounded up to whole words: "abc" takes (3 + 4) / 4 =
    // 1 word and "abcd" takes 2. A body of zero words has no null and is refused too.
    if (length == std::string::npos || (length + 1 + 3) / 4 != words) return Fail("a comment of another length");
    // Padding does not appear in the text, so bytes other than zero there would be lost.
    for (size_t i = length; i < body.size(); ++i)
        if (body[i] != '\0') return Fail("a comment with bytes past its end");
    for (size_t i = 0; i < length; ++i)
        if (body[i] == '\n' || body[i] == '\r') return Fail("a comment over two lines");
    line = ";" + body.substr(0, length);
    return true;
}

// The id is the low 14 bits of the control field and overlaps the type in bits 8 to 11. Control
// 0x8203 has bit 15 set and type 2, and prints as dcl_resource_type(2d,unnorm)_id(515), since
// 0x0203 is 515. With bit 15 clear no type is named, but the id still carries its bits.
bool Writer::Resource(uint32_t control, std::string& line) {
    static const char* const kTypes[] = {
        "unknown", "1d",      "2d",      "3d",          "cubemap",   "2dmsaa",         "4c",
        "buffer",  "1darray", "2darray", "2darraymsaa", "2d_plus_w", "cubemap_plus_w", "cubemaparray",
    };
    static const char* const kFormats[] = {"unknown", "snorm", "unorm", "sint", "uint", "float", "srgb", "mixed"};
    uint32_t formats = 0;
    if (!Take(formats)) return Fail("a resource declaration without its formats");
    if ((formats & 0xFFFFFu) != 0 || (control & (1u << 14)) != 0) return Fail("resource bits no text sets");
    line = "dcl_resource";
    // The type's suffix first: the id that follows sets the control's low
    // fourteen bits, the type's among them.
    if (control & (1u << 15)) {
        const uint32_t type = (control >> 8) & 0xFu;
        // Four bits can hold 14 and 15, which lie past the end of kTypes.
        if (type >= 14) return Fail("an unnamed resource type");
        line += std::string("_type(") + kTypes[type] + ",unnorm)";
    }
    line += "_id(" + Number(control & 0x3FFFu) + ")";
    for (uint32_t c = 0; c < 4; ++c) {
        // Three bits per component, x from bit 20 up to w from bit 29. A zero format is left
        // unsaid; 5 in the x bits gives _fmtx(float).
        const uint32_t format = (formats >> (20 + 3 * c)) & 7u;
        if (format != 0) line += std::string("_fmt") + "xyzw"[c] + "(" + kFormats[format] + ")";
    }
    return true;
}

// Writes the moving part of an index. Mode 1 reads an address word: bit 16 alone is "al",
// otherwise the low half is the register and bits 17 and 18 the component, so 0x00040002 is
// "a2.z". Mode 2 reads a whole operand. The callers deal with mode 0 themselves, so mode 3 is what
// reaches the last refusal.
bool Writer::Relative(uint32_t token, bool indexed, uint32_t number, std::string& index, bool& offsetInNumber) {
    const uint32_t mode = (token >> 23) & 3u;
    offsetInNumber = false;
    if (mode == 1) {
        uint32_t word = 0;
        if (!Take(word)) return Fail("a relative index past the stream's end");
        if (word == (1u << 16)) {
            index = "al";
        } else {
            const uint32_t component = (word >> 17) & 0xFFu;
            // Refusing bits above 18 also keeps component within "xyzw" when it is used below.
            if ((word & 0xFFFE0000u & ~(3u << 17)) != 0 || (word & 0x10000u) != 0)
                return Fail("an address word no text gives");
            index = "a" + Number(word & 0xFFFFu) + "." + "xyzw"[component];
        }
        // Not of an indexed part, the offset is the register's number.
        offsetInNumber = !indexed;
        // In a part of a two-dimensional source, address a0.x with number 3 reads "a0.x + 3". For
        // an indexed type the number is already in front of the bracket, as in x3[a0.x], and must
        // not be added again.
        if (offsetInNumber && number != 0) index += " + " + Number(number);
        return true;
    }
    if (mode == 2) {
        if (nesting_ == kMaxNesting) return Fail("an index nested deeper than the writer follows");
        // Source may come back here for an index within this index. The count is lowered whether
        // or not Source succeeds, so operands side by side do not add up.
        ++nesting_;
        const bool written = Source(index);
        --nesting_;
        return written;
    }
    return Fail("a relative mode no text gives");
}

// Must run straight after the token is read, since the extension is the next word. Low half 5 with
// extension 1 is 65541. A zero extension is refused because the number alone would not show that
// the word was there.
bool Writer::NumberOf(uint32_t token, uint32_t& number) {
    number = token & 0xFFFFu;
    if ((token & (1u << 31)) == 0) return true;
    uint32_t extension = 0;
    if (!Take(extension) || extension == 0 || extension > 0xFFFFu) return Fail("a register number extension");
    number |= extension << 16;
    return true;
}

bool Writer::RegisterOf(uint32_t token, uint32_t& type, const char*& name, uint32_t& number) {
    // The type is six bits at 16 plus bit 28 worth 64, so samDesc (64) has zero in the six bits
    // and bit 28 set.
    type = ((token >> 16) & 0x3Fu) | ((token & (1u << 28)) != 0 ? 64u : 0u);
    name = RegisterName(type);
    if (name == nullptr) return Fail("a register type without a name");
    if ((token & (1u << 27 | 1u << 30)) != 0) return Fail("register bits no text sets");
    return NumberOf(token, number);
}

bool Writer::IndexPart(uint32_t token, uint32_t number, std::string& out) {
    const uint32_t mode = (token >> 23) & 3u;
    const bool hasImmediate = (token & (1u << 26)) != 0;
    if (mode == 0) {
        if (hasImmediate) return Fail("an immediate in a part of a two-dimensional source");
        out = Number(number);
        return true;
    }
    bool offsetInNumber = false;
    // A nested operand takes its offset from the immediate word, so a register number beside it
    // would have no place in the text. An address index is the reverse: its offset is the number,
    // and an immediate is refused.
    if (mode == 2 && number != 0) return Fail("a nested index with a register number");
    if (mode == 1 && hasImmediate) return Fail("an address index with an immediate");
    if (!Relative(token, false, number, out, offsetInNumber)) return false;
    uint32_t immediate = 0;
    // The immediate lies after the words of the address or nested operand, so it is read only now.
    // It is signed: 0xFFFFFFFF is written as " + -1".
    if (hasImmediate) {
        if (!Take(immediate)) return Fail("an immediate index past the stream's end");
        out += " + " + Number(static_cast<int32_t>(immediate));
    }
    return true;
}

// Reads the token, any number extension, the modifier word, the index words and then an immediate.
// The modifier comes before the index in the stream but after it in the text, so it is held until
// the brackets are written.
bool Writer::Source(std::string& out) {
    uint32_t token = 0;
    if (!Take(token)) return Fail("an operand past the stream's end");
    uint32_t type = 0, number = 0;
    const char* name = nullptr;
    if (!RegisterOf(token, type, name, number)) return false;
    // The identity swizzle: the four-bit group for component c holds c.
    uint32_t modifier = 0x3210;
    const bool hasModifier = (token & (1u << 22)) != 0;
    if (hasModifier && !Take(modifier)) return Fail("a source modifier past the stream's end");
    const uint32_t mode = (token >> 23) & 3u;
    const bool hasImmediate = (token & (1u << 26)) != 0;
    const bool indexed = IndexedType(type);
    out = name;
    // Here the register number is itself the first index, or the offset within it, so no number
    // follows the name: v[0][1]. A second token then carries the other index.
    if (token & (1u << 25)) {
        std::string first, second;
        if (!IndexPart(token, number, first)) return false;
        uint32_t next = 0;
        if (!Take(next)) return Fail("a second index past the stream's end");
        // The second token may give a number, an index mode and an immediate. A type, a modifier
        // or a further dimension on it would have nowhere to go in the text.
        if ((next & (0x3Fu << 16 | 1u << 22 | 1u << 25 | 1u << 27 | 1u << 28 | 1u << 30)) != 0)
            return Fail("a second index with bits no text sets");
        uint32_t secondNumber = 0;
        if (!NumberOf(next, secondNumber) || !IndexPart(next, secondNumber, second)) return false;
        out += "[" + first + "][" + second + "]";
    } else if (mode == 0 && !hasImmediate) {
        // The plain case, such as r5. Past this branch there is a relative mode, an immediate or
        // both.
        out += Number(number);
    } else if (!indexed) {
        return Fail("an index of a register type the writer does not index");
    } else {
        std::string index;
        bool offsetInNumber = false;
        if (mode != 0) {
            if (!Relative(token, true, number, index, offsetInNumber)) return false;
        }
        uint32_t immediate = 0;
        if (hasImmediate && !Take(immediate)) return Fail("an immediate index past the stream's end");
        out += Number(number);
        // Mode 0 gets here only with an immediate, which is then the whole index: cb0[7]. With an
        // address it is added on: cb2[a0.x + 3].
        if (mode == 0)
            index = Number(static_cast<int32_t>(immediate));
        else if (hasImmediate)
            index += " + " + Number(static_cast<int32_t>(immediate));
        out += "[" + index + "]";
    }
    if (hasModifier) {
        // The second test holds the divide field to 4 at most, which keeps it inside kDivide
        // below.
        if ((modifier & 0xFE000000u) != 0 || (modifier & (7u << 21)) > (4u << 21)) return Fail("a source modifier");
        static const char kComponents[] = "xyzw01";
        bool plain = true;
        std::string swizzle;
        for (uint32_t c = 0; c < 4; ++c) {
            // In each group of four bits the low three pick x, y, z, w, 0 or 1 and the top one
            // negates. 0x4210 gives ".xyz0"; 0xB210 picks the identity and negates w, so it gives
            // just "_neg(w)".
            const uint32_t pick = (modifier >> (4 * c)) & 7u;
            if (pick > 5) return Fail("a swizzle component no text gives");
            swizzle += kComponents[pick];
            plain = plain && pick == c;
        }
        // One component for all four is written once, as the assembler reads it.
        if (!plain)
            out += "." + (swizzle.find_first_not_of(swizzle[0]) == std::string::npos ? swizzle.substr(0, 1) : swizzle);
        std::string negated;
        for (uint32_t c = 0; c < 4; ++c)
            if (modifier & (1u << (4 * c + 3))) negated += "xyzw"[c];
        if (!negated.empty()) out += "_neg(" + negated + ")";
        static const char* const kDivide[] = {"", "y", "z", "w", "unknown"};
        if (const uint32_t divide = (modifier >> 21) & 7u; divide != 0)
            out += std::string("_divcomp(") + kDivide[divide] + ")";
        static const struct {
            uint32_t bit;
            const char* text;
        } kFlags[] = {{16, "_invert"}, {17, "_bias"}, {18, "_x2"}, {19, "_sign"}, {20, "_abs"}, {24, "_clamp"}};
        for (const auto& flag : kFlags)
            if (modifier & (1u << flag.bit)) out += flag.text;
        // A modifier word that says nothing has no text: the assembler
        // leaves it out.
        if (modifier == 0x3210) return Fail("a source modifier word that changes nothing");
    }
    return true;
}

// Writes the register and its mask, and hands back the modifier bits that belong to the whole
// instruction. Instruction prints those as suffixes of the opcode name, which is why only the
// first destination may carry them.
bool Writer::Destination(bool first, uint32_t& instructionModifier, std::string& out) {
    uint32_t token = 0;
    if (!Take(token)) return Fail("an operand past the stream's end");
    if ((token & (1u << 25 | 1u << 26 | 3u << 23)) != 0) return Fail("a destination index the writer does not give");
    uint32_t type = 0, number = 0;
    const char* name = nullptr;
    if (!RegisterOf(token, type, name, number)) return false;
    out = name + Number(number);
    if ((token & (1u << 22)) == 0) return true;
    uint32_t modifier = 0;
    if (!Take(modifier)) return Fail("a destination modifier past the stream's end");
    const uint32_t rest = modifier & ~0xFFu;
    if (!first && rest != 0) return Fail("a modifier on a destination past the first");
    if ((rest & ~(1u << 8 | 0xFu << 9 | 7u << 13 | 1u << 24)) != 0) return Fail("a destination modifier");
    // Instruction indexes kShifts and kRounding with these fields unchecked, so the limits here
    // must match the sizes of those tables.
    if (((rest >> 9) & 0xFu) > 6 || ((rest >> 13) & 7u) > 4) return Fail("a destination shift or rounding");
    instructionModifier = rest;
    // A full mask (0x55) is left out when other bits already show that there is a modifier word:
    // 0x155 is a bare r0 with _sat on the name. With 0x55 alone, ".xyzw" is written, as nothing
    // else would tell of the word.
    if ((modifier & 0xFFu) != 0x55u || rest == 0) {
        static const char kStates[][5] = {"____", "xyzw", "0000", "1111"};
        out += ".";
        // Two bits per component choose the row: 0 skips it, 1 writes it, 2 and 3 stand for the
        // constants 0 and 1. Mask 0x85 gives ".xy_0".
        for (uint32_t c = 0; c < 4; ++c) out += kStates[(modifier >> (2 * c)) & 3u][c];
    }
    return true;
}

// Reads an instruction in stream order: token, control word, offsets, resource index word,
// destinations, sources, literals. The line is put together last, because suffixes on the name
// depend on the first destination's modifier.
bool Writer::Instruction(std::string& line) {
    uint32_t token = 0;
    // The result can be ignored, since Write calls this only while words remain.
    Take(token);
    const uint32_t op = token & 0xFFFFu;
    const uint32_t control = token >> 16;
    if (!ILOpcodeTable::Exists(op) || ILOpcodeTable::Name(op) == nullptr) return Fail("an opcode without a name");
    if (op == IL_OP_COMMENT) {
        if (control != 0) return Fail("a comment with a control field");
        uint32_t words = 0;
        if (!Take(words)) return Fail("a comment without its length");
        return Comment(words, line);
    }
    if (op == IL_OP_DCL_RESOURCE) return Resource(control, line);
    if (op == 314 || op == 315) return Fail("a function table declaration");
    const ILOpcodeInfo& info = ILOpcodeTable::Info(op);
    uint32_t dsts = info.Destinations(), srcs = info.Sources(), trailing = info.Trailing();
    std::string suffixes;
    // These are bits 15, 13 and 12 of the control field, seen from the whole token. The words they
    // announce follow in this same order.
    const bool sampleControl = (token & (1u << 31)) != 0, offsets = (token & (1u << 29)) != 0,
               resourceIndex = (token & (1u << 28)) != 0;
    if (control & (1u << 14)) return Fail("a control bit no text sets");
    if (sampleControl) {
        uint32_t word = 0;
        if (!Take(word)) return Fail("a control word past the stream's end");
        suffixes += "_control(" + Number(word) + ")";
    }
    if (offsets) {
        uint32_t word = 0;
        if (!Take(word)) return Fail("offsets past the stream's end");
        if (word >> 24) return Fail("offsets with a fourth byte");
        // Each offset is a signed byte, x lowest: 0x0000FF01 gives _aoffimmi(1,-1,0).
        suffixes += "_aoffimmi(" + Number(static_cast<int8_t>(word & 0xFFu)) + "," +
                    Number(static_cast<int8_t>((word >> 8) & 0xFFu)) + "," +
                    Number(static_cast<int8_t>((word >> 16) & 0xFFu)) + ")";
    }
    if (resourceIndex) {
        if (op == IL_OP_BUFINFO) {
            suffixes += "_indexed";
        } else {
            uint32_t word = 0;
            if (!Take(word) || word > 0x3F) return Fail("a resource index word");
            suffixes += "_indexed(" + Number(word) + ")";
        }
        // The resource and sampler indices follow the usual sources and are read by the same loop.
        srcs += 2;
    }
    // The control field's bits the flags above leave, all at once; the
    // flags' own bits are set by their suffixes.
    const uint32_t field = control & 0x3FFFu & ~((offsets ? 1u << 13 : 0u) | (resourceIndex ? 1u << 12 : 0u));
    const bool counted = op == IL_OP_DCL_NUM_THREAD_PER_GROUP || op == IL_OP_DCL_TOTAL_NUM_THREAD_GROUP;
    if (counted) {
        if (sampleControl || offsets || resourceIndex || (control & ~0x3FFFu) != 0)
            return Fail("a counted declaration with flags");
        // For these two opcodes the control field counts the literals that follow: a field of 3
        // reads three words. A count beyond the stream ends at the first missing one.
        dsts = 0;
        srcs = 0;
        trailing = field;
    } else {
        // Opcodes 125 and 126 have 31 as the value left unsaid, so a zero field there is written
        // out as _id(0). _id goes ahead of the suffixes already gathered.
        const bool defaultField = (op == 125 || op == 126) ? field == 31 : field == 0;
        if (!defaultField) suffixes = "_id(" + Number(field) + ")" + suffixes;
    }
    std::vector<std::string> items;
    uint32_t instructionModifier = 0;
    for (uint32_t i = 0; i < dsts; ++i) {
        std::string item;
        if (!Destination(i == 0, instructionModifier, item)) return false;
        items.push_back(item);
    }
    // Read only now because the destinations have just filled it in; it stays 0 for an instruction
    // without a destination.
    if (instructionModifier & (1u << 8)) suffixes += "_sat";
    if (instructionModifier & (1u << 24)) suffixes += "_uo";
    static const char* const kShifts[] = {"", "_x2", "_x4", "_x8", "_d2", "_d4", "_d8"};
    static const char* const kRounding[] = {"", "_rte", "_rtp", "_rtn", "_rtz"};
    suffixes += kShifts[(instructionModifier >> 9) & 0xFu];
    suffixes += kRounding[(instructionModifier >> 13) & 7u];
    for (uint32_t i = 0; i < srcs; ++i) {
        std::string item;
        if (!Source(item)) return false;
        items.push_back(item);
    }
    for (uint32_t i = 0; i < trailing; ++i) {
        uint32_t word = 0;
        if (!Take(word)) return Fail("a literal past the stream's end");
        items.push_back(Hex(word));
    }
    line = ILOpcodeTable::Name(op) + suffixes;
    for (size_t i = 0; i < items.size(); ++i) line += (i == 0 ? " " : ", ") + items[i];
    return true;
}

// Word 0 must be zero. Word 1 holds the shader type from bit 16, then the major and minor version
// bytes, so 0x00010200 gives il_ps_2_0. Two words alone are enough and give just the header line.
bool Writer::Write(std::string& text, std::string& error) {
    static const char* const kTypes[] = {"vs", "ps", "gs", "cs", "hs", "ds"};
    if (count_ < 2 || tokens_[0] != 0 || (tokens_[1] >> 16) >= 6) {
        error = "word 0: not a stream the assembler begins";
        return false;
    }
    const uint32_t version = tokens_[1];
    text = std::string("il_") + kTypes[version >> 16] + "_" + Number((version >> 8) & 0xFFu) + "_" +
           Number(version & 0xFFu) + "\n";
    at_ = 2;
    while (at_ < count_) {
        // The cursor has moved on by the time a refusal returns, so the error names the
        // instruction's first word, not the word that was refused.
        const size_t start = at_;
        std::string line;
        if (!Instruction(line)) {
            error = "word " + Number(static_cast<int64_t>(start)) + ": " + (why_ ? why_ : "not written");
            return false;
        }
        text += line + "\n";
    }
    return true;
}

} // namespace

// On failure text may still hold the lines written so far, or even the full text, so a caller must
// go by the result.
bool WriteILText(const uint32_t* tokens, size_t count, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    if (!Writer(tokens, count).Write(text, error)) return false;
    // Only a text the assembler gives back word for word stands for the
    // stream; the first word it gives otherwise is named.
    std::vector<uint32_t> again;
    std::string assembled;
    ILAssembler assembler;
    if (!assembler.Assemble(text, again, assembled)) {
        error = "the text does not assemble: " + assembled;
        return false;
    }
    size_t differ = 0;
    while (differ < count && differ < again.size() && again[differ] == tokens[differ]) ++differ;
    // Both sizes are compared because the loop stops at the shorter stream: extra words at the end
    // of again leave differ equal to count. Bits that Writer neither prints nor refuses are caught
    // here too, since two streams that differ only there share one text and at most one of them
    // can match.
    if (differ != count || again.size() != count) {
        error = "word " + Number(static_cast<int64_t>(differ)) + ": the text assembles to other words";
        return false;
    }
    return true;
}

} // namespace sc
