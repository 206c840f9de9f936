// Numbers of the system values that the hardware loads after the user SGPRs,
// and the stage guess for shaders that never declared one.
#include <cstdlib>

#include "zr4/zr4_context.h"
#include "zr4/zr4_diag.h"

namespace sc {

namespace {

// Stage numbers as stored in settings.type. guess_shader_type answers with the same numbers, 0 for
// PS and 1 for VS, so the two must stay in step.
enum { PS = 0, VS = 1, GS = 2, ES = 3, HS = 4, LS = 5, CS = 6 };

// Steps shared by both layouts: the state register up to the off-chip LDS.
int32_t common_front(zr4_settings& s) {
    const int32_t t = s.type;
    const int32_t u = s.user_sgpr_count;
    s.s_state = u;
    // s_state is the first number after the user SGPRs whether or not it takes a slot. PS reserves
    // one in any case, VS only when off-chip LDS or stream out is on. In the other stages the next
    // value gets the same number.
    int32_t n = (t == PS || (t == VS && (s.oc_lds_en || s.so_en))) ? u + 1 : u;
    s.s_wave_cnt = n;
    // Each value gets the current number, then the counter moves on by its enable flag, so a
    // disabled value shares its number with the one after it. The flags must be 0 or 1. With VS,
    // two user SGPRs and only oc_lds_en set, s_state is 2, s_offchip_lds is 3 and p1 is 4.
    n += s.wave_cnt_en;
    s.s_so_write_index = n;
    n += s.so_en;
    for (int i = 0; i < 4; ++i) {
        s.s_so_base_offset[i] = n;
        n += s.so_base_en[i];
    }
    s.s_offchip_lds = n;
    n += s.oc_lds_en;
    s.p1 = n;
    return n;
}

} // namespace

void update_sgpr_names_common(zr4_context* ctx) {
    zr4_settings& s = ctx->settings;
    const int32_t t = s.type;
    int32_t n = common_front(s);
    s.p2 = (t == ES && s.oc_lds_en) ? n + 1 : n;
    n = s.p2;
    s.p3 = (t == GS || t == ES) ? n + 1 : n;
    n = s.p3;
    s.s_tgid_x = t == GS ? n + 1 : n;
    s.s_tgid_y = s.s_tgid_x + s.tgid_x_en;
    s.s_tgid_z = s.s_tgid_y + s.tgid_y_en;
    s.s_tg_size = s.s_tgid_z + s.tgid_z_en;
    s.s_tf_base = s.s_tg_size + s.tg_size_en;
    // HS has the tessellation factor base in a slot of its own, so scratch comes one later;
    // elsewhere the two share a number.
    s.s_scratch = t == HS ? s.s_tf_base + 1 : s.s_tf_base;
    s.s_global_wave_id += s.dispatch_draw_en;
}

// HS and GS have layouts of their own here and return early, without touching the names that
// common_front sets for the other stages.
void update_sgpr_names_ardo4(zr4_context* ctx) {
    zr4_settings& s = ctx->settings;
    const int32_t t = s.type;
    const int32_t u = s.user_sgpr_count;
    if (t == HS) {
        zr4_print(ctx, "loading registers for HS shader");
        s.s_state = u;
        s.s_offchip_lds = u + s.oc_lds_en;
        s.s_tg_size = s.s_offchip_lds + s.oc_lds_en;
        s.s_tf_base = s.s_tg_size + s.tg_size_en;
        s.s_scratch = s.s_tf_base + 1;
        return;
    }
    if (t == GS) {
        zr4_print(ctx, "loading registers for GS shader");
        s.s_state = u;
        s.p0 = u + s.primgen_en;
        s.p3 = s.p0 + 1;
        s.s_offchip_lds = s.p3 + s.oc_lds_en;
        s.s_scratch = s.s_offchip_lds + s.scratch_en;
        return;
    }
    int32_t n = common_front(s);
    s.p2 = (t == ES && s.oc_lds_en) ? n + 1 : n;
    s.p3 = t == ES ? s.p2 + 1 : s.p2;
    n = s.p3;
    s.s_pc_base = (t == VS && s.pc_base_en) ? n + 1 : n;
    s.s_tgid_x = n;
    s.s_tgid_y = s.s_tgid_x + s.tgid_x_en;
    s.s_tgid_z = s.s_tgid_y + s.tgid_y_en;
    s.s_tg_size = s.s_tgid_z + s.tgid_z_en;
    s.s_tf_base = s.s_tg_size + s.tg_size_en;
    s.s_scratch = s.s_tf_base;
    s.s_global_wave_id += s.dispatch_draw_en;
}

// Pixel outputs are tested first, so a shader that has both colours and positions counts as PS.
// With no exports at all the answer is -1, meaning no stage.
int guess_shader_type(const zr4_shader* shader) {
    const zr4_settings& s = shader->settings;
    if (s.color_count || s.z_export_en || s.stencil_test_export_en || s.stencil_op_export_en || s.mask_export_en ||
        s.covmask_export_en)
        return 0;
    if (s.pos_count || s.param_count) return 1;
    return -1;
}

// The shader owns both arrays, which are freed first because their pointers are read through it.
// Null is accepted.
void zr4_shader_free(zr4_shader* shader) {
    if (shader == nullptr) return;
    free(shader->code);
    free(shader->reg_writes);
    free(shader);
}

} // namespace sc
