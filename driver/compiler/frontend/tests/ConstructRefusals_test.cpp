#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/OpcodeTable.h"
#include "frontend/VRegInfo.h"

#include <functional>

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeLds = 85;
constexpr int32_t kTypeGds = 86;

// Puts a descriptor of the test's own making in the compile's cache, so an
// instruction of its opcode takes it instead of the table's (or of none).
void PlantDescriptor(FrontEndHarness& h, const OpcodeRow& row) {
    FrontEndSession* compiler = h.compiler();
    auto** cache = static_cast<OpcodeInfo**>(compiler->DescriptorCache());
    if (!cache) {
        cache = static_cast<OpcodeInfo**>(compiler->EnsureArena(CompileSession::kArenaFrontEnd)
                                              ->AllocZeroed(OpcodeTable::kOpcodeCount, sizeof(OpcodeInfo*)));
        compiler->SetDescriptorCache(cache);
    }
    cache[row.opcode] = compiler->EnsureArena(CompileSession::kArenaFrontEnd)->New<OpcodeInfo>(row, compiler);
}

// An unread returning atomic on a data share whose form without return has
// no descriptor; the switch to that form is what refuses.
void UnreadAtomicWithoutItsPlainForm(FrontEndHarness& h, OpcodeRow& row, int32_t opcode, int32_t type) {
    row = *OpcodeTable::Find(IrLDSReadAdd);
    row.opcode = static_cast<uint16_t>(opcode);
    PlantDescriptor(h, row);
    Block* block = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    h.cfg()->AddBlock(block);
    IRInst* atomic = IRInst::Create(opcode, h.compiler(), true);
    atomic->SetDstValue(h.cfg()->FindOrCreateVReg(type, 0, 0), h.compiler());
    block->Append(atomic);
    IRInst* projection = IRInst::Create(IrProjection, h.compiler(), true);
    projection->SetDstValue(h.cfg()->FindOrCreateVReg(kTypeR, 1, 0), h.compiler());
    projection->SetOperandVReg(1, h.cfg()->FindOrCreateVReg(kTypeR, 101, 0), h.compiler());
    projection->AttachOperandValue(1, atomic, h.compiler());
    if (projection->OperandCount() < 1) projection->SetOperandCount(1);
    block->Append(projection);
    h.cfg()->RemoveDeadInstructions();
}

// Each place that meets a form it cannot build ends the compile with 126,
// naming the opcode in the error value and in the compile control alike, so
// the caller learns which construct stopped the front-end path whichever
// place refused it.
TEST(ConstructRefusals, EachPlaceNamesTheOpcodeInTheControl) {
    struct Case {
        const char* name;
        int32_t refused;
        std::function<void(FrontEndHarness&, OpcodeRow&)> run;
    };
    const Case cases[] = {
        {"opcode without its descriptor", 174,
         [](FrontEndHarness& h, OpcodeRow&) { IRInst::Create(174, h.compiler(), false); }},
        {"opcode past the built rows", 985,
         [](FrontEndHarness& h, OpcodeRow&) { IRInst::Create(985, h.compiler(), true); }},
        {"descriptor of an unknown initialisation", 211,
         [](FrontEndHarness& h, OpcodeRow& row) {
             row = *OpcodeTable::Find(IrAddFloat);
             row.opcode = 211;
             row.init = static_cast<OpcodeRow::Init>(0x7F);
             PlantDescriptor(h, row);
             IRInst::Create(211, h.compiler(), true);
         }},
        {"local atomic without its plain form", 328,
         [](FrontEndHarness& h, OpcodeRow& row) { UnreadAtomicWithoutItsPlainForm(h, row, 342, kTypeLds); }},
        {"global atomic without its plain form", 393,
         [](FrontEndHarness& h, OpcodeRow& row) { UnreadAtomicWithoutItsPlainForm(h, row, 407, kTypeGds); }},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        OpcodeRow row{};
        bool returned = false;
        h.compiler()->RunGuarded([&] {
            c.run(h, row);
            returned = true;
        });
        EXPECT_FALSE(returned) << c.name;
        EXPECT_EQ(h.compiler()->ErrorCode(), CompileSession::kErrorNotSupported) << c.name;
        EXPECT_EQ(h.compiler()->ErrorValue(), c.refused) << c.name;
        EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, c.refused) << c.name;
    }
}

} // namespace
