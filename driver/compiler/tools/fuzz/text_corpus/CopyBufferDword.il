il_cs_2_0
; One dword a thread from view 0 at byte cb0[0].x + 4 x thread to view 1 at
; byte cb0[0].y + 4 x thread.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_raw_uav_id(1)
dcl_cb cb0[1]
dcl_literal l0, 2, 0, 0, 0
ishl r0.x___, vAbsTidFlat.x, l0.x
iadd r0._y__, r0.x, cb0[0].y
iadd r0.x___, r0.x, cb0[0].x
uav_raw_load_id(0) r1.x___, r0.x
uav_raw_store_id(1) mem0.x___, r0.y, r1.x
endmain
end
