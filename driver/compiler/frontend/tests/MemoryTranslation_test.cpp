#include "TranslationHarness.h"

#include "frontend/ILToken.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Elements of constant buffers at fixed indices: one descriptor read per
// buffer at the start of the program and one load per element read, as
// the direct path makes them; the same machine IR and code words on an
// older family and the newest.
TEST(ConstantBufferTranslation, FixedElementsMatchTheDirectPath) {
    const std::string programs[] = {
        "il_vs_2_0\ndcl_input_position v0\ndcl_input_generic v1\ndcl_output_position o0\ndcl_output_generic o1\n"
        "dcl_cb cb0[8]\ndp4 r0.x___, v0, cb0[0]\ndp4 r0._y__, v0, cb0[1]\ndp4 r0.__z_, v0, cb0[2]\n"
        "dp4 r0.___w, v0, cb0[3]\nmov o0, r0\nmul o1, v1, cb0[7]\nendmain\nend\n",
        "il_ps_2_0\ndcl_output_generic o0\ndcl_output_generic o1\ndcl_cb cb1[4]\ndcl_cb cb3[2]\n"
        "mul r0, cb3[1], cb1[2]\nadd o0, r0, cb1[0].wzyx\nmad o1, cb3[1], r0, cb3[0]\nendmain\nend\n",
    };
    for (const std::string& program : programs) {
        for (uint32_t chip : {11u, 16u})
            CompareTranslation(program, chip, true, [](const SCShaderInfo*, const SCShaderInfo*) {});
        ExpectTheDirectPathsCode(program);
    }
}

// The corpus's transform, its matrix in a constant buffer, gives the direct
// path's code words.
TEST(ConstantBufferTranslation, CorpusTransformCompilesToTheDirectPathsCode) {
    const std::string text = CorpusProgramText("vs_transform");
    ASSERT_FALSE(text.empty());
    ExpectTheDirectPathsCode(text);
}

// Elements an index register selects, with and without an offset: the
// typed load at 16 x (index + offset) bytes the direct path makes, the sum in
// x with the offset immediate. The corpus's skinning transform, its rows
// picked by a fetched attribute, compiles to the direct path's code words; a
// pixel program reading two such elements to the direct path's machine IR
// (its words differ in the order of two independent instructions, the
// values being numbered differently).
TEST(ConstantBufferTranslation, IndexedElementsAreTheDirectPathsLoads) {
    const std::string text = CorpusProgramText("vs_skinning");
    ASSERT_FALSE(text.empty());
    ExpectTheDirectPathsCode(text);
    for (uint32_t chip : {11u, 16u})
        CompareTranslation("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                           "dcl_cb cb0[8]\nftoi r0, v0\nadd o0, cb0[r0.x + 1], cb0[r0.y]\nendmain\nend\n",
                           chip, true, [](const SCShaderInfo*, const SCShaderInfo*) {});
}

// Raw views: loads and stores of one dword and of several (a store's gap
// written with the first stored value, a load of components after x, a load
// whose first component nothing reads), at a
// literal address and at one a load gave; the direct path's code words.
TEST(UavTranslation, RawLoadsAndStoresAreTheDirectPathsAccesses) {
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_raw_uav_id(1)\n"
                             "dcl_literal l0, 16, 1, 0, 0\nuav_raw_load_id(0) r0.x___, l0.z\n";
    const std::string programs[] = {
        head + "uav_raw_load_id(0) r1.x___, r0.x\niadd r1.x___, r1.x, l0.y\n"
               "uav_raw_store_id(1) mem0.x___, r0.x, r1.x\nendmain\nend\n",
        head + "uav_raw_load_id(0) r1.xyzw, r0.x\nuav_raw_store_id(1) mem0.x_zw, l0.x, r1.wzyx\nendmain\nend\n",
        head + "uav_raw_load_id(0) r1._yz_, r0.x\nuav_raw_store_id(1) mem0.xy__, r0.x, r1.yzyz\nendmain\nend\n",
        // Only y of an xy load is read: y is still the second dword.
        head + "uav_raw_load_id(0) r1.xy__, r0.x\nuav_raw_store_id(1) mem0.x___, r0.x, r1.y\nendmain\nend\n",
    };
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        // The front end narrows the writes of the values between the
        // accesses to the components read, so the listings differ there.
        for (uint32_t chip : {11u, 16u})
            CompareTranslation(program, chip, false, [](const SCShaderInfo*, const SCShaderInfo*) {});
        // A compute stage's record takes its code.
        ExpectTheDirectPathsCode(program,
                                 [](StageRun& run) { run.compiler->SetStageEntry(kTableComputeOutput, &run.output); });
    }
}

