/*
 * Turns IL shader text into its 32-bit token stream, line by line. Assemble hands lines to
 * AssembleLine: the first with content has to be the header, and a later one is a comment, a
 * function table declaration or an instruction. For an instruction, ParseInstructionName parts
 * mnemonic from suffixes, ApplyInstructionSuffixes turns these into control bits and member
 * fields, and the operand parsers collect words in a local body that goes out after the opcode
 * token. The first failure ends the run with a message that names the line; tokens of earlier
 * lines stay in the caller's vector.
 */
#include "ILAssembler.h"

#include "frontend/ILOpcodeTable.h"
#include "frontend/ILToken.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sc {

namespace {

// Pairs a register's text name with its type number. Two names may share a type, as vFog and oFog
// share 16: the token keeps the number alone, so both spellings assemble to the same words.
struct RegisterName {
    const char* name;
    uint32_t type;
};

// Where the text form has one name for two types, the assembler writes the
// type current IL uses (33 "v", 34 "o").
const RegisterName kRegisterNames[] = {
    {"b", 0},
    {"c", 1},
    {"i", 2},
    {"a", 3},
    {"r", 4},
    {"v", 33},
    {"vObjIndex", 7},
    {"vBaryCoord", 8},
    {"vPrimIndex", 9},
    {"vQuadIndex", 10},
    {"o", 34},
    {"vPixIn", 12},
    {"oSprite", 13},
    {"oPos", 14},
    {"vInterp", 15},
    {"oInterp", 15},
    {"vFog", 16},
    {"oFog", 16},
    {"vT", 17},
    {"oT", 17},
    {"vPriColor", 18},
    {"oPriColor", 18},
    {"vSecColor", 19},
    {"oSecColor", 19},
    {"vSpriteCoord", 20},
    {"vFace", 21},
    {"vWinCoord", 22},
    {"vPrimCoord", 23},
    {"vPrimType", 24},
    {"oC", 25},
    {"oDepth", 26},
    {"oStencil", 27},
    {"oClip", 28},
    {"x", 30},
    {"cb", 31},
    {"l", 32},
    {"icb", 35},
    {"oMask", 36},
    {"g", 38},
    {"cbr", 39},
    {"vTidInGrp", 41},
    {"vTidInGrpFlat", 42},
    {"vAbsTid", 43},
    {"vAbsTidFlat", 44},
    {"vThreadGrpId", 45},
    {"vThreadGrpIdFlat", 46},
    {"mem", 47},
    {"vicp", 48},
    {"vpc", 49},
    {"vDomain", 50},
    {"vocp", 51},
    {"vOutputControlPointID", 52},
    {"vInstanceID", 53},
    {"this", 54},
    {"oEdgeFlag", 55},
    {"oDepthLE", 56},
    {"oDepthGE", 57},
    {"vCoverageMask", 58},
    {"Tmr", 59},
    {"vLineStipple", 60},
    {"in", 61},
    {"out", 62},
    {"imgDesc", 63},
    {"samDesc", 64},
    {"bufDesc", 65},
    {"imgUavDesc", 66},
    {"bufUavDesc", 67},
    {"wv", 68},
};

// An entry's index is the value written to control bits 0-4, so the order is part of the encoding.
// The entries take 0 to 30, which leaves 31 for a declaration that names no semantic.
const char* const kSemantics[] = {
    "position",
    "pointsize",
    "color",
    "backcolor",
    "fog",
    "sample_coverage",
    "generic",
    "clipdistance",
    "culldistance",
    "primitiveid",
    "vertexid",
    "instanceid",
    "isfrontface",
    "lod",
    "coloring",
    "node_coloring",
    "normal",
    "rendertarget_array_index",
    "viewport_array_index",
    "undefined",
    "sampleindex",
    "edge_tessfactor",
    "inside_tessfactor",
    "detail_tessfactor",
    "density_tessfactor",
    "streamid",
    "objectid",
    "compound_index",
    "primitivevalid",
    "vertexvalid",
    "edgeflag",
};

// Index 0 is the state of a declaration without _interp, so the loop that matches names starts at
// 1 and an empty _interp() is refused.
const char* const kInterpolations[] = {
    "",
    "constant",
    "linear",
    "linear_centroid",
    "linear_noperspective",
    "linear_noperspective_centroid",
    "linear_sample",
    "linear_noperspective_sample",
};

// The index is the value _relop puts in control bits 0-2: ge is 2.
const char* const kRelops[] = {"ne", "eq", "ge", "gt", "le", "lt"};

// Read by the _type suffix of dcl_resource and of dcl_uav. The loops there have the count of 14
// written out, so the table and both bounds change together.
const char* const kTextureTypes[] = {
    "unknown", "1d",      "2d",      "3d",          "cubemap",   "2dmsaa",         "4c",
    "buffer",  "1darray", "2darray", "2darraymsaa", "2d_plus_w", "cubemap_plus_w", "cubemaparray",
};

// An index here fits in three bits, the width dcl_resource gives to one component's format.
const char* const kElementFormats[] = {"unknown", "snorm", "unorm", "sint", "uint", "float", "srgb", "mixed"};

// The typed view's declaration (its id in token bits 16-19).
constexpr uint32_t kDclUav = 221;

// The casts matter, because isspace is undefined for a negative char. Trimming a line also drops
// the carriage return of a CRLF ending, since Assemble cuts at the newline alone.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Splits at commas outside brackets and parentheses.
std::vector<std::string_view> SplitOperands(std::string_view text) {
    // Empty text gives no items, but a stray comma gives an empty one: "r0,,r1" makes three, and
    // the operand count or the operand parsers then refuse the line.
    std::vector<std::string_view> items;
    text = Trim(text);
    if (text.empty()) return items;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '[' || c == '(')
            ++depth;
        else if (c == ']' || c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            items.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    items.push_back(Trim(text.substr(start)));
    return items;
}

// Base 0 lets the prefix choose the radix, so 16, 0x10 and 020 give the same value. strtoull needs
// a terminated string, hence the copy. The whole text has to be used up, and value is left alone
// on failure.
bool ParseUnsigned(std::string_view text, uint32_t& value) {
    text = Trim(text);
    if (text.empty()) return false;
    std::string copy(text);
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(copy.c_str(), &end, 0);
    if (*end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Works in 64 bits so that -1 and 0xFFFFFFFF both come through; the caller narrows the result to
// the field it fills.
bool ParseSigned(std::string_view text, int64_t& value) {
    text = Trim(text);
    if (text.empty()) return false;
    std::string copy(text);
    char* end = nullptr;
    long long parsed = std::strtoll(copy.c_str(), &end, 0);
    if (*end != '\0') return false;
    value = parsed;
    return true;
}

// substr clamps its length, so a text shorter than the prefix just compares unequal. The text is
// shortened only on a match.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Reads "(...)" at the front of text into `inside`.
bool TakeParenthesised(std::string_view& text, std::string_view& inside) {
    if (text.empty() || text.front() != '(') return false;
    // The first closing parenthesis ends the group, so groups do not nest. From
    // "(2d,unnorm)_fmtx(float)", inside becomes "2d,unnorm" and the text goes on at
    // "_fmtx(float)".
    size_t close = text.find(')');
    if (close == std::string_view::npos) return false;
    inside = text.substr(1, close - 1);
    text.remove_prefix(close + 1);
    return true;
}

// Values 4 and 5 select the constants 0 and 1 in a swizzle. They stay below 8, so a component fits
// the low three bits of its swizzle nibble and leaves the fourth for the negate flag.
int ComponentIndex(char c) {
    switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    case '0': return 4;
    case '1': return 5;
    default: return -1;
    }
}

// Types whose single bracket picks an element of a numbered register: for cb0[3] the token keeps
// register 0 and the 3 gets a word of its own. For other types a constant index goes in a token's
// number field.
bool IsIndexedSource(uint32_t type, bool twoDimensional) {
    return type == 30 || type == 35 || type == 38 || type == 39 || (type == 31 && !twoDimensional);
}

// Opcodes whose one number sits in the token's control bits, with no operand word after it.
// AssembleLine moves the number there from the operand text.
bool IsControlValueOpcode(uint32_t op) {
    switch (op) {
    case 214:
    case 289:
    case 290:
    case 291:
    case 304:
    case 306:
    case 307:
    case 348:
    case 703: return true;
    default: return false;
    }
}

} // namespace

// Gives false so that a parser can report and leave in one return. A later call replaces the
// message, so when a nested parser fails, the outermost report is the one that remains.
bool ILAssembler::Fail(const std::string& message) {
    *error_ = "line " + std::to_string(lineNumber_) + ": " + message;
    return false;
}

// The flag outlives the outer messages: ParseNestedSource fails without one, the enclosing parser
// reports a bad index, and this puts the real cause in its place. When the flag is not set, the
// message already there stands.
bool ILAssembler::OperandRefused() {
    return tooDeep_ ? Fail("an index nested deeper than the assembler follows") : false;
}

// Keeps pointers to the caller's vector and string, through which the parsers write, and clears
// both first so that nothing of an earlier run remains.
bool ILAssembler::Assemble(std::string_view text, std::vector<uint32_t>& tokens, std::string& error) {
    tokens_ = &tokens;
    error_ = &error;
    tokens.clear();
    error.clear();
    lineNumber_ = 0;
    headerSeen_ = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline end is npos: substr takes the whole remainder, and the text is
        // emptied here to end the loop. npos + 1 would wrap to 0 and remove nothing.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber_;
        if (!AssembleLine(line)) return false;
    }
    if (!headerSeen_) {
        lineNumber_ = 0;
        return Fail("no header line");
    }
    return true;
}

