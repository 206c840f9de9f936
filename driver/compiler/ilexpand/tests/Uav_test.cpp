// Loads from and stores to raw unordered-access views on the direct path:
// the expanded graph, the restarts and refusals of the forms not built, and
// the machine code on every family.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include "dump/Kel40Disassembler.h"
#include "frontend/ILToken.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstImage.h"
#include "ir/SCShaderInfo.h"
#include "session/CompileSession.h"
#include "session/ShaderOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sc {
namespace {

constexpr uint32_t kOptionIgnoreUnbound = 169;
constexpr uint32_t kOptionUntypedRawAccess = 174; // on by default from the second family
constexpr uint32_t kOpcodeMove = 824;

std::string CorpusText(const char* name) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Compute(const std::string& body) {
    return Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_raw_uav_id(3)\n" +
                                    std::string("dcl_literal l0, 16, 1, 2, 3\n") + body);
}

std::vector<SCInst*> BufferAccesses(SCCFG& cfg) {
    std::vector<SCInst*> found;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->IsBufferMemory()) found.push_back(inst);
    return found;
}

// The instruction just before or after `inst` in its block.
SCInst* Neighbour(SCInst* inst, bool after) {
    for (SCInst* i = inst->block->FirstInst(); i != nullptr; i = i->NextInBlock()) {
        if (after && i == inst) return i->NextInBlock();
        if (!after && i->NextInBlock() == inst) return i;
    }
    return nullptr;
}

// The load's dword count follows the first and last components the mask
// writes; component c of the destination is the loaded dword c - first.
TEST(Uav, RawLoadsCoverTheWrittenComponents) {
    const struct {
        const char* mask;
        uint32_t formatOpcode; // the format access, and the untyped one
        uint32_t untypedOpcode;
        uint32_t swizzle; // of the move into the IL destination
    } cases[] = {
        {"x___", 516, 10, 0x00000000u},
        {"x_z_", 518, 12, 0x00020100u},
        {"_y__", 516, 10, 0x00000000u},
        {"_yzw", 518, 12, 0x02010000u},
        // The generations have no untyped four-dword access: the format one
        // moves the same bits.
        {"xyzw", 519, 519, 0x03020100u},
    };
    bool seen[2] = {};
    for (const auto& c : cases) {
        for (uint32_t chip : {FirstChipOf(1), 14u}) {
            const std::string text = Compute(std::string("uav_raw_load_id(3) r1.") + c.mask + ", r0.y\n");
            DirectRun run(Assemble(text), chip);
            ASSERT_EQ(run.code(), 0) << c.mask;
            ASSERT_FALSE(run.restarted()) << c.mask;
            EXPECT_EQ(run.cfg().Verify(), "") << c.mask;
            const bool untyped = run.compiler().TestOption(kOptionUntypedRawAccess);
            seen[untyped] = true;
            const std::vector<SCInst*> accesses = BufferAccesses(run.cfg());
            ASSERT_EQ(accesses.size(), 1u) << c.mask;
            SCInst* load = accesses[0];
            EXPECT_EQ(load->opcode, untyped ? c.untypedOpcode : c.formatOpcode) << c.mask << " " << chip;
            auto* buffer = dynamic_cast<SCInstMemBuf*>(load);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->offen, 1) << c.mask;
            EXPECT_EQ(buffer->idxen, 0) << c.mask;
            // Addressed by the byte offset the address's first select names.
            EXPECT_EQ(load->GetSrcOperand(0)->number, 0x01010101) << c.mask;
            EXPECT_EQ(load->GetSrcOperand(1)->kind, OPERAND_IMMEDIATE) << c.mask;
            SCInst* move = Neighbour(load, true);
            ASSERT_NE(move, nullptr) << c.mask;
            EXPECT_EQ(move->opcode, kOpcodeMove) << c.mask;
            EXPECT_EQ(static_cast<uint32_t>(move->GetSrcOperand(0)->number), c.swizzle) << c.mask;
            // Only the view read is marked used, and none written.
            SCShaderInfo* info = run.compiler().ShaderInfo();
            EXPECT_EQ(info->uavUsed[0], 1u << 3) << c.mask;
            EXPECT_EQ(info->uavWritten[0], 0u) << c.mask;
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "both access forms";
}

// The stored dwords run from the first to the last component the mask
// writes, gathered from the data's selects; one the mask leaves out between
// them takes the first's value.
TEST(Uav, RawStoresGatherTheWrittenComponents) {
    const struct {
        const char* mask;
        const char* data;
        uint32_t formatOpcode;
        uint32_t untypedOpcode;
        uint32_t gather; // the swizzle of the move that gathers the data
    } cases[] = {
        {"x___", "r2.x", 528, 39, 0x00000000u},
        {"x_z_", "r2.yyww", 530, 41, 0x01030101u},
        {"_y__", "r2.xzyw", 528, 39, 0x02020202u},
        {"xyzw", "r2.wzyx", 531, 531, 0x00010203u}, // no untyped four-dword store
    };
    for (const auto& c : cases) {
        for (uint32_t chip : {FirstChipOf(1), 14u}) {
            const std::string text =
                Compute(std::string("uav_raw_store_id(0) mem0.") + c.mask + ", r0.x, " + c.data + "\n");
            DirectRun run(Assemble(text), chip);
            ASSERT_EQ(run.code(), 0) << c.mask << " " << c.data;
            EXPECT_EQ(run.cfg().Verify(), "") << c.mask;
            const bool untyped = run.compiler().TestOption(kOptionUntypedRawAccess);
            const std::vector<SCInst*> accesses = BufferAccesses(run.cfg());
            ASSERT_EQ(accesses.size(), 1u) << c.mask;
            SCInst* store = accesses[0];
            EXPECT_EQ(store->opcode, untyped ? c.untypedOpcode : c.formatOpcode) << c.mask << " " << c.data;
            EXPECT_TRUE(store->IsStore());
            // The store writes the views' memory state.
            EXPECT_EQ(store->GetDstKind(0), 21u) << c.mask;
            SCInst* gather = Neighbour(store, false);
            ASSERT_NE(gather, nullptr);
            // Data of more than a dword is combined into one register run.
            if (gather->opcode == 307) {
                EXPECT_EQ(store->GetSrcOperand(2), gather->GetDst(0));
                EXPECT_EQ(gather->GetDst(0)->size, 4 * static_cast<int>(gather->SrcSlotCount())) << c.mask;
                gather = Neighbour(gather, false);
                ASSERT_NE(gather, nullptr);
            }
            EXPECT_EQ(gather->opcode, kOpcodeMove) << c.mask;
            EXPECT_EQ(static_cast<uint32_t>(gather->GetSrcOperand(0)->number), c.gather) << c.mask << " " << c.data;
            SCShaderInfo* info = run.compiler().ShaderInfo();
            EXPECT_EQ(info->uavUsed[0], 1u) << c.mask;
            EXPECT_EQ(info->uavWritten[0], 1u) << c.mask;
        }
    }
}

// A load after a store reads the memory state the store wrote; the two are
// never reordered.
TEST(Uav, LoadsAfterStoresReadTheirMemoryState) {
    DirectRun run(Assemble(Compute("uav_raw_store_id(0) mem0.x___, r0.x, r2.x\n"
                                   "uav_raw_load_id(0) r1.x___, r0.x\n")));
    ASSERT_EQ(run.code(), 0);
    const std::vector<SCInst*> accesses = BufferAccesses(run.cfg());
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_TRUE(accesses[0]->IsStore());
    EXPECT_TRUE(accesses[1]->IsLoad());
    EXPECT_EQ(accesses[1]->GetSrcKind(3), accesses[0]->GetDstKind(0));
    // The two access the one view through one descriptor read.
    EXPECT_EQ(accesses[0]->GetSrcOperand(3), accesses[1]->GetSrcOperand(2));
}

// An access to a view without a declaration: under the option that ignores
// unbound resources a load reads zero and a store writes nothing; without
// it the view (an image) is not one the direct path builds.
TEST(Uav, UndeclaredViews) {
    const std::string load = Program("il_cs_2_0", "uav_raw_load_id(5) r1, r0.x\nmov r2, r1\n");
    const std::string store = Program("il_cs_2_0", "uav_raw_store_id(5) mem0, r0.x, r1\n");
    for (const std::string* text : {&load, &store}) {
        DirectRun unbound(Assemble(*text), 14, nullptr, {}, {}, {kOptionIgnoreUnbound});
        ASSERT_EQ(unbound.code(), 0);
        EXPECT_TRUE(BufferAccesses(unbound.cfg()).empty());
        EXPECT_EQ(unbound.compiler().ShaderInfo()->uavUsed[0], 0u);
        DirectRun refused(Assemble(*text));
        EXPECT_EQ(refused.code(), CompileSession::kErrorNotSupported);
        EXPECT_EQ(refused.compiler().ErrorValue(), text == &load ? 225 : 228);
    }
}

// The combine that makes a structured access's address: the sources' value
// selects, one per dword.
std::vector<uint32_t> AddressSelects(SCInst* access) {
    std::vector<uint32_t> selects;
    const SCOperand* address = access->GetSrcOperand(0);
    for (SCBlock* b = access->block; b != nullptr; b = nullptr)
        for (SCInst* inst = b->FirstInst(); inst != access; inst = inst->NextInBlock())
            if (inst->opcode == 307 && inst->GetDst(0) == address)
                for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i)
                    selects.push_back(static_cast<uint32_t>(inst->GetSrcOperand(i)->number) & 0xFFu);
    return selects;
}

