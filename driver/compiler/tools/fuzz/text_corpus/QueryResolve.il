il_cs_2_0
; Counter i of the query range: its begin and end 64-bit values at byte
; cb0[0].x + 16 x i of view 0 (begin low, high, end low, high); the
; difference goes to byte cb0[0].y + 8 x i of view 1.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_raw_uav_id(1)
dcl_cb cb0[1]
dcl_literal l0, 4, 3, 0, 0
ishl r0.x___, vAbsTidFlat.x, l0.x
iadd r0.x___, r0.x, cb0[0].x
uav_raw_load_id(0) r1, r0.x
ult r2.x___, r1.z, r1.x
inegate r3, r1
iadd r4.x___, r1.z, r3.x
iadd r4._y__, r1.w, r3.y
iadd r4._y__, r4.y, r2.x
ishl r0._y__, vAbsTidFlat.x, l0.y
iadd r0._y__, r0.y, cb0[0].y
uav_raw_store_id(1) mem0.xy__, r0.y, r4
endmain
end