// il_ps_2_0 leaves ps_2_0 after the prefix. ps has index 1, which is the type; the underscore
// looked for from position 1 parts 2 from 0; and the words pushed are 0 and 0x10200. Major and
// minor stop at 255 because each has eight bits below the type.
bool ILAssembler::ParseHeader(std::string_view line) {
    static const char* const kTypes[] = {"vs", "ps", "gs", "cs", "hs", "ds"};
    if (!TakePrefix(line, "il_") || line.size() < 3) return Fail("expected a header such as il_ps_2_0");
    uint32_t type = 6;
    for (uint32_t i = 0; i < 6; ++i) {
        if (line.substr(0, 2) == kTypes[i]) type = i;
    }
    if (type == 6) return Fail("unknown shader type");
    line.remove_prefix(2);
    uint32_t major = 0;
    uint32_t minor = 0;
    size_t split = line.find('_', 1);
    if (line.empty() || line.front() != '_' || split == std::string_view::npos ||
        !ParseUnsigned(line.substr(1, split - 1), major) || !ParseUnsigned(line.substr(split + 1), minor) ||
        major > 255 || minor > 255)
        return Fail("bad version in header");
    tokens_->push_back(0);
    tokens_->push_back(minor | (major << 8) | (type << 16));
    headerSeen_ = true;
    return true;
}

// An underscore may belong to the name or begin a suffix, so a mnemonic counts only when
// ApplyInstructionSuffixes accepts what is left of the word. For add_sat the lengths tried are 7
// and then 3. The control and modifier of these trials are dropped, but a trial also writes member
// fields, which AssembleLine resets before it applies the suffixes for good.
bool ILAssembler::ParseInstructionName(std::string_view word, uint32_t& opcode, std::string_view& suffixes) {
    // The longest mnemonic that the word starts with, where the rest is
    // empty or starts a suffix.
    for (size_t length = word.size(); length > 0; --length) {
        if (length < word.size() && word[length] != '_' && word[length] != '(') continue;
        int32_t found = ILOpcodeTable::Lookup(word.substr(0, length));
        // Zero counts as not found, as does a negative result.
        if (found > 0) {
            uint32_t control = 0;
            uint32_t modifier = 0;
            bool hasModifier = false;
            if (ApplyInstructionSuffixes(static_cast<uint32_t>(found), word.substr(length), control, modifier,
                                         hasModifier)) {
                opcode = static_cast<uint32_t>(found);
                suffixes = word.substr(length);
                return true;
            }
        }
    }
    return Fail("unknown instruction '" + std::string(word) + "'");
}