// A structured view the shader may write is accessed by the element index
// and the byte offset in it (the descriptor's stride between elements); a
// read-only one by the byte address index x stride + offset.
TEST(Uav, StructuredViews) {
    const std::string text = Compute("dcl_struct_uav_id(2) 16\nuav_struct_load_id(2) r1.xy__, r0.xyyy\n"
                                     "uav_struct_store_id(2) mem0.xy__, r0.zwww, r1\n");
    DirectRun run(Assemble(text));
    ASSERT_EQ(run.code(), 0);
    EXPECT_EQ(run.cfg().Verify(), "");
    const std::vector<SCInst*> accesses = BufferAccesses(run.cfg());
    ASSERT_EQ(accesses.size(), 2u);
    for (SCInst* access : accesses) {
        auto* buffer = dynamic_cast<SCInstMemBuf*>(access);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->idxen, 1);
        EXPECT_EQ(buffer->offen, 1);
        EXPECT_EQ(access->GetSrcOperand(0)->kind, OPERAND_VECTOR_TEMP);
        EXPECT_EQ(access->GetSrcOperand(0)->size, 8);
    }
    // The combine reads x and y of a copy of the address's selects.
    for (SCInst* access : accesses) EXPECT_EQ(AddressSelects(access), (std::vector<uint32_t>{0, 1}));
    const uint32_t copies[2] = {0x01010100u, 0x03030302u};
    for (uint32_t i = 0; i < 2; ++i) {
        SCInst* combine = nullptr;
        for (SCInst* inst = accesses[i]->block->FirstInst(); inst != accesses[i]; inst = inst->NextInBlock())
            if (inst->opcode == 307 && inst->GetDst(0) == accesses[i]->GetSrcOperand(0)) combine = inst;
        ASSERT_NE(combine, nullptr) << i;
        SCInst* copy = Neighbour(combine, false);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->opcode, kOpcodeMove) << i;
        EXPECT_EQ(static_cast<uint32_t>(copy->GetSrcOperand(0)->number), copies[i]) << i;
    }

    // The read-only view of a typeless declaration (access 1, stride 16).
    std::vector<uint32_t> tokens = Assemble(Compute("dcl_raw_uav_id(2)\nuav_struct_load_id(2) r1.x___, r0.yxxx\n"));
    for (size_t i = 2; i < tokens.size(); ++i) {
        if ((tokens[i] & 0xFFFFu) != 222 || ILToken::ControlValue(tokens[i]) != 2) continue;
        tokens[i] = 424u | (2u << 16) | (1u << 26);
        tokens.insert(tokens.begin() + static_cast<long>(i) + 1, {16u, 0u});
        break;
    }
    DirectRun readOnly(tokens);
    ASSERT_EQ(readOnly.code(), 0);
    const std::vector<SCInst*> loads = BufferAccesses(readOnly.cfg());
    ASSERT_EQ(loads.size(), 1u);
    auto* buffer = dynamic_cast<SCInstMemBuf*>(loads[0]);
    EXPECT_EQ(buffer->idxen, 0);
    EXPECT_EQ(buffer->offen, 1);
    // y x 16 + x, in x of the address value.
    SCInst* sum = Neighbour(loads[0], false);
    ASSERT_NE(sum, nullptr);
    SCInst* product = Neighbour(sum, false);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->GetSrcOperand(1)->payload, 16u);
    EXPECT_EQ(static_cast<uint32_t>(product->GetSrcOperand(0)->number), 0x01010101u);
    EXPECT_EQ(static_cast<uint32_t>(sum->GetSrcOperand(1)->number), 0u);
    EXPECT_EQ(static_cast<uint32_t>(loads[0]->GetSrcOperand(0)->number), 0u);
}

// Loads and stores of one to four dwords, raw and structured, compile on
// every family.
TEST(Uav, AccessesOfEveryWidthCompileOnEveryFamily) {
    const char* const bodies[] = {
        "uav_raw_load_id(0) r1.x_z_, r0.x\nuav_raw_store_id(3) mem0.xyzw, r0.y, r1\n",
        "uav_raw_load_id(0) r1.xyzw, r0.x\nuav_raw_store_id(3) mem0._yz_, r0.y, r1\n",
        "uav_raw_load_id(0) r1._y__, r0.x\nuav_raw_store_id(0) mem0.xy__, r0.y, r1.yxxx\n"
        "uav_raw_load_id(0) r2.xy__, r0.y\nmov r3, r2\n",
        "dcl_struct_uav_id(2) 16\nuav_struct_load_id(2) r1.xyz_, r0.xyyy\n"
        "uav_struct_store_id(2) mem0.xy__, r0.zwww, r1\n",
    };
    for (const char* body : bodies) {
        const std::vector<uint32_t> tokens = Assemble(Compute(body));
        for (uint32_t family = 1; family <= 7; ++family) {
            ShaderOutput output{};
            uint32_t restarts = 0;
            EXPECT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, &restarts), 0) << body << family;
            EXPECT_EQ(restarts, 0u) << body;
        }
    }
}

// The forms the direct path does not build (float atomics, byte and short
// loads into other components than x, typed views) end the compile as not supported, naming their IL opcode; an opcode
// between them that is not a UAV instruction (imul24) is expanded as before.
TEST(Uav, FormsNotBuiltAreRefused) {
    const struct {
        const char* body;
        int32_t code;
        int32_t opcode;
    } cases[] = {
        {"dcl_raw_uav_id(1)\nuav_fmin_id(1) r0.x, r1.x\n", CompileSession::kErrorNotSupported, 705},
        {"dcl_raw_uav_id(1)\nuav_read_fcmp_xchg_id(1) r2.x___, r0.x, r1.x, r1.y\n", CompileSession::kErrorNotSupported,
         709},
        {"dcl_uav_id(1)\nuav_add_id(1) r0.x, r1.x\n", CompileSession::kErrorNotSupported, 233},
        {"dcl_raw_uav_id(1)\nuav_byte_load_id(1) r2.xy__, r0.x\n", CompileSession::kErrorNotSupported, 402},
        {"dcl_raw_uav_id(1)\nuav_ushort_load_id(1) r2._y__, r0.x\n", CompileSession::kErrorNotSupported, 405},
        {"dcl_uav_id(1)\nuav_load_id(1) r2, r0\n", CompileSession::kErrorNotSupported, 224},
        {"dcl_uav_id(1)\nuav_store_id(1) r0, r2\n", CompileSession::kErrorNotSupported, 227},
        {"uav_struct_load_id(4) r2.x___, r0.xyyy\n", CompileSession::kErrorNotSupported, 226},
        {"dcl_uav_id(1)\nuav_raw_load_id(1) r2.x___, r0.x\n", CompileSession::kErrorNotSupported, 225},
        {"imul24 r3, r2, r1\n", 0, 0},
    };
    for (const auto& c : cases) {
        DirectRun run(Assemble(Program("il_cs_2_0", std::string("dcl_num_thread_per_group 64, 1, 1\n") + c.body)));
        EXPECT_FALSE(run.restarted()) << c.body;
        EXPECT_EQ(run.code(), c.code) << c.body;
        if (c.code != 0) {
            EXPECT_EQ(run.compiler().ErrorValue(), c.opcode) << c.body;
        }
    }
}

// The instruction's words with `word` inserted after the opcode token of
// the first instruction of `opcode`, and `bits` set in that token.
std::vector<uint32_t> WithControl(std::vector<uint32_t> tokens, uint32_t opcode, uint32_t bits, bool extended,
                                  uint32_t word) {
    // Past the header and the declarations the test programs make.
    for (size_t i = 2; i < tokens.size(); ++i) {
        if ((tokens[i] & 0xFFFFu) != opcode) continue;
        tokens[i] |= bits;
        if (extended) tokens.insert(tokens.begin() + static_cast<long>(i) + 1, word);
        return tokens;
    }
    ADD_FAILURE() << "no instruction " << opcode;
    return tokens;
}

