// Instructions of classes without an encoder fail the encoding rather than
// vanish from the code: a stage that needs one gets no code at all.
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sc {
namespace {

TEST(UnencodedClasses, FailTheEncodingInsteadOfDroppingTheAccess) {
    using Make = std::function<SCInst*(Arena&, MachineSession&, int32_t)>;
    const struct {
        const char* what;
        Make make;
        const char* listing;
    } cases[] = {
        {"a buffer atomic",
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstUbufAtomic::Create(a, c, 520, id); }, "failed"},
        {"a buffer cache operation",
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstMemBufOther::Create(a, c, 520, id); }, "failed"},
        {"an image store of an opcode no generation encodes",
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstImageStore::Create(a, c, 229, id); }, "failed"},
        // The newest generation has no float image atomics.
        {"an image atomic the generation lacks",
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstImageAtomic::Create(a, c, 211, id); }, "failed"},
        {"a data-share form reading two addresses",
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstDataShareSrc2::Create(a, c, 72, id); }, "failed"},
        {"a scalar time read",
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstInternalMisc::Create(a, c, 437, id); }, "failed"},
        // A fence orders accesses through the waits placed for it.
        {"a fence", [](Arena& a, MachineSession& c, int32_t id) { return SCInstInternalMisc::Create(a, c, 279, id); },
         ""},
    };
    for (const auto& c : cases) {
        IRTestHarness h(IRTestHarness::kChipFamily7);
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* inst =
            c.make(ir::InstArena(h.compiler()), h.compiler(), static_cast<int32_t>(ir::NextInstId(h.compiler())));
        inst->SetDst(0, OPERAND_VECTOR_REG, 0, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 4, 4));
        h.Add(block, inst);
        EXPECT_EQ(EncodeAlone(h, block, inst, ZR4_ARDO4), c.listing) << c.what;
    }
}

} // namespace
} // namespace sc