// Takes suffixes off the front of s until it is empty. One that fits no test for this op fails the
// whole word, and ParseInstructionName then goes on to a shorter mnemonic. The control lands in
// the upper half of the token, so control bit 8 is token bit 24.
bool ILAssembler::ApplyInstructionSuffixes(uint32_t op, std::string_view s, uint32_t& control, uint32_t& dstModifier,
                                           bool& hasDstModifier) {
    static const char* const kShifts[] = {"_x2", "_x4", "_x8", "_d2", "_d4", "_d8"};
    static const char* const kRounding[] = {"_rte", "_rtp", "_rtn", "_rtz"};
    bool semanticSeen = false;
    // A typed view's dimension and element format (dcl_uav's token bits
    // 24-29 and 20-23, control bits 8-13 and 4-7), set once every suffix is
    // read: the id sets the control's low fourteen bits, theirs among them.
    int32_t viewType = -1;
    int32_t viewFormat = -1;
    // Five set bits are the state without a semantic; a semantic suffix replaces them below.
    if (op == 125 || op == 126) control |= 31;
    while (!s.empty()) {
        std::string_view inside;
        bool matched = false;
        if (TakePrefix(s, "_relop") && TakeParenthesised(s, inside)) {
            for (uint32_t i = 0; i < 6; ++i) {
                if (inside == kRelops[i]) {
                    // Clearing the field first lets a repeated suffix replace the earlier value; a
                    // plain OR would mix the two.
                    control = (control & ~7u) | i;
                    matched = true;
                }
            }
            if (!matched) return false;
            continue;
        }
        if (TakePrefix(s, "_zeroop") && TakeParenthesised(s, inside)) {
            // What a reciprocal, reciprocal square root or logarithm gives
            // for a zero input.
            static const char* const kZeroOps[] = {"fltmax", "zero", "infinity", "inf_else_max"};
            for (uint32_t i = 0; i < 4; ++i) {
                if (inside == kZeroOps[i]) {
                    control = (control & ~3u) | i;
                    matched = true;
                }
            }
            if (!matched) return false;
            continue;
        }
        if (TakePrefix(s, "_resource") && TakeParenthesised(s, inside)) {
            uint32_t value;
            // The resource has control bits 0-7 and the sampler bits 8-11, hence their limits of
            // 255 and 15: _resource(3)_sampler(2) gives 0x203.
            if (!ParseUnsigned(inside, value) || value > 255) return false;
            control = (control & ~0xFFu) | value;
            continue;
        }
        if (TakePrefix(s, "_sampler") && TakeParenthesised(s, inside)) {
            uint32_t value;
            if (!ParseUnsigned(inside, value) || value > 15) return false;
            control = (control & ~0xF00u) | (value << 8);
            continue;
        }
        // A sampling instruction's control word, and its immediate texel
        // offsets u, v and w (signed bytes 0-2 of their word).
        if (TakePrefix(s, "_control") && TakeParenthesised(s, inside)) {
            if (!ParseUnsigned(inside, sampleControl_)) return false;
            hasSampleControl_ = true;
            continue;
        }
        if (TakePrefix(s, "_aoffimmi") && TakeParenthesised(s, inside)) {
            uint32_t word = 0;
            for (uint32_t i = 0; i < 3; ++i) {
                const size_t comma = inside.find(',');
                // The first two numbers need a comma after them and the third must have none, so
                // exactly three pass.
                if ((i < 2) != (comma != std::string_view::npos)) return false;
                int64_t value;
                if (!ParseSigned(inside.substr(0, comma), value) || value < -128 || value > 127) return false;
                // The mask keeps the two's complement byte of a negative offset: (1,-2,0) packs to
                // 0xFE01.
                word |= (static_cast<uint32_t>(value) & 0xFFu) << (8 * i);
                if (comma != std::string_view::npos) inside.remove_prefix(comma + 1);
            }
            immediateOffsets_ = word;
            hasImmediateOffsets_ = true;
            continue;
        }
        // bufinfo's range has no index word.
        if (op == IL_OP_BUFINFO && TakePrefix(s, "_indexed")) {
            hasResourceIndex_ = true;
            hasResourceIndexWord_ = false;
            continue;
        }
        if (TakePrefix(s, "_indexed") && TakeParenthesised(s, inside)) {
            if (!ParseUnsigned(inside, resourceIndexWord_) || resourceIndexWord_ > 0x3F) return false;
            // The index itself is written as two more source operands; this flag makes
            // AssembleLine expect them.
            hasResourceIndex_ = true;
            hasResourceIndexWord_ = true;
            continue;
        }
        // An unsigned-integer result: resinfo's result kind 1 (token bits
        // 24-27), sampleinfo's token bit 25.
        if ((op == 135 || op == 200) && TakePrefix(s, "_uint")) {
            control |= (op == 135 ? 1u : 2u) << 8;
            continue;
        }
        if ((TakePrefix(s, "_id") || TakePrefix(s, "_stage")) && TakeParenthesised(s, inside)) {
            uint32_t value;
            if (!ParseUnsigned(inside, value) || value > 0x3FFF) return false;
            control = (control & ~0x3FFFu) | value;
            continue;
        }
        if (op == 126 && TakePrefix(s, "_interp") && TakeParenthesised(s, inside)) {
            for (uint32_t i = 1; i < 8; ++i) {
                if (inside == kInterpolations[i]) {
                    // Bits 5-7 lie just above the semantic: _generic_interp(linear) gives 6 | 2 <<
                    // 5 = 0x46.
                    control = (control & ~(7u << 5)) | (i << 5);
                    matched = true;
                }
            }
            if (!matched) return false;
            continue;
        }
        if (op == 122 && TakeParenthesised(s, inside)) {
            uint32_t value;
            if (!ParseUnsigned(inside, value) || value > 0x3FFF) return false;
            control = value;
            continue;
        }
        // One semantic per declaration. Once it is found this block is skipped, and a second name
        // runs on to the final return false.
        if ((op == 125 || op == 126) && !semanticSeen) {
            // Longest semantic first: "_sample_coverage" before "_sampleindex" and so on.
            int best = -1;
            size_t bestLength = 0;
            for (int i = 0; i < 31; ++i) {
                std::string name = std::string("_") + kSemantics[i];
                size_t length = name.size();
                // The name has to end at an underscore or at the end of the word, or _color would
                // match the start of _coloring.
                if (s.substr(0, length) == name && (s.size() == length || s[length] == '_') && length > bestLength) {
                    best = i;
                    bestLength = length;
                }
            }
            if (best >= 0) {
                control = (control & ~31u) | static_cast<uint32_t>(best);
                s.remove_prefix(bestLength);
                semanticSeen = true;
                continue;
            }
        }
        if (op == 120 || op == 124) {
            static const char* const kPrimitives[] = {"_point", "_line", "_triangle", "_line_adj", "_triangle_adj"};
            static const char* const kTopologies[] = {"_point_list", "_line_strip", "_triangle_strip"};
            const char* const* names = op == 120 ? kPrimitives : kTopologies;
            size_t count = op == 120 ? 5 : 3;
            int best = -1;
            size_t bestLength = 0;
            for (size_t i = 0; i < count; ++i) {
                size_t length = std::strlen(names[i]);
                // _triangle also fits the front of _triangle_adj, with an underscore right after
                // it, so the length decides: 13 beats 9, and the control becomes 4.
                if (s.substr(0, length) == names[i] && (s.size() == length || s[length] == '_') &&
                    length > bestLength) {
                    best = static_cast<int>(i);
                    bestLength = length;
                }
            }
            if (best >= 0) {
                control = static_cast<uint32_t>(best);
                s.remove_prefix(bestLength);
                continue;
            }
        }
        // The type goes straight into control bits 8-11 and unnorm into bit 15. An _id clears bits
        // 0-13 when it is read, so the text gives the id first: _id(3)_type(2d,unnorm) makes
        // 0x8203.
        if (op == IL_OP_DCL_RESOURCE && TakePrefix(s, "_type") && TakeParenthesised(s, inside)) {
            std::string_view name = inside;
            size_t comma = inside.find(',');
            if (comma != std::string_view::npos) {
                if (inside.substr(comma + 1) != "unnorm") return false;
                name = inside.substr(0, comma);
                control |= 1u << 15;
            }
            for (uint32_t i = 0; i < 14; ++i) {
                if (name == kTextureTypes[i]) {
                    control = (control & ~(0xFu << 8)) | (i << 8);
                    matched = true;
                }
            }
            if (!matched) return false;
            continue;
        }
        // Each field once: a second would leave which one the view has to
        // the order of the text.
        if (op == kDclUav && viewType < 0 && TakePrefix(s, "_type") && TakeParenthesised(s, inside)) {
            for (uint32_t i = 0; i < 14; ++i)
                if (inside == kTextureTypes[i]) viewType = static_cast<int32_t>(i);
            if (viewType < 0) return false;
            continue;
        }
        if (op == kDclUav && viewFormat < 0 && TakePrefix(s, "_fmtx") && TakeParenthesised(s, inside)) {
            for (uint32_t i = 0; i < 8; ++i)
                if (inside == kElementFormats[i]) viewFormat = static_cast<int32_t>(i);
            if (viewFormat < 0) return false;
            continue;
        }
        if (op == IL_OP_DCL_RESOURCE && s.size() > 5 && s.substr(0, 4) == "_fmt") {
            static const char kComponents[] = "xyzw";
            const char* at = std::strchr(kComponents, s[4]);
            s.remove_prefix(5);
            if (!at || !TakeParenthesised(s, inside)) return false;
            for (uint32_t i = 0; i < 8; ++i) {
                if (inside == kElementFormats[i]) {
                    // The formats have a word of their own beside the control, with three bits per
                    // component from bit 20: _fmty(float) puts 5 at bit 23, and w ends at bit 31.
                    unsigned shift = 20 + 3 * static_cast<unsigned>(at - kComponents);
                    resourceFormats_ = (resourceFormats_ & ~(7u << shift)) | (i << shift);
                    matched = true;
                }
            }
            if (!matched) return false;
            continue;
        }
        // From here on the suffixes fill the destination modifier: bit 8 for _sat, bit 24 for _uo,
        // bits 9-12 for a shift and 13-15 for a rounding mode. The low eight bits are the write
        // mask, which ParseDestination sets.
        if (TakePrefix(s, "_sat")) {
            dstModifier |= 1u << 8;
            hasDstModifier = true;
            continue;
        }
        if (TakePrefix(s, "_uo")) {
            dstModifier |= 1u << 24;
            hasDstModifier = true;
            continue;
        }
        for (uint32_t i = 0; i < 6 && !matched; ++i) {
            if (TakePrefix(s, kShifts[i])) {
                // Stored from 1, so that 0 is left for no shift: _d2, at index 3, is stored as 4.
                dstModifier = (dstModifier & ~(0xFu << 9)) | ((i + 1) << 9);
                hasDstModifier = matched = true;
            }
        }
        for (uint32_t i = 0; i < 4 && !matched; ++i) {
            if (TakePrefix(s, kRounding[i])) {
                dstModifier = (dstModifier & ~(7u << 13)) | ((i + 1) << 13);
                hasDstModifier = matched = true;
            }
        }
        if (matched) continue;
        if (op == 62 && TakePrefix(s, "_rep")) {
            control |= 1;
            continue;
        }
        if (TakePrefix(s, "_ieee")) {
            control |= 1;
            continue;
        }
        if (TakePrefix(s, "_flat")) {
            control |= 1u << 3;
            continue;
        }
        if (TakePrefix(s, "_cbranch")) {
            control |= 1u << 4;
            continue;
        }
        if ((op == 125 || op == 126) && TakePrefix(s, "_d16")) {
            // With op 126, bits 5-7 hold the interpolation, so its flag sits at bit 8.
            control |= op == 125 ? 1u << 5 : 1u << 8;
            continue;
        }
        return false;
    }
    // With either field the id names the view, in the four bits below
    // them; a larger one would be taken for a format or a dimension.
    if ((viewType >= 0 || viewFormat >= 0) && (control & 0x3FF0u) != 0) return false;
    if (viewType >= 0) control = (control & ~(0x3Fu << 8)) | (static_cast<uint32_t>(viewType) << 8);
    if (viewFormat >= 0) control = (control & ~(0xFu << 4)) | (static_cast<uint32_t>(viewFormat) << 4);
    return true;
}

