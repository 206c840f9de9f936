// The settings header of a listing, written as the setting calls that the
// assembler reads back.
#include "zr4/zr4_diag.h"
#include "zr4/zr4_disasm.h"
#include "zr4/zr4_names.h"

namespace sc {

namespace {

// A zero value prints nothing, so settings left at zero do not show up in the listing. The format
// must hold exactly one %d, since value is its only argument.
void setting(zr4_context* ctx, const char* format, int value) {
    if (value) zr4_print(ctx, format, value);
}

// A setting with a register comment: the call (when set), padding, the comment.
template <typename... Args>
void setting_with_comment(zr4_context* ctx, const char* call, int value, const char* comment, Args... args) {
    // The call comes without a newline, because the comment has to share its line. The newline is
    // the last character of the comment format, so a new caller must supply it there.
    zr4_print(ctx, call, value);
    zr4_pad_to_column(ctx, 60);
    zr4_print(ctx, comment, args...);
}

} // namespace

// A type of -1 drops the type line, and the two flags drop the asic line and the register counts.
// The settings themselves come from ctx and are not changed here.
void print_shader_settings(zr4_context* ctx, int backend, int type, unsigned flags) {
    const zr4_settings& s = ctx->settings;
    if (!(flags & ZR4_DISASM_NO_ASIC)) {
        // A negative asic_row means no row was chosen, and row 0 of the table then supplies the
        // name.
        const int row = ctx->asic_row >= 0 ? ctx->asic_row : 0;
        zr4_print(ctx, "  asic(%s)\n", unscramble_name(ctx, nullptr, 0, zr4_asic_table[row].name));
    }
    if (type != -1) {
        // The type number indexes the letters, so 0 gives PS, 4 gives HS and 6 gives CS. Type 7,
        // and numbers outside 0 to 8, give a question mark.
        static const char kLetters[] = "PVGEHLC?F";
        const char letter = type >= 0 && type <= 8 ? kLetters[type] : '?';
        zr4_print(ctx, "  type(%cS)\n", letter);
    }
    if (!(flags & ZR4_DISASM_NO_REGISTER_COUNTS)) {
        setting(ctx, "  sgpr_count(%d)\n", s.sgpr_count);
        setting(ctx, "  vgpr_count(%d)\n", s.vgpr_count);
    }
    setting(ctx, "  trap_present(%d)\n", s.trap_present);
    setting(ctx, "  user_sgpr_count(%d)\n", s.user_sgpr_count);
    if (s.wave_cnt_en)
        setting_with_comment(ctx, "  wave_cnt_en(%d)", s.wave_cnt_en, "// s_wave_cnt in s%d\n", s.s_wave_cnt);
    if (s.scratch_en) setting_with_comment(ctx, "  scratch_en(%d)", s.scratch_en, "// s_scratch in s%d\n", s.s_scratch);
    // Two conditions guard this line: a backend before ZR4_YD prints nothing here even when the
    // setting is non-zero.
    if (backend >= ZR4_YD && s.dispatch_draw_en)
        setting_with_comment(ctx, "  dispatch_draw_en(%d)", s.dispatch_draw_en, "// s_global_wave_id in s%d\n",
                             s.s_global_wave_id);
    if (backend == ZR4_ARDO4 && s.pc_base_en)
        setting_with_comment(ctx, "  pc_base_en(%d)", s.pc_base_en, "// s_pc_base loaded in %d\n", s.s_pc_base);
    if (s.so_en)
        setting_with_comment(ctx, "  so_en(%d)", s.so_en, "// s_vs_state in s%d, s_so_write_index in s%d\n", s.s_state,
                             s.s_so_write_index);
    // Whole format strings are kept per index because setting_with_comment takes complete formats.
    // Entry i here, entry i of the comments and element i of the settings arrays must stay in
    // step.
    static const char* const kBaseCalls[4] = {"  so_base0_en(%d)", "  so_base1_en(%d)", "  so_base2_en(%d)",
                                              "  so_base3_en(%d)"};
    static const char* const kBaseComments[4] = {"// s_so_base_offset0 in s%d\n", "// s_so_base_offset1 in s%d\n",
                                                 "// s_so_base_offset2 in s%d\n", "// s_so_base_offset3 in s%d\n"};
    for (int i = 0; i < 4; ++i) {
        if (s.so_base_en[i])
            setting_with_comment(ctx, kBaseCalls[i], s.so_base_en[i], kBaseComments[i], s.s_so_base_offset[i]);
    }
    if (s.oc_lds_en) {
        // This setting is written out by hand because its comment has an optional part: type 1
        // names s_vs_state before s_offchip_lds.
        zr4_print(ctx, "  oc_lds_en(%d)", s.oc_lds_en);
        zr4_pad_to_column(ctx, 60);
        zr4_print(ctx, "// ");
        if (type == 1) zr4_print(ctx, "s_vs_state in s%d, ", s.s_state);
        zr4_print(ctx, "s_offchip_lds in s%d\n", s.s_offchip_lds);
    }
    if (s.tg_size_en) setting_with_comment(ctx, "  tg_size_en(%d)", s.tg_size_en, "// s_tg_size in s%d\n", s.s_tg_size);
    setting(ctx, "  tidig_comp_cnt(%d)\n", s.tidig_comp_cnt);
    if (s.tgid_x_en) setting_with_comment(ctx, "  tgid_x_en(%d)", s.tgid_x_en, "// s_tgid_x in s%d\n", s.s_tgid_x);
    if (s.tgid_y_en) setting_with_comment(ctx, "  tgid_y_en(%d)", s.tgid_y_en, "// s_tgid_y in s%d\n", s.s_tgid_y);
    if (s.tgid_z_en) setting_with_comment(ctx, "  tgid_z_en(%d)", s.tgid_z_en, "// s_tgid_z in s%d\n", s.s_tgid_z);
    switch (type) {
    case 0:
        // Type 0 has a register to report but no setting call to go with it, so the line holds
        // only the padded comment.
        zr4_pad_to_column(ctx, 60);
        zr4_print(ctx, "// s_ps_state in s%d\n", s.s_state);
        setting(ctx, "  alloc_lds(%d)\n", s.lds_size);
        break;
    case 4:
        zr4_pad_to_column(ctx, 60);
        zr4_print(ctx, "// s_tf_base in s%d\n", s.s_tf_base);
        break;
    case 5: setting(ctx, "  alloc_lds(%d)\n", s.lds_size); break;
    case 6:
        // Only the first dimension decides whether the call is printed. The other two are then
        // written as they are, even when zero.
        if (s.group_size[0])
            zr4_print(ctx, "  group_size3d(%d, %d, %d)\n", s.group_size[0], s.group_size[1], s.group_size[2]);
        setting(ctx, "  alloc_lds(%d)\n", s.lds_size);
        break;
    default: break;
    }
    setting(ctx, "  ring_itemsize(%d)\n", s.ring_itemsize);
    setting(ctx, "  scratch_itemsize(%d)\n", s.scratch_itemsize);
    for (int i = 0; i < 4; ++i) {
        // The index goes into the call along with the size, so skipped zero entries leave no doubt
        // about which entry a line sets.
        if (s.vertex_size[i]) zr4_print(ctx, "  vertex_size(%d, %d)\n", i, s.vertex_size[i]);
    }
}

} // namespace sc
