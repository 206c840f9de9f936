// The compute ids as front-end instructions: the first read of an id makes
// its definition in the entry block, from the loads of the registers the
// wave starts with and the group's and the dispatch's sizes (literals where
// the program declares them, the driver's constants where it does not).
#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/Literals.h"
#include "frontend/RegisterTypeTable.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace sc;

// Named, so the tests batched with others keep their own helpers.
namespace compute_id_definitions_test {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeK = 13;
constexpr int32_t kTypePhysical = 19;
constexpr int32_t kTypeStandardIndex = 34;
constexpr int32_t kTypeGsInstanceId = 103;
constexpr int32_t kTypeConstantBuffer = 63;

std::string Swizzle(uint64_t word) {
    std::string out;
    for (int c = 0; c < 4; ++c) out += "xyzw_"[std::min<uint32_t>((word >> (8 * c)) & 0xFFu, 4u)];
    return out;
}

// The entry block's instructions from the first physical load on, the
// literals and initialisations aside, one a line: opcode (without "Ir"),
// destination and mask, then each source (a negated one after a "-"). Temporaries are t0, t1, ... in
// the order they are first written, physical registers P<n>, the ids by
// their type's name, a literal as its four values through the swizzle.
std::string ListComputeIds(CFG* cfg) {
    std::map<const VRegInfo*, int> temps;
    auto name = [&](const IRInst* inst, int32_t i) -> std::string {
        const Operand* op = inst->GetOperand(i);
        const VRegInfo* reg = op ? op->vreg : nullptr;
        if (!reg) return "?";
        const uint64_t swizzle = i == 0 ? 0 : op->component;
        switch (reg->RegType()) {
        case kTypeK: {
            uint64_t words[4];
            if (!Literals::SourceComponents(inst, i, words)) return "K?";
            std::string out = "(";
            for (int c = 0; c < 4; ++c) out += (c ? "," : "") + std::to_string(Literals::Value(words[c]));
            return out + ")";
        }
        case kTypeR: {
            auto it = temps.find(reg);
            if (it == temps.end()) it = temps.emplace(reg, static_cast<int>(temps.size())).first;
            return "t" + std::to_string(it->second) + (i ? "." + Swizzle(swizzle) : "");
        }
        case kTypePhysical: return "P" + std::to_string(reg->RegNum()) + (i ? "." + Swizzle(swizzle) : "");
        case kTypeConstantBuffer: return "cb";
        default:
            return std::string(RegisterTypeTable::Row(static_cast<uint32_t>(reg->RegType())).name) +
                   (reg->RegType() == kTypeStandardIndex ? std::to_string(reg->RegNum()) : "") +
                   (i ? "." + Swizzle(swizzle) : "");
        }
    };
    std::string out;
    Block* entry = cfg->EntryBlock();
    bool started = false;
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        started |= inst->Opcode() == IrLoadTemp;
        // The program's own instructions have their IL positions.
        if (!started || inst->ILPosition() != -1 || inst->Opcode() == IrLoadConst || inst->Opcode() == IrMemInit)
            continue;
        std::string line = std::string(inst->Info()->ClassName() + 2) + " " + name(inst, 0) + "." +
                           WriteMaskLetters(inst->GetOperand(0)->component);
        const int32_t sources = inst->Info()->GetOperandCount(inst);
        for (int32_t i = 1; i <= sources; ++i)
            line += (i == 1 ? " <- " : ", ") + std::string(inst->SrcHasNegate(i) ? "-" : "") + name(inst, i);
        out += line + "\n";
    }
    return out;
}

std::string ComputeProgram(const std::string& shape, const std::string& body) {
    return "il_cs_2_0\n" + shape + "dcl_raw_uav_id(0)\n" + body + "endmain\nend\n";
}