// Finds the longest name the text starts with, where a digit, a bracket, a dot, an underscore or
// the end has to follow: cb0 does not match c, because a b comes next. On success the text goes on
// at the register number; on failure it is unchanged.
bool ILAssembler::ParseRegister(std::string_view& text, uint32_t& type) {
    size_t bestLength = 0;
    for (const RegisterName& entry : kRegisterNames) {
        size_t length = std::strlen(entry.name);
        if (length <= bestLength || text.substr(0, length) != entry.name) continue;
        char next = length < text.size() ? text[length] : '\0';
        if (next == '\0' || std::isdigit(static_cast<unsigned char>(next)) || next == '[' || next == '.' ||
            next == '_') {
            bestLength = length;
            type = entry.type;
        }
    }
    if (bestLength == 0) return false;
    text.remove_prefix(bestLength);
    return true;
}

namespace {

// The register part of an operand: the operand token and the words that
// follow it, in stream order.
struct RegisterWords {
    // Zero to begin with, since the fields are merged in with OR.
    uint32_t token = 0;
    bool hasExtension = false;
    uint32_t extension = 0;
    bool hasSecondIndex = false;
    uint32_t secondIndex = 0;
    std::vector<uint32_t> relative; // address token or nested operand
    bool hasImmediate = false;
    uint32_t immediate = 0;
};

// Bits 16-21 hold six bits of the type, and bit 28 marks the types from 64 up: wv, type 68, is
// stored as 4 with bit 28 set, and without that bit it would read as r.
void SetType(uint32_t& token, uint32_t type) {
    token |= (type & 0x3Fu) << 16;
    if (type >= 64) token |= 1u << 28;
}

// The token has sixteen bits for the number, and bit 31 announces a word with the upper half:
// 70000 is 0x11170, so the token gets 0x1170 and the extension 1. A negative number is refused.
bool ParseNumberInto(RegisterWords& words, int64_t number) {
    if (number < 0 || number > 0xFFFFFFFFll) return false;
    auto value = static_cast<uint32_t>(number);
    words.token |= value & 0xFFFFu;
    if (value > 0xFFFF) {
        words.token |= 1u << 31;
        words.hasExtension = true;
        words.extension = value >> 16;
    }
    return true;
}

} // namespace