// A compute program reading a thread or group id: the id built in the entry
// block from the thread's id in its group, the group id and the group's
// shape (declared or the driver's dispatch constants), each id, alone and
// beside another that shares its parts, in each shape; the program compiles
// on both paths with the direct path's accesses (the ids' values are
// compared lane by lane among the translator's tests). The corpus's copy
// reads its flat absolute id.
TEST(UavTranslation, ThreadAndGroupIdsAreTheDirectPathsCode) {
    const auto computeRecord = [](StageRun& run) { run.compiler->SetStageEntry(kTableComputeOutput, &run.output); };
    const std::string copy = CorpusProgramText("cs_raw_copy");
    ASSERT_FALSE(copy.empty());
    ExpectTheDirectPathsAccesses(copy, computeRecord);
    const char* const shapes[] = {
        "dcl_num_thread_per_group 8, 4, 2\ndcl_total_num_thread_group 3, 5, 7\n",
        "dcl_num_thread_per_group 8, 4, 2\n",
        "dcl_num_thread_per_group 64\n",
        "",
    };
    const std::string stores[] = {
        "mov r0, vTidInGrp\nuav_raw_store_id(0) mem0.xyz_, r0.x, r0\n",
        "mov r0.x___, vTidInGrpFlat.x\nuav_raw_store_id(0) mem0.x___, r0.x, r0.x\n",
        "mov r0, vAbsTid\nuav_raw_store_id(0) mem0.xyz_, r0.x, r0\n",
        "mov r0.x___, vAbsTidFlat.x\nuav_raw_store_id(0) mem0.x___, r0.x, r0.x\n",
        "mov r0, vThreadGrpId\nuav_raw_store_id(0) mem0.xyz_, r0.x, r0\n",
        "mov r0.x___, vThreadGrpIdFlat.x\nuav_raw_store_id(0) mem0.x___, r0.x, r0.x\n",
        "iadd r0.x___, vAbsTidFlat.x, vTidInGrpFlat.x\nuav_raw_store_id(0) mem0.x___, r0.x, r0.x\n",
    };
    for (const char* shape : shapes)
        for (const std::string& store : stores) {
            const std::string program =
                std::string("il_cs_2_0\n") + shape + "dcl_raw_uav_id(0)\n" + store + "endmain\nend\n";
            SCOPED_TRACE(program);
            ExpectTheDirectPathsAccesses(program, computeRecord);
        }
    // No other stage's wave holds one: the hardware names no register for
    // it (error 18).
    for (uint32_t chip : {11u, 16u})
        EXPECT_EQ(
            CompileToCode("il_ps_2_0\ndcl_output_generic o0\nmov o0, vAbsTidFlat\nendmain\nend\n", chip, true).code, 18)
            << chip;
}

// A typed view of a buffer (its declaration's dimension patched in, the
// assembler has no word for it): a load of the components from x up to the
// last one written, a store of all four and the atomics, at the element
// index in x; the direct path's code words.
TEST(UavTranslation, TypedBufferLoadsAndStoresAreTheDirectPathsAccesses) {
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_uav_id(1)\n"
                             "dcl_literal l0, 16, 1, 0, 0\nuav_raw_load_id(0) r0.x___, l0.z\n";
    const std::string programs[] = {
        head + "uav_load_id(1) r1._y__, r0.x\nuav_raw_store_id(0) mem0.x___, r0.x, r1.y\nendmain\nend\n",
        head + "uav_load_id(1) r1, r0.x\nuav_store_id(1) r0.x, r1.wzyx\nendmain\nend\n",
        head + "uav_read_add_id(1) r1.x___, r0.x, l0.y\nuav_raw_store_id(0) mem0.x___, r0.x, r1.x\nendmain\nend\n",
        head + "uav_umax_id(1) r0.x, l0.y\nuav_read_xchg_id(1) r1.x___, l0.x, r0.x\n"
               "uav_read_cmp_xchg_id(1) r1._y__, r0.x, r1.x, l0.y\nuav_raw_store_id(0) mem0.x___, r0.x, r1.y\n"
               "endmain\nend\n",
    };
    constexpr uint32_t kTypedDeclaration = 221;
    constexpr uint32_t kDimensionBuffer = 7;
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        ExpectTheDirectPathsCode(program, [&](StageRun& run) {
            bool patched = false;
            for (size_t i = 2; i < run.tokens.size() && !patched; ++i)
                if ((run.tokens[i] & 0xFFFFu) == kTypedDeclaration) {
                    run.tokens[i] |= kDimensionBuffer << 24;
                    patched = true;
                }
            EXPECT_TRUE(patched);
            run.compiler->SetStageEntry(kTableComputeOutput, &run.output);
        });
    }
}

