// sccompile started as a user starts it: its exit code is the compile
// result, its listing the machine code the compile driver produced.
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;

// A file of the test's machine root.
std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / name;
    std::ofstream(path) << text;
    return path;
}

// The instructions of the listing, one per line, without their addresses
// and words, the columns closed up.
std::string Instructions(valtor::test::ChildProgram& tool) {
    std::string out;
    for (std::string line = tool.NextLine("  ", kWaitMs); !line.empty(); line = tool.NextLine("  ", kWaitMs)) {
        if (line.find("//") == std::string::npos) continue;
        std::string text = line.substr(2, line.find("//") - 2);
        std::string squeezed;
        for (char ch : text)
            if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        // Comment lines (what a register holds at entry) carry no instruction.
        if (!squeezed.empty()) out += squeezed + "\n";
    }
    return out;
}

// The integer add of every generation: the newest has it without a carry,
// the others write the carry to a scalar register pair nothing reads.
struct IntegerAdd {
    const char* family;
    const char* mnemonic;
    const char* carry; // after the destination, with its comma
};
const IntegerAdd kIntegerAdds[] = {
    {"7", "v_add_u32", ""},         {"6", "v_add_u32", "s[4:5], "}, {"5", "v_add_u32", "s[4:5], "},
    {"4", "v_add_u32", "s[4:5], "}, {"3", "v_add_i32", "s[4:5], "}, {"2", "v_add_i32", "s[4:5], "},
    {"1", "v_add_i32", "s[4:5], "},
};

// The listing with "ADD" standing for the generation's add ("ADD0" for
// one whose carry the allocator put in s[0:1]).
std::string WithAdd(std::string listing, const IntegerAdd& add) {
    for (size_t at = listing.find("ADD0 "); at != std::string::npos; at = listing.find("ADD0 ", at)) {
        listing.insert(listing.find(", ", at) + 2, add.carry[0] != 0 ? "s[0:1], " : "");
        listing.replace(at, 4, add.mnemonic);
    }
    for (size_t at = listing.find("ADD "); at != std::string::npos; at = listing.find("ADD ", at)) {
        listing.insert(listing.find(", ", at) + 2, add.carry);
        listing.replace(at, 3, add.mnemonic);
    }
    return listing;
}

struct ToolCase {
    const char* what;
    std::vector<std::string> args; // the file's path is appended
    const char* text;
    int exit;
    const char* error; // in standard error
};

// Runs the tool on each case's text (a file of the machine root named after
// `prefix` and the case's place) and checks its exit and standard error.
template <size_t N> void ExpectToolCases(const ToolCase (&cases)[N], const std::string& prefix) {
    for (size_t n = 0; n < N; ++n) {
        const ToolCase& c = cases[n];
        const auto path = WriteFile(prefix + std::to_string(n) + ".il", c.text);
        std::vector<std::string> args = c.args;
        args.push_back(path.string());
        valtor::test::ChildProgram tool("sccompile", args);
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(tool.WaitExit(kWaitMs), c.exit) << c.what;
        EXPECT_NE(tool.Errors().find(c.error), std::string::npos) << c.what << ": " << tool.Errors();
    }
}

// The listing with "ADD" standing for the add of the family, and "WAIT"
// for the wait of an export behind the instruction writing what it sends
// (one cycle, two from the fourth generation on).
std::string WithFamilyAdd(std::string listing, const std::string& family) {
    const char* const wait = family >= "4" ? "s_nop 0x0000\ns_nop 0x0000\n" : "s_nop 0x0000\n";
    for (size_t at = listing.find("WAIT\n"); at != std::string::npos; at = listing.find("WAIT\n", at))
        listing.replace(at, 5, wait);
    for (const IntegerAdd& add : kIntegerAdds)
        if (family == add.family) return WithAdd(listing, add);
    return listing;
}

// Compiles the file on each family and checks the listing ("ADD" standing
// for the family's integer add) and the exit.
void ExpectListing(const std::string& what, const std::filesystem::path& path,
                   std::initializer_list<const char*> families, const std::string& listing,
                   const std::vector<std::string>& options = {}) {
    for (const char* family : families) {
        std::vector<std::string> args = {"--family", family};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path.string());
        valtor::test::ChildProgram tool("sccompile", args);
        ASSERT_TRUE(tool.Started()) << what << ", family " << family;
        EXPECT_EQ(Instructions(tool), WithFamilyAdd(listing, family)) << what << ", family " << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << what << ", family " << family << ": " << tool.Errors();
    }
}

const char* const kConstantColour = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                                    "mov o0, l0\nendmain\nend\n";

TEST(ScCompile, ExitCodeIsTheCompileResult) {
    const ToolCase cases[] = {
        // A ninth colour target has no render target to go to: the compile
        // fails (result 4), never a success.
        {"colour target 8",
         {"--family", "7"},
         "il_ps_2_0\ndcl_output_generic o8\nmov o8, r0\nendmain\nend\n",
         4,
         "the compile ended with 4"},
        // The newest family's geometry stage runs as the second half of a
        // merged program, which compiles.
        {"geometry shader", {}, "il_gs_2_0\ndcl_output_position o0\nendmain\nend\n", 0, ""},
        // A vertex stage that feeds a geometry stage on the newest family
        // writes its outputs to the data share, which compiles.
        {"export stage, newest family",
         {"--export-stage"},
         "il_vs_2_0\ndcl_output_position o0\nmov o0, r0\nendmain\nend\n",
         0,
         ""},
        // Before the newest family a local stage's data-share outputs are
        // the front-end path's.
        {"local stage, older family",
         {"--family", "6", "--local-stage"},
         "il_vs_2_0\ndcl_output_position o0\nmov o0, r0\nendmain\nend\n",
         5,
         "not built yet: front-end translation"},
        {"export and local stage at once",
         {"--export-stage", "--local-stage"},
         kConstantColour,
         64,
         "either the export or the local stage"},
        {"unreadable IL text", {}, "il_ps_2_0\nfrobnicate r0, r1\n", 65, "unknown instruction"},
        // An append counter compiles; one of a view the program never
        // declared is not built: the compile fails as not supported, never
        // a success or a crash.
        {"buffer append",
         {"--family", "1"},
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\nappend_buf_alloc_id(0) r0.x___\n"
         "uav_raw_store_id(0) mem.x___, r0.x, r0.x\nend\n",
         0,
         ""},
        {"append to an undeclared view",
         {"--family", "1"},
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\nappend_buf_alloc_id(0) r0.x___\nend\n",
         5,
         "the compile ended with 5"},
        // A typed view's dimension comes with its declaration; a store
        // through a view declared without one is named on both paths, never
        // a bare result.
        {"typed buffer store",
         {},
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_uav_id(0)_type(buffer)_fmtx(float)\n"
         "uav_store_id(0) vAbsTidFlat.x, r1\nend\n",
         0,
         ""},
        {"typed store through a view without its dimension",
         {},
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_uav_id(0)\nuav_store_id(0) vAbsTidFlat.x, r1\nend\n",
         5,
         "sccompile: malformed IL: a typed view whose declaration gives no dimension (its _type) at instruction 3\n"},
        {"typed load through a view without its dimension, front-end path",
         {"--front-end"},
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_uav_id(0)\nuav_load_id(0) r0, vAbsTidFlat.x\n"
         "uav_store_id(0) vAbsTidFlat.x, r0\nend\n",
         5,
         "sccompile: malformed IL: a typed view whose declaration gives no dimension (its _type) at instruction 3\n"},
        // A loop no lane leaves, under ifs on registers nothing wrote: the
        // numbering finds the way into it never taken, and the loop goes
        // whole (a block kept to close it goes with its header), so the
        // program compiles, never a crash.
        {"endless loop under nested ifs",
         {"--family", "4"},
         "il_ps_2_0\ndcl_output_generic o0\ndcl_input_generic_interp(linear) v0\nmov r0, v0.x\n"
         "if_logicalnz r1.z\nadd r1, r6, r0\nendif\nif_logicalz r6.w\nif_logicalz r1.w\nif_logicalnz r1.z\n"
         "if_logicalnz r5.z\nendif\nwhileloop\nendloop\nendif\nendif\nendif\nadd r0, r0, r1\nmov o0, r0\nend\n",
         0,
         ""},
        // An early return sends the compile down the front-end path, where
        // the rest of the outer loop goes under a test of the return's flag:
        // an endless loop there, and a break past it that no way reaches.
        // The structure's clean-up took that test for an empty one and the
        // break with it, left the break's edge, and the compile ended with 1.
        {"early return, then an endless loop and a break",
         {"--family", "4"},
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nwhileloop\nwhileloop\nret_dyn\n"
         "endloop\nwhileloop\nendloop\nbreak_logicalnz v0.x\nendloop\nmov o0, v0\nend\n",
         5,
         "not built yet: front-end translation"},
        // An endmain inside a hull phase ends the program with the phase
        // open; a return of the main program beside functions the calls
        // through a table keep has no form yet. Both are named.
        {"endmain inside a hull phase",
         {"--family", "7"},
         "il_hs_2_0\ndcl_num_ocp 2\nhs_cp_phase\nmov o0, vOutputControlPointID\nendmain\nendphase\nend\n",
         5,
         "sccompile: malformed IL: a hull phase never closed at instruction 2\n"},
        {"return of the main program beside kept functions",
         {"--family", "4"},
         "il_ps_2_0\ndcl_output_generic o0\ndcl_function_table_id(0) = { 1 }\n"
         "dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0 }\nmov r0, r0\ncall 1\nfcall_id(0) this0, 0\nmov o0, "
         "r0\nendmain\nret\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nend\n",
         5,
         "sccompile: not built yet: a return of the main program beside kept functions\n"},
        // What follows a kept function's ret up to its endfunc is valid
        // dead code that has no form yet; an instruction after the endfunc
        // stands in no function.
        {"instruction after a kept function's ret",
         {"--family", "4"},
         "il_ps_2_0\ndcl_output_generic o0\ndcl_function_table_id(0) = { 1 }\n"
         "dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0 }\nmov r0, r0\ncall 1\nfcall_id(0) this0, 0\nmov o0, "
         "r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nmul r0, r0, r0\nendfunc\nend\n",
         5,
         "sccompile: not built yet: an instruction after a function's ret\n"},
        {"instruction after a kept function's end",
         {"--family", "4"},
         "il_ps_2_0\ndcl_output_generic o0\ndcl_function_table_id(0) = { 1 }\n"
         "dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0 }\nmov r0, r0\ncall 1\nfcall_id(0) this0, 0\nmov o0, "
         "r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nmul r0, r0, r0\nend\n",
         5,
         "sccompile: malformed IL: an instruction after a function's end at instruction 13\n"},
        // A function after the end is never defined: a kept call of it is
        // judged once the program is read, naming the first call.
        {"kept call of a function after the end",
         {"--family", "4"},
         "il_ps_2_0\ndcl_output_generic o0\ndcl_function_table_id(0) = { 1 }\n"
         "dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0 }\nmov r0, r0\ncall 1\nfcall_id(0) this0, 0\ncall 2\nmov o0, "
         "r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nend\nfunc 2\nret\nendfunc\n",
         23,
         "sccompile: malformed IL: a call of function 2, never defined at instruction 7\n"},
        // An if whose one arm is a loop no way leaves: the value form was
        // made with nothing coming out of that arm, so what follows the if
        // reads the other arm's values (the return's flag at the outer
        // loop's back edge; the colour). The structure's clean-up dropped the
        // empty loop, the arm fell into the if's footer, those values no
        // longer lay above their readers, and the compile ended with 1. Such
        // a loop now stays; one whose drop leaves every value in place still
        // goes.
        {"early return beside an endless loop, in a loop",
         {"--family", "4"},
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nwhileloop\nif_logicalnz v0.w\n"
         "ret_dyn\nelse\nwhileloop\nendloop\nendif\nendloop\nmov o0, v0\nend\n",
         5,
         "not built yet: front-end translation"},
        // The loop's break stands behind a loop no way leaves: it is never
        // reached, and the loop is left no more than that one.
        {"early return beside a loop whose break follows an endless loop",
         {"--family", "4"},
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nwhileloop\nif_logicalnz v0.x\n"
         "ret_dyn\nelse\nwhileloop\nwhileloop\nendloop\nbreak_logicalz v0.z\nendloop\nendif\nendloop\nmov o0, "
         "v0\nend\n",
         5,
         "not built yet: front-end translation"},
        {"colour of an arm beside an endless loop",
         {"--family", "4"},
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nif_logicalz v0.x\nwhileloop\n"
         "endloop\nelse\nif_logicalz v0.y\nmov o0, v0\nelse\nret_dyn\nendif\nendif\nmov o0, v0.x\nend\n",
         0,
         ""},
        // A conditional break ahead of a switch's first case, in a loop:
        // the break has no case for its flag, and the compile ended with 1,
        // naming nothing.
        {"conditional break before a switch's first case",
         {"--family", "4"},
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov r0, v0\nwhileloop\nswitch r0.x\n"
         "if_logicalnz r0.y\nbreak\nendif\ncase 0\nbreak\nendswitch\nbreak\nendloop\nmov o0, r0\nend\n",
         5,
         "sccompile: not built yet: a break before its switch's first case, or a return with no construct to leave\n"},
        {"family out of range", {"--family", "8"}, kConstantColour, 64, "the family is 1 to 7"},
        // External options by bit: the last one there is, then the first
        // beyond; by name, one the compiler does not know.
        {"last external option", {"--option", "193"}, kConstantColour, 0, ""},
        {"external option out of range", {"--option", "194"}, kConstantColour, 64, "no external option"},
        {"unknown external option", {"--option", "SCOption_NONE"}, kConstantColour, 64, "no external option"},
    };
    ExpectToolCases(cases, "shader");
}

// A register number past what its kind holds ends the compile with the
// code it always had, naming the fault and its instruction, never a bare
// result; the last number each kind holds compiles.
TEST(ScCompile, RegistersPastTheirRangeAreNamed) {
    struct Case {
        const char* what;
        const char* text;
        int exit;
        const char* error;
    };
    const Case cases[] = {
        {"last input", "il_ps_2_0\ndcl_input_generic_interp(linear) v63\ndcl_output_generic o0\nmov o0, v63\nend\n", 0,
         ""},
        {"input past the last",
         "il_ps_2_0\ndcl_input_generic_interp(linear) v64\ndcl_output_generic o0\nmov o0, v64\nend\n", 4,
         "sccompile: malformed IL: an input register beyond the stage's inputs at instruction 1\n"},
        {"read of an input far past the last", "il_ps_2_0\ndcl_output_generic o0\nmov r0, v4095\nmov o0, r0\nend\n", 4,
         "sccompile: malformed IL: an input register beyond the stage's inputs at instruction 2\n"},
        {"last vertex input", "il_vs_2_0\ndcl_input_generic v63\ndcl_output_position o0\nmov o0, v63\nend\n", 0, ""},
        {"vertex input past the last", "il_vs_2_0\ndcl_input_generic v64\ndcl_output_position o0\nmov o0, v64\nend\n",
         4, "sccompile: malformed IL: an input register beyond the stage's inputs at instruction 1\n"},
        {"last output", "il_vs_2_0\ndcl_output_generic o31\nmov o31, r0\nend\n", 0, ""},
        {"output past the last", "il_vs_2_0\ndcl_output_generic o32\nmov o32, r0\nend\n", 4,
         "sccompile: malformed IL: an output declaration that names no output register of the stage at instruction "
         "1\n"},
        {"last literal", "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l255, 1, 2, 3, 4\nmov o0, l255\nend\n", 0, ""},
        {"literal past the last", "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l256, 1, 2, 3, 4\nmov o0, l256\nend\n",
         5, "sccompile: malformed IL: a literal declaration beyond the literal table at instruction 2\n"},
        {"literal declared again alike",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l1, 1, 2, 3, 4\ndcl_literal l1, 1, 2, 3, 4\nmov o0, l1\nend\n",
         0, ""},
        {"literal declared again otherwise",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l1, 1, 2, 3, 4\ndcl_literal l1, 1, 2, 3, 5\nmov o0, l1\nend\n",
         30, "sccompile: malformed IL: a literal declared again with other values at instruction 3\n"},
        {"last constant element", "il_ps_2_0\ndcl_output_generic o0\ndcl_cb cb0[4097]\nmov o0, cb0[4095]\nend\n", 0,
         ""},
        {"constant element past the last",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_cb cb0[4097]\nmov o0, cb0[4096]\nend\n", 5,
         "sccompile: malformed IL: a constant buffer or element past the 4096 a program may name at instruction 3\n"},
        {"last constant buffer", "il_ps_2_0\ndcl_output_generic o0\ndcl_cb cb4095[1]\nmov o0, cb4095[0]\nend\n", 0, ""},
        {"constant buffer past the last",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_cb cb4096[1]\nmov o0, cb4096[0]\nend\n", 5,
         "sccompile: malformed IL: a constant buffer or element past the 4096 a program may name at instruction 3\n"},
    };
    // Both paths read the inputs, outputs, literals and constants alike.
    int n = 0;
    for (bool frontEnd : {false, true})
        for (const Case& c : cases) {
            const ToolCase run[] = {{c.what,
                                     frontEnd ? std::vector<std::string>{"--front-end"} : std::vector<std::string>{},
                                     c.text, c.exit, c.error}};
            ExpectToolCases(run, "range" + std::to_string(n++) + "-");
        }
}

// An operation whose destination writes no component is dropped, but its
// operands are judged as any operation's: a malformed one is refused with
// the code and name it has elsewhere, never compiled as if it were sound.
TEST(ScCompile, AnOperationWritingNothingStillJudgesItsOperands) {
    static const char kPastColourTargets[] =
        "sccompile: malformed IL: a write of an output past the pixel shader's eight colour targets (o0-o7) at "
        "instruction 4\n";
    struct Case {
        const char* what;
        const char* operation;
        int exit;
        const char* error;
        bool directOnly = false; // the front-end path reads inputs its own way
    };
    const Case cases[] = {
        {"sound source", "mov r0.____, r1\n", 0, ""},
        {"literal not declared", "mov r0.____, l7\n", 22,
         "sccompile: malformed IL: a read of a literal not declared before it at instruction 4\n"},
        {"literal not declared, two sources", "add r0.____, r1, l7\n", 22,
         "sccompile: malformed IL: a read of a literal not declared before it at instruction 4\n"},
        {"literal not declared, a recipe's operation", "sub r0.____, r1, l7\n", 22,
         "sccompile: malformed IL: a read of a literal not declared before it at instruction 4\n"},
        {"constant element past the last", "mov r0.____, cb0[4096]\n", 5,
         "sccompile: malformed IL: a constant buffer or element past the 4096 a program may name at instruction 4\n"},
        {"input past the last", "mov r0.____, v64\n", 4,
         "sccompile: malformed IL: an input register beyond the stage's inputs at instruction 4\n", true},
        // A colour target past the last is refused as a write there is; the
        // last one takes the dropped operation.
        {"last colour target", "mov oC7.____, r1\n", 0, ""},
        {"colour target past the last", "mov oC8.____, r1\n", 4, kPastColourTargets},
        {"colour target past the last, a recipe's operation", "sub oC8.____, r1, r1\n", 4, kPastColourTargets},
    };
    int n = 0;
    for (bool frontEnd : {false, true})
        for (const Case& c : cases) {
            if (frontEnd && c.directOnly) continue;
            const std::string text = std::string("il_ps_2_0\ndcl_output_generic o0\ndcl_cb cb0[4]\nmov r0, r1\n") +
                                     c.operation + "mov o0, r0\nend\n";
            const ToolCase run[] = {{c.what,
                                     frontEnd ? std::vector<std::string>{"--front-end"} : std::vector<std::string>{},
                                     text.c_str(), c.exit, c.error}};
            ExpectToolCases(run, "nowrite" + std::to_string(n++) + "-");
        }
}

// A program naming what its stage does not have, or what it has not
// declared before it, ends naming the fault on both paths, with the code
// it always had: never a bare result. Where a path has no form of a valid
// instruction it says so.
TEST(ScCompile, UndeclaredAndMissingPlacesAreNamed) {
    struct Case {
        const char* what;
        const char* text;
        int exit;
        const char* error;
        // The front-end path's own result, where it differs (-1: none).
        int frontEndExit = -1;
        const char* frontEndError = "";
    };
    const Case cases[] = {
        {"last colour target", "il_ps_2_0\ndcl_output_generic o7\nmov o7, r0\nend\n", 0, ""},
        {"colour target past the last", "il_ps_2_0\ndcl_output_generic o8\nmov o8, r0\nend\n", 4,
         "sccompile: malformed IL: a write of an output past the pixel shader's eight colour targets (o0-o7) at "
         "instruction 2\n"},
        {"undeclared colour target past the last", "il_ps_2_0\nmov o8, r0\nend\n", 4,
         "sccompile: malformed IL: a write of an output past the pixel shader's eight colour targets (o0-o7) at "
         "instruction 1\n"},
        {"last colour target by its older name", "il_ps_2_0\nmov oC7, r0\nend\n", 0, ""},
        {"colour target past the last by its older name", "il_ps_2_0\nmov oC8, r0\nend\n", 4,
         "sccompile: malformed IL: a write of an output past the pixel shader's eight colour targets (o0-o7) at "
         "instruction 1\n"},
        {"depth written through x", "il_ps_2_0\ndcl_output_generic o0\nmov o0, r0\nmov oDepth.xy__, r0.z\nend\n", 0,
         ""},
        // A write of the depth output that leaves out its x is valid: the
        // output is its register's x, which such a write leaves as it was.
        {"depth written through y alone", "il_ps_2_0\ndcl_output_generic o0\nmov o0, r0\nmov oDepth._y__, r0.z\nend\n",
         0, ""},
        {"conservative depth written through w alone",
         "il_ps_2_0\ndcl_output_generic o0\nmov o0, r0\nmov oDepthGE.___w, r0.z\nend\n", 0, ""},
        {"lane number", "il_ps_2_0\ndcl_output_generic o0\nlane_id r0\nmov o0, r0\nendmain\nend\n", 0, "", 5,
         "sccompile: not built yet: lane_id on the front-end path\n"},
        {"vertex output declared again otherwise",
         "il_vs_2_0\ndcl_output_position o0\ndcl_output_generic o0\nmov o0, r0\nend\n", 4,
         "sccompile: malformed IL: an output register declared again with another meaning at instruction 2\n"},
        {"geometry output declared again otherwise",
         "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
         "dcl_max_output_vertex_count(3)\ndcl_output_position o1\ndcl_output_generic o1\nmov o1, vicp[0][0]\nemit\n"
         "endmain\nend\n",
         4, "sccompile: malformed IL: an output register declared again with another meaning at instruction 5\n"},
        {"sample of a resource declared after it",
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
         "fetch4_resource(0)_sampler(0) r0, v0\n"
         "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\nmov o0, r0\nendmain\nend\n",
         4, "sccompile: malformed IL: a sample or load of a resource not declared before it at instruction 3\n"},
        {"atomic on a view declared after it",
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(1)\ndcl_literal l0, 2, 1, 0, 4\n"
         "uav_read_add_id(0) r1.x___, l0.z, l0.y\nuav_raw_store_id(1) mem0.x___, l0.x, r1.x\ndcl_raw_uav_id(0)\n"
         "endmain\nend\n",
         5, "sccompile: malformed IL: an access of a view not declared before it at instruction 4\n"},
        {"raw store to a view declared after it",
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\nuav_raw_store_id(1) mem0.x___, vAbsTidFlat.x, "
         "vAbsTidFlat.x\ndcl_raw_uav_id(1)\nendmain\nend\n",
         5, "sccompile: malformed IL: an access of a view not declared before it at instruction 2\n"},
        {"control point output past the last", "il_hs_2_0\nhs_cp_phase\nmov o32, r0\nendphase\nendmain\nend\n", 5,
         "sccompile: malformed IL: a control point output past the 32 a control point holds at instruction 2\n"},
        {"last control point output", "il_hs_2_0\nhs_cp_phase\nmov o31, r0\nendphase\nendmain\nend\n", 0, ""},
        {"byte load into w",
         "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\nuav_ubyte_load_id(0) r1.___w, "
         "vAbsTidFlat.x\nuav_byte_store_id(0) mem0.x___, vAbsTidFlat.x, r1.w\nendmain\nend\n",
         5, "sccompile: not built yet: a byte or short load writing a component other than x\n", 5,
         "sccompile: not built yet: structured, byte and short view accesses on the front-end path\n"},
    };
    int n = 0;
    for (bool frontEnd : {false, true})
        for (const Case& c : cases) {
            const bool own = frontEnd && c.frontEndExit >= 0;
            // On the oldest family both paths build a hull shader's control
            // point outputs.
            std::vector<std::string> args = {"--family", "1"};
            if (frontEnd) args.push_back("--front-end");
            const ToolCase run[] = {
                {c.what, args, c.text, own ? c.frontEndExit : c.exit, own ? c.frontEndError : c.error}};
            ExpectToolCases(run, "named" + std::to_string(n++) + "-");
        }
}