// Reads name, number, optional index and write mask in that order, and appends words only when the
// whole text is used up, so a refused destination adds nothing to out. r0.x___ gives 0x00440000
// and then the modifier 0x01: type 4 at bit 16, and bit 22 for the modifier word.
bool ILAssembler::ParseDestination(std::string_view text, uint32_t dstModifier, bool hasDstModifier,
                                   std::vector<uint32_t>& out) {
    uint32_t type = 0;
    if (!ParseRegister(text, type)) return Fail("unknown register in '" + std::string(text) + "'");
    RegisterWords words;
    SetType(words.token, type);
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    int64_t number = 0;
    // x, cb and g, the types that take a single bracketed index as a destination.
    bool indexed = type == 30 || type == 31 || type == 38;
    if (digits > 0 && (!ParseSigned(text.substr(0, digits), number) || !ParseNumberInto(words, number)))
        return Fail("bad register number");
    text.remove_prefix(digits);
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return Fail("missing ]");
        std::string_view index = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
        int64_t value;
        if ((type == 33 || type == 48 || type == 51) && ParseSigned(index, value) && !text.empty() &&
            text.front() == '[') {
            // Two-index destination: v[a][b].
            size_t close2 = text.find(']');
            int64_t second;
            if (close2 == std::string_view::npos || !ParseSigned(text.substr(1, close2 - 1), second))
                return Fail("bad second index");
            text.remove_prefix(close2 + 1);
            // v[2][5] puts 2 in the token's number field and 5 in a word of its own, which bit 25
            // announces.
            words.token |= static_cast<uint32_t>(value) & 0xFFFFu;
            words.token |= 1u << 25;
            words.hasSecondIndex = true;
            words.secondIndex = static_cast<uint32_t>(second) & 0xFFFFu;
        } else if (ParseSigned(index, value) && indexed) {
            // x0[3] keeps 0 as the register number, and bit 26 announces the word that holds the
            // 3.
            words.token |= 1u << 26;
            words.hasImmediate = true;
            words.immediate = static_cast<uint32_t>(value);
        } else if (indexed) {
            // An index register's component, plus an optional offset:
            // x0[r1.x + 2], the register written as a nested operand.
            std::string_view base = index;
            size_t plus = index.rfind('+');
            if (plus != std::string_view::npos) {
                if (!ParseSigned(Trim(index.substr(plus + 1)), value))
                    return Fail("bad destination index '" + std::string(index) + "'");
                base = Trim(index.substr(0, plus));
                words.token |= 1u << 26;
                words.hasImmediate = true;
                words.immediate = static_cast<uint32_t>(value);
            }
            if (!ParseNestedSource(base, words.relative))
                return Fail("unsupported destination index '" + std::string(index) + "'");
            // Bits 23-24 say how the index is given, and 2 means a nested operand. For x0[r1.x +
            // 2] bit 26 is set as well: the words of r1.x come first, then the 2.
            words.token |= 2u << 23;
        } else {
            return Fail("unsupported destination index '" + std::string(index) + "'");
        }
    }
    uint32_t modifier = dstModifier;
    bool hasModifier = hasDstModifier;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        if (text.size() != 4) return Fail("write mask needs four characters");
        // The low byte is rebuilt with two bits per channel, while the suffix bits above it stay:
        // .x_z1 gives 1, 0, 1 and 3, hence 0xD1. A letter counts only in its own place, so .yx__
        // is refused.
        modifier &= ~0xFFu;
        const char letters[] = "xyzw";
        for (unsigned c = 0; c < 4; ++c) {
            uint32_t state;
            if (text[c] == '_')
                state = 0;
            else if (text[c] == letters[c])
                state = 1;
            else if (text[c] == '0')
                state = 2;
            else if (text[c] == '1')
                state = 3;
            else
                return Fail("bad write mask");
            modifier |= state << (c * 2);
        }
        text.remove_prefix(4);
        // 0x55 writes all four channels, the same as no mask at all, so .xyzw alone needs no
        // modifier word.
        hasModifier = hasModifier || (modifier & 0xFFu) != 0x55u;
    }
    if (!text.empty()) return Fail("unexpected '" + std::string(text) + "' after destination");
    if (hasModifier) words.token |= 1u << 22;
    // The words carry no tags of their own; bits in the token say which of them follow, so their
    // order has to stay as it is.
    out.push_back(words.token);
    if (words.hasExtension) out.push_back(words.extension);
    if (hasModifier) out.push_back(modifier);
    out.insert(out.end(), words.relative.begin(), words.relative.end());
    if (words.hasSecondIndex) out.push_back(words.secondIndex);
    if (words.hasImmediate) out.push_back(words.immediate);
    return true;
}