// The preparation that patches `dimension` into the first typed view's
// declaration (and gives a compute stage its output record).
std::function<void(StageRun&)> WithImageDimension(uint32_t dimension, bool compute) {
    constexpr uint32_t kTypedDeclaration = 221;
    return [dimension, compute](StageRun& run) {
        for (size_t i = 2; i < run.tokens.size(); ++i)
            if ((run.tokens[i] & 0xFFFFu) == kTypedDeclaration) {
                run.tokens[i] |= dimension << 24;
                break;
            }
        if (compute) run.compiler->SetStageEntry(kTableComputeOutput, &run.output);
    };
}

// Loads from and stores to a typed view of an image (its declaration's
// dimension patched in) on each dimension the direct path reaches: a store
// of a computed value and of a constant buffer's, a load and a store of
// what it read at other coordinates, and a component of a load; the direct
// path's image accesses of all four components at the coordinates, the
// sample index after them for the multisampled views (compared as
// accesses where the coordinates are compute ids, which the paths build
// each in its own form; as code words in the pixel stage).
TEST(UavTranslation, TypedImageLoadsAndStoresAreTheDirectPathsAccesses) {
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 8, 8, 1\ndcl_uav_id(0)\ndcl_raw_uav_id(1)\n"
                             "dcl_cb cb0[1]\n";
    const std::string bodies[] = {
        "itof r1, vAbsTid.xyzz\nuav_store_id(0) vAbsTid, r1\n",
        "uav_store_id(0) vAbsTid, cb0[0]\n",
        "uav_load_id(0) r1, vAbsTid.xyzz\nuav_store_id(0) vAbsTid.yxzz, r1\n",
        "uav_load_id(0) r2._y__, vAbsTid.xyzz\nuav_raw_store_id(1) mem0.x___, vAbsTidFlat.x, r2.y\n",
    };
    for (const uint32_t dimension : {1u, 2u, 3u, 5u, 8u, 9u, 10u}) {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(std::to_string(dimension) + " " + body);
            ExpectTheDirectPathsAccesses(head + body + "endmain\nend\n", WithImageDimension(dimension, true));
        }
    }
    // A pixel stage's store also reads the kill register and the view's
    // earlier state.
    for (const uint32_t dimension : {2u, 9u}) {
        SCOPED_TRACE(dimension);
        ExpectTheDirectPathsCode("il_ps_2_0\ndcl_input_generic_interp(constant) v0\ndcl_output_generic o0\n"
                                 "dcl_uav_id(0)\nftoi r0.xy__, v0\nuav_load_id(0) r1, r0.xyyy\n"
                                 "uav_store_id(0) r0.yxyy, r1\nmov o0, v0\nendmain\nend\n",
                                 WithImageDimension(dimension, false));
    }
}

// What typed image views do not build on either path (loads from, stores
// to and atomics on cubes, float atomics) ends the front-end compile as not
// supported, naming the IL opcode.
TEST(UavTranslation, TypedImageFormsNotBuiltAreRefused) {
    constexpr uint32_t kTypedDeclaration = 221;
    const struct {
        uint32_t dimension;
        const char* line;
        int32_t opcode;
    } cases[] = {
        {4, "uav_store_id(0) r0, r1\n", 227},
        {4, "uav_load_id(0) r2, r0\nuav_raw_store_id(1) mem0.x___, r0.x, r2.x\n", 224},
        {4, "uav_add_id(0) r0.x, r1.x\n", 233},
        // Float image atomics: only the two oldest generations have them.
        {2, "uav_read_fmin_id(0) r2.x___, r0.xyxy, r1.x\nuav_raw_store_id(1) mem0.x___, r0.x, r2.x\n", 707},
        {2, "uav_fmax_id(0) r0.xyxy, r1.x\n", 706},
    };
    for (const auto& c : cases) {
        StageRun run(std::string("il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_uav_id(0)\ndcl_raw_uav_id(1)\n") +
                         c.line + "endmain\nend\n",
                     16, true);
        for (size_t i = 2; i < run.tokens.size(); ++i)
            if ((run.tokens[i] & 0xFFFFu) == kTypedDeclaration) {
                run.tokens[i] |= c.dimension << 24;
                break;
            }
        Compiler* compiler = run.compiler;
        EXPECT_EQ(compiler->RunGuarded([&] {
            compiler->ExpandStage(&run.input);
            compiler->RunFrontEndPath();
        }),
                  CompilerBase::kErrorNotSupported)
            << c.line;
        EXPECT_EQ(compiler->ErrorValue(), c.opcode) << c.line;
    }
}