// Control bits: rasterizer-ordered and coherent accesses move the compile
// to the front-end path; half-precision data without buffer formats and
// half addresses are malformed for a raw view; the forms not built yet
// (half results, 64-bit addresses) are refused as not
// supported, never built as another access.
TEST(Uav, ControlBits) {
    const std::string load = Compute("uav_raw_load_id(0) r1.x___, r0.x\n");
    const std::string store = Compute("uav_raw_store_id(0) mem0.x___, r0.x, r1.x\n");
    constexpr uint32_t kExtended = 1u << 31;
    const struct {
        const char* what;
        bool store;
        uint32_t tokenBits;
        uint32_t ext;
        int32_t code; // 0 with a restart
    } cases[] = {
        {"rov load", false, kExtended, 1u << 13, 0},
        {"rov store", true, kExtended, 1u << 13, 0},
        {"coherent load", false, kExtended, 1u << 21, 0},
        {"d16 load", false, kExtended, 1u << 17, CompileSession::kErrorUnsupportedConstruct},
        {"d16 store", true, kExtended, 1u << 17, CompileSession::kErrorUnsupportedConstruct},
        {"a16 load", false, kExtended, 1u << 18, CompileSession::kErrorUnsupportedConstruct},
        {"d16 formatted load", false, kExtended, (1u << 17) | (4u << 4) | (7u << 8),
         CompileSession::kErrorNotSupported},
        {"64-bit address", false, 1u << 29, 0, CompileSession::kErrorNotSupported},
        {"64-bit store address", true, 1u << 29, 0, CompileSession::kErrorNotSupported},
    };
    for (const auto& c : cases) {
        const uint32_t opcode = c.store ? 228 : 225;
        const bool extended = (c.tokenBits & kExtended) != 0;
        DirectRun run(WithControl(Assemble(c.store ? store : load), opcode, c.tokenBits, extended, c.ext));
        if (c.code == 0) {
            EXPECT_TRUE(run.restarted()) << c.what;
            EXPECT_EQ(run.construct(), c.store ? 303 : 302) << c.what;
            continue;
        }
        EXPECT_FALSE(run.restarted()) << c.what;
        EXPECT_EQ(run.code(), c.code) << c.what;
    }
    // The formats of the extended control token go with the access.
    DirectRun formatted(WithControl(Assemble(load), 225, kExtended, true, (4u << 4) | (4u << 8)));
    ASSERT_EQ(formatted.code(), 0);
    const std::vector<SCInst*> accesses = BufferAccesses(formatted.cfg());
    ASSERT_EQ(accesses.size(), 1u);
    auto* typed = dynamic_cast<SCInstTbuf*>(accesses[0]);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->dataFormat, 4u);
    EXPECT_EQ(typed->numberFormat, 4u);
}

void AppendText(void* handle, const char*, const char* format, va_list args) {
    char buffer[1 << 14];
    vsnprintf(buffer, sizeof buffer, format, args);
    *static_cast<std::string*>(handle) += buffer;
}

// The listing's lines whose instruction is `instruction`.
std::string LinesOf(const std::string& listing, const std::string& instruction);

// A listing line without its address and words.
std::string Instruction(const std::string& line) {
    std::string text = line.substr(0, line.find("//"));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string LinesOf(const std::string& listing, const std::string& instruction) {
    std::istringstream in(listing);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && Instruction(line.substr(start)) == instruction) found += line + "\n";
    }
    return found;
}

// The program compiled through the compile entry on the first chip of
// `family`, without a restart, as the disassembler lists its words; "" (and
// a failure) when the compile fails or restarts.
std::string CompiledListing(const std::vector<uint32_t>& tokens, uint32_t family) {
    ShaderOutput output{};
    uint32_t restarts = 0;
    std::vector<uint32_t> code;
    const int32_t result =
        CompileThroughEntry(tokens, FirstChipOf(family), &output, &restarts, nullptr, nullptr, &code);
    EXPECT_EQ(result, 0) << family;
    EXPECT_EQ(restarts, 0u) << family;
    if (result != 0) return "";
    std::string listing;
    PrintCallbackFn print = AppendText;
    Kel40Disassembler disassembler(&print, &listing, family, 2);
    disassembler.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "cs");
    return listing;
}

// The corpus compute program (each thread adds one to the dword at four
// times its flat index in view 0 and stores it at the same place in view
// 1) compiles to a buffer load and a buffer store on every family, without
// a restart: the oldest family's format accesses in the 32-bit float
// format, the others' dword accesses, each at the offset in v0 through the
// view's descriptor. The words were read off the disassembly.
TEST(Uav, RawCopyCompilesToBufferAccessesOnEveryFamily) {
    const std::vector<uint32_t> tokens = Assemble(CorpusText("cs_raw_copy.il"));
    const struct {
        uint32_t family;
        const char* load;
        const char* store;
    } cases[] = {
        {1, "tbuffer_load_format_x  v1, v0, s[4:7], 0 offen format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]",
         "tbuffer_store_format_x  v1, v0, s[8:11], 0 offen format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]"},
        {2, "buffer_load_dword  v1, v0, s[4:7], 0 offen", "buffer_store_dword  v1, v0, s[8:11], 0 offen"},
        {3, "buffer_load_dword  v1, v0, s[4:7], 0 offen", "buffer_store_dword  v1, v0, s[8:11], 0 offen"},
        {4, "buffer_load_dword  v1, v0, s[4:7], 0 offen", "buffer_store_dword  v1, v0, s[8:11], 0 offen"},
        {5, "buffer_load_dword  v1, v0, s[4:7], 0 offen", "buffer_store_dword  v1, v0, s[8:11], 0 offen"},
        {6, "buffer_load_dword  v1, v0, s[4:7], 0 offen", "buffer_store_dword  v1, v0, s[8:11], 0 offen"},
        {7, "buffer_load_dword  v1, v0, s[4:7], 0 offen", "buffer_store_dword  v1, v0, s[8:11], 0 offen"},
    };
    // The encoded words: MTBUF format 32 / float, op 0 and 4; MUBUF op 12
    // (20 from the fourth family on) and 28; offen, v0, v1, the
    // descriptors' registers and an inline 0 offset.
    const char* const kWords[][2] = {
        {"EBA01000 80010100", "EBA41000 80020100"}, {"E0301000 80010100", "E0701000 80020100"},
        {"E0301000 80010100", "E0701000 80020100"}, {"E0501000 80010100", "E0701000 80020100"},
        {"E0501000 80010100", "E0701000 80020100"}, {"E0501000 80010100", "E0701000 80020100"},
        {"E0501000 80010100", "E0701000 80020100"},
    };
    for (const auto& c : cases) {
        const uint32_t chip = FirstChipOf(c.family);
        ASSERT_NE(chip, 0u) << c.family;
        ShaderOutput output{};
        uint32_t restarts = 0;
        std::vector<uint32_t> code;
        ASSERT_EQ(CompileThroughEntry(tokens, chip, &output, &restarts, nullptr, nullptr, &code), 0) << c.family;
        EXPECT_EQ(restarts, 0u) << c.family;
        std::string listing;
        PrintCallbackFn print = AppendText;
        Kel40Disassembler disassembler(&print, &listing, c.family, 2);
        disassembler.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "cs");
        const std::string loads = LinesOf(listing, c.load);
        const std::string stores = LinesOf(listing, c.store);
        EXPECT_EQ(std::count(loads.begin(), loads.end(), '\n'), 1) << listing;
        EXPECT_EQ(std::count(stores.begin(), stores.end(), '\n'), 1) << listing;
        EXPECT_NE(loads.find(kWords[c.family - 1][0]), std::string::npos) << loads;
        EXPECT_NE(stores.find(kWords[c.family - 1][1]), std::string::npos) << stores;
        // The load's value is waited for before the add that reads it.
        EXPECT_NE(listing.find("s_waitcnt     vmcnt(0)"), std::string::npos) << listing;
        // The oldest and the newest family's whole programs, as read by hand:
        // the flat index from the group's constants, four times it, the load
        // through view 0's descriptor, the wait, the add and the store
        // through view 1's.
        if (c.family == 1 || c.family == 7) {
            std::ifstream in(std::filesystem::path(UAV_LISTING_DIR) /
                             (c.family == 1 ? "cs_raw_copy_yb.lst" : "cs_raw_copy_ardo4.lst"));
            std::stringstream expected;
            expected << in.rdbuf();
            EXPECT_EQ(listing, expected.str()) << c.family;
        }
    }
}

// Data stored as a constant buffer holds it (a whole register moved from
// it, or the buffer read in the store itself) arrives in scalar registers:
// each dword is moved to the vector register of its place in the store's
// run, right before the store. The legaliser once left a run wider than a
// dword in the scalar registers and the compile ended with 1.
TEST(Uav, StoresOfConstantBufferDataMoveItToVectorRegisters) {
    const struct {
        const char* body;
        uint32_t dwords;
        const char* store; // the newest family's, as read by hand
    } cases[] = {
        {"mov r1, cb0[1]\nuav_raw_store_id(3) mem0.xyzw, vAbsTidFlat.x, r1\n", 4,
         "tbuffer_store_format_xyzw  v[1:4], v0, s[4:7], 0 offen "
         "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]"},
        {"uav_raw_store_id(3) mem0.xyz_, vAbsTidFlat.x, cb0[1]\n", 3,
         "buffer_store_dwordx3  v[1:3], v0, s[4:7], 0 offen"},
        {"mov r1.xy__, cb0[0]\nuav_raw_store_id(0) mem0.xy__, vAbsTidFlat.x, r1\n", 2,
         "buffer_store_dwordx2  v[1:2], v0, s[4:7], 0 offen"},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> tokens = Assemble(Compute(std::string("dcl_cb cb0[2]\n") + c.body));
        for (uint32_t family = 1; family <= 7; ++family) {
            ShaderOutput output{};
            uint32_t restarts = 0;
            std::vector<uint32_t> code;
            ASSERT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, &restarts, nullptr, nullptr, &code), 0)
                << c.body << family;
            if (family != 7) continue;
            std::string listing;
            PrintCallbackFn print = AppendText;
            Kel40Disassembler disassembler(&print, &listing, family, 2);
            disassembler.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "cs");
            // The instructions of the listing, without addresses and words.
            std::vector<std::string> lines;
            std::stringstream in(listing);
            for (std::string line; std::getline(in, line);) {
                line = line.substr(0, line.find("//"));
                while (!line.empty() && line.back() == ' ') line.pop_back();
                lines.push_back(line);
            }
            const auto store = std::find(lines.begin(), lines.end(), std::string("  ") + c.store);
            ASSERT_NE(store, lines.end()) << listing;
            ASSERT_GE(store - lines.begin(), static_cast<std::ptrdiff_t>(c.dwords)) << listing;
            // The moves are the lines just before the store, in order.
            std::string moves, before;
            for (uint32_t d = 0; d < c.dwords; ++d) {
                moves += "  v_mov_b32     v" + std::to_string(d + 1) + ", s" + std::to_string(d) + "\n";
                before += *(store - static_cast<std::ptrdiff_t>(c.dwords - d)) + "\n";
            }
            EXPECT_EQ(before, moves) << listing;
        }
    }
}