// Reads name, number, up to two indexes, swizzle and modifier suffixes. cb0[a0.x + 3].y gives four
// words: the token 0x04DF0000 (type 31 with bits 22, 23 and 26 for the words to come), the swizzle
// 0x1111, the address token 0 for a0.x, and the offset 3.
bool ILAssembler::ParseSource(std::string_view text, std::vector<uint32_t>& out) {
    uint32_t type = 0;
    std::string_view original = text;
    if (!ParseRegister(text, type)) return Fail("unknown register in '" + std::string(original) + "'");
    RegisterWords first;
    SetType(first.token, type);
    RegisterWords second;
    bool twoDimensional = false;
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    int64_t number = 0;
    if (digits > 0) {
        if (!ParseSigned(text.substr(0, digits), number) || !ParseNumberInto(first, number))
            return Fail("bad register number");
        text.remove_prefix(digits);
    }
    // Collect up to two bracketed index parts.
    std::vector<std::string_view> indexes;
    while (!text.empty() && text.front() == '[') {
        int depth = 0;
        size_t close = 0;
        // The depth count finds the bracket that closes this index even when the index holds a
        // pair of its own, as in cb0[x1[2].x + 4].
        for (; close < text.size(); ++close) {
            if (text[close] == '[')
                ++depth;
            else if (text[close] == ']' && --depth == 0)
                break;
        }
        if (close >= text.size()) return Fail("missing ]");
        indexes.push_back(text.substr(1, close - 1));
        text.remove_prefix(close + 1);
    }
    if (indexes.size() > 2) return Fail("too many indexes");
    // A single bracket with no number before it, as in v[3], is taken as the second of two indexes
    // unless IsIndexedSource names the type; the first number then stays 0.
    twoDimensional = indexes.size() == 2 || (indexes.size() == 1 && digits == 0 && !IsIndexedSource(type, false));
    // Fills one part from its index text: a constant, an address register or al with an optional
    // offset, or a nested operand with an optional offset. indexedPart means that the number field
    // already holds the register number, so a constant needs the immediate word; otherwise it goes
    // in the part's own number field.
    auto applyIndex = [&](RegisterWords& words, std::string_view index, bool indexedPart) -> bool {
        int64_t value;
        if (ParseSigned(index, value)) {
            if (indexedPart) {
                words.token |= 1u << 26;
                words.hasImmediate = true;
                words.immediate = static_cast<uint32_t>(value);
                return true;
            }
            return ParseNumberInto(words, value);
        }
        std::string_view offsetText;
        // Searching from the end cuts x1[r2.x + 1].x + 4 before the 4, not at the plus of the
        // inner index.
        size_t plus = index.rfind('+');
        std::string_view base = index;
        if (plus != std::string_view::npos) {
            offsetText = Trim(index.substr(plus + 1));
            base = Trim(index.substr(0, plus));
        }
        int64_t offset = 0;
        if (!offsetText.empty() && !ParseSigned(offsetText, offset)) return false;
        if (base.size() >= 2 && (base[0] == 'a' && std::isdigit(static_cast<unsigned char>(base[1])))) {
            // Relative to an address register: aN[.c].
            size_t dot = base.find('.');
            uint32_t reg;
            if (!ParseUnsigned(base.substr(1, dot == std::string_view::npos ? std::string_view::npos : dot - 1), reg))
                return false;
            uint32_t component = 0;
            if (dot != std::string_view::npos) {
                if (base.size() != dot + 2 || ComponentIndex(base[dot + 1]) < 0) return false;
                component = static_cast<uint32_t>(ComponentIndex(base[dot + 1]));
            }
            // Bits 23-24 at 1 announce an address token, with the register number in its low
            // sixteen bits and the component from bit 17: a0.y gives 0x20000, and a bare a0 means
            // x.
            words.token |= 1u << 23;
            words.relative.push_back((reg & 0xFFFFu) | (component << 17));
        } else if (base == "al") {
            words.token |= 1u << 23;
            // al has neither number nor component; bit 16 alone marks it.
            words.relative.push_back(1u << 16);
        } else {
            std::vector<uint32_t> nested;
            if (!ParseNestedSource(base, nested)) return false;
            words.token |= 2u << 23;
            words.relative = nested;
            // The offset of a nested operand goes in the immediate word for either kind of part,
            // so this branch returns early. The code below puts an address register's offset in
            // the number field when indexedPart is false.
            if (offsetText.empty()) return true;
            words.token |= 1u << 26;
            words.hasImmediate = true;
            words.immediate = static_cast<uint32_t>(offset);
            return true;
        }
        if (indexedPart) {
            if (!offsetText.empty()) {
                words.token |= 1u << 26;
                words.hasImmediate = true;
                words.immediate = static_cast<uint32_t>(offset);
            }
        } else {
            words.token |= static_cast<uint32_t>(offset) & 0xFFFFu;
        }
        return true;
    };
    if (twoDimensional) {
        // Bit 25 announces a second operand token. That one describes only an index, so its type
        // bits stay zero.
        first.token |= 1u << 25;
        if (indexes.size() == 2) {
            if (!applyIndex(first, indexes[0], false) || !applyIndex(second, indexes[1], false))
                return Fail("bad index in '" + std::string(original) + "'");
        } else if (!applyIndex(second, indexes[0], false)) {
            return Fail("bad index in '" + std::string(original) + "'");
        }
    } else if (indexes.size() == 1) {
        if (!applyIndex(first, indexes[0], IsIndexedSource(type, false)))
            return Fail("bad index in '" + std::string(original) + "'");
    }
    // One nibble per channel, the lowest for x: 0x3210 is the identity, and .wzyx gives 0x0123.
    uint32_t modifier = 0x3210;
    bool hasModifier = false;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        size_t n = 0;
        while (n < text.size() && n < 4 && ComponentIndex(text[n]) >= 0) ++n;
        // Two or three letters are refused rather than padded; a single one is repeated for the
        // four channels.
        if (n != 1 && n != 4) return Fail("swizzle needs one or four components");
        modifier = 0;
        for (unsigned c = 0; c < 4; ++c)
            modifier |= static_cast<uint32_t>(ComponentIndex(text[n == 1 ? 0 : c])) << (c * 4);
        text.remove_prefix(n);
        // An identity swizzle that is written out assembles to the same words as none.
        hasModifier = modifier != 0x3210;
    }
    while (!text.empty()) {
        std::string_view inside;
        if (TakePrefix(text, "_neg") && TakeParenthesised(text, inside)) {
            for (char c : inside) {
                int component = ComponentIndex(c);
                if (component < 0 || component > 3) return Fail("bad negate");
                // The negate flag is the top bit of a channel's nibble: _neg(xw) turns the
                // identity 0x3210 into 0xB218.
                modifier |= 1u << (component * 4 + 3);
            }
        } else if (TakePrefix(text, "_divcomp") && TakeParenthesised(text, inside)) {
            // The field at bits 21-23 uses 1 to 4, so 0 is free to mean an unknown name.
            uint32_t value = inside == "y" ? 1 : inside == "z" ? 2 : inside == "w" ? 3 : inside == "unknown" ? 4 : 0;
            if (value == 0) return Fail("bad divcomp");
            modifier |= value << 21;
        } else if (TakePrefix(text, "_invert")) {
            modifier |= 1u << 16;
        } else if (TakePrefix(text, "_bias")) {
            modifier |= 1u << 17;
        } else if (TakePrefix(text, "_x2")) {
            modifier |= 1u << 18;
        } else if (TakePrefix(text, "_sign")) {
            modifier |= 1u << 19;
        } else if (TakePrefix(text, "_abs")) {
            modifier |= 1u << 20;
        } else if (TakePrefix(text, "_clamp")) {
            modifier |= 1u << 24;
        } else {
            return Fail("unexpected '" + std::string(text) + "' in source");
        }
        // A suffix needs the modifier word even when the swizzle is the identity.
        hasModifier = true;
    }
    if (hasModifier) first.token |= 1u << 22;
    // The modifier belongs to the whole operand, so it follows the first token and is left out for
    // the second. The address or nested words of a part and its immediate come directly after that
    // part's token.
    auto emit = [&out](const RegisterWords& words, bool withModifier, uint32_t mod) {
        out.push_back(words.token);
        if (words.hasExtension) out.push_back(words.extension);
        if (withModifier) out.push_back(mod);
        out.insert(out.end(), words.relative.begin(), words.relative.end());
        if (words.hasImmediate) out.push_back(words.immediate);
    };
    emit(first, hasModifier, modifier);
    if (twoDimensional) emit(second, false, 0);
    return true;
}

