#include "DirectRun.h"
#include "ir/SCInstImage.h"
#include "ir/SCInstInternal.h"
#include "SCEvaluator.h"
#include "IRTestHarness.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/target/TargetInfos.h"
#include "ilexpand/ExpansionInfo.h"
#include "frontend/CFG.h"
#include "frontend/DbgMap.h"
#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCInterfaceDescriptors.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCShaderInfoPS.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace sc;

namespace {

// The graph's shape: per block in layout order its id, the kind of its
// innermost region (f function, i if-then-else, l while loop, b if with a
// break), the opcodes
// of its instructions and its successors.
std::string Shape(SCCFG& cfg) {
    std::string out;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const CFRegion* r = b->region;
        out += "B" + std::to_string(b->id) +
               (r == nullptr         ? "?"
                : r->IsFunc()        ? "f"
                : r->IsIfThenElse()  ? "i"
                : r->IsWhileLoop()   ? "l"
                : r->IsIfWithBreak() ? "b"
                                     : "r");
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) out += " " + std::to_string(i->opcode);
        out += " ->";
        for (uint32_t s = 0; s < b->SuccessorCount(); ++s) out += " " + std::to_string(b->Successor(s)->id);
        out += "\n";
    }
    return out;
}

struct ListingCase {
    const char* name;
    const char* body;
    const char* listing;
};

// Each case's body expanded under the header, without a restart, into a
// valid graph that `show` prints as the case's listing.
template <size_t N>
void ExpectListings(const char* header, const ListingCase (&cases)[N], std::string (*show)(SCCFG&) = DumpIR) {
    for (const ListingCase& c : cases) {
        DirectRun run(Assemble(Program(header, c.body)));
        ASSERT_EQ(run.code(), 0) << c.name;
        ASSERT_FALSE(run.restarted()) << c.name;
        EXPECT_EQ(show(run.cfg()), c.listing) << c.name;
        EXPECT_EQ(run.cfg().Verify(), "") << c.name;
    }
}