// Integer atomics on a typed view of an image, with and without the old
// value, signed, unsigned, exchanges and compare-exchanges, in compute and
// pixel stages, at the texel all the address's coordinates name: the direct
// path's image atomics (and in the pixel stage its code words; the compute
// programs' coordinates are ids, which the paths build each in its own
// form).
TEST(UavTranslation, TypedImageAtomicsAreTheDirectPathsAtomics) {
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 8, 8, 1\ndcl_uav_id(0)\ndcl_raw_uav_id(1)\n"
                             "itof r1, vAbsTid.yxzz\n";
    const std::string store = "uav_raw_store_id(1) mem0.x___, vAbsTidFlat.x, r2.x\n";
    const std::string bodies[] = {
        "uav_add_id(0) vAbsTid.xyzz, r1.x\n",
        "uav_min_id(0) vAbsTid.xyzz, r1.y\n",
        "uav_read_umax_id(0) r2.x___, vAbsTid.xyzz, r1.x\n" + store,
        "uav_read_xchg_id(0) r2.x___, vAbsTid.xyzz, r1.x\n" + store,
        "uav_cmp_id(0) vAbsTid.xyzz, r1.x, r1.y\n",
        "uav_read_cmp_xchg_id(0) r2.x___, vAbsTid.xyzz, r1.x, vAbsTid.x\n" + store,
    };
    for (const uint32_t dimension : {1u, 2u, 3u, 8u, 10u}) {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(std::to_string(dimension) + " " + body);
            ExpectTheDirectPathsAccesses(head + body + "endmain\nend\n", WithImageDimension(dimension, true));
        }
    }
    SCOPED_TRACE("pixel stage");
    ExpectTheDirectPathsCode("il_ps_2_0\ndcl_input_generic_interp(constant) v0\ndcl_output_generic o0\n"
                             "dcl_uav_id(0)\nftoi r0.xy__, v0\nuav_read_add_id(0) r2.x___, r0.xyyy, r0.x\n"
                             "itof o0, r2.x\nendmain\nend\n",
                             WithImageDimension(2, false));
}

// Integer atomics on a raw view in the front end's form: the data gathered
// into x of a temporary (the compare value into y), the view as the
// destination, the sub-operation and the signed flag in the flag word, and
// the old value projected out of the view into the gathered temporary.
TEST(UavAtomicForm, AtomicsAreOneInstructionOnTheViewWithTheirSubOperation) {
    constexpr int32_t kIrUavCmpSt = 314;
    constexpr int32_t kIrUavAtomic = 803;
    constexpr int32_t kIrUavReadXchg = 315;
    constexpr int32_t kTypeUav = 92;
    constexpr uint32_t kSubOperationShift = 22;
    constexpr uint32_t kSigned = 1u << 8;
    const struct {
        const char* body;
        int32_t opcode;
        uint32_t subOperation;
        bool isSigned;
        bool returns;
    } cases[] = {
        {"uav_read_add_id(1) r2.x___, r0.y, r0.x\n", kIrUavAtomic, 3, false, true},
        {"uav_umax_id(1) r0.y, r0.x\n", kIrUavAtomic, 1, false, false},
        {"uav_read_min_id(1) r2.x___, r0.x, r0.yyyy\n", kIrUavAtomic, 2, true, true},
        {"uav_read_udec_id(1) r2.x___, r0.x, r0.y\n", kIrUavAtomic, 4, false, true},
        {"uav_read_cmp_xchg_id(1) r2.x___, r0.x, r0.y, r0.x\n", kIrUavCmpSt, 0, false, true},
        {"uav_cmp_id(1) r0.x, r0.y, r0.x\n", kIrUavCmpSt, 0, false, false},
        {"uav_read_xchg_id(1) r2.x___, r0.x, r0.y\n", kIrUavReadXchg, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(std::string("il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(1)\n"
                                           "dcl_literal l0, 16, 1, 0, 4\nuav_raw_load_id(1) r0.xy__, l0.z\n") +
                               c.body + "endmain\nend\n"),
                  0);
        const std::vector<IRInst*> atomics = InstructionsOf(h.cfg(), c.opcode);
        ASSERT_EQ(atomics.size(), 1u);
        IRInst* atomic = atomics[0];
        EXPECT_EQ(atomic->GetOperand(0)->vreg->RegType(), kTypeUav);
        EXPECT_EQ(atomic->ResourceNumber(), 1);
        const uint32_t flags = atomic->KindData(11);
        EXPECT_EQ((flags >> kSubOperationShift) & 0xFu, c.subOperation);
        EXPECT_EQ((flags & kSigned) != 0, c.isSigned);
        // The exchange marks its returned value in its flag word.
        EXPECT_EQ(flags & 1u, c.opcode == kIrUavReadXchg ? 1u : 0u);
        const bool compare = c.opcode == kIrUavCmpSt;
        EXPECT_EQ(static_cast<uint64_t>(atomic->GetOperand(1)->component), compare ? 0x04040100u : 0x04040400u);
        const std::vector<IRInst*> projections = InstructionsOf(h.cfg(), IrProjection);
        ASSERT_EQ(projections.size(), c.returns ? 1u : 0u);
        if (!c.returns) continue;
        EXPECT_EQ(projections[0]->GetOperand(1)->vreg, atomic->GetOperand(0)->vreg);
        EXPECT_EQ(projections[0]->GetOperand(0)->vreg, atomic->GetOperand(1)->vreg);
        EXPECT_EQ(WriteMaskLetters(projections[0]->GetOperand(0)->component), "wDDD");
    }
}

