// The early stage's export visit: fixed 16-bit colour formats packed in
// pairs, 16-bit sources converted where the format takes singles, 16-bit
// components of the 32-bit formats widened by their type, 16-bit parameter
// exports converted; everything else left as it is.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCInstExportBase.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// Runs the early stage on a single four-component export per table row and compares the IR listing
// with the expected text. Both tests build the export alike, in a fresh harness for each row. The
// first table covers formats packed two components to a dword, and parameter exports; the second
// covers formats that keep a dword per component and choose the conversion by component type. The
// listings do not show the enables, so those are checked on the export itself, which is rewritten
// in place.
constexpr uint32_t kExport = 277;

// The field changed is what Run must return, and listing is the exact text afterwards, so the
// numbers and order of the temporaries are part of the expectation.
struct ExportCase {
    const char* what;
    uint32_t kind;
    uint32_t format;
    bool half;
    bool packFromHalfNative;
    uint8_t enable[4];
    bool changed;
    const char* listing;
};

// Components go in pairs (0, 1) and (2, 3), and one enabled component is enough to pack its pair.
// The two halves of the packed dword then replace both sources: enables 0, 1, 0, 0 pack v0 and v2
// into t0 and leave v4 and v6. Parameter exports are instead converted one enabled component at a
// time.
TEST(EarlyExport, FixedSixteenBitFormatsArePackedInPairs) {
    const char* const untouched = "B0:\n  k17:0 = op277 v0, v2, v4, v6\n";
    const ExportCase cases[] = {
        {"halves toward zero, pair (2, 3) with one component",
         OPERAND_COLOR_EXPORT,
         4,
         false,
         false,
         {1, 1, 0, 1},
         true,
         "B0:\n  t0 = op650 v0, v2\n  t1 = op650 v4, v6\n  k17:0 = op277 t0[0:2], t0[2:2], t1[0:2], t1[2:2]\n"},
        {"unsigned 16-bit, only the first pair",
         OPERAND_COLOR_EXPORT,
         7,
         false,
         false,
         {0, 1, 0, 0},
         true,
         "B0:\n  t0 = op652 v0, v2\n  k17:0 = op277 t0[0:2], t0[2:2], v4, v6\n"},
        {"signed 16-bit",
         OPERAND_COLOR_EXPORT,
         8,
         false,
         false,
         {1, 1, 1, 1},
         true,
         "B0:\n  t0 = op651 v0, v2\n  t1 = op651 v4, v6\n  k17:0 = op277 t0[0:2], t0[2:2], t1[0:2], t1[2:2]\n"},
        {"normalised unsigned from singles",
         OPERAND_COLOR_EXPORT,
         5,
         false,
         false,
         {1, 1, 0, 0},
         true,
         "B0:\n  t0 = op649 v0, v2\n  k17:0 = op277 t0[0:2], t0[2:2], v4, v6\n"},
        {"normalised unsigned from halves the target packs",
         OPERAND_COLOR_EXPORT,
         5,
         true,
         true,
         {1, 1, 0, 0},
         true,
         "B0:\n  t0 = op648 v0, v2\n  k17:0 = op277 t0[0:2], t0[2:2], v4, v6\n"},
        {"normalised signed from halves converted first",
         OPERAND_COLOR_EXPORT,
         6,
         true,
         false,
         {0, 0, 1, 0},
         true,
         "B0:\n  t1 = op624 v4\n  t2 = op624 v6\n  t0 = op647 t1, t2\n  k17:0 = op277 v0, v2, t0[0:2], t0[2:2]\n"},
        {"halves toward zero with 16-bit data stays",
         OPERAND_COLOR_EXPORT,
         4,
         true,
         false,
         {1, 1, 1, 1},
         false,
         untouched},
        {"the patchable format stays", OPERAND_COLOR_EXPORT, 10, false, false, {1, 1, 1, 1}, false, untouched},
        {"a single-precision format stays", OPERAND_COLOR_EXPORT, 9, false, false, {1, 1, 1, 1}, false, untouched},
        {"16-bit parameters become singles",
         OPERAND_PARAM_EXPORT,
         10,
         true,
         false,
         {1, 0, 1, 0},
         true,
         "B0:\n  t0 = op624 v0\n  t1 = op624 v4\n  k18:0 = op277 t0, v2, t1, v6\n"},
        {"parameters of singles stay",
         OPERAND_PARAM_EXPORT,
         10,
         false,
         false,
         {1, 1, 1, 1},
         false,
         "B0:\n  k18:0 = op277 v0, v2, v4, v6\n"},
    };
    for (const ExportCase& c : cases) {
        IRTestHarness h;
        StageTestTarget& t = UseTestTarget(h);
        // With 648 native, format 5 packs its halves directly. The format 6 row marks nothing
        // native and goes through 624 to singles, then 647.
        if (c.packFromHalfNative) t.native.insert(648);
        SCBlock* b = h.Graph(1, {})[0];
        auto* exp = static_cast<SCInstExport*>(h.Add(b, h.Def(kExport, c.kind, 4)));
        exp->GetDst(0)->number = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            // Component i reads register 2i, so v4 in a listing is component 2.
            exp->SetSrcOperand(i, InputRegister(h.compiler(), static_cast<int32_t>(2 * i), 4));
            exp->channelEnable[i] = c.enable[i];
        }
        exp->exportFormat = c.format;
        exp->halfSources = c.half ? 1 : 0;
        SCExpanderEarly early(h.compiler());
        EXPECT_EQ(early.Run(), c.changed) << c.what;
        EXPECT_EQ(h.cfg().Verify(), "") << c.what;
        // The enables are compared next: 1, 1, 0, 1 must end with all four set, since the pair (2,
        // 3) was packed for the sake of component 3.
        EXPECT_EQ(DumpIR(h.cfg()), c.listing) << c.what;
        // A packed pair is enabled whole.
        if (c.changed && c.kind == OPERAND_COLOR_EXPORT)
            for (uint32_t i = 0; i < 4; i += 2)
                EXPECT_EQ(exp->channelEnable[i] && exp->channelEnable[i + 1], c.enable[i] != 0 || c.enable[i + 1] != 0)
                    << c.what << " " << i;
    }
}