// A program whose constructs do not nest is refused on either path, before
// anything is built from it, naming what is wrong and the instruction
// (counted from 1 after the version): never a bare code, a crash or a
// hang. A closer that meets another construct keeps the code it always had
// (4); the rest end as malformed IL (5).
TEST(ScCompile, BrokenStructureIsRefusedByName) {
    struct Case {
        const char* what;
        std::string body; // after three instructions, before the colour's write
        int exit;
        std::string error; // in standard error, on its own line
        // Where the front-end path ends otherwise (exit -1: as the direct
        // path does).
        int frontEndExit = -1;
        std::string frontEndError = "";
    };
    const std::string deep = [] {
        std::string text;
        for (int i = 0; i < 1024; ++i) text += "if_logicalnz r0.x\n";
        text += "add r0, r0, r0\n";
        for (int i = 0; i < 1024; ++i) text += "endif\n";
        return text;
    }();
    const std::string kMalformed = "malformed IL: ";
    const Case cases[] = {
        {"ret inside an if of the main program", "if_logicalnz r0.x\nret\nendif\n", 5,
         kMalformed + "a ret inside an if, loop or switch of the main program at instruction 5"},
        {"ret inside a loop of the main program", "whileloop\nbreak_logicalnz r0.x\nret\nendloop\n", 5,
         kMalformed + "a ret inside an if, loop or switch of the main program at instruction 6"},
        // A function's body is not the main program, wherever it stands:
        // its ret inside an if is the reading proper's to judge.
        {"ret inside an if of a function amid the main program",
         "func 4\nif_logicalnz r0.x\nret\nendif\nret\nendfunc\n", 0, ""},
        // A function inlined into a loop breaks or continues the caller's.
        {"break in a function called from a loop",
         "whileloop\ncall 4\nbreak\nendloop\nmov o0, r0\nendmain\nfunc 4\nbreak_logicalnz r0.x\nadd r0, r0, "
         "v0\nret\nendfunc\n",
         0, ""},
        {"continue in a function called from a loop",
         "whileloop\ncall 4\nbreak\nendloop\nmov o0, r0\nendmain\nfunc 4\ncontinue_logicalnz r0.x\nadd r0, r0, "
         "v0\nret\nendfunc\n",
         0, ""},
        // The return a construct takes is ret_dyn, which the front-end
        // path reads: the compile ends where that path's translation is
        // missing.
        {"ret_dyn inside an if", "if_logicalnz r0.x\nret_dyn\nendif\n", 5, "not built yet: front-end translation"},
        {"whileloop without endloop", "whileloop\nbreak_logicalnz r0.x\n", 5,
         kMalformed + "a loop never closed at instruction 4"},
        {"if without endif", "mov r1, r0\nif_logicalnz r0.x\n", 5, kMalformed + "an if never closed at instruction 5"},
        {"switch without endswitch", "switch r0.x\ndefault\nbreak\n", 5,
         kMalformed + "a switch never closed at instruction 4"},
        {"lone endif", "endif\n", 4, kMalformed + "an endif with no if open at instruction 4"},
        {"else without if", "else\n", 4, kMalformed + "an else with no if open at instruction 4"},
        {"second else", "if_logicalnz r0.x\nelse\nelse\nendif\n", 4,
         kMalformed + "a second else of one if at instruction 6"},
        {"endloop without loop", "endloop\n", 4, kMalformed + "an endloop with no loop open at instruction 4"},
        {"endif closing a loop", "whileloop\nbreak_logicalnz r0.x\nendif\n", 4,
         kMalformed + "an endif closing a loop or switch at instruction 6"},
        {"endloop closing an if", "if_logicalnz r0.x\nendloop\n", 4,
         kMalformed + "an endloop closing an if or switch at instruction 5"},
        {"endswitch closing an if", "switch r0.x\ndefault\nif_logicalnz r0.y\nendswitch\n", 4,
         kMalformed + "an endswitch closing an if or loop at instruction 7"},
        {"break outside any loop", "break\n", 5, kMalformed + "a break outside any loop or switch at instruction 4"},
        {"conditional break outside any loop", "break_logicalz r0.x\n", 5,
         kMalformed + "a break outside any loop or switch at instruction 4"},
        {"continue outside any loop", "continue\n", 5, kMalformed + "a continue outside any loop at instruction 4"},
        {"continue in a switch outside any loop", "switch r0.x\ndefault\ncontinue\nendswitch\n", 5,
         kMalformed + "a continue outside any loop at instruction 6"},
        // The opener is named, whichever end meets it open.
        {"endmain inside an if", "if_logicalnz r0.x\nmov r0, r0.y\nendmain\nend\n", 5,
         kMalformed + "an if never closed at instruction 4"},
        {"end inside a loop", "whileloop\nbreak_logicalnz r0.x\nend\n", 5,
         kMalformed + "a loop never closed at instruction 4"},
        // What the reading meets of a case, a function or a call is judged
        // there (dead code it skips holds any of them), with the code each
        // always had, naming the fault.
        {"case outside any switch", "case 0\n", 4, kMalformed + "a case outside any switch at instruction 4"},
        {"case in a loop of a switch", "switch r0.x\ncase 0\nwhileloop\ncase 1\nbreak\nendloop\nbreak\nendswitch\n", 4,
         kMalformed + "a case inside a loop of its switch at instruction 7"},
        {"case inside an if of its switch", "switch r0.x\ncase 0\nif_logicalnz r0.y\ncase 1\nendif\nbreak\nendswitch\n",
         5, kMalformed + "a case or break inside an if of its switch at instruction 9"},
        // A fault the reading meets later is reported before a construct
        // the expansion cannot express, as it always was.
        {"case inside an if of its switch before a call never defined",
         "switch r0.x\ncase 0\nif_logicalnz r0.y\ncase 1\nendif\nbreak\nendswitch\ncall 2\n", 23,
         kMalformed + "a call of function 2, never defined at instruction 11"},
        {"default inside an if of its switch",
         "switch r0.x\ncase 0\nif_logicalnz r0.y\ndefault\nendif\nbreak\nendswitch\n", 4,
         kMalformed + "an endswitch with an if of its arms open at instruction 10"},
        // The dead code after a continue ends at the default's label, which
        // would start its lanes in the if's arm after the continue.
        {"default inside an if of its switch after a continue",
         "whileloop\nswitch r0.x\ncase 0\nif_logicalnz r0.y\ncontinue\ndefault\ncontinue_logicalnz r0.z\nbreak\nelse\n"
         "mov r0, r0.z\nendif\nbreak\nendswitch\nendloop\n",
         5, kMalformed + "a case or default inside an if of its switch at instruction 9"},
        // A continue between a case's break and the next label is dead code
        // of a valid program, as a break there is.
        {"continue between a case's break and the next case",
         "whileloop\nswitch r0.x\ncase 0\nmov r0, r0.y\nbreak\ncontinue\ncase 1\nmov r0, r0.z\nbreak\nendswitch\n"
         "endloop\n",
         0, "", 5, "not built yet: front-end translation"},
        {"default outside any switch", "default\n", 0, ""},
        {"function in a program with no endmain", "call 1\nfunc 1\nret\nendfunc\nmov o0, r0\nend\n", 5,
         kMalformed + "an if, loop, switch or function never closed at instruction 5", 5,
         kMalformed + "a function inside the main program at instruction 5"},
        {"endmain inside a function", "call 1\nfunc 1\nret\nendmain\nendfunc\nend\n", 5,
         kMalformed + "an if, loop, switch or function never closed at instruction 5", 5,
         kMalformed + "a function inside the main program at instruction 5"},
        // An inlined function is opened by its call.
        {"endmain inside a called function",
         "call 1\nmov o0, r0\nfunc 1\nendmain\ncall 2\nret\nendfunc\nfunc 2\nret\nendfunc\n", 5,
         kMalformed + "an if, loop, switch or function never closed at instruction 4", 5,
         "not built yet: front-end translation"},
        // What a ret inside an if left guarded is no construct of the
        // program: the function is named.
        {"function with an early ret in a program with no endmain",
         "call 1\nmov o0, r0\nfunc 1\nif_logicalnz r0.x\nret_dyn\nendif\nmov r0, r0\nret\nendfunc\n", 5,
         kMalformed + "an if, loop, switch or function never closed at instruction 6", 5,
         kMalformed + "a function inside the main program at instruction 6"},
        {"second endmain inside a function", "mov o0, r0\nendmain\nfunc 1\nret\nendmain\nendfunc\nend\n", 0, ""},
        {"break outside any loop in a called function",
         "call 1\nmov o0, r0\nendmain\nfunc 1\nbreak\nret\nendfunc\nend\n", 5,
         kMalformed + "a break outside any loop or switch at instruction 8"},
        // Found as the call returns, naming the if the ret left open.
        {"ret inside an if of a called function",
         "call 1\nmov o0, r0\nendmain\nfunc 1\nif_logicalnz r0.x\nret\nendif\nret\nendfunc\nend\n", 5,
         kMalformed + "an if, loop or switch a function's ret leaves open at instruction 8", 5,
         kMalformed + "an if, loop, switch or function never closed at instruction 8"},
        // The interface pointer an fcall goes through is declared before
        // it; the front-end path has no such calls yet.
        {"call through an interface pointer declared after it",
         "dcl_function_table_id(0) = { 1 }\nfcall_id(0) this0, 0\ndcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0 }\n"
         "mov o0, r0\nendmain\nfunc 1\nret\nendfunc\nend\n",
         5, kMalformed + "a call through an interface pointer not declared before it at instruction 5", 5,
         "not built yet: calls through an interface pointer on the front-end path"},
        {"call through a function table declared after it",
         "dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0 }\nfcall_id(0) this0, 0\ndcl_function_table_id(0) = { 1 }\n"
         "mov o0, r0\nendmain\nfunc 1\nret\nendfunc\nend\n",
         5, kMalformed + "a call through a function table not declared before it at instruction 5", 5,
         "not built yet: calls through an interface pointer on the front-end path"},
        {"call of an entry past its function table's end",
         "dcl_function_table_id(0) = { 1 }\ndcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0 }\nfcall_id(0) this0, 1\n"
         "mov o0, r0\nendmain\nfunc 1\nret\nendfunc\nend\n",
         5, kMalformed + "a call of an entry past the end of its function table at instruction 6", 5,
         "not built yet: calls through an interface pointer on the front-end path"},
        {"call of a function never defined", "call 2\n", 23,
         kMalformed + "a call of function 2, never defined at instruction 4"},
        {"call of a function defined twice",
         "call 1\nmov o0, r0\nendmain\nfunc 1\nret\nendfunc\nfunc 1\nret\nendfunc\nend\n", 24,
         kMalformed + "a second function 1 at instruction 10"},
        {"uncalled function defined twice", "mov o0, r0\nendmain\nfunc 1\nret\nendfunc\nfunc 1\nret\nendfunc\nend\n", 0,
         ""},
        {"literal read before its declaration", "mov r1, l0\ndcl_literal l0, 0x3F800000, 0, 0, 0\nadd r0, r0, r1\n", 22,
         kMalformed + "a read of a literal not declared before it at instruction 4"},
        // The front-end path places its inputs after the reading.
        {"input read before its declaration", "mov r1, v1\ndcl_input_generic_interp(linear) v1\nadd r0, r0, r1\n", 4,
         kMalformed + "a read of an input not declared before it at instruction 4", 0, ""},
        // The reader takes 1,024 constructs open at once, and no more.
        {"nesting at the limit", deep, 0, ""},
        {"nesting past the limit", "if_logicalnz r0.y\n" + deep + "endif\n", 5,
         kMalformed + "constructs nested deeper than 1024 at instruction 1028"},
    };
    const std::string head = "il_ps_2_0\ndcl_output_generic o0\ndcl_input_generic_interp(linear) v0\nmov r0, v0\n";
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const auto path =
            WriteFile("structure" + std::to_string(n) + ".il", head + c.body + "mov o0, r0\nendmain\nend\n");
        for (const char* family : {"4", "7"}) {
            for (bool frontEnd : {false, true}) {
                std::vector<std::string> args = {"--family", family};
                if (frontEnd) args.push_back("--front-end");
                args.push_back(path.string());
                valtor::test::ChildProgram tool("sccompile", args);
                const std::string where = std::string(c.what) + ", family " + family + (frontEnd ? ", front end" : "");
                ASSERT_TRUE(tool.Started()) << where;
                const bool own = frontEnd && c.frontEndExit >= 0;
                const std::string& error = own ? c.frontEndError : c.error;
                EXPECT_EQ(tool.WaitExit(kWaitMs), own ? c.frontEndExit : c.exit) << where << ": " << tool.Errors();
                if (error.rfind(kMalformed, 0) != 0) {
                    EXPECT_EQ(tool.Errors().find(kMalformed), std::string::npos) << where << ": " << tool.Errors();
                }
                if (!error.empty()) {
                    EXPECT_NE(tool.Errors().find("sccompile: " + error + "\n"), std::string::npos)
                        << where << ": " << tool.Errors();
                }
            }
        }
    }
}

// --debug-image writes the stage's debug image, which readelf reads: a row
// per IL instruction that made code, addresses rising within the code,
// lines four times the IL positions; a geometry shader is refused the
// option (only vertex and pixel stages get the driver's parameters here).
TEST(ScCompile, DebugImageIsAFileReadelfReads) {
    const auto shader = WriteFile("debug.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                              "dcl_literal l0, 0x3F800000, 0x40000000, 0, 0\nadd r0, v0, l0.xxxx\n"
                                              "mul r1, r0, l0.yyyy\nmov o0, r1\nend\n");
    const auto image = WriteFile("debug.o", "");
    {
        valtor::test::ChildProgram tool("sccompile", {"--debug-image", image.string(), shader.string()});
        ASSERT_TRUE(tool.Started());
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << tool.Errors();
    }
    valtor::test::ChildProgram readelf("/usr/bin/readelf", {"--debug-dump=decodedline", image.string()});
    ASSERT_TRUE(readelf.Started());
    std::vector<std::pair<unsigned long, unsigned long>> rows; // (line, address)
    for (std::string line = readelf.NextLine("<shader> ", kWaitMs); !line.empty();
         line = readelf.NextLine("<shader> ", kWaitMs)) {
        std::istringstream fields(line.substr(9));
        std::string number, address;
        fields >> number >> address;
        if (number == "-") continue;
        rows.emplace_back(std::stoul(number), std::stoul(address, nullptr, 16));
    }
    EXPECT_EQ(readelf.WaitExit(kWaitMs), 0) << readelf.Errors();
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first % 4, 0u) << i;
        if (i > 0) {
            EXPECT_GT(rows[i].second, rows[i - 1].second) << i;
        }
    }
    valtor::test::ChildProgram refused(
        "sccompile", {"--debug-image", image.string(),
                      WriteFile("debug-gs.il", "il_gs_2_0\ndcl_output_position o0\nendmain\nend\n").string()});
    EXPECT_EQ(refused.WaitExit(kWaitMs), 64);
    EXPECT_NE(refused.Errors().find("--debug-image takes a vertex or pixel shader"), std::string::npos);
}

// Pixel shaders through the compile driver to machine code: the colour is
// packed to halves and exported, the program ends.
TEST(ScCompile, PixelShadersBecomeMachineCode) {
    struct Case {
        const char* what;
        const char* family;
        const char* text;
        const char* listing;
    };
    const Case cases[] = {
        // Each constant is moved into a register once: both halves read it.
        {"constant colour", "7", kConstantColour,
         "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\n"
         "v_cvt_pkrtz_f16_f32 v2, v0, v1\nv_cvt_pkrtz_f16_f32 v0, v1, v0\nexp mrt0, v2, v2, v0, v0 done compr vm\n"
         "s_endpgm\n"},
        // The minimum is commutative: min(x, y) and min(y, x) are one value,
        // and so are min(z, w) and min(w, z).
        {"minima of swapped pairs", "7",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nftoi r0, v0\nimin r2, r0, r0.yxwz\n"
         "itof o0, r2\nendmain\nend\n",
         "v_cvt_i32_f32 v3, v3\nv_cvt_i32_f32 v0, v0\nv_cvt_i32_f32 v1, v1\nv_cvt_i32_f32 v2, v2\n"
         "v_min_i32 v2, v3, v2\nv_min_i32 v0, v0, v1\nv_cvt_f32_i32 v1, v2\nv_cvt_f32_i32 v0, v0\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v0\nv_cvt_pkrtz_f16_f32 v1, v1, v1\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\n"},
        // A compare's result (0 or all ones) used as a bit mask on 1.0: the
        // select of 0 and all ones and the AND become one select of 0 and 1.0.
        {"compare result as a mask", "7",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\ndcl_literal l0, 5, 0x3F800000, 0, 0\n"
         "ftoi r0, v0\nilt r1, r0, l0.x\niand r2, r1, l0.y\nmov o0, r2\nendmain\nend\n",
         "v_cvt_i32_f32 v3, v3\nv_cvt_i32_f32 v0, v0\nv_cvt_i32_f32 v1, v1\nv_cvt_i32_f32 v2, v2\n"
         "v_cmp_lt_i32 s[0:1], v3, 5\nv_cmp_lt_i32 s[2:3], v0, 5\nv_cmp_lt_i32 s[4:5], v1, 5\n"
         "v_cmp_lt_i32 vcc, v2, 5\nv_cndmask_b32 v0, 0, 1.0, s[0:1]\nv_cndmask_b32 v1, 0, 1.0, s[2:3]\n"
         "v_cndmask_b32 v2, 0, 1.0, s[4:5]\nv_cndmask_b32 v3, 0, 1.0, vcc\nv_cvt_pkrtz_f16_f32 v1, v1, v2\n"
         "v_cvt_pkrtz_f16_f32 v0, v3, v0\nexp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
        // r0 = (1, 2, 0, 1); r0 += r0; r0.x *= 2: the colour (4, 4, 0, 2).
        // x and w add the same values: one add serves both.
        {"a temporary written three times", "7",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x40000000, 0, 0x3F800000\nmov r0, l0\n"
         "add r0, r0, r0\nmul r0.x___, r0, l0.y\nmov o0, r0\nendmain\nend\n",
         "v_add_f32 v0, 1.0, 1.0\nv_add_f32 v1, 2.0, 2.0\nv_add_f32 v2, 0, 0\n"
         "v_mul_legacy_f32 v3, 2.0, v0\nv_cvt_pkrtz_f16_f32 v1, v3, v1\nv_cvt_pkrtz_f16_f32 v0, v2, v0\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
    };
    int n = 0;
    for (const Case& c : cases)
        ExpectListing(c.what, WriteFile("pixel" + std::to_string(n++) + ".il", c.text), {c.family}, c.listing);
}

// Discards through the compile driver, the same code on every family (the
// newest folds the if's compare into the narrowing of EXEC). The
// live mask (s[8:9]) starts as the entry's EXEC. In the if (x below 8) the
// discard of the lanes with y below 4 takes them out of the live mask, and a
// wave left without a live lane goes straight to the export, which runs on
// the live lanes only (none). In the loop (while r0.x < y, r0 counting up
// from 0) the lanes reaching r0.x = 8 are killed; the back edge keeps only
// the live lanes in the loop. Killed lanes come back to EXEC at the joins
// (the if's restore, the loop's exit) and export nothing: the export runs
// under EXEC and the live mask. (The listing leaves out the labels.)
TEST(ScCompile, DiscardsBecomeMachineCode) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / "ps_discard.il");
    std::stringstream text;
    text << in.rdbuf();
    ExpectListing("discards in an if and in a loop", WriteFile("discard.il", text.str()),
                  {"1", "2", "3", "4", "5", "6"},
                  "s_mov_b64 s[4:5], exec\ns_mov_b32 s0, 0x41000000\nv_cmp_lt_f32 vcc, v0, s0\n"
                  "s_and_saveexec_b64 s[0:1], vcc\ns_cbranch_execz label_000D\nv_cmp_lt_f32 vcc, v1, 4.0\n"
                  "s_and_b64 vcc, exec, vcc\ns_andn2_b64 s[4:5], s[4:5], vcc\ns_cbranch_scc0 label_001E\n"
                  "s_and_b64 exec, exec, s[4:5]\ns_mov_b64 exec, s[0:1]\ns_mov_b64 s[0:1], exec\nv_mov_b32 v0, 0\n"
                  "v_cmpx_gt_f32 s[2:3], v1, v0\ns_cbranch_execz label_001D\ns_mov_b32 s2, 0x41000000\n"
                  "v_cmp_lt_f32 vcc, v0, s2\ns_andn2_b64 vcc, exec, vcc\n"
                  "s_andn2_b64 s[4:5], s[4:5], vcc\ns_cbranch_scc0 label_001E\ns_and_b64 exec, exec, s[4:5]\n"
                  "v_add_f32 v0, 1.0, v0\ns_branch label_0010\ns_mov_b64 exec, s[0:1]\ns_and_b64 exec, exec, s[4:5]\n"
                  "v_cvt_pkrtz_f16_f32 v0, v0, v0\nWAIT\nexp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n");
    ExpectListing("discards in an if and in a loop", WriteFile("discard.il", text.str()), {"7"},
                  "s_mov_b64 s[4:5], exec\ns_mov_b32 s0, 0x41000000\ns_mov_b64 s[2:3], exec\n"
                  "v_cmpx_lt_f32 exec, v0, s0\ns_cbranch_execz label_000D\nv_cmp_lt_f32 vcc, v1, 4.0\n"
                  "s_and_b64 vcc, exec, vcc\ns_andn2_b64 s[4:5], s[4:5], vcc\ns_cbranch_scc0 label_001E\n"
                  "s_and_b64 exec, exec, s[4:5]\ns_mov_b64 exec, s[2:3]\ns_mov_b64 s[0:1], exec\nv_mov_b32 v0, 0\n"
                  "v_cmpx_gt_f32 s[2:3], v1, v0\ns_cbranch_execz label_001D\ns_mov_b32 s2, 0x41000000\n"
                  "v_cmp_lt_f32 vcc, v0, s2\ns_andn2_b64 vcc, exec, vcc\n"
                  "s_andn2_b64 s[4:5], s[4:5], vcc\ns_cbranch_scc0 label_001E\ns_and_b64 exec, exec, s[4:5]\n"
                  "v_add_f32 v0, 1.0, v0\ns_branch label_0010\ns_mov_b64 exec, s[0:1]\ns_and_b64 exec, exec, s[4:5]\n"
                  "v_cvt_pkrtz_f16_f32 v0, v0, v0\ns_nop 0x0000\ns_nop 0x0000\n"
                  "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n");
}

