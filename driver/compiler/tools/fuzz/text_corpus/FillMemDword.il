il_cs_2_0
; Stores the dword cb0[0].x at byte cb0[0].y + 4 x thread of view 0.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_cb cb0[1]
dcl_literal l0, 2, 0, 0, 0
ishl r0.x___, vAbsTidFlat.x, l0.x
iadd r0.x___, r0.x, cb0[0].y
uav_raw_store_id(0) mem0.x___, r0.x, cb0[0].x
endmain
end