// Integer atomics on a raw view, with and without the old value, signed,
// unsigned, exchanges and compare-exchanges (a literal compare value among them), the
// old value written over the data's own register, and the counter shape:
// returned atomics whose data is a loaded value that stays live past them,
// so the data's gathering move must stay (the atomic writes its old value
// over what it reads). The direct path's code words.
TEST(UavTranslation, RawAtomicsAreTheDirectPathsAtomics) {
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(1)\n"
                             "dcl_literal l0, 16, 1, 0, 4\nuav_raw_load_id(1) r0.xy__, l0.z\n";
    const std::string store = "uav_raw_store_id(1) mem0.x___, l0.x, r2.x\nendmain\nend\n";
    const std::string bodies[] = {
        "uav_read_add_id(1) r2.x___, r0.y, r0.x\n" + store,
        "uav_umax_id(1) r0.y, r0.x\nendmain\nend\n",
        "uav_read_min_id(1) r2.x___, r0.x, r0.yyyy\n" + store,
        "uav_read_udec_id(1) r2.x___, r0.x, r0.y\n" + store,
        "uav_read_cmp_xchg_id(1) r2.x___, r0.x, r0.y, r0.x\n" + store,
        "uav_read_cmp_xchg_id(1) r2.x___, r0.x, r0.y, l0.y\n" + store,
        "uav_cmp_id(1) r0.x, r0.y, r0.x\nendmain\nend\n",
        "uav_read_xchg_id(1) r2.x___, r0.x, r0.y\n" + store,
        "uav_read_xchg_id(1) r0._y__, r0.x, r0.y\nuav_raw_store_id(1) mem0.x___, l0.x, r0.y\nendmain\nend\n",
        "uav_read_add_id(1) r0.x___, r0.y, r0.x\nuav_raw_store_id(1) mem0.x___, l0.x, r0.x\nendmain\nend\n",
        "uav_raw_load_id(1) r3.x___, l0.z\nishl r4.x___, r3.x, l0.x\nuav_read_add_id(1) r1.x___, l0.z, l0.y\n"
        "uav_raw_store_id(1) mem0.x___, r4.x, r1.x\nuav_umax_id(1) l0.w, r3.x\n"
        "uav_read_cmp_xchg_id(1) r2.x___, l0.x, r4.x, l0.z\nuav_raw_store_id(1) mem0.x___, r4.x, r2.x\n"
        "uav_raw_store_id(1) mem0.x___, r0.y, r0.x\nendmain\nend\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(head + body,
                                 [](StageRun& run) { run.compiler->SetStageEntry(kTableComputeOutput, &run.output); });
    }
}