// The frame's table base (a 307 into st0) and input register (320 into s0)
// open every entry block; %13:n is literal n, %0:n temporary n and %<output
// type>:n output n.
TEST(MachineExpansion, PixelShadersBecomeMachineIR) {
    const ListingCase cases[] = {
        {"no output: one null export of zeros", "",
         "B0:\n  st0 = op307\n  s0 = op320\nB1:\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"constant colour", "dcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov o0, l0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  %13:0.xyzw = op307 #0x3f800000, #0x0, #0x0, #0x3f800000\n"
         "B1:\n  %10:0.xyzw = op824 %13:0.xyzw\n"
         "B2:\n  k17:0 = op277 %10:0.xxxx, %10:0.yyyy, %10:0.zzzz, %10:0.wwww\n"},
        {"arithmetic with modifiers",
         "dcl_literal l0, 1, 2, 3, 4\nadd r0.x_z_, l0.yxwz, l0_neg(xyzw)\nmul r1, r0_abs, r0\nmov o1, r1\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  %13:0.xyzw = op307 #0x1, #0x2, #0x3, #0x4\n"
         "B1:\n  %0:0.x_z_ = op540 %13:0.yxwz, -%13:0.xyzw\n  %0:1.xyzw = op840 |%0:0.xyzw|, %0:0.xyzw\n"
         "  %10:1.xyzw = op824 %0:1.xyzw\n"
         "B2:\n  k17:0 = op277 %10:1.xxxx, %10:1.yyyy, %10:1.zzzz, %10:1.wwww\n"},
        {"integer operations", "dcl_literal l0, 1, 2, 3, 4\niadd r0, l0, l0\niand r1, r0, l0\ninot r2, r1\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  %13:0.xyzw = op307 #0x1, #0x2, #0x3, #0x4\n"
         "B1:\n  %0:0.xyzw = op543 %13:0.xyzw, %13:0.xyzw\n  %0:1.xyzw = op553 %0:0.xyzw, %13:0.xyzw\n"
         "  %0:2.xyzw = op849 %0:1.xyzw\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    ExpectListings("il_ps_2_0", cases);
}

// Samples and texel loads: the sources copied, the address one combine of
// the dwords in the hardware's order (comparison value, coordinates with the
// rounded slice, level of detail or mip level), the descriptors interface
// reads of the resource and sampler, the result moved to the destination.
TEST(MachineExpansion, SamplesBecomeImageInstructions) {
    const char* const kHeader =
        "il_ps_2_0\ndcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_resource_id(2)_type(buffer)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_resource_id(3)_type(2d)_fmtx(sint)_fmty(sint)_fmtz(sint)_fmtw(sint)";
    const ListingCase cases[] = {
        {"explicit level on a 2D resource", "sample_l_resource(0)_sampler(2) r0, r1.yxzw, r2.z\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x2, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.yxzw\n"
         "  %0:-2.xyzw = op824 %0:2.zzzz\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy, %0:-2.xxxx\n"
         "  %0:0.xyzw = op231 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"comparison at level 0 on a 2D array: the slice rounded",
         "sample_c_lz_resource(1)_sampler(0) r0.x___, r1, r2.x\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x1, #0x0\n"
         "  st2 = op280 #0x1, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-2.xyzw = op824 %0:2.xxxx\n"
         "  %0:-1.__z_ = op926 %0:-1.zzzz\n"
         "  t0 = op307 %0:-2.xxxx, %0:-1.xxxx, %0:-1.yyyy, %0:-1.zzzz\n"
         "  %0:-3.xyzw = op232 t0, #0x0, st1, st2\n"
         "  %0:0.x___ = op824 %0:-3.xyzw\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a gather at level 0 enables the component it gathers", "fetch4c_resource(0)_sampler(1) r0, r1, r2.y\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x1, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-2.xyzw = op824 %0:2.yyyy\n"
         "  t0 = op307 %0:-2.xxxx, %0:-1.xxxx, %0:-1.yyyy\n"
         "  %0:0.xyzw = op222 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"offsets: six bits of u, v and w in the first address dword",
         "sample_l_po_resource(0)_sampler(0) r0, r1, r2.x, r3\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-2.xyzw = op824 %0:2.xxxx\n"
         "  %0:-3.xyzw = op824 %0:3.xyzw\n"
         "  %0:-4.xyzw = op553 %0:-3.xyzw, #0x3f\n"
         "  %0:-5.x___ = op741 %0:-4.yyyy, #0x8\n"
         "  %0:-6.x___ = op741 %0:-4.zzzz, #0x10\n"
         "  %0:-7.x___ = op851 %0:-5.xxxx, %0:-6.xxxx\n"
         "  %0:-8.x___ = op851 %0:-7.xxxx, %0:-4.xxxx\n"
         "  t0 = op307 %0:-8.xxxx, %0:-1.xxxx, %0:-1.yyyy, %0:-2.xxxx\n"
         "  %0:0.xyzw = op231 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a typed buffer's texel: a buffer load of the element x indexes", "load_resource(2) r0.xy__, r1.z\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x2, #0x0\n"
         "B1:\n"
         "  %0:-1.x___ = op824 %0:1.zzzz\n"
         "  %0:-2.xyzw = op26 %0:-1.xxxx, #0x0, st1\n"
         "  %0:0.xy__ = op824 %0:-2.xyzw\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"resinfo: the size at the level x names, y and z 0 on 2D, converted but z", "resinfo_resource(0) r0, r1.w\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-2.xyzw = op824 %0:1.wwww\n"
         "  t0 = op307 %0:-2.xxxx\n"
         "  %0:-1.xyzw = op225 t0, #0x0, st1\n"
         "  %0:-1.__z_ = op824 #0x0\n"
         "  %0:-1.x___ = op626 %0:-1.xxxx\n"
         "  %0:-1._y__ = op626 %0:-1.yyyy\n"
         "  %0:-1.___w = op626 %0:-1.wwww\n"
         "  %0:0.xyzw = op824 %0:-1.xyzw\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a gather of integer texels: half a texel back by level 0's size", "fetch4_resource(3)_sampler(0) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x3, #0x0\n"
         "  st2 = op280 #0x1, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-3.x___ = op824 #0x0\n"
         "  t0 = op307 %0:-3.xxxx\n"
         "  %0:-2.xyzw = op225 t0, #0x0, st1\n"
         "  %0:-2.xy__ = op626 %0:-2.xyzw\n"
         "  %0:-2.xy__ = op918 %0:-2.xyzw\n"
         "  %0:-1.xy__ = op766 %0:-2.xyzw, #0xbf000000, %0:-1.xyzw\n"
         "  t1 = op307 %0:-1.xxxx, %0:-1.yyyy\n"
         "  %0:0.xyzw = op222 t1, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"getlod: the level-of-detail query of the coordinates, its results as they come",
         "getlod_resource(0)_sampler(1) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x1, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy\n"
         "  %0:0.xyzw = op224 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a load takes its mip level from w and no sampler", "load_resource(0) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy, %0:-1.wwww\n"
         "  %0:0.xyzw = op227 t0, #0x0, st1\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    ExpectListings(kHeader, cases);
}

// The words after a sampling token: immediate offsets (signed half texels
// in bytes 0-2) lead a sample's address as one dword of the halved bytes
// and move a load's texel address but its slice; the control word's gather
// component enables that component, its coordinate mode overrides the
// resource's.
TEST(MachineExpansion, SamplingControlWordsAndImmediateOffsets) {
    const char* const kHeader =
        "il_ps_2_0\ndcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)";
    const ListingCase cases[] = {
        {"a sample's offsets in its first address dword", "sample_resource(0)_sampler(0)_aoffimmi(2,-4,6) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  t0 = op307 #0x37e01, %0:-1.xxxx, %0:-1.yyyy\n"
         "  %0:0.xyzw = op228 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a load's offsets added to x and y", "load_resource(1)_aoffimmi(2,-4,6) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x1, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-2.xyzw = op307 #0x1, #0xfffffffe, #0x3, #0x0\n"
         "  %0:-1.xy__ = op543 %0:-1.xyzw, %0:-2.xyzw\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy, %0:-1.zzzz, %0:-1.wwww\n"
         "  %0:0.xyzw = op227 t0, #0x0, st1\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"the level of detail clamped by the coordinates' w", "sample_resource(0)_sampler(0)_control(0x40) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy, %0:-1.wwww\n"
         "  %0:0.xyzw = op228 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a gather of component z", "fetch4_resource(0)_sampler(0)_control(0x2) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy\n"
         "  %0:0.xyzw = op222 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    ExpectListings(kHeader, cases);
    auto image = [](SCCFG& cfg) -> SCInstImage* {
        for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
                if (auto* found = dynamic_cast<SCInstImage*>(i)) return found;
        return nullptr;
    };
    const struct {
        const char* body;
        uint32_t opcode;
        uint8_t offsetForm, unorm, clampLodForm;
        uint8_t enables[4];
    } fields[] = {
        {"sample_resource(0)_sampler(0)_aoffimmi(2,-4,6) r0, r1\n", 228, 1, 0, 0, {1, 1, 1, 1}},
        {"load_resource(1)_aoffimmi(2,-4,6) r0, r1\n", 227, 0, 1, 0, {1, 1, 1, 1}},
        {"fetch4_resource(0)_sampler(0)_control(0x2) r0, r1\n", 222, 0, 0, 0, {0, 0, 1, 0}},
        // Coordinate mode 2 (unnormalized) from the control word.
        {"fetch4_resource(0)_sampler(0)_control(0x9) r0, r1\n", 222, 0, 1, 0, {0, 1, 0, 0}},
        {"sample_resource(0)_sampler(0)_control(0x40) r0, r1\n", 228, 0, 0, 1, {1, 1, 1, 1}},
        // A gather at level 0 takes the implicit level when clamped or asked.
        {"fetch4_resource(0)_sampler(0)_control(0x40) r0, r1\n", 218, 0, 0, 1, {1, 0, 0, 0}},
        {"fetch4_resource(0)_sampler(0)_control(0x1000) r0, r1\n", 218, 0, 0, 0, {1, 0, 0, 0}},
    };
    for (const auto& f : fields) {
        DirectRun run(Assemble(Program(kHeader, f.body)));
        ASSERT_EQ(run.code(), 0) << f.body;
        SCInstImage* inst = image(run.cfg());
        ASSERT_NE(inst, nullptr) << f.body;
        EXPECT_EQ(inst->opcode, f.opcode) << f.body;
        EXPECT_EQ(inst->offsetForm, f.offsetForm) << f.body;
        EXPECT_EQ(inst->unorm, f.unorm) << f.body;
        EXPECT_EQ(inst->clampLodForm, f.clampLodForm) << f.body;
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(inst->channelEnable[c], f.enables[c]) << f.body << " " << c;
    }
}

// Cube maps: the direction's z, z, x, y into the four-result cube operation
// (t, s, twice the major axis, the face id), s and t divided by the major
// axis's magnitude and moved into [1, 2], the address s, t, face; a cube
// array's slice rounded and added to the face as 8 x slice; a load from a
// cube array addresses the layer 6 x slice + face at mip level 0 (its w is
// the slice).
TEST(MachineExpansion, CubeMapsAreAddressedByFace) {
    const char* const kHeader =
        "il_ps_2_0\ndcl_resource_id(0)_type(cubemap)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_resource_id(1)_type(cubemaparray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)";
    const ListingCase cases[] = {
        {"explicit level on a cube", "sample_l_resource(0)_sampler(0) r0, r1, r2.x\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "  st2 = op280 #0x1, #0x0, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-2.xyzw = op824 %0:2.xxxx\n"
         "  %0:-3.xyzw = op824 %0:-1.zzxy\n"
         "  %0:-4.xyzw = op616 %0:-3.xyzw\n"
         "  %0:-4.__z_ = op918 |%0:-4.zzzz|\n"
         "  %0:-4.xy__ = op758 %0:-4.xyzw, %0:-4.zzzz, #0x3fc00000\n"
         "  %0:-1.xyz_ = op824 %0:-4.yxww\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy, %0:-1.zzzz, %0:-2.xxxx\n"
         "  %0:0.xyzw = op231 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a cube array's slice joins the face", "sample_resource(1)_sampler(1) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x1, #0x0\n"
         "  st2 = op280 #0x1, #0x1, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-2.xyzw = op824 %0:-1.zzxy\n"
         "  %0:-3.xyzw = op616 %0:-2.xyzw\n"
         "  %0:-3.__z_ = op918 |%0:-3.zzzz|\n"
         "  %0:-3.xy__ = op758 %0:-3.xyzw, %0:-3.zzzz, #0x3fc00000\n"
         "  %0:-1.xyz_ = op824 %0:-3.yxww\n"
         "  %0:-1.___w = op926 %0:-1.wwww\n"
         "  %0:-1.___w = op832 %0:-1.wwww, #0x41000000\n"
         "  %0:-1.__z_ = op540 %0:-1.zzzz, %0:-1.wwww\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy, %0:-1.zzzz\n"
         "  %0:0.xyzw = op228 t0, #0x0, st1, st2\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"resinfo of a cube array: its faces divided by 6", "resinfo_resource(1)_uint r0, r1.x\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x1, #0x0\n"
         "B1:\n"
         "  %0:-2.xyzw = op824 %0:1.xxxx\n"
         "  t0 = op307 %0:-2.xxxx\n"
         "  %0:-1.xyzw = op225 t0, #0x0, st1\n"
         "  %0:-1.__z_ = op836 %0:-1.zzzz, #0xaaaaaaab\n"
         "  %0:-1.__z_ = op748 %0:-1.zzzz, #0x2\n"
         "  %0:0.xyzw = op824 %0:-1.xyzw\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a load from a cube array", "load_resource(1) r0, r1\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x1, #0x0\n"
         "B1:\n"
         "  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:-1.__z_ = op773 %0:-1.wwww, #0x6, %0:-1.zzzz\n"
         "  %0:-1.___w = op824 #0x0\n"
         "  t0 = op307 %0:-1.xxxx, %0:-1.yyyy, %0:-1.zzzz, %0:-1.wwww\n"
         "  %0:0.xyzw = op227 t0, #0x0, st1\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    ExpectListings(kHeader, cases);
}

// Resource queries from the descriptor's fields: a multisampled resource's
// sample count 1 << (dword 3 bits 16-19), 0 where no image is bound (data
// format 0), converted unless unsigned; zeros for a single-sampled or
// undeclared one; a typed buffer's count from dword 2, on a generation whose
// descriptors count bytes divided by 12 or shifted by the stride's lowest
// set bit (chip 14), on the others as it stands (chip 11).
TEST(MachineExpansion, ResourceQueriesReadTheDescriptorsFields) {
    const char* const kHeader =
        "il_ps_2_0\ndcl_resource_id(0)_type(2dmsaa)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_resource_id(1)_type(buffer)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_resource_id(2)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)";
    const ListingCase cases[] = {
        {"sample count as a float", "sampleinfo_resource(0) r0\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "B1:\n"
         "  t0 = op71 st1\n"
         "  t1 = op741 #0x1, t0\n"
         "  t2 = op71 st1\n"
         "  m0 = op607 #0x0, t2\n"
         "  %0:-1.x___ = op609 t1, #0x0, m0\n"
         "  %0:-1._yzw = op824 #0x0\n"
         "  %0:-1.x___ = op626 %0:-1.xxxx\n"
         "  %0:0.xyzw = op824 %0:-1.xxxx\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"sample count as an integer", "sampleinfo_resource(0)_uint r0.x___\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x0, #0x0\n"
         "B1:\n"
         "  t0 = op71 st1\n"
         "  t1 = op741 #0x1, t0\n"
         "  t2 = op71 st1\n"
         "  m0 = op607 #0x0, t2\n"
         "  %0:-1.x___ = op609 t1, #0x0, m0\n"
         "  %0:-1._yzw = op824 #0x0\n"
         "  %0:0.x___ = op824 %0:-1.xxxx\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a single-sampled resource has none", "sampleinfo_resource(2) r0\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "B1:\n"
         "  %0:0.xyzw = op824 #0x0\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"no sample positions on a single-sampled resource", "samplepos_resource(2) r0, r1.x\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "B1:\n"
         "  %0:0.xyzw = op824 #0x0\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"an undeclared resource has none", "sampleinfo_resource(7) r0\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "B1:\n"
         "  %0:0.xyzw = op824 #0x0\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a typed buffer's count divided by its stride", "bufinfo_resource(1) r0\n",
         "B0:\n"
         "  st0 = op307\n"
         "  s0 = op320\n"
         "  st1 = op280 #0x0, #0x1, #0x0\n"
         "B1:\n"
         "  t0 = op71 st1\n"
         "  t1 = op71 st1\n"
         "  t2 = op836 t0, #0xaaaaaaab\n"
         "  t3 = op748 t2, #0x3\n"
         "  t4 = op695 t1\n"
         "  t5 = op748 t0, t4\n"
         "  m0 = op607 #0xc, t1\n"
         "  %0:-1.x___ = op609 t5, t3, m0\n"
         "  %0:0.xyzw = op824 %0:-1.xxxx\n"
         "B2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    ExpectListings(kHeader, cases);
    DirectRun plain(Assemble(Program(kHeader, "bufinfo_resource(1) r0\n")), 11);
    ASSERT_EQ(plain.code(), 0);
    EXPECT_EQ(DumpIR(plain.cfg()), "B0:\n"
                                   "  st0 = op307\n"
                                   "  s0 = op320\n"
                                   "  st1 = op280 #0x0, #0x1, #0x0\n"
                                   "B1:\n"
                                   "  t0 = op71 st1\n"
                                   "  %0:-1.x___ = op824 t0\n"
                                   "  %0:0.xyzw = op824 %0:-1.xxxx\n"
                                   "B2:\n"
                                   "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n");
    // The fields each query reads: (class, dword, first bit, bits).
    auto fields = [](SCCFG& cfg) {
        std::string read;
        for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
                if (auto* f = dynamic_cast<SCInstDescriptorInfo*>(i))
                    read += "(" + std::to_string(f->infoKind) + "," + std::to_string(f->infoArgA) + "," +
                            std::to_string(f->infoArgB) + "," + std::to_string(f->infoArgC) + ")";
        return read;
    };
    DirectRun samples(Assemble(Program(kHeader, "sampleinfo_resource(0) r0\n")));
    EXPECT_EQ(fields(samples.cfg()), "(32,3,16,4)(32,1,20,6)");
    DirectRun stride(Assemble(Program(kHeader, "bufinfo_resource(1) r0\n")));
    EXPECT_EQ(fields(stride.cfg()), "(16,2,0,32)(16,1,16,14)");
    EXPECT_EQ(fields(plain.cfg()), "(16,2,0,32)");
}

// The cube transform by meaning: a direction toward each face, expanded and
// run by the evaluator up to the sample, gives the address the face's s and
// t over twice the major axis's magnitude plus 1.5, and the face id.
TEST(MachineExpansion, CubeAddressesHoldEachFacesCoordinates) {
    const struct {
        float x, y, z;
        float s, t, face;
    } cases[] = {
        {1.0f, 0.25f, 0.5f, 1.25f, 1.375f, 0.0f}, // +x: s = -z, t = -y
        {-1.0f, 0.25f, 0.5f, 1.75f, 1.375f, 1.0f}, // -x: s = z, t = -y
        {0.25f, 2.0f, 0.5f, 1.5625f, 1.625f, 2.0f}, // +y: s = x, t = z
        {0.25f, -2.0f, 0.5f, 1.5625f, 1.375f, 3.0f}, // -y: s = x, t = -z
        {0.25f, 0.5f, 4.0f, 1.53125f, 1.4375f, 4.0f}, // +z: s = x, t = -y
        {0.25f, 0.5f, -4.0f, 1.46875f, 1.4375f, 5.0f}, // -z: s = -x, t = -y
    };
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    for (const auto& c : cases) {
        char literal[160];
        std::snprintf(literal, sizeof literal, "dcl_literal l0, 0x%08X, 0x%08X, 0x%08X, 0x00000000\n", bits(c.x),
                      bits(c.y), bits(c.z));
        DirectRun run(Assemble(
            Program("il_ps_2_0\ndcl_resource_id(0)_type(cubemap)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)",
                    std::string(literal) + "sample_l_resource(0)_sampler(0) r0, l0, l0.w\n")));
        ASSERT_EQ(run.code(), 0);
        SCEvaluator evaluator;
        const SCInst* address = nullptr;
        for (SCBlock* b = run.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) {
                if (dynamic_cast<SCInstImage*>(i)) break;
                if (i->opcode == 307 && i->GetDst(0)->kind != OPERAND_VALUE_REF) address = i;
                if (i->GetDstCount() == 0 || i->GetDst(0)->kind != OPERAND_VALUE_REF) continue;
                ASSERT_TRUE(evaluator.RunInst(*i)) << evaluator.Error();
            }
        ASSERT_NE(address, nullptr);
        ASSERT_EQ(address->SrcSlotCount(), 4u);
        const float expected[3] = {c.s, c.t, c.face};
        for (uint32_t k = 0; k < 3; ++k) {
            const SCOperand* source = address->GetSrcOperand(k);
            const auto value = evaluator.Vector(reinterpret_cast<const void*>(source->payload));
            EXPECT_EQ(value[static_cast<uint32_t>(source->number) & 3u], bits(expected[k]))
                << "address dword " << k << " toward (" << c.x << ", " << c.y << ", " << c.z << ")";
        }
    }
}

// The pixel stage's record names the resources and samplers its samples,
// gathers and loads read.
TEST(MachineExpansion, SampledResourcesAreMarkedInTheRecord) {
    const auto compile = [](const std::string& declarations, const std::string& body, ShaderOutput& output) {
        const std::vector<uint32_t> tokens = Assemble(Program(
            ("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0" + declarations).c_str(), body));
        FakeClient client;
        Compiler* compiler = client.Create(14);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        CompileParams params{};
        params.hwStage = 5;
        // The registers the target reserves, and none of the driver's own.
        params.userDataRegisterCount =
            CreateTargetInfo(*compiler->EnsureArena(CompilerBase::kArenaMachineIR), compiler->Family())
                ->ReservedUserDataRegisters(1, 5);
        input.params = &params;
        EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultSuccess) << body;
        DestroyCompiler(compiler);
    };
    ShaderOutput output{};
    compile("\ndcl_resource_id(3)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
            "dcl_resource_id(40)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)",
            "sample_resource(3)_sampler(2) r0, v0\nfetch4_resource(40)_sampler(5) r1, v0\nadd o0, r0, r1\n", output);
    EXPECT_EQ(output.usedRegisters[0], 1u << 3);
    EXPECT_EQ(output.usedRegisters[1], 1u << 8);
    EXPECT_EQ(output.registerMaskC, (1u << 2) | (1u << 5));
    // A range may read any resource and sampler.
    ShaderOutput range{};
    compile("", "sample_resource(3)_sampler(2)_indexed(2) r0, v0, v0.z, v0.w\nmov o0, r0\n", range);
    for (uint32_t word = 0; word < 8; ++word) EXPECT_EQ(range.usedRegisters[word], ~0u) << word;
    EXPECT_EQ(range.registerMaskC, 0xFFFFu);
}

// A gather of a range whose index word names unsigned-integer texels (bits
// 6-9, which the assembler has no word for) starts half a texel back by the
// level-0 size of the entry the resource index picks: the size query reads
// the range's descriptor at the index, as the gather does, never the base
// entry's.
TEST(MachineExpansion, ARangesIntegerGatherQueriesTheIndexedEntrysSize) {
    constexpr uint32_t kIlGather = 199;
    constexpr uint32_t kTokenIndexed = 1u << 28;
    constexpr uint32_t kUnsignedTexels = 4u << 6;
    constexpr uint32_t kSizeQuery = 225;
    constexpr uint32_t kInterfaceRead = 280;
    std::vector<uint32_t> tokens = Assemble(Program(
        "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_input_generic_interp(constant) v1\ndcl_output_generic o0",
        "ftoi r1.xy__, v1\nfetch4_resource(3)_sampler(2)_indexed(2) r0, v0, r1.x, r1.y\nitof o0, r0\n"));
    bool patched = false;
    for (size_t i = 2; i + 1 < tokens.size() && !patched; ++i)
        if ((tokens[i] & 0xFFFFu) == kIlGather && (tokens[i] & kTokenIndexed)) {
            tokens[i + 1] |= kUnsignedTexels;
            patched = true;
        }
    ASSERT_TRUE(patched);
    DirectRun run(tokens);
    ASSERT_EQ(run.code(), 0);
    std::vector<SCInst*> queries;
    std::vector<const SCOperand*> rangeReads;
    for (SCBlock* block = run.cfg().FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            if (inst->opcode == kSizeQuery) queries.push_back(inst);
            // A range's read: the resource kind, the index a value.
            if (inst->opcode == kInterfaceRead && inst->GetSrcOperand(0)->payload == 0 &&
                !inst->GetSrcOperand(2)->IsImmediate())
                rangeReads.push_back(inst->GetDst(0));
        }
    ASSERT_EQ(queries.size(), 1u);
    ASSERT_EQ(rangeReads.size(), 2u);
    const auto* query = static_cast<SCInstImage*>(queries[0]);
    EXPECT_EQ(query->GetSrcOperand(static_cast<uint32_t>(query->GetResourceSrcIndex())), rangeReads[0]);
}

// Sampling edges (a buffer is only loaded): a resource never declared and the
// forms not built yet end the compile.
TEST(MachineExpansion, SamplingEdges) {
    struct Case {
        const char* name;
        const char* body;
        const char* outcome;
    };
    const Case cases[] = {
        {"undeclared resource", "sample_l_resource(3)_sampler(0) r0, r1, r2.x\n", "error 13:3"},
        {"half-precision gather", "fetch4h_resource(0)_sampler(0) r0, r1\n", "error 126:936"},
        {"cube map", "sample_resource(4)_sampler(0) r0, r1\n", "ok"},
        {"a sample of a buffer", "sample_l_resource(5)_sampler(0) r0, r1, r2.x\n", "error 126:139"},
        {"a status dword (control bit 5)", "sample_resource(0)_sampler(0)_control(0x20) r0, r1\n", "error 126:136"},
        {"an explicit level has no clamp", "sample_l_resource(0)_sampler(0)_control(0x40) r0, r1, r2.x\n",
         "error 126:139"},
        {"sample positions of a multisampled resource", "samplepos_resource(6) r0, r1.x\n", "ok"},
        {"half-precision coordinates (control bit 15)", "sample_resource(0)_sampler(0)_control(0x8000) r0, r1\n",
         "error 126:136"},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program("il_ps_2_0\ndcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_"
                                       "fmtw(float)\ndcl_resource_id(4)_type(cubemap)_fmtx(float)_fmty(float)_fmtz("
                                       "float)_fmtw(float)\ndcl_resource_id(5)_type(buffer)_fmtx(float)_fmty(float)_"
                                       "fmtz(float)_fmtw(float)\ndcl_resource_id(6)_type(2dmsaa)_fmtx(float)_"
                                       "fmty(float)_fmtz(float)_fmtw(float)",
                                       c.body)));
        std::string outcome = "ok";
        if (run.restarted())
            outcome = "restart " + std::to_string(run.construct());
        else if (run.code() != 0)
            outcome = "error " + std::to_string(run.code()) + ":" + std::to_string(run.compiler().ErrorValue());
        EXPECT_EQ(outcome, c.outcome) << c.name;
    }
}

// Recipes on the direct path: each operation one machine instruction, the
// recipe's swizzles composed with the IL operand's, its masks with the IL
// destination's; an operation left writing nothing is dropped.
TEST(MachineExpansion, RecipesBecomeMachineInstructions) {
    const ListingCase cases[] = {
        {"sub negates its second source", "sub r0.xy__, r1.wzyx, r2\n",
         "B0:\n  st0 = op307\n  s0 = op320\nB1:\n  %0:0.xy__ = op540 %0:1.wzyx, -%0:2.xyzw\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a scalar reciprocal reads the fourth selected component", "rcp_zeroop(infinity) r0, r1.xyzy\n",
         "B0:\n  st0 = op307\n  s0 = op320\nB1:\n  %0:0.xyzw = op918 %0:1.yyyy\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"the magnitude clears the sign bit", "abs r0, r1\n",
         "B0:\n  st0 = op307\n  s0 = op320\nB1:\n  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "  %0:0.xyzw = op553 %0:-1.xyzw, #0x7fffffff\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a compare reads its sources the other way round for less-than", "lt r0, r1, r2.wzyx\n",
         "B0:\n  st0 = op307\n  s0 = op320\nB1:\n  %0:0.xyzw = op601 %0:2.wzyx, %0:1.xyzw\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"operations writing nothing are dropped", "sincos r0.__z_, r1\n",
         "B0:\n  st0 = op307\n  s0 = op320\nB1:\n  %0:-1.xyzw = op824 %0:1.xyzw\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    ExpectListings("il_ps_2_0", cases);
}

// Vertex shaders export their position and parameters in slot order, with
// the position (0, 0, 0, 1) and the parameter (1, 1, 1, 1) the hardware
// needs when the program writes none; exports are numbered per kind.
TEST(MachineExpansion, VertexShadersExportPositionAndParameters) {
    const ListingCase cases[] = {
        {"no outputs: both defaults", "",
         "B0:\n  k18:0 = op277 #0x3f800000, #0x3f800000, #0x3f800000, #0x3f800000\n"
         "  k15:0 = op277 #0x0, #0x0, #0x0, #0x3f800000\n  st0 = op307\n  s0 = op320\nB1:\nB2:\n"},
        {"position and parameters in slot order",
         "dcl_output_generic o2\ndcl_output_position o0\ndcl_output_generic o1\nmov o2, r2\nmov o0, r0\n"
         "mov o1.x___, r1\n",
         "B0:\n  st0 = op307\n  s0 = op320\n"
         "B1:\n  %41:2.xyzw = op824 %0:2.xyzw\n  %41:0.xyzw = op824 %0:0.xyzw\n  %41:1.x___ = op824 %0:1.xyzw\n"
         "B2:\n  k18:1 = op277 %41:2.xxxx, %41:2.yyyy, %41:2.zzzz, %41:2.wwww\n"
         "  k15:0 = op277 %41:0.xxxx, %41:0.yyyy, %41:0.zzzz, %41:0.wwww\n"
         "  k18:0 = op277 %41:1.xxxx, %41:1.yyyy, %41:1.zzzz, %41:1.wwww\n"},
        {"a parameter alone gets the default position", "dcl_output_generic o3\nmov o3, r0\n",
         "B0:\n  k15:0 = op277 #0x0, #0x0, #0x0, #0x3f800000\n  st0 = op307\n  s0 = op320\n"
         "B1:\n  %41:3.xyzw = op824 %0:0.xyzw\nB2:\n  k18:0 = op277 %41:3.xxxx, %41:3.yyyy, %41:3.zzzz, %41:3.wwww\n"},
    };
    ExpectListings("il_vs_2_0", cases);
}

// Which channels of an export are enabled: those the program writes.
TEST(MachineExpansion, VertexExportsEnableTheChannelsWritten) {
    DirectRun run(Assemble(Program("il_vs_2_0", "dcl_output_position o0\nmov o0.x_z_, r0\nmov o0.___w, r1\n")));
    ASSERT_EQ(run.code(), 0);
    SCBlock* exit = run.cfg().MainFuncExit();
    auto* exp = static_cast<SCInstExport*>(exit->FirstInst());
    ASSERT_NE(exp, nullptr);
    EXPECT_EQ(exp->channelEnable[0] + 2 * exp->channelEnable[1] + 4 * exp->channelEnable[2] + 8 * exp->channelEnable[3],
              1 + 4 + 8);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(exp->channelType[c], 0u);
}

TEST(MachineExpansion, VertexOutputDeclarationsNameOneOutputRegister) {
    struct Case {
        const char* name;
        const char* body;
        int32_t code;
    };
    const Case cases[] = {
        {"last output register", "dcl_output_generic o31\nmov o31, r0\n", 0},
        {"output register past the last", "dcl_output_generic o32\n", CompilerBase::kErrorUnsupportedConstruct},
        {"two meanings for one register", "dcl_output_position o0\ndcl_output_generic o0\n",
         CompilerBase::kErrorUnsupportedConstruct},
        {"declared twice alike", "dcl_output_generic o1\ndcl_output_generic o1\nmov o1, r0\n", 0},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program("il_vs_2_0", c.body)));
        EXPECT_FALSE(run.restarted()) << c.name;
        EXPECT_EQ(run.code(), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(run.cfg().Verify(), "") << c.name;
        }
    }
}

// With debug information asked for, each machine instruction records the
// IL temporary components it writes, as the front-end append does.
TEST(MachineExpansion, InstructionsRecordTheComponentsTheyWrite) {
    CompileParams params{};
    params.flags = 1;
    DirectRun run(Assemble(Program("il_ps_2_0", "mov r1, r2\nadd r3.x_z_, r1, r1\n")), 14, &params);
    ASSERT_EQ(run.code(), 0);
    SCInst* add = run.cfg().MainFuncEntry()->Successor(0)->FirstInst()->NextInBlock();
    ASSERT_NE(add, nullptr);
    std::string entries;
    run.compiler().GetFrontEndCFG()->GetDbgMap()->ForEachEntry(add->id, [&](const DbgMapInput& e) {
        entries += "r" + std::to_string(e.reg) + "." + "xyzw"[e.component] + "@" + std::to_string(e.ilOffset) + " ";
    });
    // The add's IL offset in bytes: its position in the stream times four.
    EXPECT_EQ(entries, "r3.x@32 r3.z@32 ");
}

// Ifs and loops become the machine IR's regions; the listing shows the
// blocks in layout order.
TEST(MachineExpansion, StructuredFlowBecomesRegions) {
    const ListingCase cases[] = {
        {"if with else", "if_logicalnz r0.y\nmov r1, r0\nelse\nadd r1, r0, r0\nendif\nmov o0, r1\n",
         "B0f 307 320 -> 1\nB1f -> 3\nB3i 284 -> 4 5\nB4i 824 -> 6\nB5i 540 -> 6\nB6i -> 7\nB7f 824 -> 2\nB2f 277 "
         "->\n"},
        {"compare if: the compare into a new value's w, the branch on it",
         "ifc_relop(lt) r0.x, r1.y\nmov r2, r0\nendif\n",
         "B0f 307 320 -> 1\nB1f 601 -> 3\nB3i 284 -> 4 5\nB4i 824 -> 6\nB5i -> 6\nB6i -> 7\nB7f -> 2\nB2f 277 ->\n"},
        {"loop left by a compare break", "whileloop\nbreakc_relop(ge) r0.x, r1.x\nadd r0, r0, r1\nendloop\n",
         "B0f 307 320 -> 1\nB1f -> 3\nB3l -> 4\nB4l 601 -> 7\nB7b 284 -> 8 10\nB8b -> 6\nB10b -> 11\nB11l 540 -> 5\n"
         "B5l -> 3\nB6l -> 12\nB12f -> 2\nB2f 277 ->\n"},
        {"if_logicalz without else: the test reads the first selected component",
         "if_logicalz r0.zxyw\nmov r1, r0\nendif\n",
         "B0f 307 320 -> 1\nB1f -> 3\nB3i 283 -> 4 5\nB4i 824 -> 6\nB5i -> 6\nB6i -> 7\nB7f -> 2\nB2f 277 ->\n"},
        {"nested ifs in a loop",
         "whileloop\nif_logicalnz r0.x\nif_logicalz r1.x\nmov r2, r0\nendif\nendif\nendloop\nmov r3, r2\n",
         // The loop exit (B6) is reached through breaks alone: none here.
         "B0f 307 320 -> 1\nB1f -> 3\nB3l -> 4\nB4l -> 7\nB7i 284 -> 8 9\nB8i -> 12\nB12i 283 -> 13 14\n"
         "B13i 824 -> 15\nB14i -> 15\nB15i -> 16\nB16i -> 11\nB11i -> 10\nB9i -> 10\nB10i -> 17\nB17l -> 5\n"
         "B5l -> 3\nB6l -> 18\nB18f 824 -> 2\nB2f 277 ->\n"},
        {"loop left by a break in its body: an if on a value that is never zero holds it",
         "whileloop\nadd r0, r0, r1\nbreak\nendloop\nmov r2, r0\n",
         "B0f 307 320 -> 1\nB1f -> 3\nB3l -> 4\nB4l 540 824 -> 7\nB7b 284 -> 8 10\nB8b -> 6\nB10b -> 11\nB11l -> 5\n"
         "B5l -> 3\nB6l -> 12\nB12f 824 -> 2\nB2f 277 ->\n"},
        {"loop left from an else arm: the then arm is the join's one way in",
         "whileloop\nif_logicalnz r0.x\nadd r0, r0, r1\nelse\nbreak\nendif\nendloop\nmov r2, r0\n",
         "B0f 307 320 -> 1\nB1f -> 3\nB3l -> 4\nB4l -> 7\nB7b 284 -> 8 9\nB8b 540 -> 10\nB9b -> 6\nB10b -> 11\n"
         "B11l -> 5\nB5l -> 3\nB6l -> 12\nB12f 824 -> 2\nB2f 277 ->\n"},
        {"loop left from an if inside an if: the outer if may leave the loop too",
         "whileloop\nif_logicalnz r0.x\nbreak_logicalz r1.x\nendif\nendloop\nmov r2, r0\n",
         "B0f 307 320 -> 1\nB1f -> 3\nB3l -> 4\nB4l -> 7\nB7b 284 -> 8 9\nB8b -> 12\nB12b 283 -> 13 15\nB13b -> 6\n"
         "B15b -> 16\nB16b -> 11\nB11b -> 10\nB9b -> 10\nB10b -> 17\nB17l -> 5\nB5l -> 3\nB6l -> 18\nB18f 824 -> 2\n"
         "B2f 277 ->\n"},
        {"loop left by two breaks",
         "whileloop\nbreak_logicalnz r0.x\nadd r0, r0, r1\nbreak_logicalz r0.y\nendloop\nmov r2, r0\n",
         // Each break's if keeps its header and join; its then arm leads to
         // the loop's exit (B6), the else arm is gone.
         "B0f 307 320 -> 1\nB1f -> 3\nB3l -> 4\nB4l -> 7\nB7b 284 -> 8 10\nB8b -> 6\nB10b -> 11\nB11l 540 -> 12\n"
         "B12b 283 -> 13 15\nB13b -> 6\nB15b -> 16\nB16l -> 5\nB5l -> 3\nB6l -> 17\nB17f 824 -> 2\nB2f 277 ->\n"},
    };
    ExpectListings("il_ps_2_0", cases, Shape);
}

TEST(MachineExpansion, ColorExportsAreNumberedDenselyWithTheirTargets) {
    DirectRun run(Assemble(Program("il_ps_2_0", "dcl_literal l0, 1, 2, 3, 4\nmov o5.x___, l0\nmov o2, l0\n"
                                                "mov o5.___w, l0\n")));
    ASSERT_EQ(run.code(), 0);
    auto* info = static_cast<SCShaderInfoPS*>(run.compiler().ShaderInfo());
    EXPECT_EQ(info->colorExportCount, 2u);
    EXPECT_EQ(info->renderTargetMap[0], 2);
    EXPECT_EQ(info->renderTargetMap[1], 5);
    std::vector<SCInstExport*> exports;
    for (SCInst* i = run.cfg().MainFuncExit()->FirstInst(); i; i = i->NextInBlock())
        exports.push_back(static_cast<SCInstExport*>(i));
    ASSERT_EQ(exports.size(), 2u);
    // In the order the program first wrote them; the number is dense by target.
    EXPECT_EQ(exports[0]->GetDst(0)->number, 1);
    EXPECT_EQ(exports[1]->GetDst(0)->number, 0);
    const uint8_t target5[4] = {1, 0, 0, 1};
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(exports[0]->channelEnable[c], target5[c]) << c;
        EXPECT_EQ(exports[1]->channelEnable[c], 1) << c;
        EXPECT_EQ(exports[0]->channelType[c], 6u);
    }
    for (SCInstExport* exp : exports) EXPECT_TRUE(run.cfg().ContainsInst(exp));
}

// What the direct path cannot express yet moves the compile to the front-end
// path (a restart), naming the front-end operation that asked.
TEST(MachineExpansion, ConstructsWithoutAMachineFormRestartOnTheFrontEndPath) {
    struct Case {
        const char* name;
        const char* header;
        const char* body;
        int32_t construct;
    };
    const Case cases[] = {
        {"no machine opcode", "il_ps_2_0", "dsx r0, r1\n", 116},
        {"loop over a constant the program does not define", "il_ps_2_0", "loop i0\nbreak\nendloop\n", 98},
        {"domain input", "il_ds_2_0", "dcl_input_generic v0\nmov r0, v0\n", 40},
        {"undeclared vertex output", "il_vs_2_0", "mov o0, r0\n", 40},
        // The point size is the miscellaneous vector's; the object id has no
        // machine form.
        {"object id", "il_vs_2_0", "dcl_output_objectid o1\nmov o1, r0\n", 39},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program(c.header, c.body)));
        EXPECT_TRUE(run.restarted()) << c.name;
        EXPECT_EQ(run.construct(), c.construct) << c.name;
    }
}

// A discard is a kill of the lanes whose selected component is zero (300)
// or not (299): it reads the pixel's kill state (%36:0, defined once at the
// entry) and writes it back. A modifier changes the bits tested first. Only
// a pixel can be discarded.
TEST(MachineExpansion, DiscardsBecomeKills) {
    const ListingCase cases[] = {
        {"discard where zero, then where not zero", "discard_logicalz r1.z\ndiscard_logicalnz r2.y\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  %36:0.xyzw = op297\nB1:\n  %36:0.xyzw = op300 %0:1.zzzz, %36:0.xyzw\n"
         "  %36:0.xyzw = op299 %0:2.yyyy, %36:0.xyzw\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"a negated source", "discard_logicalz r1.y_neg(xyzw)\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  %36:0.xyzw = op297\nB1:\n  %0:-1.xyzw = op998 %0:1.yyyy, #0x80000000\n"
         "  %36:0.xyzw = op300 %0:-1.xyzw, %36:0.xyzw\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"inside an if", "if_logicalnz r0.x\ndiscard_logicalnz r0.y\nendif\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  %36:0.xyzw = op297\nB1:\nB3:\n  op284 %0:0.xxxx\n"
         "B4:\n  %36:0.xyzw = op299 %0:0.yyyy, %36:0.xyzw\nB5:\nB6:\nB7:\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, "
         "#0x0\n"},
    };
    ExpectListings("il_ps_2_0", cases);
    DirectRun run(Assemble(Program("il_ps_2_0", "discard_logicalz r1.x\n")));
    ASSERT_EQ(run.code(), 0);
    EXPECT_TRUE(static_cast<SCShaderInfoPS*>(run.compiler().ShaderInfo())->kills);
    for (const char* header : {"il_vs_2_0", "il_cs_2_0"}) {
        DirectRun other(Assemble(Program(header, "discard_logicalnz r1.x\n")));
        EXPECT_FALSE(other.restarted()) << header;
        EXPECT_EQ(other.code(), CompilerBase::kErrorMalformedIL) << header;
    }
}

TEST(MachineExpansion, MalformedProgramsEndTheCompile) {
    struct Case {
        const char* name;
        const char* body;
        int32_t code;
    };
    const Case cases[] = {
        {"undeclared literal", "mov r0, l3\n", CompilerBase::kErrorUndeclaredLiteral},
        {"else without if", "else\n", CompilerBase::kErrorUnsupportedConstruct},
        {"second else", "if_logicalz r0.x\nelse\nelse\nendif\n", CompilerBase::kErrorUnsupportedConstruct},
        {"endif without if", "endif\n", CompilerBase::kErrorUnsupportedConstruct},
        {"endif closing a loop", "whileloop\nendif\n", CompilerBase::kErrorUnsupportedConstruct},
        {"endloop without loop", "endloop\n", CompilerBase::kErrorUnsupportedConstruct},
        {"endloop closing an if", "if_logicalnz r0.x\nendloop\n", CompilerBase::kErrorUnsupportedConstruct},
        {"if left open", "if_logicalnz r0.x\n", CompilerBase::kErrorMalformedIL},
        {"break outside a loop", "break\n", CompilerBase::kErrorMalformedIL},
        // A pixel shader has eight colour targets: a ninth has no export on
        // either path, so the compile ends here instead of restarting.
        {"colour target 8", "mov o8, r0\n", CompilerBase::kErrorUnsupportedConstruct},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program("il_ps_2_0", c.body)));
        EXPECT_FALSE(run.restarted()) << c.name;
        EXPECT_EQ(run.code(), c.code) << c.name;
    }
}

// What is wrong with a refused program's structure is the caller's to read
// after the compile it ended, and gone with the next compile of the same
// compiler object, which a driver keeps for many shaders.
TEST(MachineExpansion, ABrokenStructureIsNamedForTheCompileItEnded) {
    FakeClient client;
    Compiler* compiler = client.Create(14);
    auto compile = [compiler](const char* body) {
        std::vector<uint32_t> tokens = Assemble(Program("il_ps_2_0", body));
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        return compiler->CompileShader(&output, &input, nullptr);
    };
    EXPECT_EQ(compile("mov r0, r1\nendif\n"), CompilerBase::kErrorUnsupportedConstruct);
    ASSERT_NE(compiler->LastMalformedIL(), nullptr);
    EXPECT_STREQ(compiler->LastMalformedIL(), "an endif with no if open at instruction 2");
    EXPECT_EQ(compile("mov r0, r1\n"), CompilerBase::kErrorNone);
    EXPECT_EQ(compiler->LastMalformedIL(), nullptr);
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

// Through the compile entry: a shader the direct path expands needs no
// restart and compiles.
TEST(MachineExpansion, CorpusLiteralColorShaderExpandsWithoutRestart) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / "ps_literal_color.il");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> tokens = Assemble(text.str());
    for (uint32_t chip = 11; chip <= 17; ++chip) {
        FakeClient client;
        Compiler* compiler = client.Create(chip);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        EXPECT_EQ(compiler->CompileShader(&output, &input, nullptr), CompilerBase::kErrorNone) << chip;
        EXPECT_EQ(compiler->Control()->restartCount, 0u) << chip;
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), 0u) << chip;

        DirectRun run(tokens, chip);
        ASSERT_EQ(run.code(), 0) << chip;
        EXPECT_EQ(run.cfg().Verify(), "") << chip;
        SCInst* exp = run.cfg().MainFuncExit()->FirstInst();
        ASSERT_NE(exp, nullptr);
        EXPECT_EQ(exp->opcode, 277u);
    }
}