// Each integer atomic is one buffer atomic at the view's byte offset: the
// general form (8) with its sub-operation, the signed minimum and maximum
// (6), the compare-exchange (0) with the value and the compare value as one
// two-dword run. The returning forms have the old value as their first
// destination and the views' memory as the second, and ask for it (glc);
// the others write only the memory. The view is marked used and written.
TEST(Uav, AtomicOperations) {
    const struct {
        const char* line;
        uint32_t opcode;
        uint32_t subOperation;
        bool returns;
    } cases[] = {
        {"uav_add_id(3) r0.x, r1.x\n", 8, 3, false},
        {"uav_sub_id(3) r0.x, r1.x\n", 8, 7, false},
        {"uav_min_id(3) r0.x, r1.x\n", 6, 2, false},
        {"uav_max_id(3) r0.x, r1.x\n", 6, 1, false},
        {"uav_umin_id(3) r0.x, r1.x\n", 8, 2, false},
        {"uav_umax_id(3) r0.x, r1.x\n", 8, 1, false},
        {"uav_and_id(3) r0.x, r1.x\n", 8, 9, false},
        {"uav_or_id(3) r0.x, r1.x\n", 8, 10, false},
        {"uav_xor_id(3) r0.x, r1.x\n", 8, 11, false},
        {"uav_uinc_id(3) r0.x, r1.x\n", 8, 5, false},
        {"uav_udec_id(3) r0.x, r1.x\n", 8, 4, false},
        {"uav_cmp_id(3) r0.x, r1.x, r1.y\n", 0, 0, false},
        {"uav_read_add_id(3) r2.x___, r0.x, r1.x\n", 8, 3, true},
        {"uav_read_sub_id(3) r2.x___, r0.x, r1.x\n", 8, 7, true},
        {"uav_read_min_id(3) r2.x___, r0.x, r1.x\n", 6, 2, true},
        {"uav_read_max_id(3) r2.x___, r0.x, r1.x\n", 6, 1, true},
        {"uav_read_umin_id(3) r2.x___, r0.x, r1.x\n", 8, 2, true},
        {"uav_read_umax_id(3) r2.x___, r0.x, r1.x\n", 8, 1, true},
        {"uav_read_and_id(3) r2.x___, r0.x, r1.x\n", 8, 9, true},
        {"uav_read_or_id(3) r2.x___, r0.x, r1.x\n", 8, 10, true},
        {"uav_read_xor_id(3) r2.x___, r0.x, r1.x\n", 8, 11, true},
        {"uav_read_uinc_id(3) r2.x___, r0.x, r1.x\n", 8, 5, true},
        {"uav_read_udec_id(3) r2.x___, r0.x, r1.x\n", 8, 4, true},
        {"uav_read_xchg_id(3) r2.x___, r0.x, r1.x\n", 8, 8, true},
        {"uav_read_cmp_xchg_id(3) r2.x___, r0.x, r1.x, r1.y\n", 0, 0, true},
    };
    for (const auto& c : cases) {
        DirectRun run(Assemble(Compute(std::string("mov r0, l0\nmov r1, l0.yzwx\n") + c.line)));
        ASSERT_EQ(run.code(), 0) << c.line;
        EXPECT_FALSE(run.restarted()) << c.line;
        const std::vector<SCInst*> found = BufferAccesses(*run.compiler().MachineCFG());
        ASSERT_EQ(found.size(), 1u) << c.line;
        auto* atomic = dynamic_cast<SCInstUbufAtomic*>(found[0]);
        ASSERT_NE(atomic, nullptr) << c.line;
        EXPECT_EQ(atomic->opcode, c.opcode) << c.line;
        EXPECT_EQ(atomic->atomicOp, c.subOperation) << c.line;
        EXPECT_EQ(atomic->glc, c.returns ? 1 : 0) << c.line;
        EXPECT_EQ(atomic->offen, 1) << c.line;
        ASSERT_EQ(atomic->GetDstCount(), c.returns ? 2u : 1u) << c.line;
        EXPECT_EQ(atomic->GetDst(c.returns ? 1 : 0)->kind, 21u) << c.line;
        // The compare-exchange's data is a run of two dwords.
        if (c.opcode == 0) {
            EXPECT_EQ(atomic->SrcSlotSize(2), 8u) << c.line;
        }
        SCShaderInfo* info = run.compiler().ShaderInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->uavUsed[0], 1u << 3) << c.line;
        EXPECT_EQ(info->uavWritten[0], 1u << 3) << c.line;
        // The old value reaches the IL destination through a move.
        if (c.returns) {
            SCInst* next = Neighbour(atomic, true);
            ASSERT_NE(next, nullptr) << c.line;
            EXPECT_EQ(next->opcode, kOpcodeMove) << c.line;
        }
        // Through the back end on every family, the old value stored.
        const std::vector<uint32_t> tokens = Assemble(Compute(std::string("mov r0, l0\nmov r1, l0.yzwx\n") + c.line +
                                                              "uav_raw_store_id(0) mem0.x___, r0.x, r2.x\n"));
        for (uint32_t family = 1; family <= 7; ++family) {
            ShaderOutput output{};
            std::vector<uint32_t> code;
            EXPECT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, nullptr, nullptr, nullptr, &code), 0)
                << c.line << family;
            EXPECT_FALSE(code.empty()) << c.line << family;
        }
    }
}

// Atomics the direct path does not build end the compile as not supported:
// the reverse subtracts, which no instruction list has a buffer atomic for
// (the oldest family's emitter gave one that its list calls invalid), and
// those on 64-bit addresses;
// half addresses belong to typed images and are refused as unsupported.
TEST(Uav, AtomicFormsNotBuilt) {
    for (const char* line : {"uav_rsub_id(3) r0.x, r1.x\n", "uav_read_rsub_id(3) r2.x___, r0.x, r1.x\n"}) {
        DirectRun run(Assemble(Compute(line)));
        EXPECT_EQ(run.code(), CompileSession::kErrorNotSupported) << line;
        EXPECT_EQ(run.compiler().ErrorValue(), std::string(line).find("read") != std::string::npos ? 246 : 235);
        for (uint32_t family = 1; family <= 7; ++family) {
            ShaderOutput output{};
            std::vector<uint32_t> code;
            EXPECT_NE(CompileThroughEntry(Assemble(Compute(line)), FirstChipOf(family), &output, nullptr, nullptr,
                                          nullptr, &code),
                      0)
                << line << family;
            EXPECT_TRUE(code.empty()) << line << family;
        }
    }
    const std::vector<uint32_t> add = Assemble(Compute("uav_add_id(3) r0.x, r1.x\n"));
    const struct {
        uint32_t bits;
        bool extended;
        uint32_t word;
        int32_t code;
    } cases[] = {
        {1u << 29, false, 0, CompileSession::kErrorNotSupported},
        {1u << 31, true, 1u << 18, CompileSession::kErrorUnsupportedConstruct},
        {1u << 31, true, 0, 0},
    };
    for (const auto& c : cases) {
        DirectRun run(WithControl(add, 233, c.bits, c.extended, c.word));
        EXPECT_FALSE(run.restarted()) << c.word;
        EXPECT_EQ(run.code(), c.code) << c.bits << " " << c.word;
    }
}

