/*
 * Checks which scalar register number each system value gets after the user registers, for several
 * shader types and chips. Each test picks the chip, fills in the settings and calls
 * update_sgpr_names, which writes the numbers back into those settings. The last test instead
 * guesses the shader type from the exports.
 */
#include <gtest/gtest.h>

#include "zr4/zr4_context.h"
#include "zr4/zr4_diag.h"

using namespace sc;

namespace {

// The context belongs to the thread, so the settings are saved, cleared for each test and put
// back. Text left behind is detached and freed, or a later test would find it.
class Zr4SgprLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = zr4_thread_context();
        saved = ctx->settings;
        ctx->settings = {};
    }
    void TearDown() override {
        ctx->settings = saved;
        free(zr4_detach_text(ctx));
    }
    zr4_context* ctx = nullptr;
    zr4_settings saved{};
};

// User registers take 0 to 3 and the state 4. The wave count is not enabled and uses up no
// register, so scratch has the same number, 5.
TEST_F(Zr4SgprLayout, PixelShader) {
    set_asic(ctx, 2);
    ctx->settings.type = 0;
    ctx->settings.user_sgpr_count = 4;
    update_sgpr_names(ctx);
    EXPECT_EQ(ctx->settings.s_state, 4);
    EXPECT_EQ(ctx->settings.s_wave_cnt, 5);
    EXPECT_EQ(ctx->settings.s_scratch, 5);
}

// Z is off, so it shares number 4 with the group size that follows.
TEST_F(Zr4SgprLayout, ComputeThreadGroupIds) {
    set_asic(ctx, 0);
    ctx->settings.type = 6;
    ctx->settings.user_sgpr_count = 2;
    ctx->settings.tgid_x_en = ctx->settings.tgid_y_en = 1;
    update_sgpr_names(ctx);
    EXPECT_EQ(ctx->settings.s_tgid_x, 2);
    EXPECT_EQ(ctx->settings.s_tgid_y, 3);
    EXPECT_EQ(ctx->settings.s_tgid_z, 4);
    EXPECT_EQ(ctx->settings.s_tg_size, 4);
}

TEST_F(Zr4SgprLayout, HullShaderOnYD) {
    set_asic(ctx, 2);
    ctx->settings.type = 4;
    ctx->settings.tg_size_en = 1;
    update_sgpr_names(ctx);
    EXPECT_EQ(ctx->settings.s_tg_size, 0);
    EXPECT_EQ(ctx->settings.s_tf_base, 1);
    EXPECT_EQ(ctx->settings.s_scratch, 2);
}

TEST_F(Zr4SgprLayout, MergedStagesOnArdo4AnnounceThemselves) {
    set_asic(ctx, 4);
    ctx->settings.type = 2;
    ctx->settings.user_sgpr_count = 3;
    ctx->settings.oc_lds_en = 1;
    update_sgpr_names(ctx);
    EXPECT_EQ(ctx->settings.s_offchip_lds, 5);
    EXPECT_EQ(ctx->settings.s_scratch, 5);
    // Detaching hands the text to the caller, who frees it.
    char* text = zr4_detach_text(ctx);
    EXPECT_STREQ(text, "loading registers for GS shader");
    free(text);
}

TEST_F(Zr4SgprLayout, GuessFromExports) {
    zr4_shader shader{};
    EXPECT_EQ(guess_shader_type(&shader), -1);
    shader.settings.param_count = 1;
    EXPECT_EQ(guess_shader_type(&shader), 1);
    // The parameter count is still set here, so this also shows that a depth export outranks it.
    shader.settings.z_export_en = 1;
    EXPECT_EQ(guess_shader_type(ctx, &shader), 0);
}

} // namespace