// The program compiled through the entry, as the driver calls it, on every
// generation: machine code without a restart, and nothing but the code
// buffer left allocated.
// `geometry`: a geometry program, compiled with the copy shader behind the
// program (on the newest family as the second half of a merged program).
void ExpectMachineCodeOnEveryChip(const std::vector<uint32_t>& tokens, const std::string& what, bool geometry = false) {
    for (uint32_t chip = 11; chip <= 17; ++chip) {
        FakeClient client;
        Compiler* compiler = client.Create(chip);
        ASSERT_NE(compiler, nullptr) << chip;
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultSuccess)
            << what << " " << chip << " " << (compiler->LastRefusal() ? compiler->LastRefusal() : "");
        EXPECT_EQ(compiler->Control()->restartCount, 0u) << what << " " << chip;
        EXPECT_EQ(output.programCode != nullptr && output.codeLenInByte > 0, true) << what << " " << chip;
        if (geometry) {
            EXPECT_LT(output.codeEndOffset, output.copyShaderCodeEndOffset) << chip;
            // The copy shader's record names its program in the same buffer
            // and at least the registers it reads its vertex into.
            const CopyShaderRecord& copy = output.copyShader;
            EXPECT_EQ(copy.programCode, static_cast<const uint8_t*>(output.programCode) + output.codeEndOffset) << chip;
            EXPECT_EQ(copy.codeLenInByte, output.copyShaderCodeEndOffset - output.codeEndOffset) << chip;
            EXPECT_EQ(copy.pm4CrcCodeLength, copy.codeLenInByte) << "it ends with its end of program, " << chip;
            EXPECT_GE(copy.NumVgprs, 2u) << chip;
            EXPECT_GE(copy.NumSgprs, 8u) << chip;
            EXPECT_NE(copy.SPI_SHADER_PGM_RSRC2_VS, 0u) << chip;
        }
        DestroyCompiler(compiler);
        // Only the code buffer is left: it is the driver's to release.
        EXPECT_EQ(client.LiveAllocations(), 1u) << what << " " << chip;
    }
}