// The first instruction of `carrier` in the stage's program turned into
// `token` with `words` after it: the assembler has no indexed view forms,
// so a carrier with the operands the form needs stands in for one.
void TurnIntoIndexedForm(StageRun& run, uint32_t carrier, uint32_t token, const std::vector<uint32_t>& words) {
    std::vector<uint32_t>& tokens = run.tokens;
    size_t at = 2;
    while (at < tokens.size() && (tokens[at] & 0xFFFFu) != carrier) ++at;
    ASSERT_LT(at, tokens.size());
    tokens[at] = token;
    tokens.insert(tokens.begin() + static_cast<long>(at) + 1, words.begin(), words.end());
    run.input.tokens = tokens.data();
    run.input.tokenCount = static_cast<uint32_t>(tokens.size());
}

constexpr uint32_t kIndexedView = 1u << 28;
constexpr uint32_t kExtendedControl = 1u << 31;
constexpr uint32_t kCarrierIMad = 146;
constexpr uint32_t kCarrierUavCmp = 243;

// An atomic on an indexed view (its words after the opcode token, the
// index its last source) reads the descriptor of the id it names plus the
// index's x at the access, on a raw view and a typed buffer view, returning
// or not, with the index in x or in another component: the direct path's
// code.
TEST(UavTranslation, IndexedViewAtomicsAreTheDirectPathsAtomics) {
    constexpr uint32_t kIndexed = kIndexedView;
    constexpr uint32_t kExtended = kExtendedControl;
    constexpr uint32_t kIMad = kCarrierIMad;
    constexpr uint32_t kUavCmp = kCarrierUavCmp;
    constexpr uint32_t kUbitInsert = 317;
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(1)\n"
                             "dcl_literal l0, 16, 1, 0, 4\nuav_raw_load_id(1) r0.xyz_, l0.z\n";
    const std::string store = "uav_raw_store_id(1) mem0.x___, l0.x, r2.x\nendmain\nend\n";
    const std::string returning = "imad r2.x___, r0.y, r0.x, r0.z\n" + store;
    const struct {
        const char* what;
        std::string body;
        uint32_t carrier;
        uint32_t token;
        std::vector<uint32_t> words;
    } cases[] = {
        {"read add", returning, kIMad, 244u | (3u << 16) | kIndexed, {0u}},
        {"read umax, index in y",
         "imad r2.x___, r0.x, r0.z, r0.y\n" + store,
         kIMad,
         250u | (3u << 16) | kIndexed,
         {0u}},
        {"exchange", returning, kIMad, 254u | (2u << 16) | kIndexed, {0u}},
        {"read compare-exchange",
         "ubit_insert r2.x___, r0.y, r0.x, r0.z, r0.x\n" + store,
         kUbitInsert,
         255u | (3u << 16) | kIndexed,
         {0u}},
        {"add", "uav_cmp_id(0) r0.y, r0.x, r0.z\nendmain\nend\n", kUavCmp, 233u | (3u << 16) | kIndexed, {0u}},
        {"typed buffer read add", returning, kIMad, 244u | (3u << 16) | kIndexed | kExtended, {0u, 7u | (5u << 6)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTheDirectPathsCode(head + c.body, [&](StageRun& run) {
            run.compiler->SetStageEntry(kTableComputeOutput, &run.output);
            TurnIntoIndexedForm(run, c.carrier, c.token, c.words);
        });
    }
}

// 64-bit atomics on raw and typed buffer views, named by the extended
// control token or by the data's (a returning atomic's destination's)
// modifier: the value a pair, a compare-exchange's compare value a second
// pair, the old value a pair stored back; the direct path's accesses (the
// address is a compute id, which the paths build each in its own form).
// The old pair is stored with its halves swapped: stored as it stands, the
// two paths' copies of it differ in their unwritten selects and the
// allocator numbers the registers differently (the same instructions).
TEST(UavTranslation, WideAtomicsAreTheDirectPathsAtomics) {
    constexpr uint32_t kWideControl = 1u << 12;
    const std::string head =
        "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_raw_uav_id(3)\n"
        "dcl_uav_id(1)\ndcl_literal l0, 16, 1, 2, 3\nmov r0.x___, vAbsTidFlat.x\nimul r1, r0.xxxx, l0\n";
    const std::string store = "uav_raw_store_id(0) mem0.xy__, r0.x, r2.yxyx\n";
    const struct {
        const char* line;
        uint32_t opcode;
        bool typedBuffer;
    } cases[] = {
        {"uav_add_id(3) r0.x, r1.xyxy\n", 233, false},
        {"uav_read_add_id(3) r2.xy__, r0.x, r1.xyxy\n", 244, false},
        {"uav_read_max_id(3) r2.xy__, r0.x, r1.zwzw\n", 248, false},
        {"uav_read_umin_id(3) r2.xy__, r0.x, r1.yxyx\n", 249, false},
        {"uav_read_xchg_id(3) r2.xy__, r0.x, r1.xyxy\n", 254, false},
        {"uav_cmp_id(3) r0.x, r1.xyxy, r1.zwzw\n", 243, false},
        {"uav_read_cmp_xchg_id(3) r2.xy__, r0.x, r1.zwzw, r1.xyxy\n", 255, false},
        {"uav_read_or_id(1) r2.xy__, r0.x, r1.xyxy\n", 252, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ExpectTheDirectPathsAccesses(head + c.line + store + "endmain\nend\n", [&](StageRun& run) {
            run.compiler->SetStageEntry(kTableComputeOutput, &run.output);
            if (c.typedBuffer)
                for (size_t i = 2; i < run.tokens.size(); ++i)
                    if ((run.tokens[i] & 0xFFFFu) == 221) {
                        run.tokens[i] |= 7u << 24;
                        break;
                    }
            TurnIntoIndexedForm(run, c.opcode, c.opcode | (3u << 16) | kExtendedControl, {kWideControl});
        });
    }
    // Named by the modifier of a returning atomic's destination (its
    // operand's modifier token, field 19-21) and of a data source (25-27).
    const struct {
        const char* line;
        uint32_t opcode;
        uint32_t shift;
    } modifiers[] = {
        {"uav_read_add_id(3) r2.xy__, r0.x, r1.zwzw\n", 244, 19},
        {"uav_add_id(3) r0.x, r1.xyxy\n", 233, 25},
    };
    for (const auto& c : modifiers) {
        SCOPED_TRACE(c.line);
        ExpectTheDirectPathsAccesses(head + c.line + store + "endmain\nend\n", [&](StageRun& run) {
            run.compiler->SetStageEntry(kTableComputeOutput, &run.output);
            std::vector<uint32_t>& tokens = run.tokens;
            size_t at = 2;
            while (at < tokens.size() && (tokens[at] & 0xFFFFu) != c.opcode) ++at;
            ASSERT_LT(at, tokens.size());
            // The destination's modifier, or the data's after the address.
            size_t operand = at + 1;
            if (c.shift == 25) operand += ILToken::HasModifier(tokens[operand]) ? 2 : 1;
            ASSERT_TRUE(ILToken::HasModifier(tokens[operand]));
            tokens[operand + 1] |= 4u << c.shift;
        });
    }
}

// A 64-bit atomic on a typed view of an image (no generation has one) ends
// the front-end compile as not supported, naming the atomic.
TEST(UavTranslation, WideImageAtomicsAreRefused) {
    StageRun run("il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_uav_id(0)\ndcl_raw_uav_id(1)\n"
                 "uav_add_id(0) r0.xyxy, r1.xyxy\nendmain\nend\n",
                 16, true);
    for (size_t i = 2; i < run.tokens.size(); ++i)
        if ((run.tokens[i] & 0xFFFFu) == 221) {
            run.tokens[i] |= 2u << 24;
            break;
        }
    TurnIntoIndexedForm(run, 233, 233 | kExtendedControl, {1u << 12});
    Compiler* compiler = run.compiler;
    EXPECT_EQ(compiler->RunGuarded([&] {
        compiler->ExpandStage(&run.input);
        compiler->RunFrontEndPath();
    }),
              CompilerBase::kErrorNotSupported);
    EXPECT_EQ(compiler->ErrorValue(), 233);
}

// An indexed typed image view (which the direct path does not build
// either) and an index read with a modifier end the compile as not
// supported, naming the atomic, never as an access of the named id alone.
TEST(UavTranslation, IndexedViewAtomicsNotBuiltAreRefused) {
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(1)\n"
                             "uav_raw_load_id(1) r0.xyz_, r0.x\n";
    const std::string tail = "uav_raw_store_id(1) mem0.x___, r0.x, r2.x\nendmain\nend\n";
    const struct {
        const char* what;
        std::string body;
        uint32_t token;
        std::vector<uint32_t> words;
        int32_t refusal;
    } cases[] = {
        {"typed 2d image view",
         "imad r2.x___, r0.y, r0.x, r0.z\n",
         244u | (3u << 16) | kIndexedView | kExtendedControl,
         {0u, 2u | (5u << 6)},
         244},
        {"negated index",
         "iadd r3, r0.zzzz, r0.yyyy\nimad r2.x___, r0.y, r0.x, r3_neg(xyzw)\n",
         244u | (3u << 16) | kIndexedView,
         {0u},
         803},
    };
    for (const auto& c : cases) {
        StageRun run(head + c.body + tail, 16, true);
        run.compiler->SetStageEntry(kTableComputeOutput, &run.output);
        TurnIntoIndexedForm(run, kCarrierIMad, c.token, c.words);
        Compiler* compiler = run.compiler;
        EXPECT_EQ(compiler->RunGuarded([&] {
            compiler->ExpandStage(&run.input);
            compiler->RunFrontEndPath();
            compiler->FinishStage(&run.input);
        }),
                  CompilerBase::kErrorNotSupported)
            << c.what;
        EXPECT_EQ(compiler->ErrorValue(), c.refusal) << c.what;
        EXPECT_EQ(run.output.programCode, nullptr) << c.what;
    }
}

// A pixel stage's atomics and stores also read the kill register and the
// view's earlier state, which order them against kills and other accesses:
// the same accesses as the direct path's, with and without the old value.
TEST(UavTranslation, PixelStageAtomicsAndStoresAreTheDirectPathsAccesses) {
    const std::string head = "il_ps_2_0\ndcl_input_generic_interp(constant) v0\ndcl_output_generic o0\n"
                             "dcl_raw_uav_id(1)\n";
    const std::string xy = head + "ftoi r0.xy__, v0\n";
    const std::string bodies[] = {
        xy + "uav_read_add_id(1) r2.x___, r0.x, r0.y\nitof o0, r2.x\n",
        xy + "uav_umax_id(1) r0.x, r0.y\nmov o0, v0\n",
        xy + "uav_read_xchg_id(1) r2.x___, r0.x, r0.y\nitof o0, r2.x\n",
        head + "ftoi r0.xyz_, v0\nuav_read_cmp_xchg_id(1) r2.x___, r0.x, r0.y, r0.z\nitof o0, r2.x\n",
        xy + "uav_raw_store_id(1) mem0.x___, r0.x, r0.y\nmov o0, v0\n",
        xy + "uav_raw_store_id(1) mem0.x___, r0.x, r0.y\nuav_read_add_id(1) r2.x___, r0.x, r0.y\n"
             "uav_raw_load_id(1) r3.x___, r0.y\niadd r2.x___, r2.x, r3.x\nitof o0, r2.x\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(body + "endmain\nend\n");
    }
}

// The forms the front-end path does not build yet (other views, byte loads,
// atomics, a view without a declaration) end the compile as not supported,
// naming their IL opcode, never as a raw access.
TEST(UavTranslation, FormsNotBuiltAreRefusedNamingTheirOpcode) {
    const struct {
        const char* body;
        int32_t opcode;
    } cases[] = {
        {"dcl_uav_id(1)\nuav_load_id(1) r2, r0.x\n", 224},
        {"dcl_raw_uav_id(1)\nuav_byte_load_id(1) r2.x___, r0.x\n", 402},
        {"uav_struct_load_id(1) r2.x___, r0.xyyy\n", 226},
        {"uav_raw_load_id(1) r2.x___, r0.x\n", 225},
        {"dcl_raw_uav_id(1)\nuav_rsub_id(1) r0.x, r1.x\n", 235},
        {"dcl_raw_uav_id(1)\nuav_read_rsub_id(1) r2.x___, r0.x, r1.x\n", 246},
        {"dcl_uav_id(1)\nuav_add_id(1) r0.x, r1.x\n", 233},
        // The float atomics: no generation but the two oldest has them.
        {"dcl_raw_uav_id(1)\nuav_fmin_id(1) r0.x, r1.x\n", 705},
        {"dcl_raw_uav_id(1)\nuav_read_fmax_id(1) r2.x___, r0.x, r1.x\n", 708},
        {"dcl_raw_uav_id(1)\nuav_read_fcmp_xchg_id(1) r2.x___, r0.x, r1.x, r1.y\n", 709},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\n") + c.body +
                                 "mov r3, r2\nuav_raw_store_id(1) mem0.x___, r0.x, r3.x\nendmain\nend\n";
        StageRun run(text, 16, true);
        Compiler* compiler = run.compiler;
        EXPECT_EQ(compiler->RunGuarded([&] {
            compiler->ExpandStage(&run.input);
            compiler->RunFrontEndPath();
        }),
                  CompilerBase::kErrorNotSupported)
            << c.body;
        EXPECT_EQ(compiler->ErrorValue(), c.opcode) << c.body;
    }
}

} // namespace