// The listing of the entry block after the value walk of a program that
// stores x and y of `id`.
std::string ListingFor(const char* shape, const char* id) {
    FrontEndHarness h(false, 11);
    if (h.BuildStage(
            ComputeProgram(shape, std::string("uav_raw_store_id(0) mem0.x___, ") + id + ".x, " + id + ".y\n")) != 0)
        return "not built";
    if (h.RunValueNumbering(false) != 0) return "no value form";
    return ListComputeIds(h.cfg());
}

constexpr const char* kShape64 = "dcl_num_thread_per_group 64\n";
constexpr const char* kShapeOne = "dcl_num_thread_per_group 1\n";
constexpr const char* kShape16x4 = "dcl_num_thread_per_group 16, 4\n";
constexpr const char* kShape8x8 = "dcl_num_thread_per_group 8, 8, 1\n";
constexpr const char* kShapeCounted = "dcl_num_thread_per_group 8, 4, 2\ndcl_total_num_thread_group 3, 5, 7\n";
constexpr const char* kShapeFromDriver = "";

// Each id's definition in each kind of shape: a dimension one thread wide
// gives 0 in the thread id, sizes the program declares are literals, sizes
// it does not are read from the driver's constants (the group's size in
// element 1, its thread count computed into w; the dispatch's group counts
// in element 0).
TEST(ComputeIdDefinitions, EachIdIsDefinedFromTheWavesRegistersAndTheSizes) {
    struct Case {
        const char* shape;
        const char* id;
        const char* listing;
    };
    const Case cases[] = {
        {kShape64, "vTidInGrp", "LoadTemp P0.wwww\nMovFloat I_TID.wwww <- P0.xyzw\nMovFloat I_TID.DwwD <- (0,0,0,0)\n"},
        {kShapeOne, "vTidInGrp",
         "LoadTemp P0.wwww\nMovFloat I_TID.wwww <- P0.xyzw\nMovFloat I_TID.wwwD <- (0,0,0,0)\n"},
        {kShape16x4, "vTidInGrp",
         "LoadTemp P0.wwww\nMovFloat I_TID.wwww <- P0.xyzw\nMovFloat I_TID.DDwD <- (0,0,0,0)\n"},
        {kShapeCounted, "vTidInGrp", "LoadTemp P0.wwww\nMovFloat I_TID.wwww <- P0.xyzw\n"},
        {kShapeFromDriver, "vThreadGrpId", "LoadTemp P1.wwww\nMovFloat T_BID.wwww <- P1.xyzw\n"},
        {kShape8x8, "vAbsTid",
         "LoadTemp P0.wwww\nLoadTemp P1.wwww\nMovFloat T_BID.wwww <- P1.xyzw\nMovFloat I_TID.wwww <- P0.xyzw\n"
         "MovFloat I_TID.DDwD <- (0,0,0,0)\n"
         "MulAddUint24 A_TID.wwwD <- T_BID.xyzw, (8,8,1,0), I_TID.xyzw\n"},
        {kShapeFromDriver, "vAbsTid",
         "LoadTemp P0.wwww\nLoadTemp P1.wwww\nCbLoad t0.wwww <- cb, (1,1,1,1)\n"
         "MulLowUInt t0.DDDw <- t0.xxxx, t0.yyyy\nMulLowUInt t0.DDDw <- t0.zzzz, t0.wwww\n"
         "MovFloat T_BID.wwww <- P1.xyzw\nMulLowUInt t1.wDDD <- T_BID.xxxx, t0.xxxx\n"
         "MulLowUInt t1.DwDD <- T_BID.yyyy, t0.yyyy\nMulLowUInt t1.DDwD <- T_BID.zzzz, t0.zzzz\n"
         "MovFloat I_TID.wwww <- P0.xyzw\nAddInt A_TID.wwww <- t1.xyzz, I_TID.xyzz\n"},
        {kShapeCounted, "vTidInGrpFlat",
         "LoadTemp P0.wwww\nMovFloat I_TID.wwww <- P0.xyzw\nMulLowUInt t0.DDwD <- I_TID.zzzz, (32,32,32,32)\n"
         "MulLowUInt t0.DwDD <- I_TID.yyyy, (8,8,8,8)\nAddInt t0.wDDD <- t0.yyyy, t0.zzzz\n"
         "AddInt I_TIDF.wDDD <- I_TID.xxxx, t0.xxxx\n"},
        {kShapeFromDriver, "vTidInGrpFlat",
         "LoadTemp P0.wwww\nCbLoad t0.wwww <- cb, (1,1,1,1)\nMulLowUInt t0.DDDw <- t0.xxxx, t0.yyyy\n"
         "MulLowUInt t0.DDDw <- t0.zzzz, t0.wwww\nMovFloat I_TID.wwww <- P0.xyzw\n"
         "MulLowUInt t1.DDwD <- I_TID.zzzz, t0.xxxx\nMulLowUInt t1.DDwD <- t1.zzzz, t0.yyyy\n"
         "MulLowUInt t1.DwDD <- I_TID.yyyy, t0.xxxx\nAddInt t1.wDDD <- t1.yyyy, t1.zzzz\n"
         "AddInt I_TIDF.wDDD <- I_TID.xxxx, t1.xxxx\n"},
        {kShapeCounted, "vThreadGrpIdFlat",
         "LoadTemp P1.wwww\nMovFloat T_BID.wwww <- P1.xyzw\nMulLowUInt t0.DDwD <- T_BID.zzzz, (15,15,15,15)\n"
         "MulLowUInt t0.DwDD <- T_BID.yyyy, (3,3,3,3)\nAddInt t0.wDDD <- t0.yyyy, t0.zzzz\n"
         "AddInt T_BIDF.wDDD <- T_BID.xxxx, t0.xxxx\n"},
        {kShape64, "vThreadGrpIdFlat",
         "LoadTemp P1.wwww\nCbLoad t0.wwww <- cb, (0,0,0,0)\nMovFloat T_BID.wwww <- P1.xyzw\n"
         "MulLowUInt t1.DDwD <- T_BID.zzzz, t0.xxxx\nMulLowUInt t1.DDwD <- t1.zzzz, t0.yyyy\n"
         "MulLowUInt t1.DwDD <- T_BID.yyyy, t0.xxxx\nAddInt t1.wDDD <- t1.yyyy, t1.zzzz\n"
         "AddInt T_BIDF.wDDD <- T_BID.xxxx, t1.xxxx\n"},
        {kShapeCounted, "vAbsTidFlat",
         "LoadTemp P0.wwww\nLoadTemp P1.wwww\nMovFloat T_BID.wwww <- P1.xyzw\n"
         "MulLowUInt t0.DDwD <- T_BID.zzzz, (15,15,15,15)\nMulLowUInt t0.DwDD <- T_BID.yyyy, (3,3,3,3)\n"
         "AddInt t0.wDDD <- t0.yyyy, t0.zzzz\nAddInt T_BIDF.wDDD <- T_BID.xxxx, t0.xxxx\n"
         "MulLowUInt t1.wDDD <- T_BIDF.xxxx, (64,64,64,64)\nMovFloat I_TID.wwww <- P0.xyzw\n"
         "MulLowUInt t2.DDwD <- I_TID.zzzz, (32,32,32,32)\nMulLowUInt t2.DwDD <- I_TID.yyyy, (8,8,8,8)\n"
         "AddInt t2.wDDD <- t2.yyyy, t2.zzzz\nAddInt I_TIDF.wDDD <- I_TID.xxxx, t2.xxxx\n"
         "AddInt A_TIDF.wDDD <- t1.xxxx, I_TIDF.xxxx\n"},
        {kShapeFromDriver, "vAbsTidFlat",
         "LoadTemp P0.wwww\nLoadTemp P1.wwww\nCbLoad t0.wwww <- cb, (1,1,1,1)\n"
         "MulLowUInt t0.DDDw <- t0.xxxx, t0.yyyy\nMulLowUInt t0.DDDw <- t0.zzzz, t0.wwww\n"
         "CbLoad t1.wwww <- cb, (0,0,0,0)\nMovFloat T_BID.wwww <- P1.xyzw\n"
         "MulLowUInt t2.DDwD <- T_BID.zzzz, t1.xxxx\nMulLowUInt t2.DDwD <- t2.zzzz, t1.yyyy\n"
         "MulLowUInt t2.DwDD <- T_BID.yyyy, t1.xxxx\nAddInt t2.wDDD <- t2.yyyy, t2.zzzz\n"
         "AddInt T_BIDF.wDDD <- T_BID.xxxx, t2.xxxx\nMulLowUInt t3.wDDD <- T_BIDF.xxxx, t0.wwww\n"
         "MovFloat I_TID.wwww <- P0.xyzw\nMulLowUInt t4.DDwD <- I_TID.zzzz, t0.xxxx\n"
         "MulLowUInt t4.DDwD <- t4.zzzz, t0.yyyy\nMulLowUInt t4.DwDD <- I_TID.yyyy, t0.xxxx\n"
         "AddInt t4.wDDD <- t4.yyyy, t4.zzzz\nAddInt I_TIDF.wDDD <- I_TID.xxxx, t4.xxxx\n"
         "AddInt A_TIDF.wDDD <- t3.xxxx, I_TIDF.xxxx\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ListingFor(c.shape, c.id), c.listing) << c.shape << c.id;
}

// The instructions that read an id read the definition made for it, each
// register of the wave is loaded once however many ids read it, and the
// loads carry the marks the translation tells them apart by.
TEST(ComputeIdDefinitions, IdsShareTheirPartsAndTheLoadsAreMarked) {
    FrontEndHarness h(false, 11);
    ASSERT_EQ(h.BuildStage(ComputeProgram(kShape64, "uav_raw_store_id(0) mem0.x___, vAbsTidFlat.x, vAbsTid.x\n"
                                                    "uav_raw_store_id(0) mem0.x___, vTidInGrpFlat.x, vTidInGrp.y\n")),
              0);
    ASSERT_EQ(h.RunValueNumbering(false), 0);
    CFG* cfg = h.cfg();
    const std::vector<IRInst*> loads = InstructionsOf(cfg, IrLoadTemp);
    ASSERT_EQ(loads.size(), 2u);
    ASSERT_NE(cfg->PhysicalLoad(0), nullptr);
    ASSERT_NE(cfg->PhysicalLoad(1), nullptr);
    EXPECT_EQ(cfg->PhysicalLoad(2), nullptr);
    EXPECT_EQ(cfg->PhysicalLoad(CFG::kPhysicalRegisters), nullptr);
    for (int32_t number : {0, 1}) {
        const IRInst* load = cfg->PhysicalLoad(number);
        EXPECT_EQ(load->KindData(0), 1u) << number;
        EXPECT_EQ(load->KindData(3) & 0xFFu, 1u) << number;
        EXPECT_EQ(load->Flags2() & (CFG::kFlag2ThreadIdLoad | CFG::kFlag2GroupIdLoad),
                  number == 0 ? CFG::kFlag2ThreadIdLoad : CFG::kFlag2GroupIdLoad)
            << number;
    }
    // Each id has one definition, which its readers read; the thread id's
    // 0 in y and z completes its move, which marks x as the one component
    // that varies, as does the flattened id's last sum.
    for (const char* name : {"I_TID", "I_TIDF", "T_BID", "T_BIDF", "A_TID", "A_TIDF"}) {
        VRegInfo* id = cfg->FindOrCreateVReg(RegisterTypeTable::Find(name), 0, 0);
        const uint32_t writes = std::string(name) == "I_TID" ? 2u : 1u;
        EXPECT_EQ(id->DefinitionCount(), writes) << name;
    }
    VRegInfo* tid = cfg->FindOrCreateVReg(RegisterTypeTable::Find("I_TID"), 0, 0);
    EXPECT_NE(tid->FirstDef()->Flags2() & 0x80u, 0u);
    VRegInfo* flat = cfg->FindOrCreateVReg(RegisterTypeTable::Find("I_TIDF"), 0, 0);
    EXPECT_NE(flat->FirstDef()->Flags2() & 0x80u, 0u);
}

// A flattened group id whose dispatch is sized at run time marks the
// dispatch's sizes; declared group counts stay as declared. A program that
// reads no group id loads no group-id register.
TEST(ComputeIdDefinitions, ARunTimeDispatchIsMarkedAndUnreadRegistersAreNotLoaded) {
    struct Case {
        const char* shape;
        const char* id;
        uint32_t dispatch[2];
        bool groupLoaded;
    };
    const Case cases[] = {
        {kShape64, "vThreadGrpIdFlat", {0x10000, 0x10000}, true},
        {kShapeCounted, "vThreadGrpIdFlat", {3, 5}, true},
        {kShape64, "vTidInGrpFlat", {0, 0}, false},
    };
    for (const Case& c : cases) {
        FrontEndHarness h(false, 11);
        ASSERT_EQ(h.BuildStage(ComputeProgram(c.shape, std::string("uav_raw_store_id(0) mem0.x___, ") + c.id + ".x, " +
                                                           c.id + ".x\n")),
                  0);
        ASSERT_EQ(h.RunValueNumbering(false), 0);
        const StageDeclarations& d = h.cfg()->Declarations();
        EXPECT_EQ(d.totalGroupDims[0], c.dispatch[0]) << c.shape << c.id;
        EXPECT_EQ(d.totalGroupDims[1], c.dispatch[1]) << c.shape << c.id;
        EXPECT_EQ(h.cfg()->PhysicalLoad(1) != nullptr, c.groupLoaded) << c.shape << c.id;
    }
}

// Outside the compute stage no register holds an id: the compile ends with
// error 18.
TEST(ComputeIdDefinitions, AnIdOutsideTheComputeStageEndsTheCompile) {
    for (uint32_t chip : {11u, 16u}) {
        FrontEndHarness h(false, chip);
        ASSERT_EQ(h.BuildStage("il_ps_2_0\ndcl_output_generic o0\nmov o0, vAbsTidFlat\nendmain\nend\n"), 0) << chip;
        EXPECT_EQ(h.RunValueNumbering(false), 18) << chip;
        EXPECT_EQ(h.compiler()->ErrorValue(), -1) << chip;
    }
}

// A domain stage's location is defined the same way from the register the
// wave starts with u and v in: a move through the hardware's swizzle (x y y
// y; y z z z in the second register where the newest generation runs the
// stage as its export stage), then z := 1 - (x + y) in two adds. Every
// read of the location reads that one definition.
TEST(ComputeIdDefinitions, TheDomainLocationIsDefinedFromTheWavesRegister) {
    struct Case {
        uint32_t chip, hwStage;
        const char* listing;
    };
    const Case cases[] = {
        {11, 0,
         "LoadTemp P0.wwww\nMovFloat DOMAIN.wwww <- P0.xyyy\nAddFloat DOMAIN.DDwD <- DOMAIN.xxxx, DOMAIN.yyyy\n"
         "AddFloat DOMAIN.DDwD <- -DOMAIN.zzzz, (1065353216,1065353216,1065353216,1065353216)\n"},
        {16, 0,
         "LoadTemp P0.wwww\nMovFloat DOMAIN.wwww <- P0.xyyy\nAddFloat DOMAIN.DDwD <- DOMAIN.xxxx, DOMAIN.yyyy\n"
         "AddFloat DOMAIN.DDwD <- -DOMAIN.zzzz, (1065353216,1065353216,1065353216,1065353216)\n"},
        {16, 2,
         "LoadTemp P1.wwww\nMovFloat DOMAIN.wwww <- P1.yzzz\nAddFloat DOMAIN.DDwD <- DOMAIN.xxxx, DOMAIN.yyyy\n"
         "AddFloat DOMAIN.DDwD <- -DOMAIN.zzzz, (1065353216,1065353216,1065353216,1065353216)\n"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h(false, c.chip);
        ShaderInput input{};
        CompileParams params{};
        params.hwStage = c.hwStage;
        input.params = &params;
        h.compiler()->SetStageEntry(5, &input);
        ASSERT_EQ(h.BuildStage("il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o1\nmov o0, vDomain\n"
                               "mul o1, vDomain.zyxw, vDomain.x\nendmain\nend\n"),
                  0)
            << c.chip;
        ASSERT_EQ(h.RunValueNumbering(false), 0) << c.chip;
        EXPECT_EQ(ListComputeIds(h.cfg()), c.listing) << c.chip << "/" << c.hwStage;
        EXPECT_EQ(InstructionsOf(h.cfg(), IrLoadTemp).size(), 1u) << c.chip;
    }
}

// The system values read from the wave's registers are each a move of the
// register's one load: a standard index reads the register of its own
// number whole (a geometry stage's vertex offsets, SI1 the ones after v3;
// the hull stage's patch in SI0.y, the domain stage's relative patch in
// SI0.z), the primitive index and the output control-point id through the
// hardware's swizzle (z: the geometry stage's id in v2 beside its vertex
// offsets, the control point in the hull stage's P0.z; the hull stage's
// primitive index in P0.x, the domain stage's in P0.w), on the oldest
// generations and the newest alike; every read of a value, the stage's own
// ones among them (a hull output's address), reads that one move.
TEST(ComputeIdDefinitions, SystemValuesAreMovesFromTheWavesRegister) {
    struct Case {
        const char* program;
        std::vector<std::string> names;
        const char* listing;
    };
    const Case cases[] = {
        {"il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
         "dcl_max_output_vertex_count(3)\ndcl_output_position o0\nmov o0, vPrimIndex\nemit\n"
         "iadd o0, vPrimIndex.yxzw, vPrimIndex\nemit\nendmain\nend\n",
         {"PRIM"},
         "LoadTemp P0.wwww\nMovFloat PRIM.wwww <- P0.zzzz\n"},
        {"il_gs_2_0\ndcl_input_primitive_triangle_adj\ndcl_output_topology_triangle_strip\n"
         "dcl_max_output_vertex_count(3)\ndcl_output_position o0\nadd o0, vicp[4][0], vicp[0][0]\n"
         "iadd o0, o0, vPrimIndex\nemit\nendmain\nend\n",
         {"PRIM", "SI0", "SI1"},
         "LoadTemp P0.wwww\nLoadTemp P1.wwww\nMovFloat SI1.wwww <- P1.xyzw\nMovFloat SI0.wwww <- P0.xyzw\n"
         "MovFloat PRIM.wwww <- P0.zzzz\n"},
        {"il_hs_2_0\ndcl_num_ocp 3\nhs_cp_phase\nmov o2.x_z_, vOutputControlPointID.xxxx\n"
         "iadd o1, vOutputControlPointID.xxxx, vOutputControlPointID.xxxx\nendphase\nendmain\nend\n",
         {"OCP_ID"},
         "LoadTemp P0.wwww\nMovFloat OCP_ID.wwww <- P0.zzzz\n"},
        {"il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\nmov o0, vicp[1][0]\n"
         "mov o1, vOutputControlPointID.xxxx\nendphase\nendmain\nend\n",
         {"OCP_ID", "SI0"},
         "LoadTemp P0.wwww\nMovFloat SI0.wwww <- P0.xyzw\nMovFloat OCP_ID.wwww <- P0.zzzz\n"},
        {"il_ds_2_0\ndcl_output_position o0\nmov o0, vicp[1][0]\nadd o0, o0, vDomain\nendmain\nend\n",
         {"DOMAIN", "SI0"},
         "LoadTemp P0.wwww\nMovFloat SI0.wwww <- P0.xyzw\nMovFloat DOMAIN.wwww <- P0.xyyy\n"},
        {"il_hs_2_0\ndcl_num_ocp 3\nhs_cp_phase\nmov o0, vPrimIndex\nendphase\nendmain\nend\n",
         {"PRIM"},
         "LoadTemp P0.wwww\nMovFloat PRIM.wwww <- P0.xxxx\n"},
        {"il_ds_2_0\ndcl_output_position o0\nadd o0, vPrimIndex, vDomain\nendmain\nend\n",
         {"DOMAIN", "PRIM"},
         "LoadTemp P0.wwww\nMovFloat PRIM.wwww <- P0.wwww\nMovFloat DOMAIN.wwww <- P0.xyyy\n"},
    };
    for (const Case& c : cases) {
        for (uint32_t chip : {11u, 16u}) {
            SCOPED_TRACE(c.names.back() + " chip " + std::to_string(chip));
            FrontEndHarness h(false, chip);
            ASSERT_EQ(h.BuildStage(c.program), 0);
            ASSERT_EQ(h.RunValueNumbering(false), 0);
            // The loads and the moves into the values; the stage's own entry
            // moves (a geometry stage's vertex counters) aside.
            std::string listing;
            std::istringstream lines(ListComputeIds(h.cfg()));
            for (std::string line; std::getline(lines, line);) {
                bool listed = line.rfind("LoadTemp P", 0) == 0;
                for (const std::string& name : c.names) listed |= line.rfind("MovFloat " + name + ".", 0) == 0;
                if (listed) listing += line + "\n";
            }
            EXPECT_EQ(listing, c.listing);
        }
    }
    // The primitive index's read is noted by the hardware object.
    FrontEndHarness h(false, 11);
    ASSERT_EQ(h.BuildStage(cases[0].program), 0);
    ASSERT_EQ(h.RunValueNumbering(false), 0);
    EXPECT_EQ(h.compiler()->HardwareObject()->StoredByteA(), 1);
}

// A geometry stage's instance id, with no instance count, is the integer 0: a move of
// the literal, and no register of the wave is loaded.
TEST(ComputeIdDefinitions, AGeometryStagesInstanceIdWithoutAnInstanceCountIsZero) {
    for (uint32_t chip : {11u, 16u}) {
        FrontEndHarness h(false, chip);
        ASSERT_EQ(h.BuildStage("il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                               "dcl_max_output_vertex_count(3)\ndcl_output_position o0\nmov o0, vInstanceID\nemit\n"
                               "iadd o0, vInstanceID.yxzw, vInstanceID\nemit\nendmain\nend\n"),
                  0)
            << chip;
        ASSERT_EQ(h.RunValueNumbering(false), 0) << chip;
        // Each move of the id: its mask and its source's four values.
        std::string listing;
        for (IRInst* move : InstructionsOf(h.cfg(), IrMovFloat)) {
            const VRegInfo* reg = move->GetDstValue();
            if (!reg || reg->RegType() != kTypeGsInstanceId) continue;
            listing += WriteMaskLetters(move->GetOperand(0)->component);
            uint64_t words[4];
            if (!Literals::SourceComponents(move, 1, words)) listing += " not a literal";
            for (int c = 0; c < 4; ++c) listing += " " + std::to_string(Literals::Value(words[c]));
            listing += "\n";
        }
        EXPECT_EQ(listing, "wwww 0 0 0 0\n") << chip;
        EXPECT_TRUE(InstructionsOf(h.cfg(), IrLoadTemp).empty()) << chip;
    }
}

} // namespace compute_id_definitions_test