// The corpus programs the direct path expands whole compile to machine code
// on every generation, without a restart and with nothing but the code left
// allocated.
TEST(MachineExpansion, CorpusProgramsCompileToMachineCode) {
    for (const char* file : {"cs_add.il",
                             "cs_atomic_counter.il",
                             "cs_raw_copy.il",
                             "ds_domain.il",
                             "ds_patch_reads.il",
                             "hs_constant.il",
                             "ps_blend.il",
                             "ps_depth_targets.il",
                             "ps_discard.il",
                             "ps_facing.il",
                             "ps_flow.il",
                             "ps_gather.il",
                             "ps_lighting.il",
                             "ps_literal_color.il",
                             "ps_loops.il",
                             "ps_recipes.il",
                             "ps_resource_queries.il",
                             "ps_sample.il",
                             "ps_sample_controls.il",
                             "ps_sample_counts.il",
                             "ps_sample_gradients.il",
                             "ps_sample_implicit.il",
                             "ps_sample_level.il",
                             "ps_shade.il",
                             "vs_literal_position.il",
                             "vs_passthrough.il",
                             "vs_skinning.il",
                             "vs_transform.il"}) {
        std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / file);
        std::stringstream text;
        text << in.rdbuf();
        ExpectMachineCodeOnEveryChip(Assemble(text.str()), file);
    }
}

// The geometry corpus program, emits under an if and in a loop (the ring's
// state merged at their joins) and emits of several streams compile on every
// family: alone, or on the newest as the second half of a merged program
// that reads its inputs from the data share.
TEST(MachineExpansion, GeometryProgramsCompileOnEveryFamily) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / "gs_passthrough.il");
    std::stringstream corpus;
    corpus << in.rdbuf();
    const std::string declarations = "dcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                                     "dcl_max_output_vertex_count(4)\ndcl_output_position o0\n"
                                     "dcl_output_generic o1\n";
    const std::string programs[] = {
        corpus.str(),
        Program("il_gs_2_0", declarations + "mov r0, vicp[0][0]\nmov o1, vicp[0][1]\nif_logicalnz r0.x\n"
                                            "mov o0, r0\nemit\nendif\nmov o0, vicp[1][0]\nemitcut\n"),
        Program("il_gs_2_0", declarations + "mov r0, vicp[2][0]\nwhileloop\nbreak_logicalz r0.x\n"
                                            "mov o0, r0\nemit\nadd r0, r0, r0\nendloop\ncut\n"),
        // Vertices of three streams, stream 0's rasterised.
        Program("il_gs_2_0", declarations + "mov o0, vicp[0][0]\nmov o1, vicp[0][1]\nemit_stream 0\n"
                                            "mov o1, vicp[1][1]\nemit_stream 1\nmov o0, vicp[2][0]\n"
                                            "emit_stream 3\ncut_stream 3\n"),
    };
    for (const std::string& text : programs) ExpectMachineCodeOnEveryChip(Assemble(text), text, true);
}

