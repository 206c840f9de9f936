// The shader settings block: what an assembler program declares about its
// shader, the export use its operands record, and the system-register
// numbers derived from both. A zr4_shader record copies the block.
#pragma once

#include <cstdint>

namespace sc {

struct zr4_settings {
    int32_t type; // 0 PS, 1 VS, 2 GS, 3 ES, 4 HS, 5 LS, 6 CS, -1 unknown
    int32_t sgpr_count;
    int32_t sgpr_count_set;
    int32_t vgpr_count;
    int32_t vgpr_count_set;
    int32_t svgpr_count;
    int32_t svgpr_count_set;
    int32_t trap_present;
    int32_t user_sgpr_count;
    int32_t scratch_en;
    int32_t dispatch_draw_en;
    int32_t so_en;
    int32_t so_base_en[4];
    int32_t oc_lds_en;
    int32_t tg_size_en;
    int32_t tidig_comp_cnt;
    int32_t tgid_x_en;
    int32_t tgid_y_en;
    int32_t tgid_z_en;
    int32_t wave_cnt_en;
    int32_t pc_base_en;
    int32_t ring_itemsize;
    int32_t scratch_itemsize;
    int32_t vertex_size[4];
    int32_t wave_size;
    int32_t z_export_en;
    int32_t stencil_test_export_en;
    int32_t stencil_op_export_en;
    int32_t mask_export_en;
    int32_t covmask_export_en;
    int32_t kill_used;
    int32_t mrtz_export_format;
    int32_t load_collision_waveid;
    int32_t load_intrawave_collision;
    int32_t pops_en;
    int32_t pops_num_samples;
    int32_t primgen_en;

    // Export use recorded by operand validation.
    int32_t param_count;
    int32_t pos_count;
    int32_t color_count;
    int32_t color_mask[8];

    // Directives.
    int32_t lds_size;
    int32_t group_size[3];

    // System-register numbers (update_sgpr_names).
    int32_t s_state;
    int32_t s_wave_cnt;
    int32_t s_so_write_index;
    int32_t s_so_base_offset[4];
    int32_t s_offchip_lds;
    int32_t s_tgid_x;
    int32_t s_tgid_y;
    int32_t s_tgid_z;
    int32_t s_tg_size;
    int32_t s_tf_base;
    int32_t s_scratch;
    int32_t s_global_wave_id;
    int32_t s_pc_base;
    int32_t p0, p1, p2, p3;
};

struct zr4_reg_write {
    uint32_t reg;
    uint32_t value;
};

struct zr4_shader {
    int32_t type;
    int32_t asic_row;
    char asic_name[256];
    uint32_t code_length;
    zr4_settings settings;
    uint32_t* code;
    uint32_t reg_write_count;
    uint64_t checksum;
    uint32_t checksum_fold;
    zr4_reg_write* reg_writes;
};

// Frees the record's code and register writes, then the record.
void zr4_shader_free(zr4_shader* shader);

// guess_shader_type: 0 (PS) for pixel exports, 1 (VS) for position or
// parameter exports, else -1.
int guess_shader_type(const zr4_shader* shader);

} // namespace sc