// ParseSource comes back here for an index inside an index, so this limit also bounds the
// recursion. Eight levels pass; the ninth is refused without a message, and tooDeep_ carries the
// cause out to OperandRefused.
bool ILAssembler::ParseNestedSource(std::string_view text, std::vector<uint32_t>& out) {
    // As deep as the writer prints: a text it wrote reads back.
    constexpr uint32_t kMaxNesting = 8;
    if (nesting_ == kMaxNesting) {
        tooDeep_ = true;
        return false;
    }
    ++nesting_;
    // The result is held so that the count goes down after a failure too; otherwise later operands
    // would start with levels already used up.
    const bool read = ParseSource(text, out);
    --nesting_;
    return read;
}

// With asFloat, 1.0 becomes 0x3F800000, while 1 has no sign of a float and stays the integer word
// 1. Text that starts with 0x is kept out of the exponent test because e is also a hexadecimal
// digit. Without asFloat, 1.0 is refused.
bool ILAssembler::ParseLiteral(std::string_view text, bool asFloat, uint32_t& value) {
    text = Trim(text);
    std::string copy(text);
    bool looksFloat = copy.find('.') != std::string::npos || copy == "nan" || copy == "inf" || copy == "-inf" ||
                      (copy.find_first_of("eE") != std::string::npos && copy.find("0x") != 0);
    if (asFloat && looksFloat) {
        char* end = nullptr;
        float f = std::strtof(copy.c_str(), &end);
        // One f may end the number, as in 1.5f.
        if (*end != '\0' && !(end[0] == 'f' && end[1] == '\0')) return Fail("bad float '" + copy + "'");
        std::memcpy(&value, &f, sizeof(value));
        return true;
    }
    int64_t signedValue;
    // The range covers signed and unsigned words alike, so -1 and 0xFFFFFFFF give the same bits.
    if (!ParseSigned(text, signedValue) || signedValue < INT32_MIN || signedValue > 0xFFFFFFFFll)
        return Fail("bad literal '" + copy + "'");
    value = static_cast<uint32_t>(signedValue);
    return true;
}