// Control flow through the compile driver, each listing checked by hand.
// The condition and the saved masks live in scalar register pairs; a save
// and a narrowing are one instruction, which reads its source before it
// writes the save. Four-component values that meet at a join are joined
// per component. The first vector instruction of the code a skip branch
// jumps over runs between the EXEC write and the branch (after the newest
// generation's compare that writes EXEC, a few, and the branch goes when no
// code is left to skip); there the save is a plain copy of EXEC and the
// compare narrows EXEC itself. A counted loop's
// count goes down by the integer add of each generation ("ADD"). A count
// every lane holds alike is tested once for the wave: the first running
// lane's count read into a scalar register, a scalar compare and a branch
// on SCC, and the loop needs no mask of its lanes.
TEST(ScCompile, ControlFlowBecomesMachineCode) {
    struct Case {
        const char* what;
        std::initializer_list<const char*> families;
        const char* text;
        const char* listing;
        // The newest generation's, where it differs.
        const char* newest = nullptr;
    };
    const Case cases[] = {
        // The pixel's x position below 8: EXEC is saved and narrowed to the
        // lanes that take the then-arm, a branch skips the arm when no lane
        // does; the else-arm runs on the saved lanes the then-arm did not
        // take, and the join restores EXEC before the export.
        // then: (1, 8, 0, 0) * 2; else: 8 in every channel.
        // The doubled r0's z and w are one add: the then arm copies it.
        {"if/else on a lane-varying condition",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
         "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nelse\n"
         "mov r0, l0.y\nendif\nmov o0, r0\nendmain\nend\n",
         "s_mov_b32 s0, 0x41000000\nv_cmp_lt_f32 vcc, v0, s0\ns_and_saveexec_b64 s[0:1], vcc\n"
         "v_add_f32 v0, 0, 0\ns_cbranch_execz label_000E\nv_add_f32 v1, 1.0, 1.0\n"
         "v_mov_b32 v2, 0x41000000\nv_add_f32 v2, 0x41000000, v2\ns_andn2_b64 exec, s[0:1], exec\n"
         "v_mov_b32 v1, 0x41000000\ns_cbranch_execz label_0016\nv_mov_b32 v2, 0x41000000\n"
         "v_mov_b32 v0, 0x41000000\ns_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v1, v1, v2\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v0\nexp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n",
         "s_mov_b32 s0, 0x41000000\ns_mov_b64 s[2:3], exec\nv_cmpx_lt_f32 exec, v0, s0\n"
         "v_add_f32 v0, 0, 0\nv_add_f32 v1, 1.0, 1.0\nv_mov_b32 v2, 0x41000000\n"
         "v_add_f32 v2, 0x41000000, v2\ns_andn2_b64 exec, s[2:3], exec\nv_mov_b32 v1, 0x41000000\n"
         "s_cbranch_execz label_0015\nv_mov_b32 v2, 0x41000000\nv_mov_b32 v0, 0x41000000\n"
         "s_mov_b64 exec, s[2:3]\nv_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
        // Without an else the other lanes keep r0's first value (1, 8, 0, 0),
        // which their arm of the join copies into the result's registers.
        {"if without else",
         {"7"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
         "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nendif\n"
         "mov o0, r0\nendmain\nend\n",
         "s_mov_b32 s0, 0x41000000\ns_mov_b64 s[2:3], exec\nv_cmpx_lt_f32 exec, v0, s0\n"
         "v_add_f32 v0, 0, 0\nv_add_f32 v1, 1.0, 1.0\nv_mov_b32 v2, 0x41000000\n"
         "v_add_f32 v2, 0x41000000, v2\ns_andn2_b64 exec, s[2:3], exec\nv_mov_b32 v1, 1.0\n"
         "s_cbranch_execz label_0013\nv_mov_b32 v2, 0x41000000\nv_mov_b32 v0, 0\n"
         "s_mov_b64 exec, s[2:3]\nv_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
        // Lanes leave at different iterations (doubling r0 while its x is
        // below the pixel's x): the loop's entry EXEC is saved (s[0:1]) and so
        // is the mask of the lanes still in it (s[2:3]); the break's if
        // narrows EXEC to the lanes that leave, which drop out of the mask,
        // and the wave leaves when none is left; after the if EXEC is narrowed
        // to the mask again (the EXEC clean-up drops the if's other-lanes
        // switch, which the join overwrites, and folds the join's restore
        // into the narrowing); the back edge runs the lanes still in; the
        // exit restores the entry EXEC.
        {"loop with a divergent break",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\nwhileloop\n"
         "lt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0, r0, r0\nendloop\n"
         "mov o0, r0\nendmain\nend\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\n"
         // z and w start alike and double alike: one register holds both.
         "v_mov_b32 v1, 1.0\nv_mov_b32 v2, 0x41000000\nv_mov_b32 v3, 0\ns_nop 0x0000\ns_nop 0x0000\n"
         // The loop: the test, the break's if.
         "v_cmp_gt_f32 vcc, v0, v1\n"
         "s_mov_b64 s[4:5], exec\ns_andn2_b64 exec, s[4:5], vcc\ns_cbranch_execz label_000E\n"
         // The break.
         "s_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_0014\n"
         // The if's join: its lanes narrowed to the lanes still in.
         "s_and_b64 exec, s[4:5], s[2:3]\n"
         "v_add_f32 v3, v3, v3\nv_add_f32 v1, v1, v1\nv_add_f32 v2, v2, v2\n"
         // The back edge and the exit.
         "s_mov_b64 exec, s[2:3]\ns_branch label_0008\ns_mov_b64 exec, s[0:1]\n"
         "v_cvt_pkrtz_f16_f32 v0, v1, v2\nv_cvt_pkrtz_f16_f32 v1, v3, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\n"},
        // The lanes whose x passes 8 double r0 in the if, then leave: the
        // then arm computes before its break (the loop mask loses those
        // lanes, and the loop ends when none is left).
        {"loop left from an if that computes first",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0\nmov r0, v0\nwhileloop\nadd r0, r0, l0.x\n"
         "lt r1, l0.z, r0\nif_logicalnz r1.x\nmul r0, r0, l0.y\nbreak\nendif\nendloop\nmov o0, r0\nendmain\nend\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b32 s4, 0x41000000\n"
         "v_cmp_gt_f32 vcc, v0, s4\ns_and_saveexec_b64 s[4:5], vcc\nv_mul_legacy_f32 v3, 2.0, v3\n"
         "s_cbranch_execz label_0018\nv_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\n"
         "v_mul_legacy_f32 v2, 2.0, v2\ns_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001B\n"
         "s_and_b64 exec, s[4:5], s[2:3]\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b32 s4, 0x41000000\n"
         "s_mov_b64 s[6:7], exec\nv_cmpx_gt_f32 exec, v0, s4\nv_mul_legacy_f32 v3, 2.0, v3\n"
         "v_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\nv_mul_legacy_f32 v2, 2.0, v2\n"
         "s_cbranch_execz label_0018\ns_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001B\n"
         "s_and_b64 exec, s[6:7], s[2:3]\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // The lanes whose x is below 8 add 1 and go round again; the others
        // double r0 in the else arm and leave: the join takes only the then
        // arm's lanes that are still in the loop.
        {"loop left from an else arm",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0\nmov r0, v0\nwhileloop\nlt r1, r0, l0.z\n"
         "if_logicalnz r1.x\nadd r0, r0, l0.x\nelse\nmul r0, r0, l0.y\nbreak\nendif\nendloop\nmov o0, r0\n"
         "endmain\nend\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_mov_b32 s4, 0x41000000\n"
         "v_cmp_lt_f32 vcc, v0, s4\ns_and_saveexec_b64 s[4:5], vcc\nv_add_f32 v3, 1.0, v3\n"
         "s_cbranch_execz label_0012\nv_add_f32 v0, 1.0, v0\nv_add_f32 v1, 1.0, v1\n"
         "v_add_f32 v2, 1.0, v2\ns_andn2_b64 exec, s[4:5], exec\nv_mul_legacy_f32 v3, 2.0, v3\n"
         "v_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\nv_mul_legacy_f32 v2, 2.0, v2\n"
         "s_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001C\ns_and_b64 exec, s[4:5], s[2:3]\n"
         "s_mov_b64 exec, s[2:3]\ns_branch label_0008\ns_mov_b64 exec, s[0:1]\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_mov_b32 s4, 0x41000000\ns_mov_b64 s[6:7], exec\n"
         "v_cmpx_lt_f32 exec, v0, s4\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_andn2_b64 exec, s[6:7], exec\n"
         "v_mul_legacy_f32 v3, 2.0, v3\nv_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\n"
         "v_mul_legacy_f32 v2, 2.0, v2\ns_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001B\n"
         "s_and_b64 exec, s[6:7], s[2:3]\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // A break from an if inside an if: the inner join and the outer
        // if's else arm and join take only the lanes still in the loop, so
        // the lanes that left never run the else arm's add.
        {"loop left from an if inside an if",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0x40800000\nmov r0, v0\nwhileloop\n"
         "add r0, r0, l0.x\nlt r1, l0.x, r0\nif_logicalnz r1.x\nge r2, r0, l0.w\nbreak_logicalnz r2.y\nelse\n"
         "add r0, r0, l0.x\nendif\nendloop\nmov o0, r0\nendmain\nend\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\nv_cmp_gt_f32 vcc, v0, 1.0\n"
         "s_and_saveexec_b64 s[4:5], vcc\ns_cbranch_execz label_0017\n"
         "v_cmp_ge_f32 vcc, v1, 4.0\ns_and_saveexec_b64 s[6:7], vcc\n"
         "s_cbranch_execz label_0016\ns_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_0021\n"
         "s_and_b64 exec, s[6:7], s[2:3]\ns_andn2_b64 exec, s[4:5], exec\n"
         "s_and_b64 exec, exec, s[2:3]\nv_add_f32 v3, 1.0, v3\ns_cbranch_execz label_001E\n"
         "v_add_f32 v0, 1.0, v0\nv_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\n"
         "s_and_b64 exec, s[4:5], s[2:3]\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b64 s[4:5], exec\n"
         "v_cmpx_gt_f32 exec, v0, 1.0\ns_cbranch_execz label_0017\ns_mov_b64 s[6:7], exec\n"
         "v_cmpx_ge_f32 exec, v1, 4.0\ns_cbranch_execz label_0016\ns_andn2_b64 s[2:3], s[2:3], exec\n"
         "s_cbranch_scc0 label_0021\ns_and_b64 exec, s[6:7], s[2:3]\ns_andn2_b64 exec, s[4:5], exec\n"
         "s_and_b64 exec, exec, s[2:3]\nv_add_f32 v3, 1.0, v3\ns_cbranch_execz label_001E\n"
         "v_add_f32 v0, 1.0, v0\nv_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\n"
         "s_and_b64 exec, s[4:5], s[2:3]\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // A break after an if in the same arm: the inner if's join restores
        // the arm's lanes, all of which then leave.
        {"loop left after an if in the breaking arm",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0x40800000\nmov r0, v0\nwhileloop\n"
         "add r0, r0, l0.x\nlt r1, l0.w, r0\nif_logicalnz r1.x\nlt r2, l0.z, r0\nif_logicalnz r2.y\n"
         "mul r0, r0, l0.y\nendif\nbreak\nendif\nendloop\nmov o0, r0\nendmain\nend\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\nv_cmp_gt_f32 vcc, v0, 4.0\n"
         "s_and_saveexec_b64 s[4:5], vcc\ns_cbranch_execz label_001D\ns_mov_b32 s6, 0x41000000\n"
         "v_cmp_gt_f32 vcc, v1, s6\ns_and_saveexec_b64 s[6:7], vcc\nv_mul_legacy_f32 v3, 2.0, v3\n"
         "s_cbranch_execz label_001A\nv_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\n"
         "v_mul_legacy_f32 v2, 2.0, v2\ns_mov_b64 exec, s[6:7]\ns_andn2_b64 s[2:3], s[2:3], exec\n"
         "s_cbranch_scc0 label_0020\ns_and_b64 exec, s[4:5], s[2:3]\ns_mov_b64 exec, s[2:3]\n"
         "s_branch label_0008\ns_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\n"
         "v_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b64 s[4:5], exec\n"
         "v_cmpx_gt_f32 exec, v0, 4.0\ns_cbranch_execz label_001C\ns_mov_b32 s6, 0x41000000\n"
         "s_mov_b64 s[8:9], exec\nv_cmpx_gt_f32 exec, v1, s6\nv_mul_legacy_f32 v3, 2.0, v3\n"
         "v_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\nv_mul_legacy_f32 v2, 2.0, v2\n"
         "s_mov_b64 exec, s[8:9]\ns_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001F\n"
         "s_and_b64 exec, s[4:5], s[2:3]\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // An else after a broken then arm: the lanes still in the loop
        // double r0 after the if's join.
        {"else after a break",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0x40800000\nmov r0, v0\nwhileloop\n"
         "add r0, r0, l0.x\nlt r1, l0.z, r0\nif_logicalnz r1.x\nbreak\nelse\nmul r0, r0, l0.y\nendif\nendloop\n"
         "mov o0, r0\nendmain\nend\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b32 s4, 0x41000000\n"
         "v_cmp_gt_f32 vcc, v0, s4\ns_and_saveexec_b64 s[4:5], vcc\ns_cbranch_execz label_0014\n"
         "s_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001B\ns_and_b64 exec, s[4:5], s[2:3]\n"
         "v_mul_legacy_f32 v3, 2.0, v3\nv_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\n"
         "v_mul_legacy_f32 v2, 2.0, v2\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b32 s4, 0x41000000\n"
         "s_mov_b64 s[6:7], exec\nv_cmpx_gt_f32 exec, v0, s4\ns_cbranch_execz label_0014\n"
         "s_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001B\ns_and_b64 exec, s[6:7], s[2:3]\n"
         "v_mul_legacy_f32 v3, 2.0, v3\nv_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\n"
         "v_mul_legacy_f32 v2, 2.0, v2\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // A break under a continue's guard: the lanes whose x is below 4
        // continue (their flag 1, the others' 0); the guard runs the others,
        // of which those whose y passes 8 leave; the guard's join keeps the
        // continued lanes in the loop.
        {"break under a continue's guard",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0x40800000\nmov r0, v0\nwhileloop\n"
         "add r0, r0, l0.x\nlt r1, r0, l0.w\ncontinue_logicalnz r1.x\nlt r1, l0.z, r0\nbreak_logicalnz r1.y\n"
         "endloop\nmov o0, r0\nendmain\nend\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\nv_cmp_lt_f32 vcc, v0, 4.0\n"
         "s_and_saveexec_b64 s[4:5], vcc\ns_cbranch_execz label_0011\nv_mov_b32 v4, 1\n"
         "s_andn2_b64 exec, s[4:5], exec\nv_mov_b32 v4, 0\ns_mov_b64 exec, s[4:5]\n"
         "v_cmp_ne_i32 vcc, v4, 0\ns_andn2_b64 exec, s[4:5], vcc\ns_cbranch_execz label_0020\n"
         "s_mov_b32 s6, 0x41000000\nv_cmp_gt_f32 vcc, v1, s6\ns_and_saveexec_b64 s[6:7], vcc\n"
         "s_cbranch_execz label_0020\ns_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_0023\n"
         "s_and_b64 exec, s[4:5], s[2:3]\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\n"
         "v_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b64 s[4:5], exec\n"
         "v_cmpx_lt_f32 exec, v0, 4.0\ns_cbranch_execz label_0011\nv_mov_b32 v4, 1\n"
         "s_andn2_b64 exec, s[4:5], exec\nv_mov_b32 v4, 0\ns_mov_b64 exec, s[4:5]\n"
         "v_cmp_ne_i32 vcc, v4, 0\ns_andn2_b64 exec, s[4:5], vcc\ns_cbranch_execz label_001F\n"
         "s_mov_b32 s6, 0x41000000\nv_cmpx_gt_f32 exec, v1, s6\ns_cbranch_execz label_001F\n"
         "s_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_0022\ns_and_b64 exec, s[4:5], s[2:3]\n"
         "s_mov_b64 exec, s[2:3]\ns_branch label_0008\ns_mov_b64 exec, s[0:1]\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // A case left from inside an if: the lanes that take the inner break
        // set the case's flag (v0), cleared for the lanes entering the case;
        // the rest of the case runs under a guard on it. The breaking lanes'
        // r0 (4.0, one value on their path) is written where the case's two
        // paths meet, on the lanes the flag names.
        {"case left from inside an if",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, "
         "0x40800000\nftoi r1, v0\nswitch r1.x\ncase 0\nmov r0, l0.x\nbreak\ncase 1\nif_logicalnz r1.y\nmov r0, "
         "l0.w\nbreak\nendif\nmov r0, l0.y\nbreak\ndefault\nmov r0, l0.z\nbreak\nendswitch\nmov o0, r0\nendmain\nend\n",
         "v_cvt_i32_f32 v0, v0\nv_cvt_i32_f32 v1, v1\nv_cmp_eq_i32 vcc, v0, 0\n"
         "s_and_saveexec_b64 s[0:1], vcc\nv_mov_b32 v0, 1.0\ns_andn2_b64 exec, s[0:1], exec\n"
         "s_cbranch_execz label_001E\nv_cmp_eq_i32 vcc, v0, 1\n"
         "s_and_saveexec_b64 s[2:3], vcc\ns_cbranch_execz label_001B\n"
         "v_cmp_ne_i32 vcc, v1, 0\ns_and_saveexec_b64 s[4:5], vcc\n"
         "s_cbranch_execz label_0011\nv_mov_b32 v0, 1\ns_andn2_b64 exec, s[4:5], exec\n"
         "v_mov_b32 v0, 0\ns_mov_b64 exec, s[4:5]\nv_cmp_ne_i32 vcc, v0, 0\n"
         "s_andn2_b64 exec, s[4:5], vcc\nv_mov_b32 v0, 2.0\ns_andn2_b64 exec, s[4:5], exec\n"
         "v_mov_b32 v0, 4.0\ns_mov_b64 exec, s[4:5]\ns_andn2_b64 exec, s[2:3], exec\n"
         "v_mov_b32 v0, 0x41000000\ns_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n"
         "s_nop 0x0000\nexp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n",
         "v_cvt_i32_f32 v0, v0\nv_cvt_i32_f32 v1, v1\ns_mov_b64 s[0:1], exec\n"
         "v_cmpx_eq_i32 exec, v0, 0\nv_mov_b32 v0, 1.0\ns_andn2_b64 exec, s[0:1], exec\n"
         "s_cbranch_execz label_001E\ns_mov_b64 s[2:3], exec\nv_cmpx_eq_i32 exec, v0, 1\n"
         "s_cbranch_execz label_001B\ns_mov_b64 s[4:5], exec\nv_cmpx_ne_i32 exec, v1, 0\n"
         "s_cbranch_execz label_0011\nv_mov_b32 v0, 1\ns_andn2_b64 exec, s[4:5], exec\n"
         "v_mov_b32 v0, 0\ns_mov_b64 exec, s[4:5]\nv_cmp_ne_i32 vcc, v0, 0\n"
         "s_andn2_b64 exec, s[4:5], vcc\nv_mov_b32 v0, 2.0\ns_andn2_b64 exec, s[4:5], exec\n"
         "v_mov_b32 v0, 4.0\ns_mov_b64 exec, s[4:5]\ns_andn2_b64 exec, s[2:3], exec\n"
         "v_mov_b32 v0, 0x41000000\ns_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n"
         "s_nop 0x0000\ns_nop 0x0000\nexp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n"},
        // A continue out of a switch case: its lanes set the loop's flag (v0),
        // the rest of the body after the switch runs under a guard on it,
        // and the back edge puts r0 back where the loop starts it.
        {"continue out of a switch case",
         {"7"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, "
         "0x40800000\nmov r0, v0\nftoi r1, v0\nwhileloop\nadd r0, r0, l0.x\nlt r2, l0.z, r0.y\nbreak_logicalnz "
         "r2.x\nswitch r1.x\ncase 0\ncontinue\ncase 1\nmul r0, r0, l0.y\nbreak\nendswitch\nadd r0, r0, "
         "l0.w\nendloop\nmov o0, r0\nendmain\nend\n",
         "v_cvt_i32_f32 v4, v0\ns_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_add_f32 v3, 1.0, v3\n"
         "v_add_f32 v0, 1.0, v0\nv_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\ns_mov_b32 s4, 0x41000000\n"
         "s_mov_b64 s[6:7], exec\nv_cmpx_gt_f32 exec, v1, s4\ns_cbranch_execz label_0014\n"
         "s_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_003E\ns_and_b64 exec, s[6:7], s[2:3]\n"
         "s_mov_b64 s[4:5], exec\nv_cmpx_eq_i32 exec, v4, 0\ns_cbranch_execz label_001E\n"
         "v_mov_b32 v5, v3\nv_mov_b32 v3, v2\nv_mov_b32 v2, v1\nv_mov_b32 v1, v0\nv_mov_b32 v0, 1\n"
         "s_andn2_b64 exec, s[4:5], exec\ns_cbranch_execz label_002D\ns_mov_b64 s[6:7], exec\n"
         "v_cmpx_eq_i32 exec, v4, 1\nv_mul_legacy_f32 v3, 2.0, v3\nv_mul_legacy_f32 v0, 2.0, v0\n"
         "v_mul_legacy_f32 v1, 2.0, v1\nv_mul_legacy_f32 v2, 2.0, v2\ns_mov_b64 exec, s[6:7]\n"
         "v_mov_b32 v5, v3\nv_mov_b32 v3, v2\nv_mov_b32 v2, v1\nv_mov_b32 v1, v0\nv_mov_b32 v0, 0\n"
         "s_mov_b64 exec, s[4:5]\nv_cmp_ne_i32 vcc, v0, 0\ns_andn2_b64 exec, s[4:5], vcc\n"
         "v_add_f32 v0, 4.0, v5\ns_cbranch_execz label_0036\nv_add_f32 v1, 4.0, v1\n"
         "v_add_f32 v2, 4.0, v2\nv_add_f32 v3, 4.0, v3\ns_andn2_b64 exec, s[4:5], exec\n"
         "v_mov_b32 v0, v5\ns_mov_b64 exec, s[4:5]\nv_swap_b32 v1, v0\nv_swap_b32 v2, v1\n"
         "v_swap_b32 v3, v2\ns_mov_b64 exec, s[2:3]\ns_branch label_0008\ns_mov_b64 exec, s[0:1]\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // A loop over an integer constant counts its iterations down (v0 from
        // 3) and leaves at the top once none is left: r0 = (3, 3, 3, 3). The
        // three no-ops put the loop's top on its eight-dword line.
        {"counted loop",
         {"7", "6", "5", "4", "3", "2", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "def i0, 3, 0, 1, 0\ndcl_literal l0, 0x3F800000, 0, 0, 0\n"
         "mov r0, l0.y\nloop i0\nadd r0, r0, l0.x\nendloop\nmov o0, r0\n"
         "endmain\nend\n",
         "v_mov_b32 v0, 3\nv_mov_b32 v1, 0\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v0\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_000C\ns_branch label_0010\nv_add_f32 v1, 1.0, v1\nADD0 v0, v0, -1\n"
         "s_branch label_0008\nv_cvt_pkrtz_f16_f32 v0, v1, v1\nWAIT\n"
         "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n",
         "v_mov_b32 v0, 3\nv_mov_b32 v1, 0\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v0\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_000C\ns_branch label_000F\nv_add_f32 v1, 1.0, v1\nv_add_u32 v0, -1, v0\n"
         "s_branch label_0008\nv_cvt_pkrtz_f16_f32 v0, v1, v1\ns_nop 0x0000\ns_nop 0x0000\n"
         "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n"},
        // A product of the pixel's position invariant in the counted loop is
        // computed once, before the loop (v0-v3 doubled in place), and the
        // body only multiplies by it: r0 = (2x, 2y, 2z, 2w) to the third.
        {"loop-invariant product",
         {"7", "6", "5", "4", "3", "2", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "def i0, 3, 0, 1, 0\ndcl_literal l0, 0x3F800000, 0x40000000, 0, 0\n"
         "mov r0, l0.x\nloop i0\nmul r1, v0, l0.y\nmul r0, r0, r1\nendloop\nmov o0, r0\n"
         "endmain\nend\n",
         "v_mul_legacy_f32 v3, 2.0, v3\nv_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\n"
         "v_mul_legacy_f32 v2, 2.0, v2\nv_mov_b32 v4, 3\nv_mov_b32 v5, 1.0\nv_mov_b32 v6, 1.0\n"
         "v_mov_b32 v7, 1.0\nv_mov_b32 v8, 1.0\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_0014\ns_branch label_001B\nv_mul_legacy_f32 v8, v8, v3\nv_mul_legacy_f32 v5, v5, v0\n"
         "v_mul_legacy_f32 v6, v6, v1\nv_mul_legacy_f32 v7, v7, v2\nADD0 v4, v4, -1\n"
         "s_branch label_0010\nv_cvt_pkrtz_f16_f32 v0, v5, v6\nv_cvt_pkrtz_f16_f32 v1, v7, v8\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "v_mul_legacy_f32 v3, 2.0, v3\nv_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\n"
         "v_mul_legacy_f32 v2, 2.0, v2\nv_mov_b32 v4, 3\nv_mov_b32 v5, 1.0\nv_mov_b32 v6, 1.0\n"
         "v_mov_b32 v7, 1.0\nv_mov_b32 v8, 1.0\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_0014\ns_branch label_001A\nv_mul_legacy_f32 v8, v8, v3\n"
         "v_mul_legacy_f32 v5, v5, v0\nv_mul_legacy_f32 v6, v6, v1\nv_mul_legacy_f32 v7, v7, v2\n"
         "v_add_u32 v4, -1, v4\ns_branch label_0010\nv_cvt_pkrtz_f16_f32 v0, v5, v6\n"
         "v_cvt_pkrtz_f16_f32 v1, v7, v8\nexp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // The same product added in the loop instead: the multiply feeding
        // the add is one multiply-add in the body, so nothing is left to
        // move out: r0 = 3 x (2x, 2y, 2z, 2w).
        {"product added in a counted loop",
         {"7", "6", "5", "4", "3", "2", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "def i0, 3, 0, 1, 0\ndcl_literal l0, 0x3F800000, 0x40000000, 0, 0\n"
         "mov r0, l0.z\nloop i0\nmul r1, v0, l0.y\nadd r0, r0, r1\nendloop\nmov o0, r0\n"
         "endmain\nend\n",
         "v_mov_b32 v4, 3\nv_mov_b32 v5, 0\nv_mov_b32 v6, 0\nv_mov_b32 v7, 0\nv_mov_b32 v8, 0\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_000C\ns_branch label_0017\nv_mad_legacy_f32 v8, v3, 2.0, v8\n"
         "v_mad_legacy_f32 v5, v0, 2.0, v5\nv_mad_legacy_f32 v6, v1, 2.0, v6\n"
         "v_mad_legacy_f32 v7, v2, 2.0, v7\nADD0 v4, v4, -1\ns_branch label_0008\n"
         "v_cvt_pkrtz_f16_f32 v0, v5, v6\nv_cvt_pkrtz_f16_f32 v1, v7, v8\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "v_mov_b32 v4, 3\nv_mov_b32 v5, 0\nv_mov_b32 v6, 0\nv_mov_b32 v7, 0\nv_mov_b32 v8, 0\ns_nop 0x0000\n"
         "s_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_000C\ns_branch label_0016\nv_mad_legacy_f32 v8, v3, 2.0, v8\n"
         "v_mad_legacy_f32 v5, v0, 2.0, v5\nv_mad_legacy_f32 v6, v1, 2.0, v6\n"
         "v_mad_legacy_f32 v7, v2, 2.0, v7\nv_add_u32 v4, -1, v4\ns_branch label_0008\n"
         "v_cvt_pkrtz_f16_f32 v0, v5, v6\nv_cvt_pkrtz_f16_f32 v1, v7, v8\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // A continue inside the counted loop: the lanes whose x is below the
        // iteration number set the flag (v7: 1 in the continue's arm, 0 in
        // the other), and the rest of the body runs under a guard where it is
        // clear; the count goes down for every lane. Of the continue's own
        // if, its guard left empty, only the save of EXEC stays.
        {"continue in a counted loop",
         {"7", "6", "5", "4", "3", "2", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "def i0, 4, 0, 1, 0\ndcl_literal l0, 0x3F800000, 0, 0x40000000, 0\n"
         "mov r0, l0.y\nmov r1, l0.y\nloop i0\nadd r1, r1, l0.x\n"
         "lt r2, v0.x, r1.x\ncontinue_logicalnz r2.x\nadd r0, r0, l0.x\n"
         "endloop\nmov o0, r0\nendmain\nend\n",
         "v_mov_b32 v1, 0\nv_mov_b32 v2, 0\nv_mov_b32 v3, 0\nv_mov_b32 v4, 0\nv_mov_b32 v5, 4\n"
         "v_mov_b32 v6, 0\ns_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v5\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_000C\ns_branch label_0020\nv_add_f32 v6, 1.0, v6\n"
         "v_cmp_gt_f32 vcc, v6, v0\ns_and_saveexec_b64 s[0:1], vcc\ns_cbranch_execz label_0011\n"
         "v_mov_b32 v7, 1\ns_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v7, 0\ns_mov_b64 exec, s[0:1]\n"
         "v_cmp_ne_i32 vcc, v7, 0\ns_andn2_b64 exec, s[0:1], vcc\nv_add_f32 v4, 1.0, v4\n"
         "s_cbranch_execz label_001C\nv_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\n"
         "v_add_f32 v3, 1.0, v3\ns_mov_b64 exec, s[0:1]\nADD0 v5, v5, -1\ns_branch label_0008\n"
         "v_cvt_pkrtz_f16_f32 v0, v1, v2\nv_cvt_pkrtz_f16_f32 v1, v3, v4\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
         "v_mov_b32 v1, 0\nv_mov_b32 v2, 0\nv_mov_b32 v3, 0\nv_mov_b32 v4, 0\nv_mov_b32 v5, 4\n"
         "v_mov_b32 v6, 0\ns_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v5\ns_cmp_eq_i32 s0, 0\n"
         "s_cbranch_scc0 label_000C\ns_branch label_0020\nv_add_f32 v6, 1.0, v6\ns_mov_b64 s[0:1], exec\n"
         "v_cmpx_gt_f32 exec, v6, v0\ns_cbranch_execz label_0012\nv_mov_b32 v7, 1\n"
         "s_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v7, 0\ns_mov_b64 exec, s[0:1]\n"
         "v_cmp_ne_i32 vcc, v7, 0\ns_andn2_b64 exec, s[0:1], vcc\nv_add_f32 v4, 1.0, v4\n"
         "s_cbranch_execz label_001D\nv_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\n"
         "v_add_f32 v3, 1.0, v3\ns_mov_b64 exec, s[0:1]\nv_add_u32 v5, -1, v5\ns_branch label_0008\n"
         "v_cvt_pkrtz_f16_f32 v0, v1, v2\nv_cvt_pkrtz_f16_f32 v1, v3, v4\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // A loop nothing leaves runs for ever: the branch back to its
        // start is all that runs. The code after it is reached by no path
        // and keeps only the closing export, of nothing, and the end.
        {"loop that is never left",
         {"7", "1"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0.z\nwhileloop\nadd r0, r0, l0.x\nendloop\n"
         "mov o0, r0\nendmain\nend\n",
         "s_branch label_0000\ns_nop 0x0000\ns_nop 0x0000\nexp mrt0, off, off, off, off done compr vm\ns_endpgm\n",
         "s_branch label_0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
         "exp mrt0, off, off, off, off done compr vm\ns_endpgm\n"},
        // A vertex shader: the fetched attribute (after the four id
        // registers) is scaled into the position and offset into the first
        // parameter; the position export ends the position exports.
        // (x, y, z, w) * 2 to the position, + 0.5 to the parameter.
        {"vertex shader",
         {"7", "1"},
         "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\n"
         "dcl_output_generic o1\ndcl_literal l0, 0x40000000, 0x3F000000, 0, 0\n"
         "mul r0, v0, l0.x\nmov o0, r0\nadd o1, v0, l0.y\nendmain\nend\n",
         "v_mov_b32 v0, v4\nv_mov_b32 v1, v5\nv_mov_b32 v2, v6\nv_mov_b32 v3, v7\n"
         "v_mul_legacy_f32 v4, 2.0, v3\nv_mul_legacy_f32 v5, 2.0, v0\nv_mul_legacy_f32 v6, 2.0, v1\n"
         "v_mul_legacy_f32 v7, 2.0, v2\nv_add_f32 v3, 0.5, v3\nv_add_f32 v0, 0.5, v0\nv_add_f32 v1, 0.5, v1\n"
         "v_add_f32 v2, 0.5, v2\nexp pos0, v5, v6, v7, v4 done\nexp param0, v0, v1, v2, v3\ns_endpgm\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto path = WriteFile("flow" + std::to_string(n++) + ".il", c.text);
        for (const char* family : c.families)
            ExpectListing(c.what, path, {family},
                          c.newest != nullptr && std::string(family) == "7" ? c.newest : c.listing);
    }
}

// The integer add of the program on every generation: one word where the
// generation has the add without a carry, else the long form with the
// carry in a scalar register pair, never the carry of a mask in use.
// A logical test of a negated or absolute condition is the test of the
// plain one (an integer is zero exactly when its negation and its magnitude
// are): the same machine code on the oldest and newest generations.
TEST(ScCompile, ModifiedIfConditionsCompileAsThePlainOne) {
    const auto program = [](const std::string& modifier) {
        return "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
               "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\nlt r1, v0, l0.y\nif_logicalnz r1.x" +
               modifier + "\nadd r0, r0, r0\nelse\nmov r0, l0.y\nendif\nmov o0, r0\nendmain\nend\n";
    };
    for (const char* family : {"7", "1"}) {
        valtor::test::ChildProgram plain("sccompile",
                                         {"--family", family, WriteFile("plain.il", program("")).string()});
        ASSERT_TRUE(plain.Started()) << family;
        const std::string listing = Instructions(plain);
        EXPECT_EQ(plain.WaitExit(kWaitMs), 0) << family << ": " << plain.Errors();
        // The newest generation folds the compare into the narrowing.
        ASSERT_NE(listing.find(std::string(family) == "7" ? "v_cmpx_lt_f32" : "s_and_saveexec_b64"), std::string::npos)
            << listing;
        int n = 0;
        for (const char* modifier : {"_neg(xyzw)", "_abs", "_abs_neg(xyzw)"}) {
            const auto path = WriteFile("modified" + std::to_string(n++) + ".il", program(modifier));
            valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
            ASSERT_TRUE(tool.Started()) << modifier;
            EXPECT_EQ(Instructions(tool), listing) << family << " " << modifier;
            EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << " " << modifier << ": " << tool.Errors();
        }
    }
}

TEST(ScCompile, IntegerAddOnEveryGeneration) {
    const auto path = WriteFile("iadd.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                           "iadd r0, v0, v0\nmov o0, r0\nendmain\nend\n");
    const std::pair<const char*, const char*> cases[] = {
        {"7", "v_add_u32 v3, v3, v3\nv_add_u32 v0, v0, v0\nv_add_u32 v1, v1, v1\nv_add_u32 v2, v2, v2\n"},
        {"4", "v_add_u32 v3, s[0:1], v3, v3\nv_add_u32 v0, s[0:1], v0, v0\nv_add_u32 v1, s[0:1], v1, v1\n"
              "v_add_u32 v2, s[0:1], v2, v2\n"},
        {"1", "v_add_i32 v3, s[0:1], v3, v3\nv_add_i32 v0, s[0:1], v0, v0\nv_add_i32 v1, s[0:1], v1, v1\n"
              "v_add_i32 v2, s[0:1], v2, v2\n"},
    };
    for (const auto& [family, adds] : cases) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(Instructions(tool), std::string(adds) +
                                          "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
                                          "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n")
            << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// The saturating signed add, checked by hand: the newest generation encodes
// it with the clamp; the others add with the carry form and, where the
// wrapped sum's sign shows an overflow (the operands agree in sign and the
// sum does not), take the limit of the first operand's sign,
// 0x7fffffff + (a < 0): a select of 0x7fffffff and 0x80000000.
TEST(ScCompile, SaturatingSignedAddOnEveryGeneration) {
    const auto path = WriteFile("iadd-sat.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                               "dcl_literal l0, 0x7FFFFFF0, 0, 0, 0\n"
                                               "iadd_sat r1.x___, v0.x, l0.x\nmov o0, r1.xxxx\nendmain\nend\n");
    // The limit is a select of its two values on the first operand's sign.
    // The long form's literal is read from a scalar register: the constant
    // bus is free for it.
    const std::string expanded = "s_mov_b32 s0, 0x7ffffff0\nADD v1, s[2:3], v0, s0\nv_xor_b32 v2, v0, v1\n"
                                 "v_xor_b32 v3, 0x7ffffff0, v1\nv_and_b32 v2, v2, v3\nv_cmp_lt_i32 s[0:1], v2, 0\n"
                                 "v_cmp_lt_i32 vcc, v0, 0\nv_mov_b32 v0, 0x80000000\nv_mov_b32 v2, 0x7fffffff\n"
                                 "v_cndmask_b32 v0, v2, v0, vcc\n"
                                 "v_cndmask_b32 v0, v1, v0, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n";
    const std::string exported = "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n";
    auto with = [](std::string listing, const char* add) {
        for (size_t at = listing.find("ADD"); at != std::string::npos; at = listing.find("ADD", at))
            listing.replace(at, 3, add);
        return listing;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"7", "s_mov_b32 s0, 0x7ffffff0\nv_add_i32 v0, v0, s0 clamp\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n"
              "s_nop 0x0000\ns_nop 0x0000\n" +
                  exported},
        {"6", with(expanded, "v_add_u32") + "s_nop 0x0000\ns_nop 0x0000\n" + exported},
        {"4", with(expanded, "v_add_u32") + "s_nop 0x0000\ns_nop 0x0000\n" + exported},
        {"3", with(expanded, "v_add_i32") + "s_nop 0x0000\n" + exported},
        {"1", with(expanded, "v_add_i32") + "s_nop 0x0000\n" + exported},
    };
    for (const auto& [family, listing] : cases) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(Instructions(tool), listing) << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// The saturating 24-bit multiply, checked by hand: the generations that
// encode its clamp keep it; the others take the exact 64-bit product of the
// sign-extended 24-bit operands (the 64-bit multiply-add where the
// generation has it, else the 32-bit partial products) and, where its high
// dword is not the low dword's sign, the limit of the product's sign.
TEST(ScCompile, SaturatingMultiply24OnEveryGeneration) {
    const auto path = WriteFile("imul24-sat.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                                 "imul24_sat r1.x___, v0.x, v0.y\nmov o0, r1.xxxx\nendmain\nend\n");
    const std::string exported = "v_cvt_pkrtz_f16_f32 v0, v0, v0\ns_nop 0x0000\n";
    const std::string done = "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n";
    ExpectListing("without the 64-bit multiply-add", path, {"1"},
                  "v_bfe_i32 v0, v0, 0, 24\nv_ashrrev_i32 v2, 31, v0\nv_bfe_i32 v1, v1, 0, 24\n"
                  "v_ashrrev_i32 v3, 31, v1\nv_mul_lo_u32 v3, v0, v3\nv_mul_lo_u32 v2, v2, v1\n"
                  "v_add_i32 v2, s[0:1], v3, v2\nv_mul_hi_u32 v3, v0, v1\nv_add_i32 v2, s[0:1], v2, v3\n"
                  "v_mul_lo_u32 v0, v0, v1\nv_cmp_lt_i32 vcc, v2, 0\nv_mov_b32 v1, 0x80000000\n"
                  "v_mov_b32 v3, 0x7fffffff\nv_cndmask_b32 v1, v3, v1, vcc\nv_ashrrev_i32 v3, 31, v0\n"
                  "v_cmp_eq_u32 vcc, v2, v3\nv_cndmask_b32 v0, v1, v0, vcc\n" +
                      exported + done);
    ExpectListing("with it", path, {"3"},
                  "v_bfe_i32 v0, v0, 0, 24\nv_bfe_i32 v1, v1, 0, 24\nv_mad_i64_i32 v[0:1], s[0:1], v0, v1, 0\n"
                  "v_cmp_gt_i32 vcc, 0, v1\nv_mov_b32 v2, 0x80000000\nv_mov_b32 v3, 0x7fffffff\n"
                  "v_cndmask_b32 v2, v3, v2, vcc\nv_ashrrev_i32 v3, 31, v0\nv_cmp_eq_u32 vcc, v1, v3\n"
                  "v_cndmask_b32 v0, v2, v0, vcc\n" +
                      exported + done);
    ExpectListing("the clamp encoded", path, {"4", "7"},
                  "v_mul_i32_i24 v0, v0, v1 clamp\n" + exported + "s_nop 0x0000\n" + done);
}

// The integer subtract, plain and saturating, checked by hand: the plain one
// wraps (the borrow form where the generation has only that); the saturating
// one is the newest generation's clamped subtract, elsewhere the wrapped
// difference and, where the operands differ in sign and the difference's
// sign differs from the first's, the limit of the first operand's sign.
TEST(ScCompile, IntegerSubtractPlainAndSaturating) {
    const auto path = WriteFile("isub.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                           "dcl_literal l0, 0x7FFFFFF0, 0, 0, 0\nisub r1.x___, v0.x, l0.x\n"
                                           "isub_sat r1._y__, v0.x, l0.x\nmov o0, r1.xyxy\nendmain\nend\n");
    const std::pair<const char*, const char*> cases[] = {
        // The plain subtract's short form reads the literal from a vector
        // register; the saturating one's long form reads the same register
        // rather than a scalar copy of its own.
        {"7", "v_mov_b32 v1, 0x7ffffff0\nv_sub_u32 v2, v0, v1\nv_sub_i32 v0, v0, v1 clamp\n"
              "v_cvt_pkrtz_f16_f32 v0, v2, v0\ns_nop 0x0000\ns_nop 0x0000\n"},
        // The saturating form's difference is the plain one's: computed once.
        {"4", "s_mov_b32 s0, 0x7ffffff0\nv_sub_u32 v1, s[2:3], v0, s0\n"
              "v_xor_b32 v2, v0, v1\nv_mov_b32 v3, 0x7ffffff0\nv_xor_b32 v3, v0, v3\nv_and_b32 v2, v2, v3\n"
              "v_cmp_lt_i32 s[0:1], v2, 0\nv_cmp_lt_i32 vcc, v0, 0\nv_mov_b32 v0, 0x80000000\n"
              "v_mov_b32 v2, 0x7fffffff\nv_cndmask_b32 v0, v2, v0, vcc\nv_cndmask_b32 v0, v1, v0, s[0:1]\n"
              "v_cvt_pkrtz_f16_f32 v0, v1, v0\ns_nop 0x0000\ns_nop 0x0000\n"},
    };
    for (const auto& [family, listing] : cases) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(Instructions(tool), std::string(listing) + "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n")
            << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// The correctly rounded square root where the generations have only the
// estimate: a tiny input (below 2^-96) is scaled up by 2^32 and its root
// back by 2^-16, the estimate is refined with fused multiply-adds, and
// zeros and infinity (class mask 0x260) pass through unchanged. The
// refinement keeps single-precision denormals (mode 0x1f0), the scaling
// back takes them in only (0x1d0), and the export runs under the default
// mode (0x1c0); the oldest generation writes the mode from a scalar
// register.
TEST(ScCompile, PreciseSquareRootFromTheRefinedEstimate) {
    const auto path = WriteFile("sqrt.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                           "sqrt_precise r0.x___, v0.x\nmov o0, r0.x\nendmain\nend\n");
    struct Case {
        const char* family;
        const char* modes[3]; // before the refinement, the scaling back, the export
        const char* wait;
    };
    const Case cases[] = {
        {"7",
         {"s_setreg_imm32_b32 hwreg(HW_REG_MODE, 0, 8), 0x000001f0\n",
          "s_setreg_imm32_b32 hwreg(HW_REG_MODE, 0, 8), 0x000001d0\n",
          "s_setreg_imm32_b32 hwreg(HW_REG_MODE, 0, 8), 0x000001c0\n"},
         "s_nop 0x0000\ns_nop 0x0000\n"},
        {"4",
         {"s_setreg_imm32_b32 hwreg(HW_REG_MODE, 0, 8), 0x000001f0\n",
          "s_setreg_imm32_b32 hwreg(HW_REG_MODE, 0, 8), 0x000001d0\n",
          "s_setreg_imm32_b32 hwreg(HW_REG_MODE, 0, 8), 0x000001c0\n"},
         "s_nop 0x0000\ns_nop 0x0000\n"},
        {"1",
         {"s_mov_b32 s0, 0x000001f0\ns_setreg_b32 hwreg(HW_REG_MODE, 0, 8), s0\n",
          "s_mov_b32 s0, 0x000001d0\ns_setreg_b32 hwreg(HW_REG_MODE, 0, 8), s0\n",
          "s_mov_b32 s0, 0x000001c0\ns_setreg_b32 hwreg(HW_REG_MODE, 0, 8), s0\n"},
         "s_nop 0x0000\n"},
    };
    for (const Case& c : cases) {
        const std::string listing =
            std::string("s_mov_b32 s0, 0x0f800000\nv_cmp_lt_f32 vcc, v0, s0\nv_cndmask_b32 v1, 0, 32, vcc\n"
                        "v_ldexp_f32 v0, v0, v1\nv_rsq_f32 v1, v0\n") +
            c.modes[0] +
            "v_mul_f32 v2, v0, v1\nv_mul_f32 v1, 0.5, v1\nv_fma_f32 v3, -v1, v2, 0.5\nv_fma_f32 v2, v2, v3, v2\n"
            "v_fma_f32 v4, -v2, v2, v0\nv_fma_f32 v1, v1, v3, v1\nv_fma_f32 v1, v4, v1, v2\n"
            "s_mov_b32 s0, 0x00000260\nv_cndmask_b32 v2, 0, -16, vcc\nv_cmp_class_f32 vcc, v0, s0\n" +
            c.modes[1] + "v_ldexp_f32 v1, v1, v2\nv_cndmask_b32 v0, v1, v0, vcc\n" + c.modes[2] +
            "v_cvt_pkrtz_f16_f32 v0, v0, v0\n" + c.wait + "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n";
        ExpectListing("precise square root", path, {c.family}, listing);
    }
}

// A pixel input is interpolated once at entry: M0 takes the primitive mask,
// each channel is two interpolation steps over the barycentrics (i in v0, j
// in v1); the last channel's first step may take v0 since i is read no more.
TEST(ScCompile, InterpolatedInputsReachTheColour) {
    const char* const interpolate = "v_interp_p1_f32 v2, v0, attr0.x\nv_interp_p2_f32 v2, v1, attr0.x\n"
                                    "v_interp_p1_f32 v3, v0, attr0.y\nv_interp_p2_f32 v3, v1, attr0.y\n"
                                    "v_interp_p1_f32 v4, v0, attr0.z\nv_interp_p2_f32 v4, v1, attr0.z\n"
                                    "v_interp_p1_f32 v0, v0, attr0.w\nv_interp_p2_f32 v0, v1, attr0.w\n";
    const std::string passThrough = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                    "mov o0, v0\nendmain\nend\n";
    // (x, y, z, w) * 2 + 0.5, the multiply feeding the add one multiply-add.
    const std::string computed =
        "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
        "dcl_literal l0, 0x40000000, 0x3F000000, 0, 0\nmul r0, v0, l0.x\nadd r0, r0, l0.y\nmov o0, r0\nendmain\nend\n";
    // Each channel is interpolated right before its multiply-add reads it,
    // so one register holds it at a time (w's first: the order of the adds).
    const std::string interpolateAndCompute =
        "v_interp_p1_f32 v2, v0, attr0.w\nv_interp_p2_f32 v2, v1, attr0.w\nv_mad_legacy_f32 v2, v2, 2.0, 0.5\n"
        "v_interp_p1_f32 v3, v0, attr0.x\nv_interp_p2_f32 v3, v1, attr0.x\nv_mad_legacy_f32 v3, v3, 2.0, 0.5\n"
        "v_interp_p1_f32 v4, v0, attr0.y\nv_interp_p2_f32 v4, v1, attr0.y\nv_mad_legacy_f32 v4, v4, 2.0, 0.5\n"
        "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\nv_mad_legacy_f32 v0, v0, 2.0, 0.5\n"
        "v_cvt_pkrtz_f16_f32 v1, v3, v4\nv_cvt_pkrtz_f16_f32 v0, v0, v2\n";
    const std::string exportAndEnd = "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n";
    // The primitive mask comes in the register after the user data (the
    // internal table's pointer in s[0:1]). The newest generation waits one
    // state between the write of M0 and its reads.
    const std::string newestEntry = "s_mov_b32 m0, s2\ns_nop 0x0000\n";
    const std::string oldestEntry = "s_mov_b32 m0, s2\n";
    struct Case {
        const char* what;
        const char* family;
        std::string text;
        std::string listing;
    };
    const Case cases[] = {
        {"input to colour, newest", "7", passThrough,
         newestEntry + interpolate + "v_cvt_pkrtz_f16_f32 v1, v2, v3\nv_cvt_pkrtz_f16_f32 v0, v4, v0\n" + exportAndEnd},
        {"input to colour, oldest", "1", passThrough,
         oldestEntry + interpolate + "v_cvt_pkrtz_f16_f32 v1, v2, v3\nv_cvt_pkrtz_f16_f32 v0, v4, v0\n" + exportAndEnd},
        {"computed from the input, newest", "7", computed, newestEntry + interpolateAndCompute + exportAndEnd},
        {"computed from the input, oldest", "1", computed, oldestEntry + interpolateAndCompute + exportAndEnd},
    };
    int n = 0;
    for (const Case& c : cases)
        ExpectListing(c.what, WriteFile("interp" + std::to_string(n++) + ".il", c.text), {c.family}, c.listing);
}

// The wave receives its system values one after the other in the order of
// the hardware's input-enable bits: the barycentric pairs (perspective
// center, then centroid), then position x-w. Each value reads its own
// registers, never those of the first pair.
TEST(ScCompile, PixelSystemValuesReadTheirOwnRegisters) {
    // Position x-w in v2-v5 after the center pair in v0-v1.
    const std::string positionPlusInput =
        "il_ps_2_0\ndcl_input_position v0\ndcl_input_generic_interp(linear) v1\ndcl_output_generic o0\n"
        "add o0, v1, v0\nendmain\nend\n";
    // Each channel is interpolated into one register right before the add
    // that reads it (w's first: the order of the adds).
    const std::string interpolateAndAdd =
        "v_interp_p1_f32 v6, v0, attr0.w\nv_interp_p2_f32 v6, v1, attr0.w\nv_add_f32 v5, v6, v5\n"
        "v_interp_p1_f32 v6, v0, attr0.x\nv_interp_p2_f32 v6, v1, attr0.x\nv_add_f32 v2, v6, v2\n"
        "v_interp_p1_f32 v6, v0, attr0.y\nv_interp_p2_f32 v6, v1, attr0.y\nv_add_f32 v3, v6, v3\n"
        "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\nv_add_f32 v0, v0, v4\n"
        "v_cvt_pkrtz_f16_f32 v1, v2, v3\nv_cvt_pkrtz_f16_f32 v0, v0, v5\n"
        "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n";
    // Center pair v0-v1 (the second input), centroid pair v2-v3 (the first),
    // position v4-v7.
    const std::string twoModes = "il_ps_2_0\ndcl_input_position v0\ndcl_input_generic_interp(linear_centroid) v1\n"
                                 "dcl_input_generic_interp(linear) v2\ndcl_output_generic o0\n"
                                 "mad o0, v1, v2, v0\nendmain\nend\n";
    // The primitive mask follows the user data (the internal table's pointer
    // in s[0:1]).
    const std::string twoModesListing =
        "s_mov_b32 m0, s2\ns_nop 0x0000\n"
        "v_interp_p1_f32 v8, v2, attr0.w\nv_interp_p2_f32 v8, v3, attr0.w\nv_interp_p1_f32 v9, v0, attr1.w\n"
        "v_interp_p2_f32 v9, v1, attr1.w\nv_mad_legacy_f32 v7, v8, v9, v7\nv_interp_p1_f32 v8, v2, attr0.x\n"
        "v_interp_p2_f32 v8, v3, attr0.x\nv_interp_p1_f32 v9, v0, attr1.x\nv_interp_p2_f32 v9, v1, attr1.x\n"
        "v_mad_legacy_f32 v4, v8, v9, v4\nv_interp_p1_f32 v8, v2, attr0.y\nv_interp_p2_f32 v8, v3, attr0.y\n"
        "v_interp_p1_f32 v9, v0, attr1.y\nv_interp_p2_f32 v9, v1, attr1.y\nv_mad_legacy_f32 v5, v8, v9, v5\n"
        "v_interp_p1_f32 v2, v2, attr0.z\nv_interp_p2_f32 v2, v3, attr0.z\nv_interp_p1_f32 v0, v0, attr1.z\n"
        "v_interp_p2_f32 v0, v1, attr1.z\nv_mad_legacy_f32 v0, v2, v0, v6\nv_cvt_pkrtz_f16_f32 v1, v4, v5\n"
        "v_cvt_pkrtz_f16_f32 v0, v0, v7\nexp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n";
    struct Case {
        const char* what;
        const char* family;
        std::string text;
        std::string listing;
    };
    const Case cases[] = {
        {"position after one pair, newest", "7", positionPlusInput,
         "s_mov_b32 m0, s2\ns_nop 0x0000\n" + interpolateAndAdd},
        {"position after one pair, oldest", "1", positionPlusInput, "s_mov_b32 m0, s2\n" + interpolateAndAdd},
        {"two pairs and position, newest", "7", twoModes, twoModesListing},
    };
    int n = 0;
    for (const Case& c : cases)
        ExpectListing(c.what, WriteFile("sysvalue" + std::to_string(n++) + ".il", c.text), {c.family}, c.listing);
}

// Declarations that only record sizes, ranges and defaults leave the code as
// it was; the legacy input forms compile as their modern equivalents.
TEST(ScCompile, LegacyAndSizeDeclarationsCompile) {
    struct Case {
        const char* what;
        const char* text;
        const char* equivalent; // compiles to the same listing
    };
    const Case cases[] = {
        {"sizes, ranges, defaults and a wave value",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_cb cb0[16]\ndcl_indexed_temp_array x0[4]\ndclarray v0, v3\n"
         "dcldef v0\ndcl_wv wv0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov o0, l0\nendmain\nend\n",
         kConstantColour},
        // A ranged legacy input of usage 0 is the pixel's position.
        {"ranged legacy input", "il_ps_2_0\ndclpin v1\ndcl_output_generic o0\nmov o0, v1\nendmain\nend\n",
         "il_ps_2_0\ndcl_input_position v1\ndcl_output_generic o0\nmov o0, v1\nendmain\nend\n"},
        {"legacy vertex input", "il_vs_2_0\ndclv v0\ndcl_output_position o0\nmov o0, v0\nendmain\nend\n",
         "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\nmov o0, v0\nendmain\nend\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string listings[2];
        for (int k = 0; k < 2; ++k) {
            const auto path = WriteFile("legacy" + std::to_string(n++) + ".il", k == 0 ? c.text : c.equivalent);
            valtor::test::ChildProgram tool("sccompile", {"--family", "7", path.string()});
            ASSERT_TRUE(tool.Started()) << c.what;
            listings[k] = Instructions(tool);
            EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << c.what << ": " << tool.Errors();
        }
        EXPECT_FALSE(listings[0].empty()) << c.what;
        EXPECT_EQ(listings[0], listings[1]) << c.what;
    }
    // The legacy vertex input, checked by hand: the fetched vertex (v4-v7)
    // to the position, the default parameter (1, 1, 1, 1) from one register.
    const auto path = WriteFile("legacy-vertex.il", cases[2].text);
    valtor::test::ChildProgram tool("sccompile", {"--family", "7", path.string()});
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(Instructions(tool), "v_mov_b32 v0, v4\nv_mov_b32 v1, v5\nv_mov_b32 v2, v6\nv_mov_b32 v3, v7\n"
                                  "v_mov_b32 v4, 1.0\n"
                                  "exp param0, v4, v4, v4, v4\nexp pos0, v0, v1, v2, v3 done\ns_endpgm\n");
    EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << tool.Errors();
}

// The IEEE minimum and maximum, the floor, the fraction, the IEEE
// multiply-add, the unsigned and signed integer
// minimum and maximum and the exclusive or reach their own instructions. A literal that
// is no inline constant is moved into a register for the short form, once
// while the register still holds it.
TEST(ScCompile, FloatAndIntegerOperationsReachTheirInstructions) {
    struct Case {
        const char* what;
        const char* text;
        const char* listing;
    };
    const Case cases[] = {
        // max(p, (1, 2, 0, 3)), then min with 3.0.
        {"float",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0, 0x40400000\nmax_ieee r0, v0, l0\nmin_ieee r0, r0, l0.w\n"
         "mov o0, r0\nendmain\nend\n",
         "v_mov_b32 v4, 0x40400000\nv_max_f32 v3, v3, v4\nv_max_f32 v0, 1.0, v0\nv_max_f32 v1, 2.0, v1\n"
         "v_max_f32 v2, 0, v2\nv_min_f32 v3, v3, v4\n"
         "v_min_f32 v0, v0, v4\nv_min_f32 v1, v1, v4\n"
         "v_min_f32 v2, v2, v4\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        {"floor", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nflr r0, v0\nmov o0, r0\nendmain\nend\n",
         "v_floor_f32 v3, v3\nv_floor_f32 v0, v0\nv_floor_f32 v1, v1\nv_floor_f32 v2, v2\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\n"},
        // The per-component IEEE reciprocal, then the low half of the integer
        // product with the position.
        {"reciprocal and integer product",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nrcp_vec r0, v0\nimul r0, r0, v0\nmov o0, r0\n"
         "endmain\nend\n",
         "v_rcp_f32 v4, v3\nv_rcp_f32 v5, v0\nv_rcp_f32 v6, v1\nv_rcp_f32 v7, v2\nv_mul_lo_u32 v3, v4, v3\n"
         "v_mul_lo_u32 v0, v5, v0\nv_mul_lo_u32 v1, v6, v1\nv_mul_lo_u32 v2, v7, v2\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\n"},
        // The fraction of the position, then the IEEE multiply-add
        // fract(p) * p + p: the hardware fraction and the unfused add.
        {"fraction and IEEE multiply-add",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nfrc r0, v0\nmad_ieee r0, r0, v0, v0\n"
         "mov o0, r0\nendmain\nend\n",
         "v_fract_f32 v4, v3\nv_fract_f32 v5, v0\nv_fract_f32 v6, v1\nv_fract_f32 v7, v2\n"
         "v_mad_f32 v3, v4, v3, v3\nv_mad_f32 v0, v5, v0, v0\nv_mad_f32 v1, v6, v1, v1\nv_mad_f32 v2, v7, v2, v2\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\n"},
        // fma(p, p, (1, 2, 8, 4)) plus the set bits of the 24-bit square of
        // the truncated position.
        {"fused multiply-add, 24-bit product and bit count",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0x40800000\nfma r0, v0, v0, l0\nftoi r1, v0\n"
         "imul24 r1, r1, r1\nicbits r1, r1\nitof r1, r1\nadd o0, r0, r1\nendmain\nend\n",
         "v_fma_f32 v4, v3, v3, 4.0\nv_fma_f32 v5, v0, v0, 1.0\nv_fma_f32 v6, v1, v1, 2.0\n"
         "s_mov_b32 s0, 0x41000000\nv_fma_f32 v7, v2, v2, s0\nv_cvt_i32_f32 v3, v3\n"
         "v_cvt_i32_f32 v0, v0\nv_cvt_i32_f32 v1, v1\nv_cvt_i32_f32 v2, v2\nv_mul_i32_i24 v3, v3, v3\n"
         "v_mul_i32_i24 v0, v0, v0\nv_mul_i32_i24 v1, v1, v1\nv_mul_i32_i24 v2, v2, v2\n"
         "v_bcnt_u32_b32 v3, v3, 0\nv_bcnt_u32_b32 v0, v0, 0\nv_bcnt_u32_b32 v1, v1, 0\n"
         "v_bcnt_u32_b32 v2, v2, 0\nv_cvt_f32_i32 v3, v3\nv_cvt_f32_i32 v0, v0\nv_cvt_f32_i32 v1, v1\n"
         "v_cvt_f32_i32 v2, v2\nv_add_f32 v3, v4, v3\nv_add_f32 v0, v5, v0\nv_add_f32 v1, v6, v1\n"
         "v_add_f32 v2, v7, v2\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        // The sign: (p > 0) - (0 > p), each compare's 1.0 or 0.0 one select
        // (its all ones or zero ANDed with the bits of 1.0 folds into it), the
        // add of the negated second a subtract.
        {"sign", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nsgn r0, v0\nmov o0, r0\nendmain\nend\n",
         "v_cmp_gt_f32 s[0:1], v3, 0\nv_cmp_gt_f32 s[2:3], v0, 0\nv_cmp_gt_f32 s[4:5], v1, 0\n"
         "v_cmp_gt_f32 vcc, v2, 0\nv_cndmask_b32 v4, 0, 1.0, s[0:1]\nv_cndmask_b32 v5, 0, 1.0, s[2:3]\n"
         "v_cndmask_b32 v6, 0, 1.0, s[4:5]\nv_cndmask_b32 v7, 0, 1.0, vcc\nv_cmp_lt_f32 s[0:1], v3, 0\n"
         "v_cmp_lt_f32 s[2:3], v0, 0\nv_cmp_lt_f32 s[4:5], v1, 0\nv_cmp_lt_f32 vcc, v2, 0\n"
         "v_cndmask_b32 v0, 0, 1.0, s[0:1]\nv_cndmask_b32 v1, 0, 1.0, s[2:3]\n"
         "v_cndmask_b32 v2, 0, 1.0, s[4:5]\nv_cndmask_b32 v3, 0, 1.0, vcc\n"
         "v_sub_f32 v0, v4, v0\nv_sub_f32 v1, v5, v1\nv_sub_f32 v2, v6, v2\nv_sub_f32 v3, v7, v3\n"
         "v_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
        // umin with 0xff, xor with 7, imax with INT_MIN (which changes nothing).
        {"integer",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 7, 0xFF, 0x80000000, 1\numin r0, v0, l0.y\nixor r0, r0, l0.x\nimax r0, r0, l0.z\n"
         "mov o0, r0\nendmain\nend\n",
         "v_mov_b32 v4, 0x000000ff\nv_min_u32 v3, v3, v4\nv_min_u32 v0, v0, v4\n"
         "v_min_u32 v1, v1, v4\nv_min_u32 v2, v2, v4\n"
         "v_xor_b32 v3, 7, v3\nv_xor_b32 v0, 7, v0\nv_xor_b32 v1, 7, v1\nv_xor_b32 v2, 7, v2\n"
         "v_mov_b32 v4, 0x80000000\nv_max_i32 v3, v3, v4\nv_max_i32 v0, v0, v4\n"
         "v_max_i32 v1, v1, v4\nv_max_i32 v2, v2, v4\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto path = WriteFile("minmax" + std::to_string(n++) + ".il", c.text);
        valtor::test::ChildProgram tool("sccompile", {"--family", "7", path.string()});
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(Instructions(tool), c.listing) << c.what;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << c.what << ": " << tool.Errors();
        // The oldest generation encodes them too.
        valtor::test::ChildProgram oldest("sccompile", {"--family", "1", path.string()});
        ASSERT_TRUE(oldest.Started()) << c.what;
        EXPECT_EQ(oldest.WaitExit(kWaitMs), 0) << c.what << ": " << oldest.Errors();
    }
}

// Float to integer and back, the three roundings, square root, base-2
// exponential and the plain maximum: the oldest generation has the legacy
// maximum (a NaN operand gives the second), the newest stands in with the
// IEEE one.
TEST(ScCompile, ConversionsRoundingsAndLegacyMaximum) {
    const auto path =
        WriteFile("conversions.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nftoi r0, v0\n"
                                    "itof r0, r0\nround_plusinf r1, v0\nround_nearest r2, v0\ntrc r3, v0\n"
                                    "add r0, r0, r1\nadd r2, r2, r3\nsqrt_vec r2, r2\nexp_vec r0, r0\n"
                                    "max r0, r0, r2\nmov o0, r0\nendmain\nend\n");
    const std::string body =
        "v_cvt_i32_f32 v4, v3\nv_cvt_i32_f32 v5, v0\nv_cvt_i32_f32 v6, v1\nv_cvt_i32_f32 v7, v2\n"
        "v_cvt_f32_i32 v4, v4\nv_cvt_f32_i32 v5, v5\nv_cvt_f32_i32 v6, v6\nv_cvt_f32_i32 v7, v7\n"
        "v_ceil_f32 v8, v3\nv_ceil_f32 v9, v0\nv_ceil_f32 v10, v1\nv_ceil_f32 v11, v2\n"
        "v_rndne_f32 v12, v3\nv_rndne_f32 v13, v0\nv_rndne_f32 v14, v1\nv_rndne_f32 v15, v2\n"
        "v_trunc_f32 v3, v3\nv_trunc_f32 v0, v0\nv_trunc_f32 v1, v1\nv_trunc_f32 v2, v2\n"
        "v_add_f32 v4, v4, v8\nv_add_f32 v5, v5, v9\nv_add_f32 v6, v6, v10\nv_add_f32 v7, v7, v11\n"
        "v_add_f32 v3, v12, v3\nv_add_f32 v0, v13, v0\nv_add_f32 v1, v14, v1\nv_add_f32 v2, v15, v2\n"
        "v_sqrt_f32 v3, v3\nv_sqrt_f32 v0, v0\nv_sqrt_f32 v1, v1\nv_sqrt_f32 v2, v2\n"
        "v_exp_f32 v4, v4\nv_exp_f32 v5, v5\nv_exp_f32 v6, v6\nv_exp_f32 v7, v7\n";
    const std::string end = "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
                            "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n";
    for (const auto& [family, max] : {std::pair{"7", "v_max_f32"}, std::pair{"1", "v_max_legacy_f32"}}) {
        std::string listing = body;
        for (const char* operands : {" v3, v4, v3\n", " v0, v5, v0\n", " v1, v6, v1\n", " v2, v7, v2\n"})
            listing += std::string(max) + operands;
        ExpectListing("conversions", path, {family}, listing + end);
    }
}

// Shifts take the amount's low five bits (33 shifts by 1). The newest
// generation has only the forms with the amount first, the oldest the forms
// with the value first.
TEST(ScCompile, ShiftsOnTheOldestAndNewestGenerations) {
    const auto path = WriteFile("shifts.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 1, 2, 33, 31\nishl r0, v0, l0\nushr r0, r0, l0.x\n"
                                             "mov o0, r0\nendmain\nend\n");
    const std::string tail = "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
                             "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n";
    const std::pair<const char*, std::string> cases[] = {
        {"7", "v_lshlrev_b32 v3, 31, v3\nv_lshlrev_b32 v0, 1, v0\nv_lshlrev_b32 v1, 2, v1\nv_lshlrev_b32 v2, 33, v2\n"
              "v_lshrrev_b32 v3, 1, v3\nv_lshrrev_b32 v0, 1, v0\nv_lshrrev_b32 v1, 1, v1\nv_lshrrev_b32 v2, 1, v2\n" +
                  tail},
        {"1", "v_lshlrev_b32 v3, 31, v3\nv_lshlrev_b32 v0, 1, v0\nv_lshlrev_b32 v1, 2, v1\nv_lshlrev_b32 v2, 33, v2\n"
              "v_lshrrev_b32 v3, 1, v3\nv_lshrrev_b32 v0, 1, v0\nv_lshrrev_b32 v1, 1, v1\nv_lshrrev_b32 v2, 1, v2\n" +
                  tail},
    };
    for (const auto& [family, listing] : cases) ExpectListing("shifts", path, {family}, listing);
}

// A switch on a per-lane selector (the position's x read as an integer):
// each case is an if on the selector's compare, its break opens the else arm
// in which the next case is tested; the default runs in the innermost else
// arm, and the outermost join restores EXEC. Each arm's first move runs
// before its skip branch, under the new EXEC.
TEST(ScCompile, SwitchOnALaneVaryingSelector) {
    const auto path = WriteFile("switch.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 1, 2, 0x3F800000, 0\nmov r1, v0\nmov r0, l0.w\n"
                                             "switch r1.x\ncase 1\nmov r0, l0.z\nbreak\ncase 2\nmov r0, l0.y\n"
                                             "break\ndefault\nmov r0, l0.x\nbreak\nendswitch\nmov o0, r0\n"
                                             "endmain\nend\n");
    // Every channel of a case's colour is one value: one register carries it.
    const char* const listing =
        // case 1: 1.0
        "v_cmp_eq_i32 vcc, v0, 1\n"
        "s_and_saveexec_b64 s[0:1], vcc\nv_mov_b32 v0, 1.0\n"
        // the other lanes: case 2
        "s_andn2_b64 exec, s[0:1], exec\ns_cbranch_execz label_000C\n"
        "v_cmp_eq_i32 vcc, v0, 2\n"
        "s_and_saveexec_b64 s[2:3], vcc\nv_mov_b32 v0, 2\n"
        // the default
        "s_andn2_b64 exec, s[2:3], exec\nv_mov_b32 v0, 1\n"
        "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\ns_nop 0x0000\n"
        "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n";
    ExpectListing("switch", path, {"1"}, listing);
    ExpectListing("switch", path, {"7"},
                  "s_mov_b64 s[0:1], exec\nv_cmpx_eq_i32 exec, v0, 1\nv_mov_b32 v0, 1.0\n"
                  "s_andn2_b64 exec, s[0:1], exec\ns_cbranch_execz label_000C\ns_mov_b64 s[2:3], exec\n"
                  "v_cmpx_eq_i32 exec, v0, 2\nv_mov_b32 v0, 2\ns_andn2_b64 exec, s[2:3], exec\n"
                  "v_mov_b32 v0, 1\ns_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\ns_nop 0x0000\n"
                  "s_nop 0x0000\nexp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n");
}

// A compare made in a loop and tested after it: each lane must see the
// compare of its own last iteration, so the loop carries an accumulator
// (s[4:5] from 0) that keeps the bits of the lanes that left and takes the
// new bits of those still in it.
TEST(ScCompile, LaneMaskReadAfterItsLoop) {
    const auto path = WriteFile("loopmask.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                               "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\nwhileloop\n"
                                               "lt r1, r0.x, v0.x\nlt r2, r0.x, v0.y\nbreak_logicalz r1.x\n"
                                               "add r0, r0, r0\nendloop\nif_logicalnz r2.x\nmov r0.x___, l0.y\n"
                                               "endif\nmov o0, r0\nendmain\nend\n");
    for (const char* family : {"7", "1"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        const std::string listing = Instructions(tool);
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
        const size_t top = listing.find("s_mov_b32 s4, 0\ns_mov_b32 s5, 0\n");
        const size_t merge = listing.find("s_andn2_b64 s[4:5], s[4:5], exec\ns_or_b64 s[4:5], vcc, s[4:5]\n");
        const size_t after = listing.find("s_and_saveexec_b64 s[0:1], s[4:5]\n");
        EXPECT_NE(top, std::string::npos) << family << "\n" << listing;
        EXPECT_NE(merge, std::string::npos) << family << "\n" << listing;
        EXPECT_NE(after, std::string::npos) << family << "\n" << listing;
        EXPECT_TRUE(top < merge && merge < after) << family << "\n" << listing;
    }
}

// A transform by four constant-buffer rows: each element one scalar load of
// four dwords through the buffer's descriptor (s[8:11], after the fetch
// shader's, the vertex buffers' and the internal table's pointers), loaded once for the
// four products that read it, each dot product a multiply (its scalar
// factor first, in the one-word form) and three multiply-adds. A saturated dot product ends in a
// clamped maximum of the value with itself (a move's encoding applies no
// clamp), kept even where its source and destination are one register.
TEST(ScCompile, ConstantBufferReadsAndSaturatedDotProducts) {
    struct Case {
        const char* what;
        const char* family;
        const char* text;
        const char* listing;
    };
    const char* const transform = "il_vs_2_0\ndcl_input_position v0\ndcl_input_generic v1\ndcl_output_position o0\n"
                                  "dcl_output_generic o1\ndcl_cb cb0[8]\ndp4 r0.x___, v0, cb0[0]\n"
                                  "dp4 r0._y__, v0, cb0[1]\ndp4 r0.__z_, v0, cb0[2]\ndp4 r0.___w, v0, cb0[3]\n"
                                  "mov o0, r0\nmov o1, v1\nendmain\nend\n";
    const char* const saturated = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                  "dp3_sat r0.x___, v0, v0\nmov o0, r0.x\nendmain\nend\n";
    const Case cases[] = {
        {"transform", "7", transform,
         "v_mov_b32 v0, v4\nv_mov_b32 v1, v5\nv_mov_b32 v2, v6\nv_mov_b32 v3, v7\nv_mov_b32 v4, v8\n"
         "v_mov_b32 v5, v9\nv_mov_b32 v6, v10\nv_mov_b32 v7, v11\n"
         "s_buffer_load_dwordx4 s[0:3], s[8:11], 0x00\ns_buffer_load_dwordx4 s[4:7], s[8:11], 0x10\n"
         "s_buffer_load_dwordx4 s[12:15], s[8:11], 0x20\ns_buffer_load_dwordx4 s[8:11], s[8:11], 0x30\n"
         "s_waitcnt lgkmcnt(0)\nv_mul_legacy_f32 v8, s0, v0\nv_mul_legacy_f32 v9, s4, v0\n"
         "v_mul_legacy_f32 v10, s12, v0\nv_mul_legacy_f32 v0, s8, v0\ns_nop 0x0000\n"
         "v_mad_legacy_f32 v8, v1, s1, v8\nv_mad_legacy_f32 v9, v1, s5, v9\nv_mad_legacy_f32 v10, v1, s13, v10\n"
         "v_mad_legacy_f32 v0, v1, s9, v0\nv_mad_legacy_f32 v1, v2, s2, v8\nv_mad_legacy_f32 v8, v2, s6, v9\n"
         "v_mad_legacy_f32 v9, v2, s14, v10\nv_mad_legacy_f32 v0, v2, s10, v0\nv_mad_legacy_f32 v1, v3, s3, v1\n"
         "v_mad_legacy_f32 v2, v3, s7, v8\nv_mad_legacy_f32 v8, v3, s15, v9\nv_mad_legacy_f32 v0, v3, s11, v0\n"
         "exp pos0, v1, v2, v8, v0 done\nexp param0, v4, v5, v6, v7\ns_endpgm\n"},
        {"saturated dot product", "7", saturated,
         "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_p1_f32 v2, v0, attr0.x\n"
         "v_interp_p2_f32 v2, v1, attr0.x\nv_mul_legacy_f32 v2, v2, v2\nv_interp_p1_f32 v3, v0, attr0.y\n"
         "v_interp_p2_f32 v3, v1, attr0.y\nv_mad_legacy_f32 v2, v3, v3, v2\n"
         "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\n"
         "v_mad_legacy_f32 v0, v0, v0, v2\nv_max_f32 v0, v0, v0 clamp\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n"
         "s_nop 0x0000\ns_nop 0x0000\nexp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n"},
    };
    int n = 0;
    for (const Case& c : cases)
        ExpectListing(c.what, WriteFile("dot" + std::to_string(n++) + ".il", c.text), {c.family}, c.listing);
}

// Constant-buffer elements an index register selects: the element times 16
// is the byte offset of one typed load of four float components through the
// buffer's descriptor (s[4:7], after the internal table's pointer; the
// primitive mask follows the user data in s8; the constant step of the
// index is added after the scaling, 16 bytes an element); an index past the
// buffer reads zeros, as every access outside the descriptor's range does.
TEST(ScCompile, IndexedConstantBufferReadsAreTypedLoads) {
    const auto path = WriteFile("indexed.il", "il_ps_2_0\ndcl_input_generic_interp(constant) v0\n"
                                              "dcl_output_generic o0\ndcl_cb cb0[8]\nftoi r1, v0\n"
                                              "add r0, cb0[r1.y+1], cb0[r1.x]\nmov o0, r0\nendmain\nend\n");
    const std::string float4 = " offen format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n";
    ExpectListing("newest", path, {"7"},
                  "s_mov_b32 m0, s8\ns_nop 0x0000\nv_interp_mov_f32 v0, p0, attr0.y\n"
                  "v_interp_mov_f32 v1, p0, attr0.x\nv_cvt_i32_f32 v0, v0\nv_cvt_i32_f32 v1, v1\n"
                  "v_lshlrev_b32 v0, 4, v0\nADD v0, 16, v0\nv_lshlrev_b32 v1, 4, v1\n"
                  "tbuffer_load_format_xyzw v[2:5], v0, s[4:7], 0" +
                      float4 + "tbuffer_load_format_xyzw v[6:9], v1, s[4:7], 0" + float4 +
                      "s_waitcnt vmcnt(0)\nv_add_f32 v0, v5, v9\nv_add_f32 v1, v2, v6\nv_add_f32 v2, v3, v7\n"
                      "v_add_f32 v3, v4, v8\nv_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n"
                      "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n");
    ExpectListing("oldest", path, {"1"},
                  "s_mov_b32 m0, s8\nv_interp_mov_f32 v0, p0, attr0.y\nv_interp_mov_f32 v1, p0, attr0.x\n"
                  "v_cvt_i32_f32 v0, v0\nv_cvt_i32_f32 v1, v1\nv_lshlrev_b32 v0, 4, v0\nv_add_i32 v0, s[0:1], v0, 16\n"
                  "v_lshlrev_b32 v1, 4, v1\ntbuffer_load_format_xyzw v[2:5], v0, s[4:7], 0" +
                      float4 + "tbuffer_load_format_xyzw v[6:9], v1, s[4:7], 0" + float4 +
                      "s_waitcnt vmcnt(0)\nv_add_f32 v0, v5, v9\nv_add_f32 v1, v2, v6\nv_add_f32 v2, v3, v7\n"
                      "v_add_f32 v3, v4, v8\nv_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n"
                      "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n");
}

// A pixel shader that reads a constant buffer and interpolates: the user
// data (the internal table's pointer in s[0:1], the buffer's descriptor in
// s[4:7]) and the primitive mask the hardware loads after it (s8, copied
// into M0) each have registers of their own, and the header states the
// user-data count and where the mask is.
TEST(ScCompile, PixelUserDataAndPrimitiveMaskTakeRegistersOfTheirOwn) {
    const auto path = WriteFile("tint.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                           "dcl_cb cb0[2]\nmul r0, v0, cb0[0]\nadd o0, r0, cb0[1]\nendmain\nend\n");
    // (x, y, z, w) * cb0[0] + cb0[1], one multiply-add each (its addend, the
    // last source, moved into a vector register: a multiply-add reads one
    // scalar register at most). The interpolations stand by their multiply-adds, and the
    // scheduler starts the constant loads first and fills their wait with
    // the first steps: w in v2, x, y, z in v3, v4, v0.
    const std::string tint =
        "v_interp_p1_f32 v2, v0, attr0.w\nv_interp_p1_f32 v3, v0, attr0.x\nv_interp_p1_f32 v4, v0, attr0.y\n"
        "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v2, v1, attr0.w\ns_waitcnt lgkmcnt(0)\n"
        "v_mov_b32 v5, s3\nv_interp_p2_f32 v3, v1, attr0.x\nv_mov_b32 v6, s0\nv_interp_p2_f32 v4, v1, attr0.y\n"
        "v_mov_b32 v7, s1\nv_interp_p2_f32 v0, v1, attr0.z\nv_mov_b32 v1, s2\nv_mad_legacy_f32 v2, v2, s7, v5\n"
        "v_mad_legacy_f32 v3, v3, s4, v6\nv_mad_legacy_f32 v4, v4, s5, v7\nv_mad_legacy_f32 v0, v0, s6, v1\n"
        "v_cvt_pkrtz_f16_f32 v1, v3, v4\nv_cvt_pkrtz_f16_f32 v0, v0, v2\n"
        "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n";
    struct Case {
        const char* family;
        std::string listing;
    };
    // The oldest generation's scalar loads take their offset in dwords, the
    // newest in bytes. The loads stand between the write of M0 and its first
    // read, so the newest generation needs no wait state there.
    const Case cases[] = {
        {"1", "s_mov_b32 m0, s8\ns_buffer_load_dwordx4 s[0:3], s[4:7], 0x04\n"
              "s_buffer_load_dwordx4 s[4:7], s[4:7], 0x00\n" +
                  tint},
        {"7", "s_mov_b32 m0, s8\ns_buffer_load_dwordx4 s[0:3], s[4:7], 0x10\n"
              "s_buffer_load_dwordx4 s[4:7], s[4:7], 0x00\n" +
                  tint},
    };
    for (const Case& c : cases) {
        valtor::test::ChildProgram tool("sccompile", {"--family", c.family, path.string()});
        ASSERT_TRUE(tool.Started()) << c.family;
        EXPECT_EQ(tool.NextLine("  user_sgpr_count(", kWaitMs), "  user_sgpr_count(8)") << c.family;
        const std::string state = tool.NextLine(" ", kWaitMs);
        EXPECT_EQ(state.substr(state.find_first_not_of(' ')), "// s_ps_state in s8") << c.family;
        EXPECT_EQ(Instructions(tool), c.listing) << c.family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << c.family << ": " << tool.Errors();
    }
}

// Five constant buffers take more than the user data: their descriptors come
// from a table whose pointer follows the internal table's (s[2:3]), one
// scalar load each (offsets in dwords on the oldest generation, in bytes on
// the newest), and the user data ends at s3.
TEST(ScCompile, ConstantBuffersBeyondTheUserDataComeFromATable) {
    std::string text = "il_ps_2_0\ndcl_output_generic o0\n";
    for (int i = 0; i < 5; ++i) text += "dcl_cb cb" + std::to_string(i) + "[1]\n";
    text += "mov r0, cb0[0]\n";
    for (int i = 1; i < 5; ++i) text += "add r0, r0, cb" + std::to_string(i) + "[0]\n";
    text += "mov o0, r0\nendmain\nend\n";
    const auto path = WriteFile("buffers.il", text);
    const char* const registers[5] = {"s[4:7]", "s[8:11]", "s[12:15]", "s[16:19]", "s[0:3]"};
    for (const char* family : {"1", "7"}) {
        const bool newest = std::string(family) == "7";
        std::string loads;
        for (int i = 0; i < 5; ++i) {
            char offset[8];
            std::snprintf(offset, sizeof offset, "0x%02x", newest ? 16 * i : 4 * i);
            loads += std::string("s_load_dwordx4 ") + registers[i] + ", s[2:3], " + offset + "\n";
        }
        loads += "s_waitcnt lgkmcnt(0)\n";
        // The first add reads the first buffer over the constant bus and the
        // second from a vector copy, which the scheduler starts first.
        for (int i : {1, 0, 2, 3, 4})
            loads += std::string("s_buffer_load_dwordx4 ") + registers[i] + ", " + registers[i] + ", 0x00\n";
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(tool.NextLine("  user_sgpr_count(", kWaitMs), "  user_sgpr_count(4)") << family;
        const std::string listing = Instructions(tool);
        EXPECT_EQ(listing.substr(0, loads.size()), loads) << family << "\n" << listing;
        EXPECT_NE(listing.find("exp mrt0"), std::string::npos) << family << "\n" << listing;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// The fraction outside the pixel stage, by each generation's rules: the
// oldest clamps the hardware fraction below 1.0 (a NaN passing through the
// select), the second takes x - floor(x) with the same clamp, the later ones
// the hardware fraction alone.
TEST(ScCompile, FractionOutsideThePixelStage) {
    const auto path = WriteFile("fraction.il", "il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\n"
                                               "frc r0, v0\nmov o0, r0\nendmain\nend\n");
    const std::string moves = "v_mov_b32 v0, v4\nv_mov_b32 v1, v5\nv_mov_b32 v2, v6\nv_mov_b32 v3, v7\n"
                              "v_mov_b32 v4, 1.0\nexp param0, v4, v4, v4, v4\n";
    const auto clamped = [](const std::string& fraction, int n) {
        const std::string v = "v" + std::to_string(n);
        return fraction + "v_min_legacy_f32 v4, 0x3f7fffff, " + v + "\nv_cmp_class_f32 vcc, " + v +
               ", 3\nv_cndmask_b32 " + v + ", v4, " + v + ", vcc\n";
    };
    const auto hardware = [](int n) {
        const std::string v = "v" + std::to_string(n);
        return "v_fract_f32 " + v + ", " + v + "\n";
    };
    const auto floor = [](int n) {
        const std::string v = "v" + std::to_string(n);
        return "v_floor_f32 v4, " + v + "\nv_sub_f32 " + v + ", " + v + ", v4\n";
    };
    const std::string end = "exp pos0, v0, v1, v2, v3 done\ns_endpgm\n";
    ExpectListing("oldest", path, {"1"},
                  moves + hardware(3) + "s_waitcnt expcnt(0)\n" + clamped("", 3) + clamped(hardware(0), 0) +
                      clamped(hardware(1), 1) + clamped(hardware(2), 2) + end);
    ExpectListing("second", path, {"2"},
                  moves + "s_waitcnt expcnt(0)\n" + clamped(floor(3), 3) + clamped(floor(0), 0) + clamped(floor(1), 1) +
                      clamped(floor(2), 2) + end);
    ExpectListing("later", path, {"3", "4", "5", "6", "7"},
                  moves + hardware(3) + hardware(0) + hardware(1) + hardware(2) + end);
}

// A pixel shader's constant-buffer descriptor arrives as user data in the
// four aligned registers after the internal table's pointer (s[4:7]), and
// the primitive mask after the user data (s8, which M0 takes); the elements are
// loaded into the registers the descriptor does not hold. Each product and
// sum is one multiply-add, its scalar factor moved into a vector register (a
// multiply-add reads one scalar register at most).
TEST(ScCompile, ConstantBufferDescriptorsArriveAsUserData) {
    const std::string text = "il_ps_2_0\ndcl_cb cb0[4]\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                             "mul r0, v0, cb0[1]\nadd o0, r0, cb0[2]\nendmain\nend\n";
    const std::string listing = "s_mov_b32 m0, s8\n"
                                "s_buffer_load_dwordx4 s[0:3], s[4:7], 0x20\n"
                                "s_buffer_load_dwordx4 s[4:7], s[4:7], 0x10\n"
                                "v_interp_p1_f32 v2, v0, attr0.w\n"
                                "v_interp_p1_f32 v3, v0, attr0.x\n"
                                "v_interp_p1_f32 v4, v0, attr0.y\n"
                                "v_interp_p1_f32 v0, v0, attr0.z\n"
                                "v_interp_p2_f32 v2, v1, attr0.w\n"
                                "s_waitcnt lgkmcnt(0)\n"
                                "v_mov_b32 v5, s3\n"
                                "v_interp_p2_f32 v3, v1, attr0.x\n"
                                "v_mov_b32 v6, s0\n"
                                "v_interp_p2_f32 v4, v1, attr0.y\n"
                                "v_mov_b32 v7, s1\n"
                                "v_interp_p2_f32 v0, v1, attr0.z\n"
                                "v_mov_b32 v1, s2\n"
                                "v_mad_legacy_f32 v2, v2, s7, v5\n"
                                "v_mad_legacy_f32 v3, v3, s4, v6\n"
                                "v_mad_legacy_f32 v4, v4, s5, v7\n"
                                "v_mad_legacy_f32 v0, v0, s6, v1\n"
                                "v_cvt_pkrtz_f16_f32 v1, v3, v4\n"
                                "v_cvt_pkrtz_f16_f32 v0, v0, v2\n"
                                "exp mrt0, v1, v1, v0, v0 done compr vm\n"
                                "s_endpgm\n";
    ExpectListing("descriptor in user data", WriteFile("userdata.il", text), {"7"}, listing);
}

// A dot product with the constant (1, 1, 0): the first product, a multiply
// by 1.0, is read by the next multiply-add as the input itself (the multiply
// gone), the last term multiplies by 0 as the legacy multiply-add does.
TEST(ScCompile, AMultiplyByOneFeedingAMultiplyAddIsBypassed) {
    const auto path =
        WriteFile("dot-constant.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                     "dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000\n"
                                     "dp3 r0.x___, v0, l0.xxyy\nmov o0, r0.x\nendmain\nend\n");
    ExpectListing("dot product with (1, 1, 0)", path, {"7"},
                  "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_p1_f32 v2, v0, attr0.x\n"
                  "v_interp_p2_f32 v2, v1, attr0.x\nv_interp_p1_f32 v3, v0, attr0.y\n"
                  "v_interp_p2_f32 v3, v1, attr0.y\nv_mad_legacy_f32 v2, v3, 1.0, v2\n"
                  "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\n"
                  "v_mad_legacy_f32 v0, v0, 0, v2\nv_cvt_pkrtz_f16_f32 v0, v0, v0\ns_nop 0x0000\ns_nop 0x0000\n"
                  "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n");
}

// The domain location reaches the position: u and v in the wave's first
// two registers, the third coordinate 1 - (u + v) computed at entry (the
// default parameter export first, as in every vertex-pipeline stage).
TEST(ScCompile, DomainLocationReachesThePosition) {
    const auto path = WriteFile("domain.il", "il_ds_2_0\ndcl_output_position o0\nmov o0, vDomain\nendmain\nend\n");
    ExpectListing("domain location", path, {"1", "4", "7"},
                  "v_mov_b32 v2, 1.0\nexp param0, v2, v2, v2, v2\nv_add_f32 v3, v0, v1\nv_sub_f32 v3, 1.0, v3\n"
                  "s_waitcnt expcnt(0)\nv_mov_b32 v2, 0\nexp pos0, v0, v1, v3, v2 done\ns_endpgm\n");
}

// A domain stage's primitive index is the id its wave starts with in v3, a
// vertex stage's in v2, on the oldest generations and the newest; a pixel
// stage's wave has none, and the compile ends with its error instead of
// reading a register.
TEST(ScCompile, APrimitiveIndexIsTheIdTheWaveStartsWith) {
    const auto path =
        WriteFile("domain-primitive.il", "il_ds_2_0\ndcl_output_position o0\nmov o0, vPrimIndex\nendmain\nend\n");
    ExpectListing("domain primitive index", path, {"1", "4", "7"},
                  "v_mov_b32 v0, v3\nv_mov_b32 v1, 1.0\nexp param0, v1, v1, v1, v1\nexp pos0, v0, v0, v0, v0 done\n"
                  "s_endpgm\n");
    // Before, the position exported v0-v3 as the wave left them.
    const auto vertex =
        WriteFile("vertex-primitive.il", "il_vs_2_0\ndcl_output_position o0\nmov o0, vPrimIndex\nendmain\nend\n");
    ExpectListing("vertex primitive index", vertex, {"1", "4", "7"},
                  "v_mov_b32 v0, v2\nv_mov_b32 v1, 1.0\nexp param0, v1, v1, v1, v1\nexp pos0, v0, v0, v0, v0 done\n"
                  "s_endpgm\n");
    const ToolCase pixel[] = {{"pixel primitive index",
                               {},
                               "il_ps_2_0\ndcl_output_generic o0\nmov o0, vPrimIndex\nendmain\nend\n",
                               4,
                               "the compile ended with 4"}};
    ExpectToolCases(pixel, "pixel-primitive");
}

// A position written in both arms of an if is exported from the join with
// what the arm the wave took wrote: each arm loads its constant into the
// four registers the export sends (it was sent with every channel off).
TEST(ScCompile, APositionWrittenInIfArmsIsExportedFromTheJoin) {
    const auto path = WriteFile("position_arms.il", "il_vs_2_0\ndcl_output_position o0\ndcl_cb cb0[4]\n"
                                                    "if_logicalnz cb0[2].y\nmov o0, cb0[1]\nelse\nmov o0, cb0[0]\n"
                                                    "endif\nendmain\nend\n");
    for (const char* family : {"4", "7"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        const std::string listing = Instructions(tool);
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
        const std::string arm = "v_mov_b32 v0, s0\nv_mov_b32 v1, s1\nv_mov_b32 v2, s2\nv_mov_b32 v3, s3\n";
        const size_t then = listing.find("s_buffer_load_dwordx4 s[0:3], s[4:7], 0x10\n");
        const size_t otherwise = listing.find("s_buffer_load_dwordx4 s[0:3], s[4:7], 0x00\n");
        ASSERT_NE(then, std::string::npos) << family << "\n" << listing;
        ASSERT_NE(otherwise, std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find(arm, then), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find(arm, otherwise), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("exp pos0, v0, v1, v2, v3 done\n"), std::string::npos) << family << "\n" << listing;
    }
}

// A hull shader's control-point outputs go to the data share at its control
// point: ocp * stride + 16 * register + the patch's output base (the layout's
// region base in s3 plus patch * patch size). o1 makes the stride 32 bytes,
// three control points a patch of 96; x and z are stored 8 bytes apart.
// The older generations bound the store by the data-share size in M0; the
// stores are complete before the wave ends. The corpus program with its
// empty fork phase compiles on the same families.
TEST(ScCompile, HullOutputsAreStoredAtTheirControlPoint) {
    const auto path = WriteFile("hull.il", "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\n"
                                           "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                                           "mov o1.x_z_, l0\nendphase\nendmain\nend\n");
    const std::string listing =
        "v_mov_b32 v0, v1\ns_buffer_load_dwordx4 s[0:3], s[4:7], 0x00\nv_bfe_u32 v1, v0, 0, 8\n"
        "v_mov_b32 v2, 0x00000060\ns_waitcnt lgkmcnt(0)\nv_mad_u32_u24 v1, v1, v2, s3\n"
        "v_bfe_u32 v0, v0, 8, 5\ns_mov_b32 m0, LIMIT\nv_mad_i32_i24 v0, v0, 32, 16\n"
        "ADD v0, s[0:1], v0, v1\nv_mov_b32 v1, 1.0\nv_mov_b32 v3, 0x40400000\nds_write_b32 v0, v1\n"
        "ADD v0, s[0:1], v0, 8\nds_write_b32 v0, v3\ns_waitcnt lgkmcnt(0)\ns_endpgm\n";
    struct Family {
        const char* family;
        const char* add;
        const char* limit;
    };
    for (const Family& f : {Family{"1", "v_add_i32", "0x00008000"}, Family{"3", "v_add_i32", "0x00010000"},
                            Family{"4", "v_add_u32", "0x00010000"}, Family{"6", "v_add_u32", "0x00010000"}}) {
        std::string expected = listing;
        for (size_t at = expected.find("ADD"); at != std::string::npos; at = expected.find("ADD", at))
            expected.replace(at, 3, f.add);
        expected.replace(expected.find("LIMIT"), 5, f.limit);
        ExpectListing("hull outputs", path, {f.family}, expected);
    }
    // A fork phase after the control points: the threads of the patch meet
    // at a barrier once their stores are done.
    const auto forked = WriteFile("hull-fork.il", "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\n"
                                                  "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                                                  "mov o1.x_z_, l0\nendphase\nhs_fork_phase 4\n"
                                                  "mov r1, vOutputControlPointID\nendphase\nendmain\nend\n");
    for (const char* family : {"1", "6"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, forked.string()});
        ASSERT_TRUE(tool.Started()) << family;
        const std::string code = Instructions(tool);
        EXPECT_NE(code.find("ds_write_b32 v1, v4\ns_waitcnt lgkmcnt(0)\ns_barrier\n"), std::string::npos)
            << family << "\n"
            << code;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
    for (const char* family : {"1", "2", "3", "4", "5", "6"}) {
        valtor::test::ChildProgram tool("sccompile",
                                        {"--family", family, std::string(IL_CORPUS_DIR) + "/hs_constant.il"});
        ASSERT_TRUE(tool.Started()) << family;
        const std::string code = Instructions(tool);
        EXPECT_NE(code.find("ds_write_b32"), std::string::npos) << family << "\n" << code;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// A fork phase's outputs are patch constants: o0 goes to the patch's record
// (patch x 16, one register, + the layout's y of element 1), read here from
// output control point 1 (1 x the 16-byte stride + its .y at 4 + the patch's
// outputs, patch x 48 + the layout's w) after the barrier; declared as an edge
// factor it is also stored to the factor buffer (descriptor at dword 36 of
// the global table, the offset in the scalar after the user data) at the
// patch's factors, patch x 16 on a triangle.
TEST(ScCompile, HullPatchConstantsAndTessellationFactors) {
    const auto path = WriteFile("hull-factors.il", "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\ndcl_ts_domain_id(1)\n"
                                                   "hs_cp_phase\nmov o0, vicp[0][0]\nendphase\nhs_fork_phase 3\n"
                                                   "dcl_output_edge_tessfactor o0.x___\nmov o0.x___, vocp[1][0].y\n"
                                                   "endphase\nendmain\nend\n");
    ExpectListing("hull factors", path, {"4"},
                  "s_mov_b32 s2, s0\ns_mov_b32 s3, s1\nv_mov_b32 v0, v1\n"
                  "s_buffer_load_dwordx4 s[12:15], s[4:7], 0x00\ns_buffer_load_dwordx4 s[4:7], s[4:7], 0x10\n"
                  "s_mov_b32 m0, 0x00010000\ns_waitcnt lgkmcnt(0)\nv_mul_i32_i24 v1, s12, 3\n"
                  "v_bfe_u32 v2, v0, 0, 8\ns_load_dwordx4 s[0:3], s[2:3], 0x90\nv_mul_i32_i24 v1, v2, v1\n"
                  "v_mad_u32_u24 v3, v2, 48, s15\nv_mad_i32_i24 v4, v2, 16, s5\nv_bfe_u32 v0, v0, 8, 5\n"
                  "s_nop 0x0000\nv_mad_i32_i24 v0, v0, 16, v3\nv_mad_i32_i24 v1, 0, s12, v1\n"
                  "v_add_u32 v5, s[4:5], v1, 4\nv_add_u32 v6, s[4:5], v1, 8\nv_add_u32 v7, s[4:5], v1, 12\n"
                  "v_add_u32 v8, s[4:5], v0, 4\nv_add_u32 v9, s[4:5], v0, 8\nv_add_u32 v10, s[4:5], v0, 12\n"
                  "ds_read_b32 v1, v1\nds_read_b32 v5, v5\nds_read_b32 v6, v6\nds_read_b32 v7, v7\n"
                  "s_waitcnt lgkmcnt(0)\nds_write_b32 v0, v1\nds_write_b32 v8, v5\nds_write_b32 v9, v6\n"
                  "ds_write_b32 v10, v7\ns_waitcnt lgkmcnt(0)\ns_barrier\nv_add_u32 v0, s[4:5], 16, v3\n"
                  "v_add_u32 v1, s[4:5], v0, 4\nv_add_u32 v3, s[4:5], v0, 8\nv_add_u32 v5, s[4:5], v0, 12\n"
                  "v_mad_i32_i24 v2, v2, 16, 0\nds_read_b32 v0, v0\ns_waitcnt lgkmcnt(0)\n"
                  "ds_read_b32 v0, v1\nds_read_b32 v1, v3\ns_waitcnt lgkmcnt(0)\nds_read_b32 v1, v5\n"
                  "buffer_store_dword v0, v2, s[0:3], s8 offen glc\nds_write_b32 v4, v0\n"
                  "s_waitcnt lgkmcnt(0)\ns_endpgm\n");
}

// Where each factor lands in the patch's factors: on quads (24 bytes a
// patch) the second edge factor at byte 4 and the second inside factor at 20
// (after the four edge factors), each also in the patch's record (six
// registers, 96 bytes); on isolines (8 bytes) the detail factor at 4 and the
// density factor at 0.
TEST(ScCompile, TessellationFactorsTakeTheirPlaceInThePatch) {
    const auto quads =
        WriteFile("hull-quad.il",
                  "il_hs_2_0\ndcl_num_ocp 1\ndcl_ts_domain_id(2)\nhs_fork_phase 1\ndcl_output_edge_tessfactor o0.x___\n"
                  "dcl_output_edge_tessfactor o1.x___\ndcl_output_edge_tessfactor o2.x___\n"
                  "dcl_output_edge_tessfactor o3.x___\ndcl_output_inside_tessfactor o4.x___\n"
                  "dcl_output_inside_tessfactor o5.x___\n"
                  "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\nmov o1.x___, l0.y\n"
                  "mov o5.x___, l0.w\nendphase\nendmain\nend\n");
    ExpectListing("quad factors", quads, {"6"},
                  "s_mov_b32 s2, s0\ns_mov_b32 s3, s1\nv_mov_b32 v0, v1\n"
                  "s_buffer_load_dwordx4 s[4:7], s[4:7], 0x10\nv_bfe_u32 v0, v0, 0, 8\n"
                  "v_mov_b32 v1, 0x00000060\ns_load_dwordx4 s[0:3], s[2:3], 0x90\ns_waitcnt lgkmcnt(0)\n"
                  "v_mad_u32_u24 v1, v0, v1, s5\ns_mov_b32 m0, 0x00010000\nv_add_u32 v2, s[4:5], 16, v1\n"
                  "v_mov_b32 v3, 2.0\nds_write_b32 v2, v3\ns_mov_b32 s4, 0x00000050\n"
                  "v_mad_u32_u24 v2, v0, 24, 4\nv_add_u32 v1, s[6:7], s4, v1\nv_mad_u32_u24 v0, v0, 24, 20\n"
                  "buffer_store_dword v3, v2, s[0:3], s8 offen glc\nv_mov_b32 v2, 4.0\nds_write_b32 v1, v2\n"
                  "buffer_store_dword v2, v0, s[0:3], s8 offen glc\ns_waitcnt lgkmcnt(0)\ns_endpgm\n");
    const auto isolines = WriteFile("hull-isolines.il",
                                    "il_hs_2_0\ndcl_num_ocp 1\nhs_fork_phase 1\ndcl_output_detail_tessfactor o0.x___\n"
                                    "dcl_output_density_tessfactor o1.x___\n"
                                    "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                                    "mov o0.x___, l0.x\nmov o1.x___, l0.y\nendphase\nendmain\nend\n");
    ExpectListing("isoline factors", isolines, {"6"},
                  "s_mov_b32 s2, s0\ns_mov_b32 s3, s1\nv_mov_b32 v0, v1\n"
                  "s_buffer_load_dwordx4 s[4:7], s[4:7], 0x10\nv_bfe_u32 v0, v0, 0, 8\n"
                  "s_load_dwordx4 s[0:3], s[2:3], 0x90\ns_mov_b32 m0, 0x00010000\ns_waitcnt lgkmcnt(0)\n"
                  "v_mad_i32_i24 v1, v0, 32, s5\nv_mov_b32 v2, 1.0\nds_write_b32 v1, v2\n"
                  "v_sub_u32 v3, s[4:5], 4, 4\nv_mad_i32_i24 v4, v0, 8, 4\nv_add_u32 v1, s[4:5], 16, v1\n"
                  "v_mad_i32_i24 v0, v0, 8, v3\nbuffer_store_dword v2, v4, s[0:3], s8 offen glc\n"
                  "v_mov_b32 v2, 2.0\nds_write_b32 v1, v2\nbuffer_store_dword v2, v0, s[0:3], s8 offen glc\n"
                  "s_waitcnt lgkmcnt(0)\ns_endpgm\n");
}

// A hull shader's input control points are read from the data share:
// vicp[2][5] is 2 * stride (the layout's x in s0) + 80 + the patch's input
// base (patch * stride * 3 input points), one load per component; the data
// reaches the output's stores as each load completes.
TEST(ScCompile, HullInputControlPointsAreReadFromTheDataShare) {
    const auto path = WriteFile("hull-read.il", "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\n"
                                                "mov o0, vicp[2][5]\nendphase\nendmain\nend\n");
    ExpectListing("hull input reads", path, {"4"},
                  "v_mov_b32 v0, v1\ns_buffer_load_dwordx4 s[0:3], s[4:7], 0x00\nv_bfe_u32 v1, v0, 0, 8\n"
                  "s_mov_b32 m0, 0x00010000\ns_waitcnt lgkmcnt(0)\nv_mul_i32_i24 v2, s0, 3\n"
                  "v_mad_u32_u24 v3, v1, 48, s3\nv_bfe_u32 v0, v0, 8, 5\nv_mad_i32_i24 v0, v0, 16, v3\n"
                  "v_mov_b32 v3, 0x00000050\nv_mad_i32_i24 v3, 2, s0, v3\nv_mad_i32_i24 v1, v1, v2, v3\n"
                  "v_add_u32 v2, s[0:1], v1, 4\nv_add_u32 v3, s[0:1], v1, 8\nv_add_u32 v4, s[0:1], v1, 12\n"
                  "v_add_u32 v5, s[0:1], v0, 4\nv_add_u32 v6, s[0:1], v0, 8\nv_add_u32 v7, s[0:1], v0, 12\n"
                  "ds_read_b32 v1, v1\nds_read_b32 v2, v2\nds_read_b32 v3, v3\nds_read_b32 v4, v4\n"
                  "s_waitcnt lgkmcnt(3)\nds_write_b32 v0, v1\ns_waitcnt lgkmcnt(3)\nds_write_b32 v5, v2\n"
                  "s_waitcnt lgkmcnt(3)\nds_write_b32 v6, v3\ns_waitcnt lgkmcnt(3)\nds_write_b32 v7, v4\n"
                  "s_waitcnt lgkmcnt(0)\ns_endpgm\n");
}

// A function that returns early from inside an if: the lanes that return
// set the call's flag (1 in the then arm, 0 in the else arm at the join),
// and the rest of the function runs where the flag is clear; the returned
// lanes keep the value they had (1), the others add 8, which is folded to
// the 9 they get.
TEST(ScCompile, DynamicReturnSkipsTheRestOfTheCall) {
    const auto path =
        WriteFile("return.il", "il_ps_2_0\ndcl_input_generic_interp(constant) v0\ndcl_output_generic o0\n"
                               "dcl_literal l1, 1, 2, 4, 8\nmov r1, v0\nmov r2, l1.x\ncall 4\nmov o0, r2\nendmain\n"
                               "func 4\nif_logicalnz r1.x\nret_dyn\nendif\niadd r2, r2, l1.w\nret\nendfunc\nend\n");
    const std::string flag = "v_cmp_ne_i32 vcc, v0, 0\ns_and_saveexec_b64 s[0:1], vcc\nv_mov_b32 v0, 1\n"
                             "s_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v0, 0\ns_mov_b64 exec, s[0:1]\n"
                             "v_cmp_ne_i32 vcc, v0, 0\ns_andn2_b64 exec, s[0:1], vcc\n";
    const std::string returned = "s_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v0, 1\n";
    // Every channel holds the one value: a single register is exported.
    const std::string exportColour = "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n";
    const std::string exportDone = "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n";
    ExpectListing("dynamic return", path, {"1"},
                  "s_mov_b32 m0, s2\nv_interp_mov_f32 v0, p0, attr0.x\n" + flag + "v_mov_b32 v0, 9\n" + returned +
                      exportColour + "s_nop 0x0000\n" + exportDone);
    ExpectListing("dynamic return", path, {"7"},
                  "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_mov_f32 v0, p0, attr0.x\ns_mov_b64 s[0:1], exec\n"
                  "v_cmpx_ne_i32 exec, v0, 0\nv_mov_b32 v0, 1\ns_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v0, 0\n"
                  "s_mov_b64 exec, s[0:1]\nv_cmp_ne_i32 vcc, v0, 0\ns_andn2_b64 exec, s[0:1], vcc\n"
                  "v_mov_b32 v0, 9\n" +
                      returned + exportColour + "s_nop 0x0000\ns_nop 0x0000\n" + exportDone);
}

// Depth and the sample mask go in one export after the colour, depth in its
// first channel and the mask in its third; that export ends the program.
TEST(ScCompile, DepthAndSampleMaskShareTheLastExport) {
    const auto path = WriteFile("depth.il", "il_ps_2_0\ndcl_output_generic o0\n"
                                            "dcl_literal l0, 0x3F800000, 0x3F000000, 7, 0\nmov o0, l0\n"
                                            "mov oMask.x___, l0.z\nmov oDepth.x___, l0.y\nendmain\nend\n");
    ExpectListing("depth and sample mask", path, {"1", "7"},
                  "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0.5\nv_mov_b32 v2, 7\nv_mov_b32 v3, 0\n"
                  "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v4, v2, v3\n"
                  "exp mrt0, v0, v0, v4, v4 compr vm\nexp mrtz, v1, off, v2, off done vm\ns_endpgm\n");
}

// The front face and the coverage mask are the wave's first two vector
// registers when no input is interpolated (the order the input enables
// give them). Each is one value: a read of another component than x reads
// it too, on both paths.
TEST(ScCompile, FrontFaceAndCoverageAreTheWavesRegisters) {
    const char* const reads[] = {"mov r0.x___, vFace.x\nmov r0._y__, vCoverageMask.x\nmov r0.__zw, vFace.x\n",
                                 "mov r0.x___, vFace.w\nmov r0._y__, vCoverageMask.zzzz\nmov r0.__zw, vFace.yyyy\n"};
    for (size_t n = 0; n < std::size(reads); ++n) {
        const auto path =
            WriteFile("face" + std::to_string(n) + ".il",
                      std::string("il_ps_2_0\ndcl_output_generic o0\n") + reads[n] + "mov o0, r0\nendmain\nend\n");
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--front-end"}})
            ExpectListing("front face and coverage " + std::to_string(n), path, {"1", "7"},
                          "v_cvt_pkrtz_f16_f32 v1, v0, v1\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n"
                          "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n",
                          options);
    }
}

// A branch on, or a constant index from, a component of the front face
// other than x, beside a read of the coverage mask's, compiles to the same
// code as the one on x, on both paths (the direct path took the component
// the program named, which holds no value).
TEST(ScCompile, ABranchOrIndexOnAnyComponentOfTheFrontFaceIsOnItsValue) {
    const std::string programs[] = {
        "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
        "dcl_literal l0, 0x3F800000, 0x3F000000, 0, 0\nmov r0, v0\ncall 1\nmov o0, r0\n"
        "mov oDepth.x___, r0.y\nmov oMask.x___, vCoverageMask.SEL\nendmain\nfunc 1\n"
        "if_logicalnz vFace.SEL\nret_dyn\nendif\nmul r0, r0, l0.y\nret\nendfunc\nend\n",
        "il_ps_2_0\ndcl_output_generic o0\ndcl_cb cb0[4]\nmov r0, cb0[vFace.SEL]\nmov r0.x___, vCoverageMask.SEL\n"
        "mov o0, r0\nendmain\nend\n",
    };
    auto words = [](const std::filesystem::path& path, const char* family, bool frontEnd) {
        std::vector<std::string> args = {"--family", family, "--words"};
        if (frontEnd) args.push_back("--front-end");
        args.push_back(path.string());
        valtor::test::ChildProgram tool("sccompile", args);
        EXPECT_TRUE(tool.Started());
        std::string out;
        for (std::string line = tool.NextLine("", kWaitMs); !line.empty(); line = tool.NextLine("", kWaitMs))
            out += line + " ";
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << tool.Errors();
        return out;
    };
    for (size_t n = 0; n < std::size(programs); ++n) {
        auto with = [&](const std::string& select) {
            std::string text = programs[n];
            for (size_t at = text.find("SEL"); at != std::string::npos; at = text.find("SEL", at))
                text.replace(at, 3, select);
            return WriteFile("facing" + std::to_string(n) + "-" + select + ".il", text);
        };
        const auto plain = with("x");
        for (const char* select : {"w", "yyyy", "wzyx"}) {
            const auto other = with(select);
            for (const char* family : {"1", "7"})
                for (bool frontEnd : {false, true})
                    EXPECT_EQ(words(other, family, frontEnd), words(plain, family, frontEnd))
                        << "program " << n << ", " << select << ", family " << family
                        << (frontEnd ? ", front end" : "");
        }
    }
}

// Samples at an explicit level and level 0 and a texel load: each image
// reads its address from a run of vector registers (comparison value, x, y,
// the rounded slice, level or mip level), the resources from the table the
// driver points to and the samplers from user data; one wait for the three.
TEST(ScCompile, SamplesAndLoadsReadTheirAddressRuns) {
    const auto path =
        WriteFile("sample.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                               "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                               "dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                               "sample_l_resource(0)_sampler(0) r0, v0.xyxx, v0.z\n"
                               "sample_c_lz_resource(1)_sampler(1) r1, v0, v0.w\nload_resource(0) r2, v0.xyww\n"
                               "mad r3, r0, r1, r2\nmov o0, r3\nendmain\nend\n");
    // x, y and z are interpolated for the first sample; w, which only the
    // compare and the load read, right before the compare's address.
    const std::string interpolation = "v_interp_p1_f32 v2, v0, attr0.x\nv_interp_p2_f32 v2, v1, attr0.x\n"
                                      "v_interp_p1_f32 v3, v0, attr0.y\nv_interp_p2_f32 v3, v1, attr0.y\n"
                                      "v_interp_p1_f32 v4, v0, attr0.z\nv_interp_p2_f32 v4, v1, attr0.z\n";
    const std::string copies = "v_mov_b32 v5, v2\nv_mov_b32 v6, v3\nv_mov_b32 v7, v4\ns_waitcnt lgkmcnt(0)\n";
    const std::string compareAddress = "v_rndne_f32 v4, v4\nv_interp_p1_f32 v0, v0, attr0.w\n"
                                       "v_interp_p2_f32 v0, v1, attr0.w\nv_mov_b32 v9, v0\nv_mov_b32 v10, v2\n"
                                       "v_mov_b32 v11, v3\nv_mov_b32 v12, v4\n";
    const std::string result =
        "s_waitcnt vmcnt(0)\nv_mad_legacy_f32 v3, v8, v12, v3\nv_mad_legacy_f32 v0, v5, v9, v0\n"
        "v_mad_legacy_f32 v1, v6, v10, v1\nv_mad_legacy_f32 v2, v7, v11, v2\nv_cvt_pkrtz_f16_f32 v0, v0, v1\n"
        "v_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n";
    // The oldest generation's scalar offsets count dwords, the newest's
    // bytes; the newest's listing names an address run by its first register.
    ExpectListing("oldest", path, {"1"},
                  "s_mov_b32 m0, s12\ns_load_dwordx8 s[12:19], s[2:3], 0x00\n"
                  "s_load_dwordx8 s[20:27], s[2:3], 0x08\n" +
                      interpolation + copies + "image_sample_l v[5:8], v[5:8], s[12:19], s[4:7] dmask:0xf\n" +
                      compareAddress +
                      "image_sample_c_lz v[9:12], v[9:12], s[20:27], s[8:11] dmask:0xf da\n"
                      "v_mov_b32 v1, v3\nv_mov_b32 v13, v2\nv_mov_b32 v2, v0\nv_mov_b32 v0, v13\n"
                      "image_load_mip v[0:3], v[0:3], s[12:19] dmask:0xf unorm\n" +
                      result);
    ExpectListing("newest", path, {"7"},
                  "s_mov_b32 m0, s12\ns_load_dwordx8 s[12:19], s[2:3], 0x00\n"
                  "s_load_dwordx8 s[20:27], s[2:3], 0x20\n" +
                      interpolation + copies + "image_sample_l v[5:8], v5, s[12:19], s[4:7] dmask:0xf\n" +
                      compareAddress +
                      "image_sample_c_lz v[9:12], v[9:10], s[20:27], s[8:11] dmask:0xf da\n"
                      "v_mov_b32 v1, v3\nv_swap_b32 v2, v0\nimage_load_mip v[0:3], v0, s[12:19] dmask:0xf unorm\n" +
                      result);
}

// A sample of a range of resources and samplers picked by two sources (the
// constant-interpolated x and y): each index is offset by the range's first
// id, taken from the first lane and scaled to its entry (32 bytes a
// resource, 16 a sampler), and the descriptors are loaded from the tables
// the driver points to, where the directly named resource and sampler of
// the other sample now are too (at entry 0).
TEST(ScCompile, IndexedResourcesAreReadFromTheirTables) {
    const auto path = WriteFile(
        "indexed.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_input_generic_interp(constant) v1\n"
                      "dcl_output_generic o0\n"
                      "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                      "sample_resource(0)_sampler(0) r0, v0.xyxx\n"
                      "sample_resource(2)_sampler(1)_indexed(2) r1, v0.xyxx, v1.x, v1.y\n"
                      "add o0, r0, r1\nendmain\nend\n");
    // The resource indices are interpolated first, the sampled coordinates
    // once the descriptors are asked for.
    const std::string inputs = "s_load_dwordx8 s[8:15], s[2:3], 0x00\ns_load_dwordx4 s[16:19], s[4:5], 0x00\n"
                               "v_interp_mov_f32 v2, p0, attr1.x\n";
    const std::string descriptors = "s_lshl_b32 s0, s0, 5\ns_load_dwordx8 s[20:27], s[2:3], s0\n"
                                    "s_lshl_b32 s0, s1, 4\ns_load_dwordx4 s[0:3], s[4:5], s0\n"
                                    "v_interp_p1_f32 v2, v0, attr0.x\nv_interp_p1_f32 v0, v0, attr0.y\n"
                                    "v_interp_p2_f32 v2, v1, attr0.x\nv_interp_p2_f32 v0, v1, attr0.y\n"
                                    "v_mov_b32 v1, v0\nv_mov_b32 v0, v2\ns_waitcnt lgkmcnt(0)\n";
    const std::string result = "s_waitcnt vmcnt(0)\nv_add_f32 v0, v5, v9\nv_add_f32 v1, v2, v6\n"
                               "v_add_f32 v2, v3, v7\nv_add_f32 v3, v4, v8\ns_and_b64 exec, exec, s[28:29]\n"
                               "v_cvt_pkrtz_f16_f32 v1, v1, v2\n"
                               "v_cvt_pkrtz_f16_f32 v0, v3, v0\nexp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n";
    ExpectListing("oldest", path, {"1"},
                  "s_mov_b64 s[28:29], exec\ns_wqm_b64 exec, exec\ns_mov_b32 m0, s6\n" + inputs +
                      "v_add_i32 v2, s[0:1], v2, 2\nv_interp_mov_f32 v3, p0, attr1.y\nv_readfirstlane_b32 s0, v2\n"
                      "v_add_i32 v2, s[6:7], v3, 1\nv_readfirstlane_b32 s1, v2\n" +
                      descriptors +
                      "image_sample v[2:5], v[0:3], s[8:15], s[16:19] dmask:0xf\ns_nop 0x0000\n"
                      "image_sample v[6:9], v[0:3], s[20:27], s[0:3] dmask:0xf\n" +
                      result);
    ExpectListing("newest", path, {"7"},
                  "s_mov_b64 s[28:29], exec\ns_wqm_b64 exec, exec\ns_mov_b32 m0, s6\n" + inputs +
                      "v_add_u32 v2, 2, v2\nv_interp_mov_f32 v3, p0, attr1.y\nv_readfirstlane_b32 s0, v2\n"
                      "v_add_u32 v2, 1, v3\nv_readfirstlane_b32 s1, v2\n" +
                      descriptors +
                      "image_sample v[2:5], v0, s[8:15], s[16:19] dmask:0xf\ns_nop 0x0000\n"
                      "image_sample v[6:9], v0, s[20:27], s[0:3] dmask:0xf\n" +
                      result);
    for (const char* family : {"2", "3", "4", "5", "6"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_NE(Instructions(tool).find("v_readfirstlane_b32 s1, v2\n"), std::string::npos) << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
    // A texel load of a range takes the resource index alone; a size query
    // of a range (2D arrays, unsigned: width, height, slices and levels as
    // they come), a typed-buffer load of a range (the element the x of its
    // first source indexes) and the element count of a range's buffer read
    // their descriptors the same way.
    struct Case {
        const char* what;
        const char* instruction;
        const char* listing;
    };
    const Case cases[] = {
        {"load", "load_resource(3)_indexed(2) r0, v1, v1.z, v1.x",
         "s_mov_b32 m0, s4\ns_nop 0x0000\nv_interp_mov_f32 v0, p0, attr0.z\nv_add_u32 v0, 3, v0\n"
         "v_readfirstlane_b32 s0, v0\ns_lshl_b32 s0, s0, 5\ns_load_dwordx8 s[0:7], s[2:3], s0\n"
         "v_interp_mov_f32 v0, p0, attr0.x\nv_interp_mov_f32 v1, p0, attr0.y\n"
         "v_interp_mov_f32 v2, p0, attr0.w\ns_waitcnt lgkmcnt(0)\n"
         "image_load_mip v[0:3], v0, s[0:7] dmask:0xf unorm\ns_waitcnt vmcnt(0)\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        {"resinfo", "resinfo_resource(3)_uint_indexed(9) r0, v1.w, v1.x, v1.y",
         "s_mov_b32 m0, s4\ns_nop 0x0000\nv_interp_mov_f32 v0, p0, attr0.x\nv_add_u32 v0, 3, v0\n"
         "v_readfirstlane_b32 s0, v0\ns_lshl_b32 s0, s0, 5\ns_load_dwordx8 s[0:7], s[2:3], s0\n"
         "v_interp_mov_f32 v0, p0, attr0.w\ns_waitcnt lgkmcnt(0)\ns_nop 0x0000\n"
         "image_get_resinfo v[0:3], v0, s[0:7] dmask:0xf da\ns_waitcnt vmcnt(0)\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        {"buffer", "load_resource(2)_indexed(7) r0, v1.xxxx, v1.y, v1.z",
         "s_mov_b32 m0, s4\ns_nop 0x0000\nv_interp_mov_f32 v0, p0, attr0.y\nv_add_u32 v0, 2, v0\n"
         "v_readfirstlane_b32 s0, v0\ns_lshl_b32 s0, s0, 5\ns_load_dwordx4 s[0:3], s[2:3], s0\n"
         "v_interp_mov_f32 v0, p0, attr0.x\ns_waitcnt lgkmcnt(0)\ns_nop 0x0000\n"
         "buffer_load_format_xyzw v[0:3], v0, s[0:3], 0 idxen\ns_waitcnt vmcnt(0)\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n"},
        {"bufinfo", "bufinfo_resource(2)_indexed r0, v1.y, v1.z",
         "s_mov_b32 m0, s4\ns_nop 0x0000\nv_interp_mov_f32 v0, p0, attr0.y\nv_add_u32 v0, 2, v0\n"
         "v_readfirstlane_b32 s0, v0\ns_lshl_b32 s0, s0, 5\ns_load_dwordx4 s[0:3], s[2:3], s0\n"
         "s_waitcnt lgkmcnt(0)\nv_mov_b32 v0, s2\nv_cvt_pkrtz_f16_f32 v0, v0, v0\ns_nop 0x0000\ns_nop 0x0000\n"
         "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n"},
    };
    const auto program = [](const Case& c) {
        return WriteFile(std::string("indexed-") + c.what + ".il",
                         std::string("il_ps_2_0\ndcl_input_generic_interp(constant) v1\ndcl_output_generic o0\n") +
                             c.instruction + "\nmov o0, r0\nendmain\nend\n");
    };
    for (const Case& c : cases) ExpectListing(c.what, program(c), {"7"}, c.listing);
    // The generations whose count is in bytes divide by the stride of the
    // declared class, which a range lacks: not supported there.
    const auto counted = program(cases[3]);
    for (const char* family : {"4", "6"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, counted.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 5) << family << ": " << tool.Errors();
    }
}

// Samples whose level comes from derivatives (plain and with a comparison
// value that the first sample's x gives): the wave runs every lane of each
// quad with a live lane from the first instruction on, so the interpolated
// coordinates of the helper lanes are there for the derivatives.
TEST(ScCompile, ImplicitDerivativeSamplesRunTheWholeQuad) {
    const auto path =
        WriteFile("implicit.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                 "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                                 "sample_resource(0)_sampler(0) r0, v0.xyxx\n"
                                 "sample_c_resource(0)_sampler(1) r1, v0, r0.x\nadd o0, r0, r1\nendmain\nend\n");
    const std::string interpolation = "s_load_dwordx8 s[12:19], s[2:3], 0x00\n"
                                      "v_interp_p1_f32 v2, v0, attr0.x\nv_interp_p2_f32 v2, v1, attr0.x\n"
                                      "v_interp_p1_f32 v0, v0, attr0.y\nv_interp_p2_f32 v0, v1, attr0.y\n"
                                      "v_mov_b32 v3, v2\nv_mov_b32 v4, v0\ns_waitcnt lgkmcnt(0)\n";
    const std::string compareAddress = "v_mov_b32 v1, v2\nv_mov_b32 v2, v0\ns_waitcnt vmcnt(0)\nv_mov_b32 v0, v3\n";
    // The colour goes out on the live lanes only: the valid-mask bit takes
    // EXEC for the pixels written.
    const std::string result = "s_waitcnt vmcnt(0)\nv_add_f32 v0, v6, v10\nv_add_f32 v1, v3, v7\n"
                               "v_add_f32 v2, v4, v8\nv_add_f32 v3, v5, v9\ns_and_b64 exec, exec, s[20:21]\n"
                               "v_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n"
                               "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n";
    ExpectListing("oldest", path, {"1"},
                  "s_mov_b64 s[20:21], exec\ns_wqm_b64 exec, exec\ns_mov_b32 m0, s12\n" + interpolation +
                      "image_sample v[3:6], v[3:6], s[12:19], s[4:7] dmask:0xf\n" + compareAddress +
                      "image_sample_c v[7:10], v[0:3], s[12:19], s[8:11] dmask:0xf\n" + result);
    ExpectListing("newest", path, {"7"},
                  "s_mov_b64 s[20:21], exec\ns_wqm_b64 exec, exec\ns_mov_b32 m0, s12\n" + interpolation +
                      "image_sample v[3:6], v3, s[12:19], s[4:7] dmask:0xf\n" + compareAddress +
                      "image_sample_c v[7:10], v[0:1], s[12:19], s[8:11] dmask:0xf\n" + result);
    // Every generation compiles it.
    for (const char* family : {"2", "3", "4", "5", "6"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_NE(Instructions(tool).find("s_wqm_b64 exec, exec\n"), std::string::npos) << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// Gathers at level 0 (plain and with a comparison value) and at an explicit
// level: each enables the one component it gathers and returns it from four
// texels into four registers (the listing names the destination by its
// first register, as the enable counts one component).
TEST(ScCompile, GathersReturnFourTexelsOfOneComponent) {
    const auto path = WriteFile("gather.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                             "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw("
                                             "float)\nfetch4_resource(0)_sampler(0) r0, v0\n"
                                             "fetch4c_resource(0)_sampler(1) r1, v0, v0.z\n"
                                             "fetch4_l_resource(0)_sampler(0) r2, v0, v0.w\nadd r0, r0, r1\n"
                                             "add o0, r0, r2\nendmain\nend\n");
    ExpectListing("gathers", path, {"7"},
                  "s_mov_b32 m0, s12\ns_load_dwordx8 s[12:19], s[2:3], 0x00\nv_interp_p1_f32 v2, v0, attr0.x\n"
                  "v_interp_p2_f32 v2, v1, attr0.x\nv_interp_p1_f32 v3, v0, attr0.y\n"
                  "v_interp_p2_f32 v3, v1, attr0.y\nv_mov_b32 v4, v2\nv_mov_b32 v5, v3\ns_waitcnt lgkmcnt(0)\n"
                  "image_gather4_lz v4, v4, s[12:19], s[4:7]\nv_interp_p1_f32 v8, v0, attr0.z\n"
                  "v_interp_p2_f32 v8, v1, attr0.z\nv_mov_b32 v9, v2\nv_mov_b32 v10, v3\n"
                  "image_gather4_c_lz v8, v[8:9], s[12:19], s[8:11]\nv_interp_p1_f32 v0, v0, attr0.w\n"
                  "v_interp_p2_f32 v0, v1, attr0.w\nv_mov_b32 v1, v3\nv_swap_b32 v2, v0\n"
                  "image_gather4_l v0, v0, s[12:19], s[4:7]\ns_waitcnt vmcnt(1)\nv_add_f32 v7, v7, v11\n"
                  "v_add_f32 v4, v4, v8\nv_add_f32 v5, v5, v9\nv_add_f32 v6, v6, v10\ns_waitcnt vmcnt(0)\n"
                  "v_add_f32 v3, v7, v3\nv_add_f32 v0, v4, v0\nv_add_f32 v1, v5, v1\nv_add_f32 v2, v6, v2\n"
                  "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
                  "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n");
}

// Offsets operands: six bits of u, v and w packed into the first address
// dword (constant offsets pack to one constant, 0x33e01 for 1, -2 and 3),
// and the offset forms of the comparison sample and the gather.
TEST(ScCompile, OffsetsLeadTheAddress) {
    const auto path = WriteFile("offsets.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                              "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw("
                                              "float)\ndcl_literal l0, 1, -2, 3, 0\n"
                                              "sample_c_lz_po_resource(0)_sampler(0) r0, v0, v0.z, l0\n"
                                              "fetch4po_resource(0)_sampler(0) r1, v0, l0\nadd o0, r0, r1\n"
                                              "endmain\nend\n");
    ExpectListing("offsets", path, {"7"},
                  "s_mov_b32 m0, s16\ns_nop 0x0000\nv_interp_p1_f32 v2, v0, attr0.x\nv_interp_p1_f32 v3, v0, attr0.y\n"
                  "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v2, v1, attr0.x\nv_interp_p2_f32 v3, v1, attr0.y\n"
                  "v_interp_p2_f32 v0, v1, attr0.z\nv_mov_b32 v4, 0x00033e01\nv_mov_b32 v5, v0\nv_mov_b32 v6, v2\n"
                  "v_mov_b32 v7, v3\nv_mov_b32 v0, 0x00033e01\nv_mov_b32 v1, v2\nv_mov_b32 v2, v3\n"
                  "image_sample_c_lz_o v[3:6], v[4:6], s[4:11], s[12:15] dmask:0xf\n"
                  "image_gather4_lz_o v7, v[0:1], s[4:11], s[12:15]\ns_waitcnt vmcnt(0)\nv_add_f32 v0, v6, v10\n"
                  "v_add_f32 v1, v3, v7\nv_add_f32 v2, v4, v8\nv_add_f32 v3, v5, v9\n"
                  "v_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n"
                  "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n");
}

// A texel of a typed buffer is a buffer load of the element the index
// selects, in the format the descriptor gives.
TEST(ScCompile, BufferTexelsAreIndexedBufferLoads) {
    const auto path = WriteFile("buffer.il", "il_ps_2_0\ndcl_input_generic_interp(constant) v0\ndcl_output_generic o0\n"
                                             "dcl_resource_id(3)_type(buffer)_fmtx(float)_fmty(float)_fmtz(float)_"
                                             "fmtw(float)\nftoi r0, v0\nload_resource(3) r1, r0.y\nmov o0, r1\n"
                                             "endmain\nend\n");
    const std::string load = "v_cvt_i32_f32 v0, v0\nbuffer_load_format_xyzw v[0:3], v0, s[4:7], 0 idxen\n"
                             "s_waitcnt vmcnt(0)\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
                             "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n";
    ExpectListing("oldest", path, {"1"}, "s_mov_b32 m0, s8\nv_interp_mov_f32 v0, p0, attr0.y\n" + load);
    ExpectListing("newest", path, {"7"}, "s_mov_b32 m0, s8\ns_nop 0x0000\nv_interp_mov_f32 v0, p0, attr0.y\n" + load);
}

// The interpolated colour times 2 plus 0.5 is one multiply-add per channel;
// with the fusing pattern switched off the multiplies and adds stay.
TEST(ScCompile, AMultiplyFeedingAnAddIsFusedUnlessItsPatternIsOff) {
    const auto path = WriteFile("mad.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                          "dcl_literal l0, 0x40000000, 0x3F000000, 0, 0\nmul r0, v0, l0.x\n"
                                          "add r0, r0, l0.y\nmov o0, r0\nendmain\nend\n");
    // Each channel is interpolated right before the multiply that reads it
    // (w's first: the order of the multiplies).
    const std::string entry = "s_mov_b32 m0, s2\ns_nop 0x0000\n";
    ExpectListing(
        "fused", path, {"7"},
        entry + "v_interp_p1_f32 v2, v0, attr0.w\nv_interp_p2_f32 v2, v1, attr0.w\nv_mad_legacy_f32 v2, v2, 2.0, 0.5\n"
                "v_interp_p1_f32 v3, v0, attr0.x\nv_interp_p2_f32 v3, v1, attr0.x\nv_mad_legacy_f32 v3, v3, 2.0, 0.5\n"
                "v_interp_p1_f32 v4, v0, attr0.y\nv_interp_p2_f32 v4, v1, attr0.y\nv_mad_legacy_f32 v4, v4, 2.0, 0.5\n"
                "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\nv_mad_legacy_f32 v0, v0, 2.0, 0.5\n"
                "v_cvt_pkrtz_f16_f32 v1, v3, v4\nv_cvt_pkrtz_f16_f32 v0, v0, v2\n"
                "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n");
    ExpectListing("pattern off", path, {"7"},
                  entry +
                      "v_interp_p1_f32 v2, v0, attr0.w\nv_interp_p2_f32 v2, v1, attr0.w\nv_mul_legacy_f32 v2, 2.0, v2\n"
                      "v_interp_p1_f32 v3, v0, attr0.x\nv_interp_p2_f32 v3, v1, attr0.x\nv_mul_legacy_f32 v3, 2.0, v3\n"
                      "v_interp_p1_f32 v4, v0, attr0.y\nv_interp_p2_f32 v4, v1, attr0.y\nv_mul_legacy_f32 v4, 2.0, v4\n"
                      "v_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\nv_mul_legacy_f32 v0, 2.0, v0\n"
                      "v_add_f32 v1, 0.5, v2\nv_add_f32 v2, 0.5, v3\nv_add_f32 v3, 0.5, v4\nv_add_f32 v0, 0.5, v0\n"
                      "v_cvt_pkrtz_f16_f32 v2, v2, v3\nv_cvt_pkrtz_f16_f32 v0, v0, v1\n"
                      "exp mrt0, v2, v2, v0, v0 done compr vm\ns_endpgm\n",
                  {"--pattern-off", "PatternMulAddToMadF"});
}

// The counters show which patterns did the work: the four multiplies fused
// by one pattern; switched off, it is listed as such and applies nothing.
TEST(ScCompile, PatternCountsNameThePatternsThatRewroteTheShader) {
    const auto path =
        WriteFile("mad-counts.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                   "dcl_literal l0, 0x40000000, 0x3F000000, 0, 0\nmul r0, v0, l0.x\n"
                                   "add r0, r0, l0.y\nmov o0, r0\nendmain\nend\n");
    const auto countsOf = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--family", "7", "--pattern-counts"});
        args.push_back(path.string());
        valtor::test::ChildProgram tool("sccompile", args);
        Instructions(tool);
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << tool.Errors();
        return tool.Errors();
    };
    const std::string on = countsOf({});
    ASSERT_EQ(on.rfind("peephole:\n", 0), 0u) << on;
    const size_t line = on.find(" PatternMulAddToMadF: tried ");
    ASSERT_NE(line, std::string::npos) << on;
    EXPECT_NE(on.find(", applied 4, rejected 0,", line), std::string::npos) << on;
    EXPECT_NE(on.find("\nrewrites "), std::string::npos) << on;
    const std::string off = countsOf({"--pattern-off", "PatternMulAddToMadF"});
    EXPECT_NE(off.find(" PatternMulAddToMadF: tried 0, matched 0, applied 0, rejected 0, negative gain 0, disabled\n"),
              std::string::npos)
        << off;
}

// A repeated expression is computed once (the second product is the first,
// and x * y is y * x) and an expression the loop does not change leaves the
// loop: (x * y, y * x, z * w, w * z) twice is one product per pair and a
// multiply-add, and 2x + y is computed before the loop, whose body only adds.
TEST(ScCompile, RepeatedAndLoopInvariantExpressionsAreComputedOnce) {
    const auto path =
        WriteFile("repeated.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                 "def i0, 4, 0, 1, 0\ndcl_literal l0, 0x3F800000, 0x40000000, 0, 0\n"
                                 "mul r1, v0, v0.yxwz\nmul r2, v0, v0.yxwz\nadd r3, r1, r2\nmov r0, l0.z\nloop i0\n"
                                 "mul r4, v0.xxxx, l0.y\nadd r4, r4, v0.y\nadd r0, r0, r4\nendloop\nadd o0, r0, r3\n"
                                 "endmain\nend\n");
    ExpectListing("repeated and invariant", path, {"7"},
                  "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_p1_f32 v2, v0, attr0.z\n"
                  "v_interp_p2_f32 v2, v1, attr0.z\nv_interp_p1_f32 v3, v0, attr0.w\n"
                  "v_interp_p2_f32 v3, v1, attr0.w\nv_mul_legacy_f32 v4, v3, v2\n"
                  "v_interp_p1_f32 v5, v0, attr0.x\nv_interp_p2_f32 v5, v1, attr0.x\n"
                  "v_interp_p1_f32 v0, v0, attr0.y\nv_interp_p2_f32 v0, v1, attr0.y\n"
                  "v_mul_legacy_f32 v1, v5, v0\nv_mad_legacy_f32 v2, v3, v2, v4\n"
                  "v_mad_legacy_f32 v1, v5, v0, v1\nv_mad_legacy_f32 v0, v5, 2.0, v0\nv_mov_b32 v3, 4\n"
                  "v_mov_b32 v4, 0\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\n"
                  "v_readfirstlane_b32 s0, v3\ns_cmp_eq_i32 s0, 0\ns_cbranch_scc0 label_001C\n"
                  "s_branch label_001F\nv_add_f32 v4, v4, v0\nv_add_u32 v3, -1, v3\ns_branch label_0018\n"
                  "v_add_f32 v0, v4, v2\nv_add_f32 v1, v4, v1\nv_cvt_pkrtz_f16_f32 v1, v1, v1\n"
                  "v_cvt_pkrtz_f16_f32 v0, v0, v0\nexp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n");
}

// An if on whether two compares agree: each compare's lane mask is no longer
// turned into 0 or -1 per lane and compared; the two masks are joined by one
// exclusive NOR. With that pattern off, the selects and the integer compare
// stay; a compare result tested for false is the NOT of its mask.
TEST(ScCompile, ComparesOfCompareResultsAreLaneMaskOperations) {
    const char* const head = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nlt r1, v0.x, l0.y\n";
    const char* const tail = "if_logicalnz r2.x\nmov r0, l0\nelse\nmov r0, l0.y\nendif\nmov o0, r0\nendmain\nend\n";
    const auto agree = WriteFile("agree.il", std::string(head) + "lt r3, v0.y, l0.y\nieq r2, r1.x, r3.x\n" + tail);
    // The z and w channels are one value in each arm: one register holds both.
    const std::string arms = "s_and_saveexec_b64 s[0:1], vcc\nv_mov_b32 v0, 1.0\ns_cbranch_execz label_%1\n"
                             "v_mov_b32 v1, 0\ns_andn2_b64 exec, s[0:1], exec\n"
                             "v_mov_b32 v0, 0x41000000\ns_cbranch_execz label_%2\nv_mov_b32 v1, 0x41000000\n"
                             "s_mov_b64 exec, s[0:1]\nv_mov_b32 v2, 0x41000000\n"
                             "v_cvt_pkrtz_f16_f32 v0, v0, v2\nv_cvt_pkrtz_f16_f32 v1, v1, v1\n"
                             "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n";
    const auto labels = [&](const char* first, const char* second) {
        std::string text = arms;
        text.replace(text.find("%1"), 2, first);
        text.replace(text.find("%2"), 2, second);
        return text;
    };
    ExpectListing("masks joined", agree, {"7", "1"},
                  "s_mov_b32 s0, 0x41000000\nv_cmp_lt_f32 s[2:3], v0, s0\nv_cmp_lt_f32 vcc, v1, s0\n"
                  "s_xnor_b64 vcc, s[2:3], vcc\n" +
                      labels("000B", "0011"));
    ExpectListing("pattern off", agree, {"7"},
                  "s_mov_b32 s0, 0x41000000\nv_cmp_lt_f32 s[2:3], v0, s0\nv_cmp_lt_f32 vcc, v1, s0\n"
                  "v_cndmask_b32 v0, 0, -1, s[2:3]\nv_cndmask_b32 v1, 0, -1, vcc\ns_mov_b64 s[0:1], exec\n"
                  "v_cmpx_eq_i32 exec, v0, v1\nv_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\n"
                  "s_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v0, 0x41000000\ns_cbranch_execz label_0015\n"
                  "v_mov_b32 v1, 0x41000000\ns_mov_b64 exec, s[0:1]\nv_mov_b32 v2, 0x41000000\n"
                  "v_cvt_pkrtz_f16_f32 v0, v0, v2\nv_cvt_pkrtz_f16_f32 v1, v1, v1\n"
                  "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n",
                  {"--pattern-off", "PatternCndmaskCndmaskCmpToLogical"});
    const auto isFalse = WriteFile("false.il", std::string(head) + "ieq r2, r1.x, l0.z\n" + tail);
    const std::string listing = [&] {
        valtor::test::ChildProgram tool("sccompile", {isFalse.string()});
        std::string text = Instructions(tool);
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << tool.Errors();
        return text;
    }();
    EXPECT_EQ(listing.substr(0, listing.find("s_and_saveexec")),
              "s_mov_b32 s0, 0x41000000\nv_cmp_lt_f32 vcc, v0, s0\ns_not_b64 vcc, vcc\n");
}

// A pattern switched off must be one the compiler has.
TEST(ScCompile, SwitchingOffAnUnknownPatternIsAUsageError) {
    const auto path = WriteFile("colour-off.il", kConstantColour);
    for (const char* name : {"PatternNoSuchThing", "841"}) {
        valtor::test::ChildProgram tool("sccompile", {"--pattern-off", name, path.string()});
        EXPECT_EQ(tool.WaitExit(kWaitMs), 64) << name;
        EXPECT_NE(tool.Errors().find("no peephole pattern"), std::string::npos) << name;
    }
    valtor::test::ChildProgram last("sccompile", {"--pattern-off", "840", path.string()});
    EXPECT_EQ(last.WaitExit(kWaitMs), 0) << last.Errors();
}

// The if's arm moves into r0 what it holds already: the arm is left empty,
// and its compare, the saving and narrowing of EXEC and the restore, which
// nothing reads, go with it.
TEST(ScCompile, AnIfWhoseArmBecameEmptyLeavesNoCode) {
    const auto path =
        WriteFile("empty-if.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                 "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\nlt r1, v0.x, l0.y\n"
                                 "if_logicalnz r1.x\nmov r0, l0\nendif\nmov o0, r0\nendmain\nend\n");
    ExpectListing("empty if", path, {"7", "1"},
                  "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0x41000000\nv_mov_b32 v2, 0\nv_cvt_pkrtz_f16_f32 v0, v0, v1\n"
                  "v_cvt_pkrtz_f16_f32 v1, v2, v2\nexp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\n");
}

// Every generation compiles the same shader; the oldest three export
// through their own pack instruction and export encoding.
TEST(ScCompile, EveryGenerationCompilesThePixelShader) {
    const auto path = WriteFile("colour.il", kConstantColour);
    for (int family = 1; family <= 7; ++family) {
        valtor::test::ChildProgram tool("sccompile", {"--family", std::to_string(family), "--words", path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        std::string words;
        for (std::string line = tool.NextLine("", kWaitMs); !line.empty(); line = tool.NextLine("", kWaitMs))
            words += line + " ";
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
        const bool oldest = family <= 3;
        EXPECT_EQ(words,
                  std::string("7e0002f2 7e020280 ") +
                      (oldest ? "5e040300 5e000101 f8001c0f " : "d2960002 00020300 d2960000 00020101 c4001c0f ") +
                      "00000002 bf810000 ")
            << family;
    }
}

// A path that names no file, or a folder (it opens, its read fails), is a
// usage error.
TEST(ScCompile, MissingFileIsAUsageError) {
    const char* const paths[] = {"/nonexistent/shader.il", "/"};
    for (const char* path : paths) {
        valtor::test::ChildProgram tool("sccompile", {path});
        EXPECT_EQ(tool.WaitExit(kWaitMs), 64) << path;
        EXPECT_NE(tool.Errors().find("cannot read"), std::string::npos) << path;
    }
}

// A geometry shader whose stage runs alone: each output write goes to the
// ring the copy shader reads (channel i of slot L of vertex k at 4k + 4V(4L
// + i) of the lane's area, V the declared maximum of 2, the wave's offset in
// s2), each emit and the end are messages with the wave's id in M0. The copy
// shader behind the program reads a vertex's slots 256V(4L + i) apart and
// exports the position and the parameter. The ring's writes on the oldest
// generation wait for each store's data before the register is written again.
TEST(ScCompile, GeometryShaderWritesTheRingAndItsCopyShaderExportsTheVertices) {
    const auto path = WriteFile("geometry.il", "il_gs_2_0\n"
                                               "dcl_input_primitive_point\n"
                                               "dcl_output_topology_point_list\n"
                                               "dcl_max_output_vertex_count(2)\n"
                                               "dcl_output_position o0\n"
                                               "dcl_output_generic o1\n"
                                               "dcl_literal l0, 0x3F800000, 0x40000000, 0, 0\n"
                                               "mov o0, vicp[0][0]\n"
                                               "mov o1.xy__, l0\n"
                                               "emit\n"
                                               "emit\n"
                                               "endmain\n"
                                               "end\n");
    // The copy shader, after its load of the ring's read view (dword 32 of
    // the table: the oldest generation counts the offset in dwords).
    const std::string copyShader = "v_mul_i32_i24 v0, 4, v0\n"
                                   "s_waitcnt lgkmcnt(0)\n"
                                   "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
                                   "buffer_load_dword v2, v0, s[4:7], 0 offen offset:512 glc slc\n"
                                   "buffer_load_dword v3, v0, s[4:7], 0 offen offset:1024 glc slc\n"
                                   "buffer_load_dword v4, v0, s[4:7], 0 offen offset:1536 glc slc\n"
                                   "buffer_load_dword v5, v0, s[4:7], 0 offen offset:2048 glc slc\n"
                                   "buffer_load_dword v6, v0, s[4:7], 0 offen offset:2560 glc slc\n"
                                   "s_waitcnt vmcnt(0)\n"
                                   "exp pos0, v1, v2, v3, v4 done\n"
                                   "exp param0, v5, v6, off, off\n"
                                   "s_endpgm\n";
    ExpectListing("geometry, oldest", path, {"1"},
                  "s_mov_b32 s4, s0\n"
                  "s_mov_b32 s5, s1\n"
                  "s_mov_b32 m0, s3\n"
                  "s_load_dwordx4 s[8:11], s[4:5], 0x10\n"
                  "s_load_dwordx4 s[4:7], s[4:5], 0x0c\n"
                  "v_lshlrev_b32 v0, 2, v0\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
                  "v_mov_b32 v2, 0\n"
                  "buffer_load_dword v3, v0, s[4:7], 0 offen offset:256 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v1, v2, s[8:11], s2 offen glc slc\n"
                  "s_waitcnt expcnt(0)\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen offset:512 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v3, v2, s[8:11], s2 offen offset:8 glc slc\n"
                  "buffer_load_dword v0, v0, s[4:7], 0 offen offset:768 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v1, v2, s[8:11], s2 offen offset:16 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:24 glc slc\n"
                  "s_waitcnt expcnt(0)\n"
                  "v_mov_b32 v0, 1.0\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:32 glc slc\n"
                  "s_waitcnt expcnt(0)\n"
                  "v_mov_b32 v0, 2.0\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:40 glc slc\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\n"
                  "s_sendmsg sendmsg(MSG_GS_DONE, GS_OP_NOP)\n"
                  "s_endpgm\n"
                  "s_load_dwordx4 s[4:7], s[0:1], 0x20\n" +
                      copyShader);
    ExpectListing("geometry, Ardo31", path, {"6"},
                  "s_mov_b32 s4, s0\n"
                  "s_mov_b32 s5, s1\n"
                  "s_mov_b32 m0, s3\n"
                  "s_load_dwordx4 s[8:11], s[4:5], 0x40\n"
                  "s_load_dwordx4 s[4:7], s[4:5], 0x30\n"
                  "v_lshlrev_b32 v0, 2, v0\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
                  "v_mov_b32 v2, 0\n"
                  "buffer_load_dword v3, v0, s[4:7], 0 offen offset:256 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v1, v2, s[8:11], s2 offen glc slc\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen offset:512 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v3, v2, s[8:11], s2 offen offset:8 glc slc\n"
                  "buffer_load_dword v0, v0, s[4:7], 0 offen offset:768 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v1, v2, s[8:11], s2 offen offset:16 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:24 glc slc\n"
                  "v_mov_b32 v0, 1.0\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:32 glc slc\n"
                  "v_mov_b32 v0, 2.0\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:40 glc slc\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\n"
                  "s_sendmsg sendmsg(MSG_GS_DONE, GS_OP_NOP)\n"
                  "s_endpgm\n"
                  "s_load_dwordx4 s[4:7], s[0:1], 0x80\n" +
                      copyShader);
}

// Vertices of two streams: stream 0's position goes to its ring (dword 16
// of the table), stream 1's parameter to stream 1's (dword 20), each at its
// own first vertex, and each emit names its stream. The copy shader takes
// the wave's stream from the stream-output configuration after the user
// data (s2, bits 24 up); the waves of stream 1, which the rasteriser does
// not take, branch to the end (the copy shader's last word, whose place
// differs by generation: the listing leaves the label out); stream 0's
// vertex has the position and the default parameter.
TEST(ScCompile, GeometryShaderOfTwoStreamsRasterisesStreamZero) {
    const auto path = WriteFile("streams.il", "il_gs_2_0\n"
                                              "dcl_input_primitive_point\n"
                                              "dcl_output_topology_point_list\n"
                                              "dcl_max_output_vertex_count(2)\n"
                                              "dcl_output_position o0\n"
                                              "dcl_output_generic o1\n"
                                              "dcl_literal l0, 0x3F800000, 0x40000000, 0, 0\n"
                                              "mov o0, vicp[0][0]\n"
                                              "emit_stream 0\n"
                                              "mov o1.xy__, l0\n"
                                              "emit_stream 1\n"
                                              "endmain\n"
                                              "end\n");
    auto copyShader = [](const char* end) {
        return std::string("v_mul_i32_i24 v0, 4, v0\n"
                           "s_lshr_b32 s8, s2, 24\n"
                           "s_waitcnt lgkmcnt(0)\n"
                           "s_cmpk_eq_u32 s8, 0x0000\n"
                           "s_cbranch_scc0 ") +
               end +
               "\n"
               "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
               "buffer_load_dword v2, v0, s[4:7], 0 offen offset:512 glc slc\n"
               "buffer_load_dword v3, v0, s[4:7], 0 offen offset:1024 glc slc\n"
               "buffer_load_dword v4, v0, s[4:7], 0 offen offset:1536 glc slc\n"
               "v_mov_b32 v5, 0\n"
               "v_mov_b32 v6, 1.0\n"
               "s_waitcnt vmcnt(0)\n"
               "exp pos0, v1, v2, v3, v4 done\n"
               "exp param0, v6, v6, v6, v6\n"
               "s_endpgm\n";
    };
    ExpectListing("two streams, oldest", path, {"1"},
                  "s_mov_b32 s4, s0\n"
                  "s_mov_b32 s5, s1\n"
                  "s_mov_b32 m0, s3\n"
                  "s_load_dwordx4 s[8:11], s[4:5], 0x14\n"
                  "s_load_dwordx4 s[12:15], s[4:5], 0x10\n"
                  "s_load_dwordx4 s[4:7], s[4:5], 0x0c\n"
                  "v_lshlrev_b32 v0, 2, v0\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
                  "v_mov_b32 v2, 0\n"
                  "buffer_load_dword v3, v0, s[4:7], 0 offen offset:256 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v1, v2, s[12:15], s2 offen glc slc\n"
                  "s_waitcnt expcnt(0)\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen offset:512 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v3, v2, s[12:15], s2 offen offset:8 glc slc\n"
                  "buffer_load_dword v0, v0, s[4:7], 0 offen offset:768 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v1, v2, s[12:15], s2 offen offset:16 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v0, v2, s[12:15], s2 offen offset:24 glc slc\n"
                  "s_waitcnt expcnt(0)\n"
                  "v_mov_b32 v0, 1.0\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:32 glc slc\n"
                  "s_waitcnt expcnt(0)\n"
                  "v_mov_b32 v0, 2.0\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:40 glc slc\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 1)\n"
                  "s_sendmsg sendmsg(MSG_GS_DONE, GS_OP_NOP)\n"
                  "s_endpgm\n"
                  "s_load_dwordx4 s[4:7], s[0:1], 0x20\n" +
                      copyShader("label_003F"));
    ExpectListing("two streams, Ardo31", path, {"6"},
                  "s_mov_b32 s4, s0\n"
                  "s_mov_b32 s5, s1\n"
                  "s_mov_b32 m0, s3\n"
                  "s_load_dwordx4 s[8:11], s[4:5], 0x50\n"
                  "s_load_dwordx4 s[12:15], s[4:5], 0x40\n"
                  "s_load_dwordx4 s[4:7], s[4:5], 0x30\n"
                  "v_lshlrev_b32 v0, 2, v0\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
                  "v_mov_b32 v2, 0\n"
                  "buffer_load_dword v3, v0, s[4:7], 0 offen offset:256 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v1, v2, s[12:15], s2 offen glc slc\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen offset:512 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v3, v2, s[12:15], s2 offen offset:8 glc slc\n"
                  "buffer_load_dword v0, v0, s[4:7], 0 offen offset:768 glc slc\n"
                  "s_waitcnt vmcnt(2)\n"
                  "buffer_store_dword v1, v2, s[12:15], s2 offen offset:16 glc slc\n"
                  "s_waitcnt vmcnt(1)\n"
                  "buffer_store_dword v0, v2, s[12:15], s2 offen offset:24 glc slc\n"
                  "v_mov_b32 v0, 1.0\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:32 glc slc\n"
                  "v_mov_b32 v0, 2.0\n"
                  "buffer_store_dword v0, v2, s[8:11], s2 offen offset:40 glc slc\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 1)\n"
                  "s_sendmsg sendmsg(MSG_GS_DONE, GS_OP_NOP)\n"
                  "s_endpgm\n"
                  "s_load_dwordx4 s[4:7], s[0:1], 0x80\n" +
                      copyShader("label_0040"));
}

// A vertex shader that feeds a geometry stage writes each output's channels
// to the geometry stage's input ring: channel i of slot L at dword 4L + i of
// the vertex (the descriptor, dword 8 of the table, spreads the lanes), the
// wave's offset in the ring in the register after the user data.
TEST(ScCompile, ExportStageVertexShaderWritesTheGeometryRing) {
    const auto path = WriteFile("export.il", "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\n"
                                             "dcl_output_generic o1\nmov o0, v0\nmov o1.xy__, v0\nendmain\nend\n");
    const std::string before = "v_mov_b32 v0, v4\n"
                               "v_mov_b32 v1, v5\n"
                               "v_mov_b32 v2, v6\n"
                               "v_mov_b32 v3, v7\n";
    const std::string stores = "s_waitcnt lgkmcnt(0)\n"
                               "buffer_store_dword v0, v0, s[0:3], s14 glc slc\n"
                               "buffer_store_dword v1, v0, s[0:3], s14 offset:4 glc slc\n"
                               "buffer_store_dword v2, v0, s[0:3], s14 offset:8 glc slc\n"
                               "buffer_store_dword v3, v0, s[0:3], s14 offset:12 glc slc\n"
                               "buffer_store_dword v0, v0, s[0:3], s14 offset:16 glc slc\n"
                               "buffer_store_dword v1, v0, s[0:3], s14 offset:20 glc slc\n"
                               "s_endpgm\n";
    ExpectListing("export stage, oldest", path, {"1"}, before + "s_load_dwordx4 s[0:3], s[12:13], 0x08\n" + stores,
                  {"--export-stage"});
    ExpectListing("export stage, Ardo31", path, {"6"}, before + "s_load_dwordx4 s[0:3], s[12:13], 0x20\n" + stores,
                  {"--export-stage"});
}

// With four vertices a slot takes 4096 bytes of the copy shader's reads: the
// second slot's first channel lies past the 12-bit offset field, so the copy
// shader puts the part above it in s8 (after the wait states a scalar write
// needs before a buffer access reads it). The constant channels are moved
// into registers for the ring's stores.
TEST(ScCompile, CopyShaderReadsPastTheOffsetFieldThroughAScalarOffset) {
    const auto path = WriteFile("geometry4.il", "il_gs_2_0\n"
                                                "dcl_input_primitive_point\n"
                                                "dcl_output_topology_point_list\n"
                                                "dcl_max_output_vertex_count(4)\n"
                                                "dcl_output_position o0\n"
                                                "dcl_output_generic o1\n"
                                                "dcl_literal l0, 0x3F800000, 0x40000000, 0, 0x3F800000\n"
                                                "mov o0, l0\n"
                                                "mov o1.x___, l0\n"
                                                "emit\n"
                                                "endmain\n"
                                                "end\n");
    ExpectListing("geometry, four vertices", path, {"6"},
                  "s_mov_b32 s4, s0\n"
                  "s_mov_b32 s5, s1\n"
                  "s_mov_b32 m0, s3\n"
                  "s_load_dwordx4 s[4:7], s[4:5], 0x40\n"
                  "v_mov_b32 v0, 0\n"
                  "v_mov_b32 v1, 1.0\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "buffer_store_dword v1, v0, s[4:7], s2 offen glc slc\n"
                  "v_mov_b32 v2, 2.0\n"
                  "buffer_store_dword v2, v0, s[4:7], s2 offen offset:16 glc slc\n"
                  "buffer_store_dword v0, v0, s[4:7], s2 offen offset:32 glc slc\n"
                  "buffer_store_dword v1, v0, s[4:7], s2 offen offset:48 glc slc\n"
                  "buffer_store_dword v1, v0, s[4:7], s2 offen offset:64 glc slc\n"
                  "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\n"
                  "s_sendmsg sendmsg(MSG_GS_DONE, GS_OP_NOP)\n"
                  "s_endpgm\n"
                  "s_load_dwordx4 s[4:7], s[0:1], 0x80\n"
                  "v_mul_i32_i24 v0, 4, v0\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
                  "buffer_load_dword v2, v0, s[4:7], 0 offen offset:1024 glc slc\n"
                  "buffer_load_dword v3, v0, s[4:7], 0 offen offset:2048 glc slc\n"
                  "buffer_load_dword v4, v0, s[4:7], 0 offen offset:3072 glc slc\n"
                  "s_mov_b32 s8, 0x00001000\n"
                  "s_nop 0x0003\n"
                  "buffer_load_dword v5, v0, s[4:7], s8 offen glc slc\n"
                  "s_waitcnt vmcnt(0)\n"
                  "exp pos0, v1, v2, v3, v4 done\n"
                  "exp param0, v5, off, off, off\n"
                  "s_endpgm\n");
}

} // namespace

// Stream output of a vertex shader running as the hardware vertex stage:
// after the user data the wave receives the stream-output configuration
// (s8, its lane count in bits 16-22), its first record (s9) and each
// declared buffer's offset in dwords (s10 on). Each streamed output's
// declared components go, in component order, to its buffer at the lane's
// record (the first record plus the lane's index) and the declared offset;
// lanes past the lane count take an index past the last record the stride
// allows (all 32 bits where the family's buffers count records), so their
// stores write nothing. Two outputs to one buffer share its descriptor and
// the lanes' indices.
TEST(ScCompile, StreamOutputStoresTheDeclaredComponents) {
    const auto path = WriteFile("streamout.il", "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\n"
                                                "dcl_output_generic o1\nmov o0, v0\nmov o1, v0.yxzw\nendmain\nend\n");
    const auto listing = [](const char* add, const char* pastTheEnd) {
        return std::string("v_mov_b32 v0, v4\n"
                           "v_mov_b32 v1, v5\n"
                           "v_mov_b32 v2, v6\n"
                           "v_mov_b32 v3, v7\n"
                           "s_bfe_u32 s0, s8, 0x00070010\n"
                           "v_mbcnt_lo_u32_b32 v4, -1, 0\n"
                           "v_mbcnt_hi_u32_b32 v4, -1, v4\n"
                           "v_cmp_lt_u32 s[0:1], v4, s0\n"
                           "s_lshl_b32 s2, s10, 2\n"
                           "s_load_dwordx4 s[4:7], s[6:7], 0x00\n"
                           "exp pos0, v0, v1, v2, v3 done\n") +
               add + " v4, s[10:11], s9, v4\n" + "v_mov_b32 v5, " + pastTheEnd +
               "\n"
               "v_cndmask_b32 v4, v5, v4, s[0:1]\n"
               "exp param0, v1, v0, v2, v3\n"
               "s_waitcnt lgkmcnt(0)\n"
               "tbuffer_store_format_xy v[1:2], v4, s[4:7], s2 idxen offset:16 glc slc "
               "format:[BUF_DATA_FORMAT_32_32,BUF_NUM_FORMAT_FLOAT]\n"
               "tbuffer_store_format_xyzw v[0:3], v4, s[4:7], s2 idxen glc slc "
               "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
               "s_endpgm\n";
    };
    // o0 whole at dword 0 of buffer 0's 8-dword records, o1's x and z at
    // dword 4.
    const std::vector<std::string> options = {"--stream-out", "0:0:15:8,0:4:5"};
    ExpectListing("stream output, families counting records", path, {"1", "2", "3"}, listing("v_add_i32", "0xffffffc0"),
                  options);
    ExpectListing("stream output, families counting bytes", path, {"4", "5", "6"}, listing("v_add_u32", "0x07ffffc0"),
                  options);

    // An output not streamed ("-"), one whose declared components it does
    // not write (o1 writes x and y, z and w are declared): no store; the
    // buffer still gets its offset register (s10), and buffer 2's follows.
    const auto partial = WriteFile("streamout2.il", "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\n"
                                                    "dcl_output_generic o1\ndcl_output_generic o2\nmov o0, v0\n"
                                                    "mov o1.xy__, v0\nmov o2, v0.wzyx\nendmain\nend\n");
    ExpectListing("stream output of one output", partial, {"2"},
                  "v_mov_b32 v0, v4\n"
                  "v_mov_b32 v1, v5\n"
                  "v_mov_b32 v2, v6\n"
                  "v_mov_b32 v3, v7\n"
                  "s_bfe_u32 s0, s8, 0x00070010\n"
                  "v_mbcnt_lo_u32_b32 v4, -1, 0\n"
                  "v_mbcnt_hi_u32_b32 v4, -1, v4\n"
                  "v_cmp_lt_u32 s[0:1], v4, s0\n"
                  "s_lshl_b32 s2, s11, 2\n"
                  "s_load_dwordx4 s[4:7], s[6:7], 0x08\n"
                  "exp pos0, v0, v1, v2, v3 done\n"
                  "v_add_i32 v4, s[10:11], s9, v4\n"
                  "v_mov_b32 v5, 0xffffffc0\n"
                  "v_cndmask_b32 v4, v5, v4, s[0:1]\n"
                  "exp param0, v0, v1, off, off\n"
                  "exp param1, v3, v2, v1, v0\n"
                  "v_mov_b32 v7, v3\n"
                  "v_mov_b32 v8, v2\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "tbuffer_store_format_xy v[7:8], v4, s[4:7], s2 idxen offset:12 glc slc "
                  "format:[BUF_DATA_FORMAT_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "s_endpgm\n",
                  {"--stream-out", "-,1:0:12,2:3:3:4"});
}

// Stream output the tool cannot give: a malformed declaration list, or a
// stage that runs ahead of a geometry stage. The newest family's vertex
// stage has no form of it yet (126, the entry's 5).
TEST(ScCompile, StreamOutputOptionsAndRefusals) {
    const char* const vs = "il_vs_2_0\ndcl_output_position o0\nmov o0, r0\nendmain\nend\n";
    const ToolCase cases[] = {
        {"buffer past the fourth", {"--stream-out", "4:0:15"}, vs, 64, "buffer:offset:mask"},
        {"mask past w", {"--stream-out", "0:0:16"}, vs, 64, "buffer:offset:mask"},
        {"no mask", {"--stream-out", "0:0"}, vs, 64, "buffer:offset:mask"},
        {"five fields", {"--stream-out", "0:0:1:4:4"}, vs, 64, "buffer:offset:mask"},
        {"with the export stage", {"--export-stage", "--stream-out", "0:0:15"}, vs, 64, "hardware vertex stage"},
        {"newest family", {"--family", "7", "--stream-out", "0:0:15"}, vs, 5, "the compile ended with 5"},
    };
    ExpectToolCases(cases, "streamout-case");
}

// A domain shader reads its patch's control points and constants where the
// hull stage put them. Off-chip (--offchip): one typed load each from the
// off-chip buffer (descriptor at dword 40 of the global table, the wave's
// offset s8 after the user data), addressed from the tessellation layout
// (buffer 4103, in s[4:7]: element 0's w the control points' base, element
// 1's x the patch's control-point bytes, y the constants' base, z a control
// point's stride, w the patch's constant bytes) and the wave's relative
// patch (v2, masked to 31 bits). A parameter export waits for the loads of
// its registers like any other reader.
TEST(ScCompile, DomainShaderReadsItsPatchWhereTheHullStagePutIt) {
    const auto offchip = WriteFile("domain-offchip.il", "il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o1\n"
                                                        "mul r0, vicp[1][2], vDomain.x\nmov o0, r0\nmov o1, vpc3\n"
                                                        "endmain\nend\n");
    ExpectListing("domain stage off-chip", offchip, {"2", "3"},
                  "s_mov_b32 s2, s0\n"
                  "s_mov_b32 s3, s1\n"
                  "s_buffer_load_dwordx4 s[12:15], s[4:7], 0x00\n"
                  "s_buffer_load_dwordx4 s[4:7], s[4:7], 0x04\n"
                  "v_mov_b32 v1, 0x7fffffff\n"
                  "v_and_b32 v1, v2, v1\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "v_mov_b32 v2, s15\n"
                  "v_mov_b32 v3, s5\n"
                  "s_load_dwordx4 s[0:3], s[2:3], 0x28\n"
                  "v_mad_i32_i24 v2, v1, s4, v2\n"
                  "v_mad_i32_i24 v1, v1, s7, v3\n"
                  "v_mad_i32_i24 v3, 1, s6, 32\n"
                  "v_add_i32 v2, s[4:5], v3, v2\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "tbuffer_load_format_xyzw v[2:5], v2, s[0:3], s8 offen glc "
                  "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "v_add_i32 v1, s[4:5], v1, 48\n"
                  "tbuffer_load_format_xyzw v[6:9], v1, s[0:3], s8 offen glc "
                  "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "s_waitcnt vmcnt(1)\n"
                  "v_mul_legacy_f32 v1, v5, v0\n"
                  "v_mul_legacy_f32 v2, v2, v0\n"
                  "v_mul_legacy_f32 v3, v3, v0\n"
                  "v_mul_legacy_f32 v0, v4, v0\n"
                  "exp pos0, v2, v3, v0, v1 done\n"
                  "s_waitcnt vmcnt(0)\n"
                  "exp param0, v6, v7, v8, v9\n"
                  "s_endpgm\n",
                  {"--offchip"});

    // The newest family keeps patch data off-chip whatever the draw asks;
    // as the hardware vertex stage the relative patch is v2 and the wave's
    // off-chip offset s8 after the user data, as before. Its scalar loads
    // take byte offsets and its adds no carry.
    ExpectListing("domain stage on the newest family", offchip, {"7"},
                  "s_mov_b32 s2, s0\n"
                  "s_mov_b32 s3, s1\n"
                  "s_buffer_load_dwordx4 s[12:15], s[4:7], 0x00\n"
                  "s_buffer_load_dwordx4 s[4:7], s[4:7], 0x10\n"
                  "v_mov_b32 v1, 0x7fffffff\n"
                  "v_and_b32 v1, v2, v1\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "v_mov_b32 v2, s15\n"
                  "v_mov_b32 v3, s5\n"
                  "s_load_dwordx4 s[0:3], s[2:3], 0xa0\n"
                  "v_mad_i32_i24 v2, v1, s4, v2\n"
                  "v_mad_i32_i24 v1, v1, s7, v3\n"
                  "v_mad_i32_i24 v3, 1, s6, 32\n"
                  "v_add_u32 v2, v3, v2\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "tbuffer_load_format_xyzw v[2:5], v2, s[0:3], s8 offen glc "
                  "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "v_add_u32 v1, 48, v1\n"
                  "tbuffer_load_format_xyzw v[6:9], v1, s[0:3], s8 offen glc "
                  "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "s_waitcnt vmcnt(1)\n"
                  "v_mul_legacy_f32 v1, v5, v0\n"
                  "v_mul_legacy_f32 v2, v2, v0\n"
                  "v_mul_legacy_f32 v3, v3, v0\n"
                  "v_mul_legacy_f32 v0, v4, v0\n"
                  "exp pos0, v2, v3, v0, v1 done\n"
                  "s_waitcnt vmcnt(0)\n"
                  "exp param0, v6, v7, v8, v9\n"
                  "s_endpgm\n");

    // Before a geometry stage it is the first half of a merged program:
    // the relative patch is v7, the domain point v5, the off-chip offset s4
    // (after the user data's address s[0:1], the system scalar s2 and the
    // merged wave information s3); its outputs go to the data share.
    // Compiled on its own it ends in a jump to its second half, at the
    // address in s[6:7].
    ExpectListing("domain stage as the newest family's export stage", offchip, {"7"},
                  "s_bfe_u32 s0, s3, 0x00080000\n"
                  "s_bfm_b64 exec, s0, 0\n"
                  "s_cmp_eq_u32 s0, 64\n"
                  "s_cselect_b64 exec, -1, exec\n"
                  "s_load_dwordx4 s[8:11], s[12:13], 0xa0\n"
                  "s_buffer_load_dwordx4 s[12:15], s[16:19], 0x00\n"
                  "s_buffer_load_dwordx4 s[16:19], s[16:19], 0x10\n"
                  "v_mov_b32 v6, 0x7fffffff\n"
                  "v_and_b32 v6, v7, v6\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "v_mov_b32 v7, s15\n"
                  "v_mad_i32_i24 v7, v6, s16, v7\n"
                  "v_mov_b32 v8, s17\n"
                  "v_mad_i32_i24 v6, v6, s19, v8\n"
                  "v_bfe_u32 v8, s3, 24, 4\n"
                  "v_mov_b32 v9, 0x00000800\n"
                  "v_mul_i32_i24 v8, v8, v9\n"
                  "v_mad_i32_i24 v9, 1, s18, 32\n"
                  "v_add_u32 v7, v9, v7\n"
                  "tbuffer_load_format_xyzw v[9:12], v7, s[8:11], s4 offen glc "
                  "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "v_add_u32 v6, 48, v6\n"
                  "tbuffer_load_format_xyzw v[13:16], v6, s[8:11], s4 offen glc "
                  "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "s_waitcnt vmcnt(1)\n"
                  "v_mul_legacy_f32 v6, v12, v5\n"
                  "v_mul_legacy_f32 v7, v9, v5\n"
                  "v_mul_legacy_f32 v9, v10, v5\n"
                  "v_mul_legacy_f32 v5, v11, v5\n"
                  "v_mbcnt_lo_u32_b32 v10, -1, 0\n"
                  "v_mbcnt_hi_u32_b32 v10, -1, v10\n"
                  "v_mad_u32_u24 v8, v10, 32, v8\n"
                  "ds_write_b32 v8, v7\n"
                  "ds_write_b32 v8, v9 offset:4\n"
                  "ds_write_b32 v8, v5 offset:8\n"
                  "ds_write_b32 v8, v6 offset:12\n"
                  "s_waitcnt vmcnt(0)\n"
                  "ds_write_b32 v8, v13 offset:16\n"
                  "ds_write_b32 v8, v14 offset:20\n"
                  "ds_write_b32 v8, v15 offset:24\n"
                  "ds_write_b32 v8, v16 offset:28\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "s_barrier\n"
                  "s_setpc_b64 s[6:7]\n"
                  "s_endpgm\n",
                  {"--export-stage"});

    // On-chip: four data-share reads each, the patch unmasked; the second
    // export waits for the last four.
    const auto onChip = WriteFile("domain-onchip.il", "il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o1\n"
                                                      "mov o0, vpc3\nmov o1, vpc4\nendmain\nend\n");
    ExpectListing("domain stage on-chip", onChip, {"3"},
                  "v_mov_b32 v0, v2\n"
                  "s_buffer_load_dwordx4 s[0:3], s[4:7], 0x04\n"
                  "s_mov_b32 m0, 0x00010000\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "v_mov_b32 v1, s1\n"
                  "v_mad_i32_i24 v0, v0, s3, v1\n"
                  "v_add_i32 v1, s[0:1], v0, 48\n"
                  "v_add_i32 v0, s[0:1], v0, 64\n"
                  "v_add_i32 v2, s[0:1], v1, 0\n"
                  "v_add_i32 v3, s[0:1], v1, 4\n"
                  "v_add_i32 v4, s[0:1], v1, 8\n"
                  "v_add_i32 v1, s[0:1], v1, 12\n"
                  "v_add_i32 v5, s[0:1], v0, 4\n"
                  "v_add_i32 v6, s[0:1], v0, 8\n"
                  "v_add_i32 v7, s[0:1], v0, 12\n"
                  "ds_read_b32 v2, v2\n"
                  "ds_read_b32 v3, v3\n"
                  "ds_read_b32 v4, v4\n"
                  "ds_read_b32 v1, v1\n"
                  "ds_read_b32 v0, v0\n"
                  "ds_read_b32 v5, v5\n"
                  "ds_read_b32 v6, v6\n"
                  "ds_read_b32 v7, v7\n"
                  "s_waitcnt lgkmcnt(4)\n"
                  "exp pos0, v2, v3, v4, v1 done\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "exp param0, v0, v5, v6, v7\n"
                  "s_endpgm\n");
}

// samplepos of a multisampled resource: the base of its positions is y of
// its element of the sample-info table (buffer 4100, element 6 at dword
// 24), the sample count comes from its descriptor (as sampleinfo's), and
// the position table (buffer 4101) is read at the base plus the index, or at
// element 0 for an index at or past the count; z and w are 0.
TEST(ScCompile, SamplePositionOfAMultisampledResource) {
    const auto path = WriteFile("samplepos.il", "il_ps_2_0\n"
                                                "dcl_resource_id(6)_type(2dmsaa)_fmtx(float)_fmty(float)_fmtz(float)_"
                                                "fmtw(float)\ndcl_cb cb0[1]\ndcl_output_generic o0\n"
                                                "samplepos_resource(6) r0, cb0[0].y\nmov o0, r0\nendmain\nend\n");
    ExpectListing("samplepos", path, {"3"},
                  "s_load_dwordx4 s[8:11], s[2:3], 0x00\n"
                  "s_load_dwordx4 s[12:15], s[2:3], 0x00004010\n"
                  "s_load_dwordx4 s[0:3], s[2:3], 0x00004014\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "s_buffer_load_dwordx4 s[8:11], s[8:11], 0x00\n"
                  "s_buffer_load_dwordx4 s[12:15], s[12:15], 0x18\n"
                  "v_bfe_u32 v0, s7, 16, 4\n"
                  "v_lshl_b32 v0, 1, v0\n"
                  "v_bfe_u32 v1, s5, 20, 6\n"
                  "v_cmp_eq_u32 vcc, v1, 0\n"
                  "v_cndmask_b32 v0, v0, 0, vcc\n"
                  "s_waitcnt lgkmcnt(0)\n"
                  "v_mov_b32 v1, s9\n"
                  "v_add_i32 v1, s[4:5], s13, v1\n"
                  "v_cmp_gt_u32 vcc, v0, s9\n"
                  "v_cndmask_b32 v0, 0, v1, vcc\n"
                  "v_lshlrev_b32 v0, 4, v0\n"
                  "tbuffer_load_format_xyzw v[0:3], v0, s[0:3], 0 offen "
                  "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                  "s_waitcnt vmcnt(0)\n"
                  "v_mov_b32 v2, 0\n"
                  "v_cvt_pkrtz_f16_f32 v0, v0, v1\n"
                  "v_cvt_pkrtz_f16_f32 v1, v2, v2\n"
                  "exp mrt0, v0, v0, v1, v1 done compr vm\n"
                  "s_endpgm\n");
}

// Off-chip under option 87 (--offchip-at-end): the phases write the data
// share, and after a barrier each thread copies its output control point's
// 16 bytes per output register, and the thread of the patch's first control
// point the patch constants, to the same bytes of the off-chip buffer
// (descriptor at dword 40 of the global table, the wave's offset s8).
TEST(ScCompile, HullOutputsAreCopiedOffChipAtTheEnd) {
    const auto path = WriteFile("hull-copy.il", "il_hs_2_0\ndcl_num_ocp 1\n"
                                                "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                                                "hs_cp_phase\nmov o0.x_z_, l0\nendphase\nhs_fork_phase 1\n"
                                                "mov vpc1._y__, l0\nendphase\nendmain\nend\n");
    ExpectListing(
        "hull outputs copied at the end", path, {"3"},
        "s_mov_b32 s2, s0\ns_mov_b32 s3, s1\nv_mov_b32 v0, v1\n"
        "s_buffer_load_dwordx4 s[12:15], s[4:7], 0x00\ns_buffer_load_dwordx4 s[4:7], s[4:7], 0x04\n"
        "v_bfe_u32 v1, v0, 0, 8\ns_load_dwordx4 s[0:3], s[2:3], 0x28\ns_waitcnt lgkmcnt(0)\n"
        "v_mad_i32_i24 v2, v1, 16, s15\nv_mad_i32_i24 v1, v1, 32, s5\nv_bfe_u32 v0, v0, 8, 5\n"
        "s_mov_b32 m0, 0x00010000\nv_mad_i32_i24 v2, v0, 16, v2\nv_mov_b32 v3, 1.0\n"
        "v_mov_b32 v5, 0x40400000\nds_write_b32 v2, v3\nv_add_i32 v3, s[4:5], v2, 8\n"
        "ds_write_b32 v3, v5\nv_add_i32 v4, s[4:5], 16, v1\nv_add_i32 v5, s[4:5], v4, 4\n"
        "v_mov_b32 v7, 2.0\nds_write_b32 v5, v7\ns_waitcnt lgkmcnt(0)\ns_barrier\n"
        "v_add_i32 v6, s[4:5], v2, 4\nv_add_i32 v7, s[4:5], v2, 12\nv_cmp_eq_i32 s[4:5], v0, 0\n"
        "ds_read_b32 v0, v2\nds_read_b32 v6, v6\nds_read_b32 v3, v3\nds_read_b32 v7, v7\n"
        "s_waitcnt lgkmcnt(3)\n"
        "tbuffer_store_format_x v0, v2, s[0:3], s8 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(2)\n"
        "tbuffer_store_format_x v6, v2, s[0:3], s8 offen offset:4 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(1)\n"
        "tbuffer_store_format_x v3, v2, s[0:3], s8 offen offset:8 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(0)\n"
        "tbuffer_store_format_x v7, v2, s[0:3], s8 offen offset:12 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_and_saveexec_b64 s[4:5], s[4:5]\ns_cbranch_execz label_0074\ns_nop 0x0000\n"
        "v_add_i32 v0, s[6:7], v1, 4\nv_add_i32 v2, s[6:7], v1, 8\nv_add_i32 v3, s[6:7], v1, 12\n"
        "v_add_i32 v6, s[6:7], v4, 8\nv_add_i32 v7, s[6:7], v4, 12\nds_read_b32 v8, v1\n"
        "ds_read_b32 v0, v0\nds_read_b32 v2, v2\nds_read_b32 v3, v3\nds_read_b32 v9, v4\n"
        "ds_read_b32 v5, v5\nds_read_b32 v6, v6\nds_read_b32 v7, v7\ns_waitcnt lgkmcnt(7)\n"
        "tbuffer_store_format_x v8, v1, s[0:3], s8 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(6)\n"
        "tbuffer_store_format_x v0, v1, s[0:3], s8 offen offset:4 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(5)\n"
        "tbuffer_store_format_x v2, v1, s[0:3], s8 offen offset:8 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(4)\n"
        "tbuffer_store_format_x v3, v1, s[0:3], s8 offen offset:12 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(3)\n"
        "tbuffer_store_format_x v9, v4, s[0:3], s8 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(2)\n"
        "tbuffer_store_format_x v5, v4, s[0:3], s8 offen offset:4 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(1)\n"
        "tbuffer_store_format_x v6, v4, s[0:3], s8 offen offset:8 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(0)\n"
        "tbuffer_store_format_x v7, v4, s[0:3], s8 offen offset:12 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_mov_b64 exec, s[4:5]\ns_endpgm\n",
        {"--offchip-at-end"});
}

// The first off-chip mode (--offchip-by-factors): the phases write the data
// share; the group's first thread zeroes the word after the patch constants
// (behind a barrier) before the fork phase, each thread adds up the factors
// it writes (2.0 + 4.0, rounded to an integer) into that word, and after a
// barrier a group whose total is above the layout's comparison value (s15)
// writes the flag 0x80000000 before the patch's factors and copies its
// outputs to the off-chip buffer, each thread its control point and the
// first one the patch constants; any other group writes 0 there.
TEST(ScCompile, HullOutputsAreCopiedOffChipWhenTheFactorsAskForIt) {
    const auto path = WriteFile("hull-by-factors.il", "il_hs_2_0\ndcl_num_ocp 1\ndcl_ts_domain_id(1)\n"
                                                      "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                                                      "hs_cp_phase\nmov o0.x___, l0.z\nendphase\nhs_fork_phase 1\n"
                                                      "dcl_output_edge_tessfactor o0.x___\n"
                                                      "dcl_output_inside_tessfactor o1.x___\nmov o0.x___, l0.y\n"
                                                      "mov o1.x___, l0.w\nendphase\nendmain\nend\n");
    ExpectListing(
        "hull outputs copied by the factors", path, {"2", "3"},
        "s_mov_b32 s2, s0\ns_mov_b32 s3, s1\nv_mov_b32 v0, v1\n"
        "s_buffer_load_dwordx4 s[12:15], s[4:7], 0x04\ns_buffer_load_dwordx4 s[4:7], s[4:7], 0x00\n"
        "v_bfe_u32 v1, v0, 0, 8\ns_mov_b32 m0, 0x00010000\ns_waitcnt lgkmcnt(0)\n"
        "v_mov_b32 v2, s13\ns_load_dwordx4 s[16:19], s[2:3], 0x28\n"
        "s_load_dwordx4 s[0:3], s[2:3], 0x24\nv_mad_i32_i24 v2, 32, s6, v2\n"
        "v_mad_i32_i24 v3, v1, 16, s7\nv_mad_i32_i24 v4, v1, 32, s13\nv_bfe_u32 v0, v0, 8, 5\n"
        "v_mad_i32_i24 v5, v1, 16, 4\nv_mad_i32_i24 v3, v0, 16, v3\nv_mov_b32 v6, 0x40400000\n"
        "ds_write_b32 v3, v6\nv_or_b32 v1, v1, v0\nv_cmp_eq_i32 vcc, v1, 0\n"
        "s_and_saveexec_b64 s[4:5], vcc\ns_cbranch_execz label_0025\nv_mov_b32 v6, 0\n"
        "ds_write_b32 v2, v6\ns_mov_b64 exec, s[4:5]\ns_waitcnt lgkmcnt(0)\ns_barrier\n"
        "v_mov_b32 v6, 2.0\nds_write_b32 v4, v6\nv_add_i32 v7, s[4:5], 16, v4\n"
        "v_add_f32 v8, 2.0, 0\nv_mov_b32 v9, 4.0\nv_add_f32 v8, 4.0, v8\nds_write_b32 v7, v9\n"
        "v_rndne_f32 v8, v8\nv_cvt_u32_f32 v8, v8\ns_mov_b32 s4, 0xffffffe0\n"
        "v_sub_i32 v10, s[6:7], 16, s4\nv_lshrrev_b32 v10, 2, v10\nds_add_u32 v2, v8\n"
        "v_add_i32 v8, s[4:5], v10, v5\nbuffer_store_dword v6, v5, s[0:3], s9 offen glc\n"
        "buffer_store_dword v9, v8, s[0:3], s9 offen glc\ns_waitcnt lgkmcnt(0)\ns_barrier\n"
        "ds_read_b32 v2, v2\ns_waitcnt lgkmcnt(0)\nv_cvt_f32_u32 v2, v2\n"
        "v_cmp_ge_f32 s[4:5], s15, v2\ns_mov_b64 s[6:7], exec\ns_andn2_b64 exec, s[6:7], s[4:5]\n"
        "s_cbranch_execz label_00AB\nv_cmp_eq_i32 vcc, v1, 0\n"
        "s_and_saveexec_b64 s[4:5], vcc\ns_cbranch_execz label_0056\nv_mov_b32 v8, 0\n"
        "v_mov_b32 v9, 0x80000000\nbuffer_store_dword v9, v8, s[0:3], s9 offen glc\n"
        "s_mov_b64 exec, s[4:5]\nv_add_i32 v1, s[10:11], v3, 4\nv_add_i32 v2, s[10:11], v3, 8\n"
        "v_add_i32 v5, s[10:11], v3, 12\nv_cmp_eq_i32 s[10:11], v0, 0\nds_read_b32 v0, v3\n"
        "ds_read_b32 v1, v1\nds_read_b32 v2, v2\nds_read_b32 v5, v5\ns_waitcnt lgkmcnt(3)\n"
        "tbuffer_store_format_x v0, v3, s[16:19], s8 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(2)\n"
        "tbuffer_store_format_x v1, v3, s[16:19], s8 offen offset:4 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(1)\n"
        "tbuffer_store_format_x v2, v3, s[16:19], s8 offen offset:8 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(0)\n"
        "tbuffer_store_format_x v5, v3, s[16:19], s8 offen offset:12 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_and_b64 exec, s[4:5], s[10:11]\ns_cbranch_execz label_00AA\ns_nop 0x0000\n"
        "v_add_i32 v0, s[10:11], v4, 4\nv_add_i32 v1, s[10:11], v4, 8\n"
        "v_add_i32 v2, s[10:11], v4, 12\nv_add_i32 v3, s[10:11], v7, 4\n"
        "v_add_i32 v5, s[10:11], v7, 8\nv_add_i32 v6, s[10:11], v7, 12\nds_read_b32 v8, v4\n"
        "ds_read_b32 v0, v0\nds_read_b32 v1, v1\nds_read_b32 v2, v2\nds_read_b32 v9, v7\n"
        "ds_read_b32 v3, v3\nds_read_b32 v5, v5\nds_read_b32 v6, v6\ns_waitcnt lgkmcnt(7)\n"
        "tbuffer_store_format_x v8, v4, s[16:19], s8 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(6)\n"
        "tbuffer_store_format_x v0, v4, s[16:19], s8 offen offset:4 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(5)\n"
        "tbuffer_store_format_x v1, v4, s[16:19], s8 offen offset:8 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(4)\n"
        "tbuffer_store_format_x v2, v4, s[16:19], s8 offen offset:12 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(3)\n"
        "tbuffer_store_format_x v9, v7, s[16:19], s8 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(2)\n"
        "tbuffer_store_format_x v3, v7, s[16:19], s8 offen offset:4 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(1)\n"
        "tbuffer_store_format_x v5, v7, s[16:19], s8 offen offset:8 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_waitcnt lgkmcnt(0)\n"
        "tbuffer_store_format_x v6, v7, s[16:19], s8 offen offset:12 glc "
        "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
        "s_mov_b64 exec, s[4:5]\ns_andn2_b64 exec, s[6:7], exec\ns_cbranch_execz label_00B4\n"
        "v_cmp_eq_i32 vcc, v1, 0\ns_and_saveexec_b64 s[4:5], vcc\n"
        "s_cbranch_execz label_00B4\nv_mov_b32 v0, 0\n"
        "buffer_store_dword v0, v0, s[0:3], s9 offen glc\ns_mov_b64 exec, s[6:7]\ns_endpgm\n",
        {"--offchip-by-factors"});
}

// A compute program run as the export or the local stage keeps fewer user-data
// slots than its own stage: the descriptor of the driver's dispatch constants,
// which the flat absolute id reads in the entry block, then comes from a
// table. The compile loads it before the constants are read, on every
// family, and never crashes.
TEST(ScCompile, DispatchConstantsFromATableAreLoadedBeforeTheEntryReadsThem) {
    const auto path = WriteFile("copy_byte.il", "il_cs_2_0\n"
                                                "dcl_num_thread_per_group 64, 1, 1\n"
                                                "dcl_raw_uav_id(0)\n"
                                                "dcl_raw_uav_id(1)\n"
                                                "dcl_cb cb0[1]\n"
                                                "iadd r0.x___, vAbsTidFlat.x, cb0[0].x\n"
                                                "iadd r0._y__, vAbsTidFlat.x, cb0[0].y\n"
                                                "uav_ubyte_load_id(0) r1.x___, r0.x\n"
                                                "uav_byte_store_id(1) mem0.x___, r0.y, r1.x\n"
                                                "endmain\n"
                                                "end\n");
    for (const char* stage : {"--export-stage", "--local-stage"}) {
        for (const char* family : {"1", "2", "3", "4", "5", "6", "7"}) {
            SCOPED_TRACE(std::string(stage) + ", family " + family);
            valtor::test::ChildProgram tool("sccompile", {"--family", family, stage, path.string()});
            ASSERT_TRUE(tool.Started());
            const std::string listing = Instructions(tool);
            EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << tool.Errors();
            // The first buffer load's descriptor is a scalar load's destination
            // before it.
            const size_t bufferLoad = listing.find("s_buffer_load_dwordx4 ");
            ASSERT_NE(bufferLoad, std::string::npos) << listing;
            const size_t descriptor = listing.find(", ", bufferLoad) + 2;
            const std::string registers = listing.substr(descriptor, listing.find(',', descriptor) - descriptor);
            EXPECT_NE(listing.substr(0, bufferLoad).find("s_load_dwordx4 " + registers + ","), std::string::npos)
                << listing;
            EXPECT_NE(listing.find("s_endpgm"), std::string::npos) << listing;
        }
    }
}