// Byte and short loads are one buffer load of the byte or short at the
// byte offset, extended into the destination's x (signed for uav_byte_load
// and uav_short_load); byte and short stores write the low bits of the
// first component the mask names. Every family encodes them (the words read
// off the disassembly against the instruction lists: loads 9-11 and 8, 16-19
// from the fourth family on, stores 24 and 26 on all).
TEST(Uav, ByteAndShortAccesses) {
    const struct {
        const char* line;
        uint32_t opcode;
        const char* instruction;
        const char* oldWords;
        const char* newWords;
    } cases[] = {
        {"uav_byte_load_id(3) r2.x___, r0.x\n", 27, "buffer_load_sbyte  v1, v0, s[8:11], 0 offen", "E0241000",
         "E0441000"},
        {"uav_short_load_id(3) r2.x___, r0.x\n", 32, "buffer_load_sshort  v1, v0, s[8:11], 0 offen", "E02C1000",
         "E04C1000"},
        {"uav_ubyte_load_id(3) r2.x___, r0.x\n", 33, "buffer_load_ubyte  v1, v0, s[8:11], 0 offen", "E0201000",
         "E0401000"},
        {"uav_ushort_load_id(3) r2.x___, r0.x\n", 36, "buffer_load_ushort  v1, v0, s[8:11], 0 offen", "E0281000",
         "E0481000"},
        {"uav_byte_store_id(3) mem0.x___, r0.x, r1.x\n", 37, "buffer_store_byte  v1, v0, s[4:7], 0 offen", "E0601000",
         "E0601000"},
        {"uav_short_store_id(3) mem0.x___, r0.x, r1.x\n", 56, "buffer_store_short  v1, v0, s[4:7], 0 offen", "E0681000",
         "E0681000"},
        // The first component the mask names is stored.
        {"uav_byte_store_id(3) mem0._yz_, r0.x, r1.wzyx\n", 37, "buffer_store_byte  v1, v0, s[4:7], 0 offen",
         "E0601000", "E0601000"},
    };
    for (const auto& c : cases) {
        const std::string body = std::string("mov r0, vAbsTidFlat.x\nimul r1, r0, l0\n") + c.line;
        const bool load = std::string(c.line).find("load") != std::string::npos;
        const std::vector<uint32_t> tokens =
            Assemble(Compute(body + (load ? "uav_raw_store_id(0) mem0.x___, r0.x, r2.x\n" : "")));
        DirectRun run(tokens);
        ASSERT_EQ(run.code(), 0) << c.line;
        const std::vector<SCInst*> found = BufferAccesses(*run.compiler().MachineCFG());
        ASSERT_FALSE(found.empty()) << c.line;
        EXPECT_EQ(found[0]->opcode, c.opcode) << c.line;
        EXPECT_EQ(static_cast<SCInstMemBuf*>(found[0])->offen, 1) << c.line;
        for (uint32_t family = 1; family <= 7; ++family) {
            const std::string listing = CompiledListing(tokens, family);
            const std::string lines = LinesOf(listing, c.instruction);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << c.line << family << listing;
            EXPECT_NE(lines.find(family <= 3 ? c.oldWords : c.newWords), std::string::npos) << family << lines;
        }
    }
}

// Half data has no byte or short store: "_d16" on one is refused as
// unsupported even where the instruction names buffer formats.
TEST(Uav, HalfDataOnByteAndShortStoresIsRefused) {
    for (const char* line :
         {"uav_byte_store_id(3) mem0.x___, r0.x, r1.x\n", "uav_short_store_id(3) mem0.x___, r0.x, r1.x\n"}) {
        const std::vector<uint32_t> tokens = Assemble(Compute(line));
        const uint32_t opcode = std::string(line).find("byte") != std::string::npos ? 406 : 407;
        // d16 with the 32-bit data format and the float number format.
        DirectRun run(WithControl(tokens, opcode, 1u << 31, true, (1u << 17) | (4u << 4) | (7u << 8)));
        EXPECT_EQ(run.code(), CompileSession::kErrorUnsupportedConstruct) << line;
    }
}

// The first typed declaration with `dimension` in its first format field
// (bits 24-29 of dcl_uav's token).
std::vector<uint32_t> WithDimension(std::vector<uint32_t> tokens, uint32_t dimension) {
    for (size_t i = 2; i < tokens.size(); ++i)
        if ((tokens[i] & 0xFFFFu) == 221) {
            tokens[i] |= dimension << 24;
            return tokens;
        }
    ADD_FAILURE() << "no typed declaration";
    return tokens;
}

std::vector<uint32_t> WithBufferDimension(std::vector<uint32_t> tokens) { return WithDimension(std::move(tokens), 7); }

// A typed view of buffer dimension is addressed by the element index in the
// address's x (idxen): a load reads the components from x up to the last
// one written in the descriptor's format (23-26), uav_store writes all four
// (55) with the data's modifiers applied, an atomic updates the element's
// dword. Every family encodes them.
TEST(Uav, TypedBufferViews) {
    const struct {
        const char* line;
        uint32_t opcode;
        const char* instruction;
    } cases[] = {
        {"uav_load_id(1) r2.x___, r0.x\nuav_raw_store_id(0) mem0.x___, r0.x, r2.x\n", 23,
         "buffer_load_format_x  v1, v0, s[8:11], 0 idxen"},
        {"uav_load_id(1) r2._y__, r0.x\nuav_raw_store_id(0) mem0.x___, r0.x, r2.y\n", 24,
         "buffer_load_format_xy  v[1:2], v0, s[8:11], 0 idxen"},
        {"uav_load_id(1) r2, r0.x\nuav_raw_store_id(0) mem0.xyzw, r0.x, r2\n", 26,
         "buffer_load_format_xyzw  v[1:4], v0, s[8:11], 0 idxen"},
        {"uav_store_id(1) r0.x, r1\n", 55, "buffer_store_format_xyzw  v[1:4], v0, s[4:7], 0 idxen"},
        // An atomic on the view indexes its element too.
        {"uav_umax_id(1) r0.x, r0.x\n", 8, "buffer_atomic_umax  v0, v0, s[4:7], 0 idxen"},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> tokens = WithBufferDimension(Assemble(
            Program("il_cs_2_0", std::string("dcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_uav_id(1)\n"
                                             "mov r0, vAbsTidFlat.x\nitof r1, r0\n") +
                                     c.line)));
        DirectRun run(tokens);
        ASSERT_EQ(run.code(), 0) << c.line;
        const std::vector<SCInst*> found = BufferAccesses(*run.compiler().MachineCFG());
        ASSERT_FALSE(found.empty()) << c.line;
        auto* access = static_cast<SCInstMemBuf*>(found[0]);
        EXPECT_EQ(access->opcode, c.opcode) << c.line;
        EXPECT_EQ(access->idxen, 1) << c.line;
        EXPECT_EQ(access->offen, 0) << c.line;
        for (uint32_t family = 1; family <= 7; ++family) {
            const std::string listing = CompiledListing(tokens, family);
            const std::string lines = LinesOf(listing, c.instruction);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << c.line << family << listing;
        }
    }
}

// A store through a typed view of an image is one image store of all four
// components (dmask 0xf, unnormalized integer coordinates) at the texel
// the address's coordinates name: the dimension's components (x; x, y; x,
// y, z; an array's slice after its coordinates; a multisampled view's
// sample index, the address's w, last) in one vector register run,
// the data a four-register run (a constant buffer's register moved there
// first), the view's eight-dword image descriptor. It writes the view
// (used and written) and names no mip level. Every family encodes it; the
// newest family's words were read off the instruction lists (MIMG opcode 8
// in bits 18-24, dmask bits 8-11, unorm bit 12, da bit 14 for the arrays;
// address, data and descriptor registers in the second word).
TEST(Uav, TypedImageStores) {
    const struct {
        uint32_t dimension;
        // The newest family's, of the data in r1 and of cb0[0].
        const char* instruction[2];
        const char* words[2];
    } cases[] = {
        {1,
         {"image_store   v[0:3], v4, s[4:11] dmask:0xf unorm", "image_store   v[1:4], v0, s[4:11] dmask:0xf unorm"},
         {"F0201F00 00010004", "F0201F00 00010100"}},
        {2,
         {"image_store   v[2:5], v0, s[4:11] dmask:0xf unorm", "image_store   v[2:5], v0, s[4:11] dmask:0xf unorm"},
         {"F0201F00 00010200", "F0201F00 00010200"}},
        {3,
         {"image_store   v[3:6], v0, s[4:11] dmask:0xf unorm", "image_store   v[3:6], v0, s[4:11] dmask:0xf unorm"},
         {"F0201F00 00010300", "F0201F00 00010300"}},
        {8,
         {"image_store   v[2:5], v0, s[4:11] dmask:0xf unorm da",
          "image_store   v[2:5], v0, s[4:11] dmask:0xf unorm da"},
         {"F0205F00 00010200", "F0205F00 00010200"}},
        {9,
         {"image_store   v[3:6], v0, s[4:11] dmask:0xf unorm da",
          "image_store   v[3:6], v0, s[4:11] dmask:0xf unorm da"},
         {"F0205F00 00010300", "F0205F00 00010300"}},
        {5,
         {"image_store   v[3:6], v0, s[4:11] dmask:0xf unorm", "image_store   v[3:6], v0, s[4:11] dmask:0xf unorm"},
         {"F0201F00 00010300", "F0201F00 00010300"}},
        {10,
         {"image_store   v[4:7], v0, s[4:11] dmask:0xf unorm da",
          "image_store   v[4:7], v0, s[4:11] dmask:0xf unorm da"},
         {"F0205F00 00010400", "F0205F00 00010400"}},
    };
    for (const uint32_t constant : {0u, 1u}) {
        const char* data = constant != 0 ? "cb0[0]" : "r1";
        for (const auto& c : cases) {
            const std::vector<uint32_t> tokens = WithDimension(
                Assemble(Program("il_cs_2_0", std::string("dcl_num_thread_per_group 8, 8, 1\ndcl_uav_id(0)\n"
                                                          "dcl_cb cb0[1]\nitof r1, vAbsTid.xyzz\n"
                                                          "uav_store_id(0) vAbsTid, ") +
                                                  data + "\n")),
                c.dimension);
            DirectRun run(tokens);
            ASSERT_EQ(run.code(), 0) << c.dimension;
            SCShaderInfo* info = run.compiler().ShaderInfo();
            EXPECT_EQ(info->uavUsed[0], 1u) << c.dimension;
            EXPECT_EQ(info->uavWritten[0], 1u) << c.dimension;
            for (uint32_t family = 1; family <= 7; ++family) {
                const std::string listing = CompiledListing(tokens, family);
                std::string stores;
                std::istringstream in(listing);
                for (std::string line; std::getline(in, line);)
                    if (line.rfind("  image_store ", 0) == 0) stores += line + "\n";
                EXPECT_EQ(std::count(stores.begin(), stores.end(), '\n'), 1) << c.dimension << " " << family << listing;
                if (family != 7) continue;
                EXPECT_EQ(stores, LinesOf(listing, c.instruction[constant])) << listing;
                EXPECT_NE(stores.find(c.words[constant]), std::string::npos) << stores;
            }
        }
    }
}

