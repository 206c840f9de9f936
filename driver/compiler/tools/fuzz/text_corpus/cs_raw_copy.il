il_cs_2_0
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_raw_uav_id(1)
dcl_literal l0, 2, 1, 0, 0
ishl r0.x___, vAbsTidFlat.x, l0.x
uav_raw_load_id(0) r1.x___, r0.x
iadd r1.x___, r1.x, l0.y
uav_raw_store_id(1) mem0.x___, r0.x, r1.x
endmain
end
