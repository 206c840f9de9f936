il_cs_2_0
; Stores the four dwords of cb0[0] at byte cb0[1].x + 16 x thread of view 0.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_cb cb0[2]
dcl_literal l0, 4, 0, 0, 0
ishl r0.x___, vAbsTidFlat.x, l0.x
iadd r0.x___, r0.x, cb0[1].x
mov r1, cb0[0]
uav_raw_store_id(0) mem0.xyzw, r0.x, r1
endmain
end
