#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/HwChip.h"
#include "frontend/HwLimits.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

namespace {

TEST(HwChip, ShaderTypeSelectsSlotMapAndStage)
{
    FakeClient client;
    Compiler* compiler = client.Create(16);
    ASSERT_NE(compiler, nullptr);
    HwLimits* object = compiler->HardwareObject();
    ASSERT_NE(object, nullptr);
    struct Case {
        uint32_t type;
        uint32_t objIndexClass; // IL type 7
        uint32_t outputClass;   // IL type 34
    };
    const Case cases[] = {{0, 21, 41}, {1, 20, 10}, {2, 21, 69}, {3, 21, 41}, {4, 21, 126}, {5, 21, 41}};
    for (const Case& c : cases) {
        ApplyShaderType(c.type << 16, compiler);
        EXPECT_EQ(compiler->CurrentStage(), c.type);
        EXPECT_EQ(compiler->HardwareObject()->RegisterClass(7), static_cast<int32_t>(c.objIndexClass)) << c.type;
        EXPECT_EQ(compiler->HardwareObject()->RegisterClass(34), static_cast<int32_t>(c.outputClass)) << c.type;
    }
    ApplyShaderType(9u << 16, compiler);
    EXPECT_EQ(compiler->CurrentStage(), 5u);
    EXPECT_EQ(object->RegisterClass(6), -1);
    EXPECT_EQ(object->RegisterClass(200), -1);
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

TEST(HwLimits, LimitWordsAndRange)
{
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    EXPECT_EQ(object->LiteralTableSize(), 256);
    EXPECT_EQ(object->LimitWord(12), 1024);
    EXPECT_TRUE(object->InRange(-1));
    EXPECT_TRUE(object->InRange(2));
    EXPECT_FALSE(object->InRange(3));
    EXPECT_FALSE(object->SupportsHalfPacking());
    DestroyCompiler(compiler);
    Compiler* lostram = client.Create(14);
    EXPECT_TRUE(lostram->HardwareObject()->SupportsHalfPacking());
    DestroyCompiler(lostram);
}

} // namespace