// On the newest family the corpus geometry and hull programs are second
// halves of merged programs: their records name the hardware geometry and
// hull stages, user data from s8 and scalar registers past it; on the older
// families user data starts at s0.
TEST(MachineExpansion, MergedHalvesRecordTheirStageAndUserData) {
    const struct {
        const char* file;
        uint32_t hwStage;
    } cases[] = {{"gs_passthrough.il", 3}, {"hs_constant.il", 1}};
    for (const auto& c : cases) {
        std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / c.file);
        std::stringstream text;
        text << in.rdbuf();
        for (uint32_t chip : {16u, 17u}) {
            ShaderOutput output{};
            ASSERT_EQ(CompileThroughEntry(Assemble(text.str()), chip, &output), kCompileResultSuccess) << c.file;
            const bool newest = chip == 16;
            if (newest) EXPECT_EQ(output.hwStage, c.hwStage) << c.file;
            EXPECT_EQ(output.firstUserReg, newest ? 8u : 0u) << c.file << " " << chip;
            EXPECT_GT(output.userSgprCount, 0u) << c.file << " " << chip;
            EXPECT_GE(output.NumSgprs, output.firstUserReg + output.userSgprCount) << c.file << " " << chip;
        }
    }
}

// Every corpus program on the direct path: expanded whole (a graph the
// verifier accepts), moved to the front-end path naming the front-end
// operation that asked ("restart N"), or refused with the internal error and
// the IL opcode it names ("error C:V").
TEST(MachineExpansion, CorpusProgramsOnTheDirectPath) {
    struct Case {
        const char* file;
        const char* outcome;
    };
    const Case cases[] = {
        {"cs_add.il", "ok"},
        {"cs_atomic_counter.il", "ok"},
        {"cs_raw_copy.il", "ok"},
        {"ds_domain.il", "ok"},
        {"ds_patch_reads.il", "ok"},
        {"gs_passthrough.il", "ok"},
        {"hs_constant.il", "ok"},
        {"ps_blend.il", "ok"},
        {"ps_depth_targets.il", "ok"},
        {"ps_discard.il", "ok"},
        {"ps_facing.il", "ok"},
        {"ps_flow.il", "ok"},
        {"ps_gather.il", "ok"},
        {"ps_lighting.il", "ok"},
        {"ps_loops.il", "ok"},
        {"ps_literal_color.il", "ok"},
        {"ps_recipes.il", "ok"},
        {"ps_sample.il", "ok"},
        {"ps_resource_queries.il", "ok"},
        {"ps_sample_counts.il", "ok"},
        {"ps_sample_controls.il", "ok"},
        {"ps_sample_gradients.il", "ok"},
        {"ps_sample_implicit.il", "ok"},
        {"ps_sample_level.il", "ok"},
        {"ps_shade.il", "ok"},
        {"vs_passthrough.il", "ok"},
        {"vs_literal_position.il", "ok"},
        {"vs_transform.il", "ok"},
        {"vs_skinning.il", "ok"},
    };
    for (const Case& c : cases) {
        std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / c.file);
        std::stringstream text;
        text << in.rdbuf();
        DirectRun run(Assemble(text.str()));
        std::string outcome;
        if (run.restarted())
            outcome = "restart " + std::to_string(run.construct());
        else if (run.code() != 0)
            outcome = "error " + std::to_string(run.code()) + ":" + std::to_string(run.compiler().ErrorValue());
        else
            outcome = run.cfg().Verify().empty() ? "ok" : run.cfg().Verify();
        EXPECT_EQ(outcome, c.outcome) << c.file;
    }
}

// Runs the graph as one lane would: each block's instructions, then the
// successor its branch picks, until the exit (a bounded number of blocks);
// gives what the exports send.
void RunAlongTheBranches(DirectRun& run, std::vector<std::array<uint32_t, 4>>* exports,
                         const std::map<uint32_t, std::vector<uint32_t>>& buffers = {}) {
    SCEvaluator evaluator;
    for (const auto& [id, dwords] : buffers) evaluator.SetConstantBuffer(id, dwords);
    SCBlock* block = run.cfg().FirstBlock();
    for (int steps = 0; block != nullptr; ++steps) {
        ASSERT_LT(steps, 200) << "the walk does not reach the exit";
        bool taken = true;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == 283 || inst->opcode == 284) {
                const SCOperand* tested = inst->GetSrcOperand(0);
                const auto values = evaluator.Vector(reinterpret_cast<const void*>(tested->payload));
                const uint32_t v = values[static_cast<uint32_t>(tested->number) & 3u];
                taken = (v != 0) == (inst->opcode == 284);
                continue;
            }
            if (inst->opcode == 277) {
                const SCOperand* sent = inst->GetSrcOperand(0);
                exports->push_back(evaluator.Vector(reinterpret_cast<const void*>(sent->payload)));
                continue;
            }
            if (inst->GetDstCount() == 0 || inst->GetDst(0)->kind != OPERAND_VALUE_REF) continue;
            ASSERT_TRUE(evaluator.RunInst(*inst)) << evaluator.Error();
        }
        if (block->SuccessorCount() == 0) break;
        block = block->Successor(taken || block->SuccessorCount() < 2 ? 0 : 1);
    }
}

// The one export of a program that expands without a restart into a valid
// graph, run along the branches.
void RunToOneExport(DirectRun& run, const ::testing::Message& what, std::array<uint32_t, 4>* exported,
                    const std::map<uint32_t, std::vector<uint32_t>>& buffers = {}) {
    ASSERT_EQ(run.code(), 0) << what;
    ASSERT_FALSE(run.restarted()) << what;
    ASSERT_EQ(run.cfg().Verify(), "") << what;
    std::vector<std::array<uint32_t, 4>> exports;
    ASSERT_NO_FATAL_FAILURE(RunAlongTheBranches(run, &exports, buffers));
    ASSERT_EQ(exports.size(), 1u) << what;
    *exported = exports[0];
}

// The same for a program's tokens expanded on the direct path.
void ExpandAndRun(const std::vector<uint32_t>& tokens, const std::string& what, std::array<uint32_t, 4>* exported) {
    DirectRun run(tokens);
    ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << what, exported));
}

// A switch on the direct path is a chain of ifs on the selector's compares:
// run along the branches the selector's value takes, the colour is the
// value of the case it selects (the default for any other).
TEST(MachineExpansion, SwitchSelectsItsCase) {
    const char* const body = "mov r1, l0\nmov r2, l1.w\nswitch r1.x\ncase 0\nmov r2, l1.x\nbreak\ncase 7\n"
                             "mov r2, l1.y\nbreak\ndefault\nmov r2, l1.z\nbreak\nendswitch\nmov o0, r2\n";
    struct Case {
        uint32_t selector;
        uint32_t colour;
    };
    for (const Case& c : {Case{0, 10}, Case{7, 20}, Case{1, 30}, Case{0xFFFFFFFFu, 30}}) {
        const std::string text = "dcl_output_generic o0\ndcl_literal l0, " + std::to_string(c.selector) +
                                 ", 0, 0, 0\ndcl_literal l1, 10, 20, 30, 40\n" + body;
        DirectRun run(Assemble(Program("il_ps_2_0", text)));
        std::array<uint32_t, 4> exported{};
        ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << c.selector, &exported));
        EXPECT_EQ(exported[0], c.colour) << c.selector;
    }
}

// A logical test reads the integer bits of its condition, which a negation
// or a magnitude makes zero only where they were zero: a modified condition
// branches as the plain one, the sign bit alone and the most negative
// integer included.
TEST(MachineExpansion, ModifiedIfConditionsTestTheSameBits) {
    const char* const modifiers[] = {"", "_neg(xyzw)", "_abs", "_abs_neg(xyzw)"};
    const uint32_t conditions[] = {0, 1, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x3F800000u};
    for (const char* opcode : {"if_logicalz", "if_logicalnz"}) {
        const bool zero = std::string(opcode) == "if_logicalz";
        for (const char* modifier : modifiers) {
            for (uint32_t condition : conditions) {
                const std::string text = "dcl_output_generic o0\ndcl_literal l0, " + std::to_string(condition) +
                                         ", 0, 0, 0\ndcl_literal l1, 10, 20, 30, 40\nmov r1, l0\nmov r2, l1.x\n" +
                                         opcode + " r1.x" + modifier + "\nmov r2, l1.y\nendif\nmov o0, r2\n";
                const std::string what = std::string(opcode) + " " + modifier + " " + std::to_string(condition);
                std::array<uint32_t, 4> exported{};
                ASSERT_NO_FATAL_FAILURE(ExpandAndRun(Assemble(Program("il_ps_2_0", text)), what, &exported));
                EXPECT_EQ(exported[0], (condition == 0) == zero ? 20u : 10u) << what;
            }
        }
    }
}

// A break from inside an if in a case leaves the case: the rest of the case
// does not run for the lanes that took it (l0 = selector, condition).
TEST(MachineExpansion, CasesLeftFromInsideIfs) {
    struct Case {
        const char* caseSeven;
        uint32_t selector;
        uint32_t condition;
        uint32_t colour;
    };
    const char* const oneIf = "if_logicalnz r1.y\nmov r2, l1.y\nbreak\nendif\niadd r2, r2, l1.z\nbreak\n";
    const char* const twoIfs = "if_logicalnz r1.y\nif_logicalnz r1.y\nmov r2, l1.y\nbreak\nendif\n"
                               "iadd r2, r2, l1.x\nendif\niadd r2, r2, l1.z\nbreak\n";
    const Case cases[] = {
        {oneIf, 0, 1, 10},  {oneIf, 7, 1, 20},  {oneIf, 7, 0, 70},  {oneIf, 1, 1, 30},
        {twoIfs, 7, 1, 20}, {twoIfs, 7, 0, 70}, {twoIfs, 0, 0, 10}, {twoIfs, 3, 1, 30},
    };
    for (const Case& c : cases) {
        const std::string text = "dcl_output_generic o0\ndcl_literal l0, " + std::to_string(c.selector) + ", " +
                                 std::to_string(c.condition) +
                                 ", 0, 0\ndcl_literal l1, 10, 20, 30, 40\nmov r1, l0\nmov r2, l1.w\nswitch r1.x\n"
                                 "case 0\nmov r2, l1.x\nbreak\ncase 7\n" +
                                 c.caseSeven + "default\nmov r2, l1.z\nbreak\nendswitch\nmov o0, r2\n";
        const std::string what = std::to_string(c.selector) + "/" + std::to_string(c.condition);
        std::array<uint32_t, 4> exported{};
        ASSERT_NO_FATAL_FAILURE(ExpandAndRun(Assemble(Program("il_ps_2_0", text)), what, &exported));
        EXPECT_EQ(exported[0], c.colour) << what << " " << c.caseSeven;
    }
}

} // namespace

namespace {

// A loop over an integer constant runs its body as many times as the
// constant's x says (none for 0), also when the body breaks out early or
// continues.
TEST(MachineExpansion, CountedLoopRunsItsTripCount) {
    struct Case {
        uint32_t count;
        const char* body;
        float sum;
    };
    const Case cases[] = {
        {0, "", 0.0f},
        {1, "", 1.0f},
        {3, "", 3.0f},
        // A break once the sum reaches 2.
        {5, "ge r1, r0, l0.z\nbreak_logicalnz r1.x\n", 2.0f},
        // Continues skip the rest of the body, also from inside ifs and
        // nested ifs (an if's else arm still runs); the count still goes
        // down. The counter r2 runs 1, 2, ... in the body.
        {4, "continue\n", 0.0f},
        // A break directly in the body: the first iteration's add, then out.
        {3, "add r0, r0, l0.x\nbreak\n", 1.0f},
        {3, "break\n", 0.0f},
        {4, "add r2, r2, l0.x\nlt r1, l0.z, r2.x\ncontinue_logicalnz r1.x\n", 2.0f},
        {4,
         "add r2, r2, l0.x\nlt r1, r2.x, l0.z\nif_logicalnz r1.x\nmov r3, r2\ncontinue\nelse\nadd r0, r0, l0.x\n"
         "endif\n",
         6.0f},
        {6,
         "add r2, r2, l0.x\nlt r1, r2.x, l0.z\nif_logicalnz r1.x\ncontinue\nendif\neq r1, r2.x, l0.w\n"
         "if_logicalnz r1.x\nif_logicalnz r1.x\ncontinue\nendif\nendif\n",
         4.0f},
    };
    // The oldest, a middle and the newest generation.
    for (uint32_t chip : {11u, 14u, 16u})
        for (const Case& c : cases) {
            const std::string text = "dcl_output_generic o0\ndef i0, " + std::to_string(c.count) +
                                     ", 0, 1, 0\ndcl_literal l0, 0x3F800000, 0, 0x40000000, 0x40800000\n"
                                     "mov r0, l0.y\nmov r2, l0.y\n"
                                     "loop i0\n" +
                                     c.body + "add r0, r0, l0.x\nendloop\nmov o0, r0\n";
            DirectRun run(Assemble(Program("il_ps_2_0", text)), chip);
            std::array<uint32_t, 4> exported{};
            ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << chip << " " << c.count, &exported));
            for (uint32_t component : exported)
                EXPECT_EQ(std::bit_cast<float>(component), c.sum) << chip << " " << c.count;
        }
}

