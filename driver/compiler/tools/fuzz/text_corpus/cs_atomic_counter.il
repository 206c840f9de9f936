il_cs_2_0
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_raw_uav_id(1)
dcl_literal l0, 2, 1, 0, 4
ishl r0.x___, vAbsTidFlat.x, l0.x
uav_read_add_id(0) r1.x___, l0.z, l0.y
uav_raw_store_id(1) mem0.x___, r0.x, r1.x
uav_umax_id(0) l0.w, vAbsTidFlat.x
uav_read_cmp_xchg_id(0) r2.x___, l0.x, r0.x, l0.z
uav_raw_store_id(1) mem0.x___, r0.x, r2.x
endmain
end