bool ILAssembler::AssembleLine(std::string_view line) {
    line = Trim(line);
    if (line.empty()) return true;
    // Tested before comments are, so a comment cannot stand above the header.
    if (!headerSeen_) return ParseHeader(line);
    if (line.front() == ';') {
        std::string_view text = line.substr(1);
        // Rounds up with room for at least one zero byte after the text: three characters take one
        // word, four take two.
        uint32_t words = static_cast<uint32_t>((text.size() + 1 + 3) / 4);
        tokens_->push_back(IL_OP_COMMENT);
        tokens_->push_back(words);
        std::vector<uint32_t> packed(words, 0);
        std::memcpy(packed.data(), text.data(), text.size());
        tokens_->insert(tokens_->end(), packed.begin(), packed.end());
        return true;
    }
    if (IsFunctionTableDeclaration(line)) return AssembleFunctionTableDeclaration(line);
    size_t space = line.find_first_of(" \t");
    std::string_view word = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    uint32_t op = 0;
    std::string_view suffixes;
    if (!ParseInstructionName(word, op, suffixes)) return false;
    uint32_t control = 0;
    // Two bits with the value 1 for each channel: the four are written unless a mask says
    // otherwise.
    uint32_t dstModifier = 0x55;
    bool hasDstModifier = false;
    // These resets belong between ParseInstructionName, whose trials may have set the fields, and
    // the call below that sets them for this instruction.
    resourceFormats_ = 0;
    hasSampleControl_ = false;
    hasImmediateOffsets_ = false;
    hasResourceIndex_ = false;
    hasResourceIndexWord_ = false;
    tooDeep_ = false;
    // The result needs no check: ParseInstructionName chose this mnemonic because the same
    // suffixes passed.
    ApplyInstructionSuffixes(op, suffixes, control, dstModifier, hasDstModifier);
    std::vector<std::string_view> items = SplitOperands(rest);
    const ILOpcodeInfo& info = ILOpcodeTable::Info(op);
    uint32_t dsts = info.Destinations();
    uint32_t srcs = info.Sources();
    uint32_t trailing = info.Trailing();
    // The two index operands come after the sources the opcode table lists and are parsed like
    // them.
    if (hasResourceIndex_) srcs += 2;
    // Collected apart because the opcode token and its extra words have to come first, and so that
    // an instruction refused halfway adds none of its tokens.
    std::vector<uint32_t> body;
    if (op == IL_OP_DCL_NUM_THREAD_PER_GROUP || op == IL_OP_DCL_TOTAL_NUM_THREAD_GROUP) {
        // These two take as many numbers as the line gives. The control carries the count, which
        // tells how many words follow.
        control = static_cast<uint32_t>(items.size());
        dsts = 0;
        srcs = 0;
        trailing = static_cast<uint32_t>(items.size());
    } else if (op == IL_OP_DCL_RESOURCE) {
        if (!items.empty()) return Fail("dcl_resource takes no operands");
        tokens_->push_back(op | (control << 16));
        // The format word is sent even without a _fmt suffix, and is then zero.
        tokens_->push_back(resourceFormats_);
        return true;
    } else if (IsControlValueOpcode(op)) {
        // With no operand the control stays as the suffixes left it. The items are cleared
        // afterwards so that the number is not counted as an operand below.
        if (items.size() > 1 || (items.size() == 1 && !ParseUnsigned(items[0], control)) || control > 0x3FFF)
            return Fail("expected one number");
        items.clear();
    }
    if (items.size() != dsts + srcs + trailing)
        return Fail(std::string(ILOpcodeTable::Name(op)) + " takes " + std::to_string(dsts + srcs + trailing) +
                    " operands, found " + std::to_string(items.size()));
    // Catches a suffix such as _sat on an instruction that has nothing to apply it to.
    if (hasDstModifier && dsts == 0) return Fail("destination modifier without a destination");
    bool floatLiterals = false;
    for (uint32_t i = 0; i < dsts; ++i) {
        std::string_view item = items[i];
        uint32_t type = 0;
        std::string_view probe = item;
        // Reads from a copy, because ParseRegister removes the name it finds and ParseDestination
        // needs the whole item. The destination's type decides whether the trailing literals may
        // be written as floats.
        if (ParseRegister(probe, type) && type == IL_REGTYPE_CONST_FLOAT) floatLiterals = true;
        if (!ParseDestination(item, dstModifier, i == 0 && hasDstModifier, body)) return OperandRefused();
    }
    for (uint32_t i = 0; i < srcs; ++i) {
        if (!ParseSource(items[dsts + i], body)) return OperandRefused();
    }
    for (uint32_t i = 0; i < trailing; ++i) {
        uint32_t value;
        if (!ParseLiteral(items[dsts + srcs + i], floatLiterals, value)) return false;
        body.push_back(value);
    }
    // The extra words follow the token in the order the reader takes them.
    uint32_t token = op | (control << 16);
    if (hasSampleControl_) token |= 1u << 31;
    if (hasImmediateOffsets_) token |= 1u << 29;
    // Set for bufinfo's _indexed too, where no index word is pushed; that is why the index and its
    // word have separate flags.
    if (hasResourceIndex_) token |= 1u << 28;
    tokens_->push_back(token);
    if (hasSampleControl_) tokens_->push_back(sampleControl_);
    if (hasImmediateOffsets_) tokens_->push_back(immediateOffsets_);
    if (hasResourceIndexWord_) tokens_->push_back(resourceIndexWord_);
    tokens_->insert(tokens_->end(), body.begin(), body.end());
    return true;
}

} // namespace sc