// A while loop runs until a break: one directly in the body leaves on the
// first pass; one under an if once its condition holds.
TEST(MachineExpansion, WhileLoopsLeaveThroughTheirBreaks) {
    struct Case {
        const char* body;
        float sum;
    };
    const Case cases[] = {
        {"add r0, r0, l0.x\nbreak\n", 1.0f},
        {"add r0, r0, l0.x\nbreak\nadd r0, r0, l0.x\n", 1.0f},
        {"add r0, r0, l0.x\nge r1, r0, l0.z\nbreak_logicalnz r1.x\n", 2.0f},
        // A break in the else arm: the then arm goes round again.
        {"lt r1, r0, l0.w\nif_logicalnz r1.x\nadd r0, r0, l0.x\nelse\nbreak\nendif\n", 4.0f},
        {"lt r1, r0, l0.w\nif_logicalnz r1.x\nadd r0, r0, l0.x\nelse\nmul r0, r0, l0.z\nbreak\nendif\n", 8.0f},
        // Breaks from ifs inside ifs: the joins on the way out keep only
        // the lanes still in the loop.
        {"add r0, r0, l0.x\nlt r1, l0.x, r0\nif_logicalnz r1.x\nge r2, r0, l0.w\nbreak_logicalnz r2.x\nendif\n", 4.0f},
        {"add r0, r0, l0.x\nlt r1, l0.x, r0\nif_logicalnz r1.x\nif_logicalnz r1.x\nge r2, r0, l0.w\n"
         "if_logicalnz r2.x\nmul r0, r0, l0.z\nbreak\nendif\nendif\nelse\nadd r0, r0, l0.x\nendif\n",
         8.0f},
        // A break after an if in the same arm.
        {"add r0, r0, l0.x\nlt r1, l0.x, r0\nif_logicalnz r1.x\nge r2, r0, l0.z\nif_logicalnz r2.x\n"
         "mul r0, r0, l0.z\nendif\nbreak\nendif\n",
         4.0f},
        {"lt r1, r0, l0.w\nif_logicalnz r1.x\nadd r0, r0, l0.x\nelse\nge r2, r0, l0.w\nif_logicalnz r2.x\n"
         "add r0, r0, l0.x\nendif\nmul r0, r0, l0.z\nbreak\nendif\n",
         10.0f},
        // An else after a broken then arm runs for the lanes still in the
        // loop, inner ifs and later breaks included.
        {"add r0, r0, l0.x\nge r1, r0, l0.w\nif_logicalnz r1.x\nbreak\nelse\nadd r0, r0, l0.x\nendif\n", 5.0f},
        {"add r0, r0, l0.x\nge r1, r0, l0.w\nif_logicalnz r1.x\nbreak\nelse\nge r2, r0, l0.z\nif_logicalnz r2.x\n"
         "mul r0, r0, l0.z\nendif\nendif\nlt r1, l0.z, r0\nbreak_logicalnz r1.x\n",
         4.0f},
        // Breaks after a continue, under its guard: the lanes that continued
        // skip them (r2 counts the passes).
        {"add r2, r2, l0.x\nlt r1, r2.x, l0.z\ncontinue_logicalnz r1.x\nadd r0, r0, l0.x\nge r1, r0, l0.z\n"
         "break_logicalnz r1.x\n",
         2.0f},
        {"add r2, r2, l0.x\nlt r1, r2.x, l0.z\ncontinue_logicalnz r1.x\nadd r0, r0, l0.x\nbreak\n", 1.0f},
        // A continue out of a switch case: the lanes that took it skip the
        // rest of the body after the switch.
        {"add r2, r2, l0.x\nftoi r3, r2\nswitch r3.x\ncase 1\ncontinue\ncase 2\nadd r0, r0, l0.z\nbreak\n"
         "endswitch\nadd r0, r0, l0.x\nge r1, r2, l0.w\nbreak_logicalnz r1.x\n",
         5.0f},
        // Breaks and continues in the else arm after a broken then arm.
        {"add r0, r0, l0.x\nge r1, r0, l0.w\nif_logicalnz r1.x\nbreak\nelse\nlt r2, r0, l0.z\n"
         "break_logicalnz r2.x\nendif\nadd r0, r0, l0.x\n",
         1.0f},
        {"add r0, r0, l0.x\nge r1, r0, l0.w\nif_logicalnz r1.x\nbreak\nelse\nlt r2, r0, l0.z\n"
         "continue_logicalnz r2.x\nadd r0, r0, l0.x\nendif\nadd r0, r0, l0.x\n",
         5.0f},
        // What follows a break in its arm never runs.
        {"add r0, r0, l0.x\nge r1, r0, l0.z\nif_logicalnz r1.x\nbreak\nmov r0, l0.w\nendif\n", 2.0f},
        // The lanes that leave compute on in the if before they go.
        {"add r0, r0, l0.x\nge r1, r0, l0.z\nif_logicalnz r1.x\nmul r0, r0, l0.z\nbreak\nendif\n", 4.0f},
        {"add r0, r0, l0.x\nge r1, r0, l0.w\nif_logicalnz r1.x\nbreak\nendif\nbreak\n", 1.0f},
    };
    for (uint32_t chip : {11u, 16u})
        for (const Case& c : cases) {
            const std::string text = "dcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0x40000000, 0x40800000\n"
                                     "mov r0, l0.y\nmov r2, l0.y\nwhileloop\n" +
                                     std::string(c.body) + "endloop\nmov o0, r0\n";
            DirectRun run(Assemble(Program("il_ps_2_0", text)), chip);
            std::array<uint32_t, 4> exported{};
            ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << chip << " " << c.body, &exported));
            for (uint32_t component : exported)
                EXPECT_EQ(std::bit_cast<float>(component), c.sum) << chip << " " << c.body;
        }
}

// The loop of the corpus program with every break form (ps_loops.il), over
// a literal instead of the position, against the same program in C++.
TEST(MachineExpansion, LoopWithEveryBreakFormRunsAsWritten) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / "ps_loops.il");
    std::stringstream file;
    file << in.rdbuf();
    std::string program = file.str();
    const auto replace = [&program](const std::string& from, const std::string& to) {
        program.replace(program.find(from), from.size(), to);
    };
    replace("dcl_input_position v0\n", "");
    replace("mov r0, v0\n", "mov r0, l1\n");
    replace("ftoi r3, v0\n", "ftoi r3, l1\n");
    const auto reference = [](std::array<float, 4> r0) {
        const int selector = static_cast<int>(r0[0]);
        for (int pass = 0; pass < 100; ++pass) {
            for (float& c : r0) c += 1.0f;
            if (!(r0[0] < 8.0f)) break;
            if (4.0f < r0[1]) {
                for (float& c : r0) c *= 2.0f;
                break;
            }
            if (selector == 0) {
                if (r0[2] < 8.0f)
                    r0 = {4.0f, 4.0f, 4.0f, 4.0f};
                else
                    for (float& c : r0) c += 2.0f;
            } else if (selector == 1) {
                continue;
            } else {
                if (r0[3] < 2.0f) continue;
                if (!(r0[0] < 2.0f))
                    for (float& c : r0) c += 1.0f;
            }
            for (float& c : r0) c += 4.0f;
        }
        return r0;
    };
    const std::array<float, 4> starts[] = {
        {5.0f, 0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f, 1.5f}, {0.0f, 1.0f, 9.0f, 0.0f}, {0.0f, 1.0f, 2.0f, 0.0f},
        {1.0f, 2.0f, 0.0f, 0.0f}, {7.5f, 0.0f, 0.0f, 0.0f}, {0.5f, 4.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& start : starts) {
        char literal[128];
        std::snprintf(literal, sizeof literal, "dcl_literal l1, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n",
                      std::bit_cast<uint32_t>(start[0]), std::bit_cast<uint32_t>(start[1]),
                      std::bit_cast<uint32_t>(start[2]), std::bit_cast<uint32_t>(start[3]));
        std::string text = program;
        text.insert(text.find("mov r0, l1"), literal);
        const std::string what = std::to_string(start[0]) + " " + std::to_string(start[1]);
        std::array<uint32_t, 4> exported{};
        ASSERT_NO_FATAL_FAILURE(ExpandAndRun(Assemble(text), what, &exported));
        const std::array<float, 4> want = reference(start);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(std::bit_cast<float>(exported[c]), want[c]) << what << " " << c;
    }
}

// A loop over an integer constant the program does not define counts the
// value the application supplied with the stage (its x; the stage's own
// definition wins); one neither gives still moves the compile to the front
// end, which reads the constant table.
TEST(MachineExpansion, CountedLoopOverASuppliedConstant) {
    struct Case {
        const char* def;
        uint32_t supplied;
        uint32_t constant; // the loop's register
        float sum;
    };
    const Case cases[] = {
        {"", 3, 0, 3.0f},
        {"", 0, 0, 0.0f},
        {"def i0, 2, 0, 1, 0\n", 5, 0, 2.0f},
        {"", 4, 1, 4.0f}, // the second supplied constant
    };
    for (const Case& c : cases) {
        const std::string text = "dcl_output_generic o0\n" + std::string(c.def) +
                                 "dcl_literal l0, 0x3F800000, 0, 0, 0\nmov r0, l0.y\nloop i" +
                                 std::to_string(c.constant) + "\nadd r0, r0, l0.x\nendloop\nmov o0, r0\n";
        std::vector<StageIntConstant> ints = {{7, 0, 1, 0}};
        ints[0].count = c.constant == 0 ? c.supplied : 7;
        if (c.constant == 1) ints.push_back({c.supplied, 0, 1, 0});
        DirectRun run(Assemble(Program("il_ps_2_0", text)), 14, nullptr, ints);
        std::array<uint32_t, 4> exported{};
        ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << c.supplied, &exported));
        EXPECT_EQ(std::bit_cast<float>(exported[0]), c.sum) << c.supplied;
    }
    // Beyond the supplied ones.
    DirectRun run(Assemble(Program("il_ps_2_0", "loop i1\nbreak\nendloop\n")), 14, nullptr, {{3, 0, 1, 0}});
    EXPECT_TRUE(run.restarted());
    EXPECT_EQ(run.construct(), 98);
}

} // namespace

namespace {

// Float and integer constant registers the program does not define take the
// values the application supplied with the stage; a float constant names its
// register in the upper half of its first word. A constant nobody gives
// still moves the compile to the front end, which reads the constant buffer.
TEST(MachineExpansion, SuppliedConstantsFeedTheArithmetic) {
    const std::vector<StageFloatConstant> floats = {
        {0u << 16, {1.0f, 2.0f, 3.0f, 4.0f}},
        {2u << 16, {10.0f, 20.0f, 30.0f, 40.0f}},
        // A second entry for a register already given does not count.
        {2u << 16, {-1.0f, -1.0f, -1.0f, -1.0f}},
        // The lower half is not the register.
        {3u, {7.0f, 7.0f, 7.0f, 7.0f}},
    };
    const std::vector<StageIntConstant> ints = {{3, 0xFFFFFFFFu, 1, 0x7FFFFFFF}};
    struct Case {
        const char* body;
        std::array<uint32_t, 4> colour;
    };
    auto f = [](float x) { return std::bit_cast<uint32_t>(x); };
    const Case cases[] = {
        {"add o0, c0, c2\n", {f(11), f(22), f(33), f(44)}},
        {"add o0, c0.wzyx, c2_neg(xyzw)\n", {f(-6), f(-17), f(-28), f(-39)}},
        {"mov r0, c2\nmul o0, r0, c0.x\n", {f(10), f(20), f(30), f(40)}},
        // The program's own definition wins over the application's.
        {"def c0, 5.0, 5.0, 5.0, 5.0\nadd o0, c0, c2\n", {f(15), f(25), f(35), f(45)}},
        // Integer arithmetic on the four words of an integer constant.
        {"iadd o0, i0, i0.x\n", {6, 2, 4, 0x80000002u}},
        {"isub o0, i0, i0.y\n", {4, 0, 2, 0x80000000u}},
    };
    for (uint32_t chip : {11u, 14u, 16u})
        for (const Case& c : cases) {
            const std::string text = std::string("dcl_output_generic o0\n") + c.body;
            DirectRun run(Assemble(Program("il_ps_2_0", text)), chip, nullptr, ints, floats);
            std::array<uint32_t, 4> exported{};
            ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << chip << " " << c.body, &exported));
            EXPECT_EQ(exported, c.colour) << chip << " " << c.body;
        }
    // Registers beyond what the application gave, or given only in a lower
    // half, live in the constant buffer.
    for (const char* body : {"add o0, c1, c0\n", "add o0, c3, c0\n", "iadd o0, i1, i0\n"}) {
        const std::string text = std::string("dcl_output_generic o0\n") + body;
        DirectRun run(Assemble(Program("il_ps_2_0", text)), 14, nullptr, ints, floats);
        EXPECT_TRUE(run.restarted()) << body;
    }
}

} // namespace