// The type picks the conversion: 0 gives 624, 1 gives 572 and 2 gives 571, the last two with the
// operands 0 and 16.
struct WidenCase {
    const char* what;
    uint32_t format;
    bool half;
    uint8_t type;
    uint8_t enable[4];
    const char* listing; // null: left as it is
};

// Each enabled component gets its own instruction and a disabled one keeps its register: enables
// 0, 1, 0, 1 replace v2 and v6 only. The rows with a null listing each fail a condition: 16-bit
// sources, a type from 0 to 2, an enabled component, or a format other than 0.
TEST(EarlyExport, SixteenBitComponentsOfThirtyTwoBitFormatsAreWidenedByTheirType) {
    const WidenCase cases[] = {
        {"floats of one component", 1, true, 0, {1, 0, 0, 0}, "B0:\n  t0 = op624 v0\n  k17:0 = op277 t0, v2, v4, v6\n"},
        {"unsigned, two components",
         2,
         true,
         1,
         {1, 1, 0, 0},
         "B0:\n  t0 = op572 v0, #0x0, #0x10\n  t1 = op572 v2, #0x0, #0x10\n  k17:0 = op277 t0, t1, v4, v6\n"},
        {"signed, the enabled ones only",
         3,
         true,
         2,
         {0, 1, 0, 1},
         "B0:\n  t0 = op571 v2, #0x0, #0x10\n  t1 = op571 v6, #0x0, #0x10\n  k17:0 = op277 v0, t0, v4, t1\n"},
        {"all four floats",
         9,
         true,
         0,
         {1, 1, 1, 1},
         "B0:\n  t0 = op624 v0\n  t1 = op624 v2\n  t2 = op624 v4\n  t3 = op624 v6\n"
         "  k17:0 = op277 t0, t1, t2, t3\n"},
        {"singles stay", 9, false, 0, {1, 1, 1, 1}, nullptr},
        {"integers of 32 bits stay", 2, false, 1, {1, 1, 0, 0}, nullptr},
        {"a type the formats do not name stays", 3, true, 3, {1, 1, 1, 1}, nullptr},
        {"no component enabled", 1, true, 0, {0, 0, 0, 0}, nullptr},
        {"the first format takes no components", 0, true, 0, {1, 1, 1, 1}, nullptr},
    };
    for (const WidenCase& c : cases) {
        IRTestHarness h;
        UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        auto* exp = static_cast<SCInstExport*>(h.Add(b, h.Def(kExport, OPERAND_COLOR_EXPORT, 4)));
        exp->GetDst(0)->number = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            exp->SetSrcOperand(i, InputRegister(h.compiler(), static_cast<int32_t>(2 * i), 4));
            exp->channelEnable[i] = c.enable[i];
        }
        exp->exportFormat = c.format;
        exp->halfSources = c.half ? 1 : 0;
        exp->componentType = c.type;
        SCExpanderEarly early(h.compiler());
        // A null listing sets two expectations: Run returns false here, and the text below is that
        // of the export as built.
        EXPECT_EQ(early.Run(), c.listing != nullptr) << c.what;
        EXPECT_EQ(h.cfg().Verify(), "") << c.what;
        EXPECT_EQ(DumpIR(h.cfg()), c.listing ? c.listing : "B0:\n  k17:0 = op277 v0, v2, v4, v6\n") << c.what;
        // Unlike packing, widening does not draw in a neighbouring component, so the enables must
        // come out as they went in.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(exp->channelEnable[i], c.enable[i]) << c.what << " " << i;
    }
}

} // namespace
