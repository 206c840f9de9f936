// The build tool run as the build runs it, on a copy of the IL folder in the
// test's machine root: every newest group gets a code object or a refusal
// for each slot its chips have, the older groups one refusal; a program the
// compiler refuses becomes a refusal naming what it needs, while an IL file
// that is missing or cannot be assembled fails the tool (a broken tree, not
// a finding).
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    explicit ToolRun(const char* name) : root(valtor::test::EmptyFolderInRoot(name)) {
        fs::copy(INTERNAL_SHADERS_IL, root / "il", fs::copy_options::recursive);
    }
    // The tool's exit status, its messages in `messages`.
    int Run() {
        const std::string command = std::string(INTERNAL_SHADERS_TOOL) + " " + (root / "il").string() + " " +
                                    (root / "out").string() + " 2>&1; echo \"exit=$?\"";
        messages = valtor::test::CommandOutput(command);
        const size_t at = messages.rfind("exit=");
        return at == std::string::npos ? -1 : std::stoi(messages.substr(at + 5));
    }
    std::string Read(const fs::path& relative) const {
        std::ifstream in(root / "out" / relative);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const fs::path& relative, const std::string& text) const {
        std::ofstream(root / "il" / relative, std::ios::trunc) << text;
    }
    fs::path root;
    std::string messages;
};

TEST(BuildInternalShaders, EveryReachedSlotGetsCodeOrARefusal) {
    ToolRun run("internal-shaders-whole");
    ASSERT_EQ(run.Run(), 0) << run.messages;
    for (const char* group : {"G6", "G7", "G8"}) {
        for (uint32_t slot = 0; slot < 92; ++slot) {
            EXPECT_TRUE(fs::exists(run.root / "out" / group / (std::to_string(slot) + ".elf"))) << group << slot;
        }
    }
    for (const char* group : {"C7", "C8", "C9"}) {
        for (uint32_t slot = 0; slot < 97; ++slot) {
            const fs::path elf = run.root / "out" / group / (std::to_string(slot) + ".elf");
            const fs::path refused = run.root / "out" / group / (std::to_string(slot) + ".refused");
            // 81-82 belong to levels 1-4 only.
            const bool reached = slot != 81 && slot != 82;
            EXPECT_EQ(fs::exists(elf) || fs::exists(refused), reached) << group << slot;
            EXPECT_FALSE(fs::exists(elf) && fs::exists(refused)) << group << slot;
        }
    }
    // Every reached compute slot compiles, those that store through typed
    // image views (clears, copies and writes of images, multisampled ones
    // among them) too.
    for (const char* group : {"C7", "C8", "C9"}) {
        for (uint32_t slot : {1u, 6u, 7u, 19u, 22u, 27u, 41u}) {
            EXPECT_TRUE(fs::exists(run.root / "out" / group / (std::to_string(slot) + ".elf"))) << group << slot;
        }
    }
    EXPECT_EQ(run.Read("G1/all.refused"), "the compile bridge builds pipelines for the newest generation only\n");
    // A second run over the same folder leaves the same files.
    const std::string first = run.Read("C7/35.elf");
    ASSERT_EQ(run.Run(), 0) << run.messages;
    EXPECT_EQ(run.Read("C7/35.elf"), first);
}

// A program that now writes an image view is refused where it compiled; the
// code object of the earlier run goes, so no stale code is embedded.
TEST(BuildInternalShaders, ARefusedProgramReplacesItsOldCodeObject) {
    ToolRun run("internal-shaders-refused");
    ASSERT_EQ(run.Run(), 0) << run.messages;
    ASSERT_TRUE(fs::exists(run.root / "out/C8/35.elf"));
    run.Write("compute/FillMemDword.il", "il_cs_2_0\n"
                                         "dcl_num_thread_per_group 64, 1, 1\n"
                                         "dcl_uav_id(0)\n"
                                         "dcl_literal l0, 1, 1, 1, 1\n"
                                         "uav_store_id(0) vAbsTid.xyyy, l0\n"
                                         "endmain\n"
                                         "end\n");
    ASSERT_EQ(run.Run(), 0) << run.messages;
    EXPECT_FALSE(fs::exists(run.root / "out/C8/35.elf"));
    EXPECT_NE(run.Read("C8/35.refused").find("ended with -20"), std::string::npos);
}

TEST(BuildInternalShaders, AMissingOrUnreadableProgramFailsTheTool) {
    {
        ToolRun run("internal-shaders-missing");
        fs::remove(run.root / "il/graphics/Rect.il");
        EXPECT_EQ(run.Run(), 1);
        EXPECT_NE(run.messages.find("cannot read"), std::string::npos) << run.messages;
        EXPECT_NE(run.messages.find("Rect.il"), std::string::npos) << run.messages;
    }
    {
        ToolRun run("internal-shaders-unreadable");
        run.Write("compute/CopyBufferDword.il", "il_cs_2_0\nno_such_opcode r0, r1\nend\n");
        EXPECT_EQ(run.Run(), 1);
        EXPECT_NE(run.messages.find("CopyBufferDword.il"), std::string::npos) << run.messages;
    }
    ToolRun usage("internal-shaders-usage");
    usage.messages = valtor::test::CommandOutput(std::string(INTERNAL_SHADERS_TOOL) + " 2>&1; echo \"exit=$?\"");
    EXPECT_NE(usage.messages.find("usage:"), std::string::npos);
    EXPECT_NE(usage.messages.find("exit=64"), std::string::npos);
}

} // namespace