namespace {

// An element of a constant buffer at a fixed index is a load through the
// buffer's descriptor, which the driver passes: one interface read per buffer
// in the entry block, a load of 16 bytes at 16 x element where the element
// is read. Buffers and elements are bounded by the largest an application
// can bind (4096 each).
TEST(MachineExpansion, ConstantBufferElementsAreLoadedThroughTheirDescriptor) {
    std::vector<uint32_t> cb0(16), cb2(8);
    for (uint32_t i = 0; i < cb0.size(); ++i) cb0[i] = std::bit_cast<uint32_t>(static_cast<float>(i));
    for (uint32_t i = 0; i < cb2.size(); ++i) cb2[i] = std::bit_cast<uint32_t>(100.0f * static_cast<float>(i + 1));
    const std::map<uint32_t, std::vector<uint32_t>> buffers = {{0, cb0}, {2, cb2}};
    auto f = [](float x) { return std::bit_cast<uint32_t>(x); };
    struct Case {
        const char* body;
        std::array<uint32_t, 4> colour;
    };
    const Case cases[] = {
        {"mov o0, cb0[1]\n", {f(4), f(5), f(6), f(7)}},
        {"add o0, cb0[3].wzyx, cb2[1].x\n", {f(515), f(514), f(513), f(512)}},
        {"mul r0, cb2[0]_abs, cb0[0].y\nadd o0, r0, cb2[1]_neg(xyzw)\n", {f(-400), f(-400), f(-400), f(-400)}},
        // Beyond the bound data the buffer reads zeros.
        {"mov o0, cb0[4095]\n", {0, 0, 0, 0}},
        // Elements an index register selects, with and without an offset
        // (l0 = 2, 0, -1, 4095).
        {"mov r1, l0\nmov o0, cb0[r1.x+1]\n", {f(12), f(13), f(14), f(15)}},
        {"mov r1, l0\nadd o0, cb0[r1.y], cb2[r1.y+1].y\n", {f(600), f(601), f(602), f(603)}},
        {"mov r1, l0\nmov o0, cb0[r1.z+1]\n", {f(0), f(1), f(2), f(3)}},
        // An index before the buffer or past its data reads zeros.
        {"mov r1, l0\nmov o0, cb0[r1.z]\n", {0, 0, 0, 0}},
        {"mov r1, l0\nmov o0, cb0[r1.w+1]\n", {0, 0, 0, 0}},
        // A literal index; an index read from the constant buffer itself.
        {"mov o0, cb2[l0.y+1]\n", {f(500), f(600), f(700), f(800)}},
        {"mov r2, cb1[0]\nmov o0, cb0[r2.x]\n", {f(0), f(1), f(2), f(3)}},
        // An if tests an element's bits (cb0[0] = 0, 1, 2, 3 as floats).
        {"if_logicalnz cb0[0].y\nmov r0, cb2[0]\nelse\nmov r0, cb2[1]\nendif\nmov o0, r0\n",
         {f(100), f(200), f(300), f(400)}},
        {"if_logicalnz cb0[0].x\nmov r0, cb2[0]\nelse\nmov r0, cb2[1]\nendif\nmov o0, r0\n",
         {f(500), f(600), f(700), f(800)}},
        {"if_logicalz cb0[0].xzzz\nmov r0, cb2[0]\nendif\nmov o0, r0\n", {f(100), f(200), f(300), f(400)}},
    };
    for (uint32_t chip : {11u, 14u, 16u})
        for (const Case& c : cases) {
            const std::string text = std::string("dcl_output_generic o0\ndcl_cb cb0[4096]\ndcl_cb cb2[2]\n"
                                                 "dcl_literal l0, 2, 0, 0xFFFFFFFF, 4095\n") +
                                     c.body;
            DirectRun run(Assemble(Program("il_ps_2_0", text)), chip);
            std::array<uint32_t, 4> exported{};
            ASSERT_NO_FATAL_FAILURE(
                RunToOneExport(run, ::testing::Message() << chip << " " << c.body, &exported, buffers));
            EXPECT_EQ(exported, c.colour) << chip << " " << c.body;
        }
    // One descriptor read per buffer, in the entry block, and its entry in
    // the interface table: four dwords.
    DirectRun run(Assemble(Program("il_ps_2_0", "dcl_output_generic o0\nadd r0, cb2[0], cb2[1]\n"
                                                "mul r1, cb0[2], cb2[0]\nadd o0, r0, r1\n")));
    ASSERT_EQ(run.code(), 0);
    std::vector<uint32_t> reads;
    uint32_t loads = 0;
    for (SCBlock* block = run.cfg().FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            if (inst->opcode == 280) {
                EXPECT_EQ(block, run.cfg().MainFuncEntry());
                reads.push_back(static_cast<uint32_t>(inst->GetSrcOperand(1)->payload));
            }
            loads += inst->opcode == 371 ? 1u : 0u;
        }
    EXPECT_EQ(reads, (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(loads, 4u);
    // An instruction that reads its operands several times (the dot
    // product's four products) loads each once; two operands naming one
    // fixed element share the load, two an index register selects each
    // have their own.
    const struct {
        const char* body;
        uint32_t scalarLoads, typedLoads;
    } once[] = {
        {"mov r1, l0\ndp4 o0, cb2[0], cb0[r1.x]\n", 1, 1},
        {"dp4 o0, cb2[1], cb2[1]\n", 1, 0},
        {"mov r1, l0\ndp4 o0, cb0[r1.x], cb0[r1.x]\n", 0, 2},
    };
    for (const auto& c : once) {
        DirectRun each(Assemble(Program("il_ps_2_0", std::string("dcl_output_generic o0\ndcl_cb cb0[4]\ndcl_cb "
                                                                 "cb2[2]\ndcl_literal l0, 2, 0, 0, 0\n") +
                                                         c.body)));
        ASSERT_EQ(each.code(), 0) << c.body;
        uint32_t scalar = 0, typed = 0;
        for (SCBlock* block = each.cfg().FirstBlock(); block; block = block->NextBlock())
            for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
                scalar += inst->opcode == 371 ? 1u : 0u;
                typed += inst->opcode == 519 ? 1u : 0u;
            }
        EXPECT_EQ(scalar, c.scalarLoads) << c.body;
        EXPECT_EQ(typed, c.typedLoads) << c.body;
    }
    for (uint32_t id : {0u, 2u}) {
        const SCInterfaceIdDescriptor* entry = run.compiler().InterfaceTable()->FindEntry(5, id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->dwords, 4u) << id;
    }
    // The first buffer id and element past the bounds are refused; the front
    // end has no form of the read yet.
    for (const char* body : {"mov o0, cb0[4096]\n", "mov o0, cb4096[0]\n"}) {
        DirectRun refused(Assemble(Program("il_ps_2_0", std::string("dcl_output_generic o0\n") + body)));
        EXPECT_FALSE(refused.restarted()) << body;
        EXPECT_EQ(refused.code(), CompileSession::kErrorMalformedIL) << body;
    }
    DirectRun accepted(Assemble(Program("il_ps_2_0", "dcl_output_generic o0\nmov o0, cb4095[0]\n")));
    EXPECT_EQ(accepted.code(), 0);
}

} // namespace

namespace {

// Inside a counted loop a constant-buffer element may be relative to the
// loop register, which starts at the constant's y and steps by its z at the
// end of every iteration (continued ones too); outside a counted loop the
// register does not exist.
TEST(MachineExpansion, LoopRegisterIndexesConstantBuffers) {
    std::vector<uint32_t> cb0(64);
    for (uint32_t i = 0; i < cb0.size(); ++i) cb0[i] = std::bit_cast<uint32_t>(static_cast<float>(i));
    struct Case {
        const char* def;
        const char* body;
        float sum; // of component x
    };
    const Case cases[] = {
        // aL = 1, 3, 5: elements 2, 4, 6.
        {"def i0, 3, 1, 2, 0\n", "add r0, r0, cb0[al+1]\n", 48.0f},
        // Counting down: aL = 9, 6, 3, 0.
        {"def i0, 4, 9, -3, 0\n", "add r0, r0, cb0[al]\n", 72.0f},
        {"def i0, 0, 1, 2, 0\n", "add r0, r0, cb0[al+1]\n", 0.0f},
        // The second iteration continues before its read: elements 2 and 6.
        {"def i0, 3, 1, 2, 0\n",
         "add r2, r2, l0.x\neq r1, r2.x, l0.z\ncontinue_logicalnz r1.x\nadd r0, r0, cb0[al+1]\n", 32.0f},
        // The register of the inner counted loop: 2 x (elements 0, 1, 2).
        {"def i0, 2, 7, 7, 0\ndef i1, 3, 0, 1, 0\n", "loop i1\nadd r0, r0, cb0[al]\nendloop\n", 24.0f},
    };
    for (uint32_t chip : {11u, 14u, 16u})
        for (const Case& c : cases) {
            const std::string text = "dcl_output_generic o0\ndcl_cb cb0[16]\n" + std::string(c.def) +
                                     "dcl_literal l0, 0x3F800000, 0, 0x40000000, 0\nmov r0, l0.y\nmov r2, l0.y\n"
                                     "loop i0\n" +
                                     c.body + "endloop\nmov o0, r0\n";
            DirectRun run(Assemble(Program("il_ps_2_0", text)), chip);
            std::array<uint32_t, 4> exported{};
            ASSERT_NO_FATAL_FAILURE(
                RunToOneExport(run, ::testing::Message() << chip << " " << c.body, &exported, {{0, cb0}}));
            EXPECT_EQ(std::bit_cast<float>(exported[0]), c.sum) << chip << " " << c.body;
        }
    for (const char* body : {"mov o0, cb0[al]\n", "whileloop\nmov o0, cb0[al+1]\nbreak\nendloop\n"}) {
        DirectRun run(Assemble(Program("il_ps_2_0", std::string("dcl_output_generic o0\n") + body)));
        EXPECT_FALSE(run.restarted()) << body;
        EXPECT_EQ(run.code(), CompileSession::kErrorMalformedIL) << body;
    }
}

} // namespace

namespace {

// A pixel program whose immediate constant buffer holds 10, 11, 12, 13, 20,
// 21: the declaration right after the header, the count, then the values
// (the text assembler has no form for it).
std::vector<uint32_t> WithImmediateConstants(const std::string& body) {
    const std::vector<uint32_t> declaration = {118u | (1u << 31), 6, 10, 11, 12, 13, 20, 21};
    std::vector<uint32_t> tokens = Assemble(Program("il_ps_2_0", "dcl_output_generic o0\n" + body));
    tokens.insert(tokens.begin() + 2, declaration.begin(), declaration.end());
    return tokens;
}

// Elements of the immediate constant buffer at a fixed index are its values
// (four moves of them); past the buffer's data, also in an element it only
// partly fills, they read zeros. A program that reads the buffer without
// declaring it is malformed.
TEST(MachineExpansion, ImmediateConstantBufferElementsAreItsValues) {
    const auto program = WithImmediateConstants;
    struct Case {
        const char* body;
        std::array<uint32_t, 4> colour;
    };
    const Case cases[] = {
        {"mov o0, icb[0]\n", {10, 11, 12, 13}},
        {"mov o0, icb[1]\n", {20, 21, 0, 0}},
        {"mov o0, icb[2]\n", {0, 0, 0, 0}},
        {"mov o0, icb[4294967295]\n", {0, 0, 0, 0}},
        {"iadd o0, icb[0].wzyx, icb[1].y\n", {34, 33, 32, 31}},
    };
    for (const Case& c : cases) {
        std::array<uint32_t, 4> colour{};
        ASSERT_NO_FATAL_FAILURE(ExpandAndRun(program(c.body), c.body, &colour));
        EXPECT_EQ(colour, c.colour) << c.body;
    }
    // Through the entry to machine code on every generation.
    ExpectMachineCodeOnEveryChip(program("iadd o0, icb[0].wzyx, icb[1].y\n"), "immediate constant buffer");
    DirectRun undeclared(Assemble(Program("il_ps_2_0", "dcl_output_generic o0\nmov o0, icb[0]\n")));
    EXPECT_FALSE(undeclared.restarted());
    EXPECT_EQ(undeclared.code(), CompileSession::kErrorMalformedIL);
}

// Elements of the immediate constant buffer an index selects are typed
// loads of the buffer the driver binds its values as (the compiler's own
// id 4102, or the one the compile record gives), zeros outside its data
// (l0 = 1, 0, -1, 2).
TEST(MachineExpansion, IndexedImmediateConstantsReadTheBoundValues) {
    const auto program = [](const std::string& body) {
        return WithImmediateConstants("dcl_literal l0, 1, 0, 0xFFFFFFFF, 2\nmov r1, l0\n" + body);
    };
    struct Case {
        const char* body;
        std::array<uint32_t, 4> colour;
    };
    const Case cases[] = {
        {"mov o0, icb[r1.x]\n", {20, 21, 0, 0}},
        {"mov o0, icb[r1.y+1]\n", {20, 21, 0, 0}},
        {"iadd o0, icb[r1.y].wzyx, icb[r1.x].x\n", {33, 32, 31, 30}},
        {"mov o0, icb[r1.z]\n", {0, 0, 0, 0}},
        {"mov o0, icb[r1.w]\n", {0, 0, 0, 0}},
    };
    CompileParams record{};
    record.internalResourceWords[3] = 9;
    const CompileParams* const records[] = {nullptr, &record};
    for (const CompileParams* params : records) {
        const uint32_t id = params ? 9u : 4102u;
        const std::map<uint32_t, std::vector<uint32_t>> buffers = {{id, {10, 11, 12, 13, 20, 21}}};
        for (const Case& c : cases) {
            DirectRun run(program(c.body), 14, params);
            std::array<uint32_t, 4> colour{};
            ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << id << " " << c.body, &colour, buffers));
            EXPECT_EQ(colour, c.colour) << id << " " << c.body;
            // The driver gets the values with the stage.
            EXPECT_EQ(run.compiler().ShaderInfo()->embeddedDataBytes, 24u);
        }
    }
    ExpectMachineCodeOnEveryChip(program("iadd o0, icb[r1.y].wzyx, icb[r1.x].x\n"), "indexed immediate constants");
    DirectRun undeclared(Assemble(Program("il_ps_2_0", "dcl_output_generic o0\nmov r1, r0\nmov o0, icb[r1.x]\n")));
    EXPECT_FALSE(undeclared.restarted());
    EXPECT_EQ(undeclared.code(), CompileSession::kErrorMalformedIL);
}

} // namespace