// A load from a typed view of an image is one image load of all four
// components (dmask 0xf, unnormalized integer coordinates, an array's da)
// at the texel the address's coordinates name, as a store's address,
// through the view's image descriptor, without a mip level; the component
// the program reads is the load's. It reads the view (used, not written).
TEST(Uav, TypedImageLoads) {
    for (const uint32_t dimension : {1u, 2u, 3u, 5u, 8u, 9u, 10u}) {
        const std::vector<uint32_t> tokens = WithDimension(
            Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 8, 8, 1\ndcl_uav_id(0)\ndcl_raw_uav_id(1)\n"
                                          "uav_load_id(0) r1, vAbsTid.xyzz\n"
                                          "uav_raw_store_id(1) mem0.x___, vAbsTidFlat.x, r1.y\n")),
            dimension);
        DirectRun run(tokens);
        ASSERT_EQ(run.code(), 0) << dimension;
        SCShaderInfo* info = run.compiler().ShaderInfo();
        EXPECT_EQ(info->uavUsed[0], 3u) << dimension;
        EXPECT_EQ(info->uavWritten[0], 2u) << dimension;
        const bool array = dimension >= 8;
        for (uint32_t family = 1; family <= 7; ++family) {
            const std::string listing = CompiledListing(tokens, family);
            std::string loads;
            std::istringstream in(listing);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("  image_load ", 0) == 0) loads += Instruction(line) + "\n";
            EXPECT_EQ(std::count(loads.begin(), loads.end(), '\n'), 1) << dimension << " " << family << listing;
            const std::string form = std::string("dmask:0xf unorm") + (array ? " da" : "") + "\n";
            EXPECT_NE(loads.find(form), std::string::npos) << dimension << " " << family << loads;
        }
    }
}

// What typed image views do not build yet ends the compile as not
// supported, naming the IL opcode: loads from, stores to and atomics on
// cubes (the address table gives a cube two coordinates and no face), 64-bit
// atomics and float atomics.
TEST(Uav, TypedImageFormsNotBuiltAreRefused) {
    const struct {
        uint32_t dimension;
        const char* line;
        int32_t opcode;
    } cases[] = {
        {4, "uav_store_id(0) r0, r1\n", 227},
        {4, "uav_load_id(0) r2, r0\n", 224},
        {4, "uav_add_id(0) r0.x, r1.x\n", 233},
        // No generation has a 64-bit image atomic.
        {2, "uav_add_id(0) r0.xyxy, r1.xyxy\n", 233},
        // Float image atomics: only the two oldest generations have them.
        {2, "uav_fmin_id(0) r0.xyxy, r1.x\n", 705},
        {2, "uav_read_fcmp_xchg_id(0) r2.x___, r0.xyxy, r1.x, r1.y\n", 709},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> tokens = WithDimension(
            Assemble(Program("il_cs_2_0", std::string("dcl_num_thread_per_group 64, 1, 1\ndcl_uav_id(0)\n") + c.line)),
            c.dimension);
        if (c.opcode == 233 && c.dimension != 4) tokens = WithControl(tokens, c.opcode, 1u << 31, true, 1u << 12);
        DirectRun run(tokens);
        EXPECT_EQ(run.code(), CompileSession::kErrorNotSupported) << c.dimension << " " << c.line;
        EXPECT_EQ(run.compiler().ErrorValue(), c.opcode) << c.dimension << " " << c.line;
    }
}

// An integer atomic on a typed view of an image is the image atomic of its
// operation (210 the compare-exchange, 214 the signed minimum and maximum,
// 216 the others, the sub-operation as on buffers) at the texel the
// coordinates name, through the view's image descriptor, one dword of data
// enabled (the compare-exchange's two), unnormalized, an array's da; a
// returning one writes the old value over its data (glc), which reaches the
// IL destination through a move. Every family encodes it; the newest
// family's words were read against its instruction list (MIMG add 18,
// smin 20, umax 23, swap 16, cmpswap 17).
TEST(Uav, TypedImageAtomics) {
    const struct {
        uint32_t dimension;
        const char* line;
        uint32_t opcode;
        uint32_t subOperation;
        bool returns;
        const char* newest;
    } cases[] = {
        {2, "uav_add_id(0) vAbsTid.xyyy, r1.x\n", 216, 3, false, "image_atomic_add"},
        {2, "uav_min_id(0) vAbsTid.xyyy, r1.x\n", 214, 2, false, "image_atomic_smin"},
        {1, "uav_umax_id(0) vAbsTid.xxxx, r1.x\n", 216, 1, false, "image_atomic_umax"},
        {3, "uav_cmp_id(0) vAbsTid.xyzz, r1.x, r1.y\n", 210, 0, false, "image_atomic_cmpswap"},
        {8, "uav_read_add_id(0) r2.x___, vAbsTid.xyyy, r1.x\n", 216, 3, true, "image_atomic_add"},
        {9, "uav_read_xchg_id(0) r2.x___, vAbsTid.xyzz, r1.x\n", 216, 8, true, "image_atomic_swap"},
        {10, "uav_read_cmp_xchg_id(0) r2.x___, vAbsTid.xyzz, r1.x, r1.y\n", 210, 0, true, "image_atomic_cmpswap"},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> tokens = WithDimension(
            Assemble(
                Program("il_cs_2_0", std::string("dcl_num_thread_per_group 8, 8, 1\ndcl_uav_id(0)\ndcl_raw_uav_id(1)\n"
                                                 "mov r2, vAbsTid\nitof r1, vAbsTid.yxzz\n") +
                                         c.line + "uav_raw_store_id(1) mem0.x___, vAbsTidFlat.x, r2.x\n")),
            c.dimension);
        DirectRun run(tokens);
        ASSERT_EQ(run.code(), 0) << c.line;
        EXPECT_FALSE(run.restarted()) << c.line;
        SCInstImage* atomic = nullptr;
        for (SCBlock* b = run.compiler().MachineCFG()->FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                if (inst->IsImage() && inst->IsAtomic()) atomic = static_cast<SCInstImage*>(inst);
        ASSERT_NE(atomic, nullptr) << c.line;
        EXPECT_EQ(atomic->opcode, c.opcode) << c.line;
        EXPECT_EQ(atomic->atomicOp, c.subOperation) << c.line;
        EXPECT_EQ(atomic->dimension, c.dimension) << c.line;
        EXPECT_EQ(atomic->unorm, 1) << c.line;
        const uint8_t pair = c.opcode == 210 ? 1 : 0;
        EXPECT_EQ(atomic->channelEnable[0], 1) << c.line;
        EXPECT_EQ(atomic->channelEnable[1], pair) << c.line;
        if (pair) EXPECT_EQ(atomic->SrcSlotSize(2), 8u) << c.line;
        ASSERT_EQ(atomic->GetDstCount(), c.returns ? 2u : 1u) << c.line;
        EXPECT_EQ(atomic->GetDst(c.returns ? 1 : 0)->kind, 21u) << c.line;
        if (c.returns) {
            SCInst* next = Neighbour(atomic, true);
            ASSERT_NE(next, nullptr) << c.line;
            EXPECT_EQ(next->opcode, kOpcodeMove) << c.line;
        }
        SCShaderInfo* info = run.compiler().ShaderInfo();
        EXPECT_EQ(info->uavUsed[0], 3u) << c.line;
        EXPECT_EQ(info->uavWritten[0], 3u) << c.line;
        for (uint32_t family = 1; family <= 7; ++family) {
            const std::string listing = CompiledListing(tokens, family);
            std::string atomics;
            std::istringstream in(listing);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("  image_atomic_", 0) == 0) atomics += line + "\n";
            ASSERT_EQ(std::count(atomics.begin(), atomics.end(), '\n'), 1) << c.line << family << listing;
            if (family != 7) continue;
            EXPECT_EQ(atomics.rfind(std::string("  ") + c.newest + " ", 0), 0u) << atomics;
            EXPECT_EQ(atomics.find(" glc") != std::string::npos, c.returns) << atomics;
            EXPECT_EQ(atomics.find(" da") != std::string::npos, c.dimension >= 8) << atomics;
        }
    }
}

