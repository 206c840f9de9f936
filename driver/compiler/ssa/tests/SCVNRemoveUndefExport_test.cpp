#include "SCSCCVN.h"

#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstExportBase.h"
#include "SCShaderInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kExport = 277, kUndefined = 325, kMove = 824;
constexpr uint32_t kExitMark = 0x10;

// A vertex shader whose exit block exports parameters 0 and 1 (and a
// position). Parameter 0's channels read `channels`: 'u' an undefined
// value, 'd' a defined one, '-' a channel it does not write.
struct Exports {
    Exports(IRTestHarness& h, const char* channels, bool second = true) {
        h.compiler().SetCurrentStage(0);
        stage = SCStageDescriptor{};
        CreateShaderInfo(h.compiler(), stage);
        fn = h.Graph(2, {{0, 1}});
        SCInst* undef = h.Add(fn[0], h.Def(kUndefined));
        SCInst* value = h.Add(fn[0], h.Def(kMove));
        value->SetSrcImmed(0, 1);
        target = Export(h, OPERAND_PARAM_EXPORT, 0);
        for (uint32_t c = 0; c < 4; ++c) {
            static_cast<SCInstExportBase*>(target)->channelEnable[c] = channels[c] != '-';
            target->SetSrcOperand(c, (channels[c] == 'd' ? value : undef)->GetDst(0));
        }
        if (second) {
            SCInst* other = Export(h, OPERAND_PARAM_EXPORT, 1);
            for (uint32_t c = 0; c < 4; ++c) other->SetSrcOperand(c, value->GetDst(0));
        }
        position = Export(h, OPERAND_POSITION_EXPORT, 0);
        for (uint32_t c = 0; c < 4; ++c) position->SetSrcOperand(c, undef->GetDst(0));
    }
    SCInst* Export(IRTestHarness& h, uint32_t kind, int32_t slot) {
        SCInst* e = SCInst::Create(h.compiler(), kExport);
        e->SetDst(0, kind, slot, 16);
        for (uint8_t& on : static_cast<SCInstExportBase*>(e)->channelEnable) on = 1;
        h.Add(fn[1], e);
        h.cfg().FindOrAddInstById(e);
        return e;
    }
    SCStageDescriptor stage;
    std::vector<SCBlock*> fn;
    SCInst* target;
    SCInst* position;
};

// A parameter export whose every written channel is undefined goes and
// marks the main exit; one defined written channel keeps it, an unwritten
// one does not; the program's last parameter export and position exports
// stay.
TEST(RemoveUndefinedExports, AParameterExportOfUndefinedChannelsGoes) {
    struct Case {
        const char* what;
        const char* channels;
        bool second;
        bool removed;
    };
    const Case cases[] = {
        {"every channel undefined", "uuuu", true, true},
        {"one channel defined", "uuud", true, false},
        {"the defined channel unwritten", "uuu-", true, true},
        {"the last parameter export", "uuuu", false, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        Exports e(h, c.channels, c.second);
        SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
        vn.NumberAll();
        EXPECT_EQ(e.target->IsLinked(), !c.removed) << c.what;
        EXPECT_EQ((h.cfg().MainFuncExit()->flags & kExitMark) != 0, c.removed) << c.what;
        EXPECT_TRUE(e.position->IsLinked()) << c.what;
        EXPECT_EQ(DumpIR(h.cfg()).find("k18:0 = op277") == std::string::npos, c.removed) << c.what << "\n"
                                                                                         << DumpIR(h.cfg());
    }
}

} // namespace