namespace {

// A pixel program with its functions after the main program.
std::string ProgramWithFunctions(const std::string& body, const std::string& functions) {
    return "il_ps_2_0\ndcl_output_generic o0\n" + body + "endmain\n" + functions + "end\n";
}

} // namespace

// A dynamic return from inside the ifs of a called function skips the rest
// of the function for the lanes that take it; the caller goes on after the
// call (l0 = the two conditions; the function adds 1, 2, 4 and 8 on its way).
TEST(MachineExpansion, DynamicReturnsSkipTheRestOfTheFunction) {
    const char* const function = "func 4\n"
                                 "iadd r2, r2, l1.x\n"
                                 "if_logicalnz r1.x\n"
                                 "iadd r2, r2, l1.y\n"
                                 "if_logicalnz r1.y\n"
                                 "ret_dyn\n"
                                 "endif\n"
                                 "iadd r2, r2, l1.z\n"
                                 "endif\n"
                                 "iadd r2, r2, l1.w\n"
                                 "ret\n"
                                 "endfunc\n";
    struct Case {
        uint32_t outer;
        uint32_t inner;
        uint32_t colour;
    };
    for (const Case& c : {Case{0, 0, 9}, Case{0, 1, 9}, Case{1, 0, 15}, Case{1, 1, 3}}) {
        const std::string body = "dcl_literal l0, " + std::to_string(c.outer) + ", " + std::to_string(c.inner) +
                                 ", 0, 0\ndcl_literal l1, 1, 2, 4, 8\nmov r1, l0\nmov r2, l0.z\ncall 4\n"
                                 "iadd r2, r2, l1.y\nmov o0, r2\n";
        DirectRun run(Assemble(ProgramWithFunctions(body, function)));
        std::array<uint32_t, 4> exported{};
        ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << c.outer << c.inner, &exported));
        EXPECT_EQ(exported[0], c.colour + 2) << c.outer << " " << c.inner;
    }
}

// A call in a loop that returns early on one pass runs whole on the next:
// each pass through the call starts with the return flag clear (passes 0-3,
// the return taken on pass `returning`).
TEST(MachineExpansion, DynamicReturnsInACalledLoopBodyHoldForOnePass) {
    const char* const function = "func 4\n"
                                 "ieq r4, r3, l1.z\n"
                                 "if_logicalnz r4.x\n"
                                 "ret_dyn\n"
                                 "endif\n"
                                 "iadd r2, r2, l1.y\n"
                                 "ret\n"
                                 "endfunc\n";
    for (uint32_t returning : {0u, 1u, 3u, 9u}) {
        const std::string body = "dcl_literal l0, 0, 0, 0, 0\ndcl_literal l1, 1, 10, " + std::to_string(returning) +
                                 ", 4\nmov r2, l0.x\nmov r3, l0.x\nwhileloop\nige r5, r3, l1.w\n"
                                 "break_logicalnz r5.x\ncall 4\niadd r3, r3, l1.x\nendloop\nmov o0, r2\n";
        DirectRun run(Assemble(ProgramWithFunctions(body, function)));
        std::array<uint32_t, 4> exported{};
        ASSERT_NO_FATAL_FAILURE(RunToOneExport(run, ::testing::Message() << returning, &exported));
        EXPECT_EQ(exported[0], returning < 4 ? 30u : 40u) << returning;
    }
}

// Returns the direct path does not form yet move the compile to the
// front-end path: out of a loop inside the function, and from the main
// program's ifs.
TEST(MachineExpansion, ReturnsOutOfLoopsAndTheMainProgramRestart) {
    const char* const cases[][2] = {
        {"mov r1, l0\ncall 4\nmov o0, r1\n",
         "func 4\nwhileloop\nif_logicalnz r1.x\nret_dyn\nendif\nbreak\nendloop\nret\nendfunc\n"},
        {"mov r1, l0\nif_logicalnz r1.x\nret_dyn\nendif\nmov o0, r1\n", ""},
    };
    for (const auto& c : cases) {
        DirectRun run(Assemble(ProgramWithFunctions(std::string("dcl_literal l0, 1, 0, 0, 0\n") + c[0], c[1])));
        EXPECT_TRUE(run.restarted()) << c[0];
        EXPECT_EQ(run.construct(), 14) << c[0];
    }
}

// Depth, its conservative forms, stencil and the sample mask share one
// export at the end of the shader, each in its own channel from the x of
// its register; the record says what it carries (which picks its format),
// and a shader with only that export needs no colour export.
TEST(MachineExpansion, DepthStencilAndMaskShareOneExport) {
    struct Case {
        const char* body;
        std::array<uint32_t, 3> sent; // 0: channel off
        uint32_t depthMode;
        uint32_t zFormat;
        bool colour;
    };
    const Case cases[] = {
        {"mov oDepth.x___, l0.y\n", {5, 0, 0}, 0, 1, false},
        {"mov oDepthLE.x___, l0.y\n", {5, 0, 0}, 1, 1, false},
        {"mov oDepthGE.x___, l0.y\n", {5, 0, 0}, 2, 1, false},
        {"mov oStencil.x___, l0.z\n", {0, 7, 0}, 0, 2, false},
        {"mov oDepth.x___, l0.y\nmov oStencil.x___, l0.z\n", {5, 7, 0}, 0, 2, false},
        {"mov o0, l0\nmov oMask.x___, l0.z\nmov oDepth.x___, l0.w\n", {9, 0, 7}, 0, 9, true},
        // What the program writes last reaches the export.
        {"mov oDepth.x___, l0.y\nmov oDepth.x___, l0.w\n", {9, 0, 0}, 0, 1, false},
        // Only a write of x gives the output a value: without one there is
        // no depth export, and the null colour export stands instead.
        {"mov oDepth._y__, l0.y\n", {0, 0, 0}, 0, 0, true},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("dcl_output_generic o0\ndcl_literal l0, 1, 5, 7, 9\n") + c.body;
        DirectRun run(Assemble(Program("il_ps_2_0", text)));
        ASSERT_EQ(run.code(), 0) << c.body;
        ASSERT_FALSE(run.restarted()) << c.body;
        ASSERT_EQ(run.cfg().Verify(), "") << c.body;
        SCEvaluator evaluator;
        SCInstExport* depth = nullptr;
        uint32_t colours = 0;
        for (SCBlock* block = run.cfg().FirstBlock(); block; block = block->NextBlock())
            for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
                if (inst->opcode == 277 && inst->GetDstKind(0) == OPERAND_DEPTH_EXPORT) {
                    EXPECT_EQ(depth, nullptr) << c.body << ": a second depth export";
                    depth = static_cast<SCInstExport*>(inst);
                    EXPECT_EQ(block, run.cfg().MainFuncExit()) << c.body;
                }
                if (inst->opcode == 277 && inst->GetDstKind(0) == OPERAND_COLOR_EXPORT) ++colours;
                if (inst->GetDstCount() == 0 || inst->GetDst(0)->kind != OPERAND_VALUE_REF) continue;
                ASSERT_TRUE(evaluator.RunInst(*inst)) << evaluator.Error();
            }
        EXPECT_EQ(colours, c.colour ? 1u : 0u) << c.body;
        if (c.sent == std::array<uint32_t, 3>{}) {
            EXPECT_EQ(depth, nullptr) << c.body;
            continue;
        }
        ASSERT_NE(depth, nullptr) << c.body;
        for (uint32_t channel = 0; channel < 4; ++channel) {
            const uint32_t want = channel < 3 ? c.sent[channel] : 0;
            EXPECT_EQ(depth->channelEnable[channel], want != 0 ? 1 : 0) << c.body << " channel " << channel;
            if (want == 0) continue;
            const SCOperand* sent = depth->GetSrcOperand(channel);
            ASSERT_EQ(sent->kind, OPERAND_VALUE_REF) << c.body;
            EXPECT_EQ(evaluator.Vector(reinterpret_cast<const void*>(sent->payload))[0], want) << c.body;
        }
        auto* info = dynamic_cast<SCShaderInfoPS*>(run.compiler().ShaderInfo());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->exportsDepth, c.sent[0] != 0) << c.body;
        EXPECT_EQ(info->exportsStencilValue, c.sent[1] != 0) << c.body;
        EXPECT_EQ(info->exportsSampleMask, c.sent[2] != 0) << c.body;
        EXPECT_EQ(info->depthMode, c.depthMode) << c.body;
        EXPECT_EQ(info->DepthExportFormat(), c.zFormat) << c.body;
        // Through the entry to machine code on every generation.
        ExpectMachineCodeOnEveryChip(Assemble(Program("il_ps_2_0", text)), c.body);
    }
}

// Each parameter export's output goes into the stage's output table (its
// meaning, register and slot, the channels it writes), so the driver links
// it to the pixel stage's inputs; the export vertex size covers the slots.
// The default parameter of a shader without outputs carries none.
TEST(MachineExpansion, VertexOutputsReachTheOutputTable) {
    struct Mapping {
        uint8_t usage;
        uint8_t index;
        uint8_t slot;
    };
    struct Case {
        const char* what;
        const char* header;
        const char* body;
        std::vector<Mapping> mappings;
        uint32_t vertexSize;
    };
    const Case cases[] = {
        {"two parameters",
         "il_vs_2_0",
         "dcl_input_position v0\ndcl_output_position o0\ndcl_output_generic o3\ndcl_output_generic o1\n"
         "mov o0, v0\nmov o3.xy__, v0\nmov o1, v0\n",
         {{6, 1, 0}, {6, 3, 1}},
         8},
        {"no parameter", "il_vs_2_0", "dcl_input_position v0\ndcl_output_position o0\nmov o0, v0\n", {}, 4},
        {"domain parameter",
         "il_ds_2_0",
         "dcl_output_position o0\ndcl_output_generic o2\nmov o2, vDomain\n",
         {{6, 2, 0}},
         4},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> tokens = Assemble(Program(c.header, c.body));
        for (uint32_t chip : {11u, 17u}) {
            ShaderOutput output{};
            ASSERT_EQ(CompileThroughEntry(tokens, chip, &output), kCompileResultSuccess) << c.what << " " << chip;
            ASSERT_EQ(output.outputMappingCount, c.mappings.size()) << c.what << " " << chip;
            for (uint32_t i = 0; i < c.mappings.size(); ++i) {
                EXPECT_EQ(output.outputMappings[i][0], c.mappings[i].usage) << c.what << " " << i;
                EXPECT_EQ(output.outputMappings[i][1], c.mappings[i].index) << c.what << " " << i;
                EXPECT_EQ(output.outputMappings[i][2], c.mappings[i].slot) << c.what << " " << i;
            }
            EXPECT_EQ(output.exportVertexSize, c.vertexSize) << c.what << " " << chip;
        }
    }
}

// A program that writes a register it can only read (an input, a system
// value the wave receives, a literal) is malformed on either path: the
// direct path moves it to the front-end path, which refuses it, never
// taking the write for the hardware's value.
TEST(MachineExpansion, WritesOfReadOnlyRegistersAreMalformed) {
    const char* const bodies[] = {
        "dp3 vFace, r0, r0\nmov o0, vFace.x\n",
        "mov vCoverageMask, r0\nmov oMask.x___, vCoverageMask.x\n",
        "dcl_input_generic_interp(linear) v0\nmov v0, r0\nmov o0, v0\n",
        "dcl_literal l0, 1, 2, 3, 4\nmov l0, r0\nmov o0, l0\n",
    };
    for (const char* body : bodies) {
        const std::vector<uint32_t> tokens =
            Assemble(Program("il_ps_2_0", std::string("dcl_output_generic o0\n") + body));
        FakeClient client;
        Compiler* compiler = client.Create(14);
        ASSERT_NE(compiler, nullptr);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        EXPECT_EQ(compiler->CompileShader(&output, &input, nullptr), CompileSession::kErrorMalformedIL) << body;
        DestroyCompiler(compiler);
    }
}