// The corpus counter program (each thread takes a ticket from the counter
// at byte 0 of view 0 and stores it at four times its flat index in view 1,
// raises the dword at byte 4 to its flat index, then swaps its store offset
// into the dword at byte 2 where that held 0 and stores what it found)
// compiles on every family without a restart: the returning atomics write
// the old value over their data (glc) and are waited for before the store
// that reads it, the maximum returns nothing, the compare-exchange takes the
// value and the compare value as one register pair. The words were read off
// the disassembly against the instruction lists (add 50, unsigned maximum 56
// and compare-exchange 49 on the three oldest families, 66, 71 and 65 from
// the fourth on).
TEST(Uav, AtomicCounterCompilesToBufferAtomicsOnEveryFamily) {
    const std::vector<uint32_t> tokens = Assemble(CorpusText("cs_atomic_counter.il"));
    const char* const kOld[] = {"buffer_atomic_add  v5, v3, s[4:7], 0 offen glc",
                                "buffer_atomic_umax  v0, v4, s[4:7], 0 offen",
                                "buffer_atomic_cmpswap  v[3:4], v1, s[4:7], 0 offen glc"};
    const char* const kWordsOld[] = {"E0C85000 80010503", "E0E01000 80010004", "E0C45000 80010301"};
    const char* const kWordsNew[] = {"E1085000 80010503", "E11C1000 80010004", "E1045000 80010301"};
    for (uint32_t family = 1; family <= 7; ++family) {
        ASSERT_NE(FirstChipOf(family), 0u) << family;
        const std::string listing = CompiledListing(tokens, family);
        for (size_t i = 0; i < 3; ++i) {
            const std::string lines = LinesOf(listing, kOld[i]);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << family << listing;
            EXPECT_NE(lines.find(family <= 3 ? kWordsOld[i] : kWordsNew[i]), std::string::npos) << family << lines;
        }
        // Both returned values are waited for before their stores.
        const std::string waits = LinesOf(listing, "s_waitcnt     vmcnt(0)");
        EXPECT_EQ(std::count(waits.begin(), waits.end(), '\n'), 2) << listing;
        // The oldest and the newest family's whole programs, as read by hand:
        // the flat index in v0, the literals in v1-v4, the add of 1 at
        // offset 0 returning into v5, the store of v5 at four times the
        // index (v2), the maximum of the index (v0) at offset 4, the
        // compare-exchange of (v2, 0) at offset 2 returning into v3 and the
        // store of v3.
        if (family == 1 || family == 7) {
            std::ifstream in(std::filesystem::path(UAV_LISTING_DIR) /
                             (family == 1 ? "cs_atomic_counter_yb.lst" : "cs_atomic_counter_ardo4.lst"));
            std::stringstream expected;
            expected << in.rdbuf();
            EXPECT_EQ(listing, expected.str()) << family;
        }
    }
}

} // namespace
} // namespace sc

