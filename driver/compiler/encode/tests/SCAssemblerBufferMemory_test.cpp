// Typed buffer accesses encoded by their visitor operations and listed by
// the project's disassembler: which operand goes into which field, the
// formats an access without its own takes, and the operands no field can
// hold.
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCShaderInfo.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kOpTypedLoad4 = 519;
constexpr uint32_t kOpTypedLoad1 = 516;
constexpr uint32_t kOpTypedStore4 = 531;

struct Access {
    uint32_t opcode;
    uint8_t offen;
    uint8_t idxen;
    uint32_t offset;
    uint32_t addressKind; // of source 0
    uint32_t resourceKind;
    int32_t resource; // first register of the descriptor
    uint32_t dataFormat;
    uint32_t numberFormat;
};

constexpr Access kLoad = {kOpTypedLoad4, 1, 0, 0, OPERAND_VECTOR_REG, OPERAND_SCALAR_REG, 8, 0, 0};

// One typed access of four components at the address v4, through the
// descriptor, its data (store) in v[12:15] or its result (load) in v[0:3],
// encoded alone; "failed" when the stage would fail. Loads also report the
// load count of the statistics.
std::string Encode(uint32_t chip, int backend, const Access& a, uint32_t* loads = nullptr) {
    IRTestHarness h(chip);
    SCBlock* block = h.Graph(1, {})[0];
    Arena& arena = ir::InstArena(h.compiler());
    const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
    const bool store = a.opcode == kOpTypedStore4;
    auto* inst = static_cast<SCInstTbuf*>(store ? SCInstTbufStore::Create(arena, h.compiler(), a.opcode, id)
                                                : SCInstTbufLoad::Create(arena, h.compiler(), a.opcode, id));
    inst->offen = a.offen;
    inst->idxen = a.idxen;
    inst->offset = a.offset;
    inst->dataFormat = a.dataFormat;
    inst->numberFormat = a.numberFormat;
    const uint16_t bytes = a.opcode == kOpTypedLoad1 ? 4 : 16;
    if (!store) inst->SetDst(0, OPERAND_VECTOR_REG, 0, bytes);
    inst->SetSrcOperand(0, Reg(h, a.addressKind, 4, 4));
    inst->SetSrcSlotSize(0, 4);
    inst->SetSrcImmed(1, 0);
    if (store) {
        inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 12, 16));
        inst->SetSrcSlotSize(2, 16);
    }
    const uint32_t resource = store ? 3 : 2;
    inst->SetSrcOperand(resource, Reg(h, a.resourceKind, a.resource, 16));
    inst->SetSrcSlotSize(resource, 16);
    h.Add(block, inst);
    ShaderStats stats{};
    std::string listing = EncodeAlone(h, block, inst, backend, &stats);
    if (loads) *loads = stats.uNumGlobalLoads;
    return listing;
}

TEST(BufferMemory, TypedAccessFields) {
    const std::string float4 = " format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]";
    Access indexed = kLoad;
    indexed.offen = 0;
    indexed.idxen = 1;
    Access immediateOnly = kLoad;
    immediateOnly.offen = 0;
    immediateOnly.offset = 4095;
    // Without an address register the field is not read: a scalar there is
    // no fault.
    immediateOnly.addressKind = OPERAND_SCALAR_REG;
    Access pastTheField = immediateOnly;
    pastTheField.offset = 4096;
    Access oneComponent = kLoad;
    oneComponent.opcode = kOpTypedLoad1;
    Access ownFormat = kLoad;
    ownFormat.dataFormat = 1;
    ownFormat.numberFormat = 1;
    Access store = kLoad;
    store.opcode = kOpTypedStore4;
    Access scalarAddress = kLoad;
    scalarAddress.addressKind = OPERAND_SCALAR_REG;
    Access unalignedResource = kLoad;
    unalignedResource.resource = 6;
    Access vectorResource = kLoad;
    vectorResource.resourceKind = OPERAND_VECTOR_REG;
    struct {
        const char* what;
        uint32_t chip;
        int backend;
        Access access;
        std::string listing;
    } const cases[] = {
        {"offset by the address, newest", IRTestHarness::kChipFamily7, ZR4_ARDO4, kLoad,
         "tbuffer_load_format_xyzw v[0:3], v4, s[8:11], 0 offen" + float4},
        {"offset by the address, oldest", IRTestHarness::kChipFamily1, ZR4_YB, kLoad,
         "tbuffer_load_format_xyzw v[0:3], v4, s[8:11], 0 offen" + float4},
        {"indexed", IRTestHarness::kChipFamily4, ZR4_YD, indexed,
         "tbuffer_load_format_xyzw v[0:3], v4, s[8:11], 0 idxen" + float4},
        {"immediate offset alone, at the field's last value", IRTestHarness::kChipFamily4, ZR4_YD, immediateOnly,
         "tbuffer_load_format_xyzw v[0:3], v0, s[8:11], 0 offset:4095" + float4},
        {"immediate offset past the field", IRTestHarness::kChipFamily4, ZR4_YD, pastTheField, "failed"},
        {"one component takes the one-channel format", IRTestHarness::kChipFamily4, ZR4_YD, oneComponent,
         "tbuffer_load_format_x v0, v4, s[8:11], 0 offen format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]"},
        {"the access's own formats", IRTestHarness::kChipFamily4, ZR4_YD, ownFormat,
         "tbuffer_load_format_xyzw v[0:3], v4, s[8:11], 0 offen"},
        {"store: data from source 2, resource source 3", IRTestHarness::kChipFamily4, ZR4_YD, store,
         "tbuffer_store_format_xyzw v[12:15], v4, s[8:11], 0 offen" + float4},
        {"scalar address register", IRTestHarness::kChipFamily4, ZR4_YD, scalarAddress, "failed"},
        {"resource not on a multiple of four", IRTestHarness::kChipFamily4, ZR4_YD, unalignedResource, "failed"},
        {"resource in vector registers", IRTestHarness::kChipFamily4, ZR4_YD, vectorResource, "failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.chip, c.backend, c.access), c.listing) << c.what;
}

TEST(BufferMemory, TypedLoadsCountAsGlobalLoads) {
    uint32_t loads = 0;
    Encode(IRTestHarness::kChipFamily7, ZR4_ARDO4, kLoad, &loads);
    EXPECT_EQ(loads, 1u);
}

} // namespace
} // namespace sc