namespace sc {
namespace {

constexpr uint32_t kIndexedBit = 1u << 28;
constexpr uint32_t kExtendedBit = 1u << 31;

// `body`'s first instruction of `carrier` (an instruction with the
// operands the indexed form needs, the resource index last) turned into
// `token`, with `words` (the extended control token, the view word, the id
// token) after it.
std::vector<uint32_t> IndexedForm(const std::string& body, uint32_t carrier, uint32_t token,
                                  const std::vector<uint32_t>& words) {
    std::vector<uint32_t> tokens = Assemble(Compute(body));
    for (size_t i = 2; i < tokens.size(); ++i) {
        if ((tokens[i] & 0xFFFFu) != carrier) continue;
        tokens[i] = token;
        tokens.insert(tokens.begin() + static_cast<long>(i) + 1, words.begin(), words.end());
        return tokens;
    }
    ADD_FAILURE() << "no instruction " << carrier;
    return tokens;
}

constexpr uint32_t kIAdd = 145;
constexpr uint32_t kIMad = 146;
constexpr uint32_t kUavCmp = 243;

// The instruction that defines `operand`.
SCInst* DefinitionOf(SCCFG& cfg, const SCOperand* operand) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
            if (i->GetDstCount() > 0 && i->GetDst(0) == operand) return i;
    return nullptr;
}

// An indexed access reads its view's descriptor at the entry of the id it
// names plus the x of its last source, and takes the view from its own
// words: raw, structured (the stride in bytes; writable, or read-only with
// the byte address folded), typed buffer. The program's declarations are
// left as they are, and the named id is marked used.
TEST(Uav, IndexedViewsPickTheirDescriptorByTheIndex) {
    const struct {
        const char* what;
        uint32_t carrier;
        uint32_t token;
        std::vector<uint32_t> words;
        bool written;
        uint32_t opcodes[2]; // format access, untyped one
        int idxen;
    } cases[] = {
        {"raw load", kIAdd, 225u | (3u << 16) | kIndexedBit, {0u}, false, {516, 10}, 0},
        {"struct load", kIAdd, 226u | (3u << 16) | kIndexedBit, {16u}, false, {516, 10}, 1},
        {"read-only struct load",
         kIAdd,
         226u | (3u << 16) | kIndexedBit | kExtendedBit,
         {(2u << 15) | (1u << 2), 16u},
         false,
         {516, 10},
         0},
        {"raw view by the extended token",
         kIAdd,
         224u | (3u << 16) | kIndexedBit | kExtendedBit,
         {1u << 15, 0u},
         false,
         {516, 10},
         0},
        {"typed buffer load", kIAdd, 224u | (3u << 16) | kIndexedBit, {7u | (5u << 6)}, false, {23, 23}, 1},
        {"raw store", kIMad, 228u | (3u << 16) | kIndexedBit, {0u}, true, {528, 39}, 0},
        {"struct store", kIMad, 229u | (3u << 16) | kIndexedBit, {32u}, true, {528, 39}, 1},
        {"atomic with return", kIMad, 244u | (3u << 16) | kIndexedBit, {0u}, true, {8, 8}, 0},
        {"atomic", kUavCmp, 233u | (3u << 16) | kIndexedBit, {0u}, true, {8, 8}, 0},
    };
    const std::string load = "iadd r1.x___, r0.y, r4.x\nmov r2, r1\n";
    const std::string store = "imad mem0.x___, r0.y, r1.x, r4.x\n";
    const std::string atomic = "imad r1.x___, r0.y, r1.x, r4.x\nmov r2, r1\n";
    const std::string counter = "uav_cmp_id(0) r0.y, r1.x, r4.x\n";
    for (const auto& c : cases) {
        for (uint32_t chip : {FirstChipOf(1), 14u}) {
            const std::string& source = c.carrier == kIAdd           ? load
                                        : c.carrier == kUavCmp       ? counter
                                        : (c.token & 0xFFFFu) == 244 ? atomic
                                                                     : store;
            DirectRun run(IndexedForm(source, c.carrier, c.token, c.words), chip);
            ASSERT_EQ(run.code(), 0) << c.what << " " << chip;
            ASSERT_FALSE(run.restarted()) << c.what;
            EXPECT_EQ(run.cfg().Verify(), "") << c.what;
            const std::vector<SCInst*> accesses = BufferAccesses(run.cfg());
            ASSERT_EQ(accesses.size(), 1u) << c.what;
            SCInst* access = accesses[0];
            const bool untyped = run.compiler().TestOption(kOptionUntypedRawAccess);
            EXPECT_EQ(access->opcode, c.opcodes[untyped ? 1 : 0]) << c.what << " " << chip;
            EXPECT_EQ(dynamic_cast<SCInstMemBuf*>(access)->idxen, c.idxen) << c.what;
            // A read-only structured view folds the index by its stride in
            // bytes, the view word's.
            bool folded = false;
            for (SCInst* i = access->block->FirstInst(); i != access; i = i->NextInBlock())
                folded |= i->SrcSlotCount() == 2 && i->GetSrcOperand(1)->kind == OPERAND_IMMEDIATE &&
                          i->GetSrcOperand(1)->payload == 16u;
            EXPECT_EQ(folded, std::string(c.what) == "read-only struct load") << c.what;
            const uint32_t resourceSlot = c.written ? 3 : 2;
            SCInst* read = DefinitionOf(run.cfg(), access->GetSrcOperand(resourceSlot));
            ASSERT_NE(read, nullptr) << c.what;
            EXPECT_EQ(read->opcode, 280) << c.what;
            ASSERT_EQ(read->SrcSlotCount(), 3u) << c.what;
            EXPECT_EQ(read->GetSrcOperand(0)->payload, 2u) << c.what;
            EXPECT_EQ(read->GetSrcOperand(1)->payload, 3u) << c.what;
            // The index is a value, r4's x.
            EXPECT_NE(read->GetSrcOperand(2)->kind, OPERAND_IMMEDIATE) << c.what;
            EXPECT_EQ(static_cast<uint32_t>(read->GetSrcOperand(2)->number), 0u) << c.what;
            SCShaderInfo* info = run.compiler().ShaderInfo();
            EXPECT_EQ(info->uavUsed[0], 1u << 3) << c.what;
            EXPECT_EQ(info->uavWritten[0], c.written ? 1u << 3 : 0u) << c.what;
            EXPECT_EQ(run.compiler().GetFrontEndCFG()->Declarations().uavs[3].kind, 1u) << c.what;
        }
    }
}

// The id token of an extended control token (bit 19) names the view in
// place of the opcode token's id: the last id is taken, the first past the
// views refused. An indirect indexed view and a non-uniform index (which
// one descriptor read for the wave cannot serve) are not built.
TEST(Uav, IndexedViewIdToken) {
    const std::string body = "iadd r1.x___, r0.y, r4.x\nmov r2, r1\n";
    const uint32_t token = 225u | kIndexedBit | kExtendedBit;
    DirectRun last(IndexedForm(body, kIAdd, token, {(1u << 15) | (1u << 19), 0u, 1023u}));
    ASSERT_EQ(last.code(), 0);
    EXPECT_EQ(last.compiler().ShaderInfo()->uavUsed[1023 / 32], 1u << 31);
    DirectRun past(IndexedForm(body, kIAdd, token, {(1u << 15) | (1u << 19), 0u, 1024u}));
    EXPECT_EQ(past.code(), 5);
    EXPECT_EQ(past.compiler().ErrorValue(), 1024);
    DirectRun indirect(IndexedForm(body, kIAdd, token, {(1u << 15) | 1u, 0u, 0u}));
    EXPECT_EQ(indirect.code(), CompileSession::kErrorNotSupported);
    DirectRun nonUniform(IndexedForm(body, kIAdd, token, {(1u << 15) | (1u << 20), 0u}));
    EXPECT_EQ(nonUniform.code(), CompileSession::kErrorNotSupported);
    EXPECT_EQ(nonUniform.compiler().ErrorValue(), 225);
}

// An indexed load and store compile on every family without a restart:
// each reads its descriptor from the views' table at the wave's index
// (plus the id named) times the entry size, then accesses the buffer.
TEST(Uav, IndexedAccessesCompileOnEveryFamily) {
    std::vector<uint32_t> tokens = IndexedForm("iadd r1.x___, r0.y, r4.x\nimad mem0.x___, r0.y, r1.x, r4.y\n", kIAdd,
                                               225u | (3u << 16) | kIndexedBit, {0u});
    for (size_t i = 2; i < tokens.size(); ++i)
        if ((tokens[i] & 0xFFFFu) == kIMad) {
            tokens[i] = 228u | kIndexedBit;
            tokens.insert(tokens.begin() + static_cast<long>(i) + 1, 0u);
            break;
        }
    for (uint32_t family = 1; family <= 7; ++family) {
        const std::string listing = CompiledListing(tokens, family);
        uint32_t reads = 0;
        uint32_t firstLanes = 0;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            const std::string text = Instruction(line.substr(std::min(line.find_first_not_of(' '), line.size())));
            reads += text.rfind("s_load_dwordx4  s[", 0) == 0 ? 1 : 0;
            firstLanes += text.rfind("v_readfirstlane_b32  s0, v", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(reads, 2u) << listing;
        EXPECT_EQ(firstLanes, 2u) << listing;
        EXPECT_NE(LinesOf(listing, "s_lshl_b32    s0, s0, 5"), "") << listing;
        EXPECT_NE(listing.find(family == 1 ? "tbuffer_load_format_x" : "buffer_load_dword"), std::string::npos)
            << listing;
        EXPECT_NE(listing.find(family == 1 ? "tbuffer_store_format_x" : "buffer_store_dword"), std::string::npos)
            << listing;
    }
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// The modifier token of operand `n` (destinations first) of the first
// instruction `opcode`.
uint32_t* OperandModifier(std::vector<uint32_t>& tokens, uint32_t opcode, uint32_t n) {
    size_t at = 2;
    while (at < tokens.size() && (tokens[at] & 0xFFFFu) != opcode) ++at;
    if (at == tokens.size()) return nullptr;
    ++at;
    for (uint32_t i = 0; i < n; ++i) at += ILToken::HasModifier(tokens[at]) ? 2 : 1;
    return ILToken::HasModifier(tokens[at]) ? &tokens[at + 1] : nullptr;
}

// The 64-bit atomics on buffer views, named by the extended control token
// ("_b64") or by the modifier of the data (a returning atomic's
// destination): the next opcode of each form (1 the compare-exchange, 7
// the signed minimum and maximum, 9 the others, the sub-operation as in
// 32 bits), the value a pair (a compare-exchange's the value's pair and the
// compare value's, four dwords), the old value a pair. Every family
// encodes them; the words were read against the instruction lists (add_x2
// 82, smax_x2 87, cmpswap_x2 81 on the three oldest families; 98, 102, 97
// from the fourth on). A typed image view has no 64-bit atomic.
TEST(Uav, WideAtomics) {
    const std::string head = "mov r0, vAbsTidFlat.x\nimul r1, r0, l0\n";
    const std::string store = "uav_raw_store_id(0) mem0.xy__, r0.x, r2.xyxy\n";
    enum Naming { kControl, kModifier };
    const struct {
        const char* line;
        uint32_t ilOpcode;
        Naming naming;
        uint32_t opcode;
        uint32_t subOperation;
        uint32_t dataBytes;
        const char* instruction;
        const char* oldWords;
        const char* newWords;
    } cases[] = {
        {"uav_add_id(3) r0.x, r1.xyxy\n", 233, kControl, 9, 3, 8, "buffer_atomic_add_x2  v[1:2], v0, s[8:11], 0 offen",
         "E1481000 80020100", "E1881000 80020100"},
        {"uav_add_id(3) r0.x, r1.xyxy\n", 233, kModifier, 9, 3, 8, "buffer_atomic_add_x2  v[1:2], v0, s[8:11], 0 offen",
         "E1481000 80020100", "E1881000 80020100"},
        {"uav_read_max_id(3) r2.xy__, r0.x, r1.xyxy\n", 248, kControl, 7, 1, 8,
         "buffer_atomic_smax_x2  v[1:2], v0, s[8:11], 0 offen glc", "E15C5000 80020100", "E1985000 80020100"},
        {"uav_read_max_id(3) r2.xy__, r0.x, r1.xyxy\n", 248, kModifier, 7, 1, 8,
         "buffer_atomic_smax_x2  v[1:2], v0, s[8:11], 0 offen glc", "E15C5000 80020100", "E1985000 80020100"},
        {"uav_read_cmp_xchg_id(3) r2.xy__, r0.x, r1.xyxy, r1.zwzw\n", 255, kControl, 1, 0, 16,
         "buffer_atomic_cmpswap_x2  v[0:3], v4, s[8:11], 0 offen glc", "E1445000 80020004", "E1845000 80020004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.naming == kControl ? "control" : "modifier"));
        std::vector<uint32_t> tokens = Assemble(Compute(head + c.line + store));
        if (c.naming == kControl) {
            tokens = WithControl(tokens, c.ilOpcode, 1u << 31, true, 1u << 12);
        } else {
            const bool returns = std::string(c.line).find("read") != std::string::npos;
            uint32_t* modifier = OperandModifier(tokens, c.ilOpcode, returns ? 0 : 1);
            ASSERT_NE(modifier, nullptr);
            *modifier |= 4u << (returns ? 19 : 25);
        }
        DirectRun run(tokens);
        ASSERT_EQ(run.code(), 0);
        std::vector<SCInst*> found = BufferAccesses(*run.compiler().MachineCFG());
        ASSERT_EQ(found.size(), 2u);
        auto* atomic = dynamic_cast<SCInstUbufAtomic*>(found[0]);
        ASSERT_NE(atomic, nullptr);
        EXPECT_EQ(atomic->opcode, c.opcode);
        EXPECT_EQ(atomic->atomicOp, c.subOperation);
        EXPECT_EQ(atomic->SrcSlotSize(2), c.dataBytes);
        for (uint32_t family = 1; family <= 7; ++family) {
            const std::string listing = CompiledListing(tokens, family);
            const std::string lines = LinesOf(listing, c.instruction);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << family << listing;
            EXPECT_NE(lines.find(family <= 3 ? c.oldWords : c.newWords), std::string::npos) << family << lines;
        }
    }
    // Another value in that field is no 64-bit atomic, nor a modifier the
    // decoder knows: refused, never built at either width.
    std::vector<uint32_t> other = Assemble(Compute(head + "uav_add_id(3) r0.x, r1.xyxy\n"));
    *OperandModifier(other, 233, 1) |= 3u << 25;
    DirectRun run(other);
    EXPECT_EQ(run.code(), CompileSession::kErrorNotSupported);
}

} // namespace
} // namespace sc
