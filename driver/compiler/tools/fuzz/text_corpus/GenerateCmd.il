il_cs_2_0
; Indirect command i: its three argument dwords at byte cb0[0].x + 16 x i of
; view 0 become a packet (header cb0[1].x, then the arguments) at byte
; cb0[0].y + cb0[0].z x i of view 1.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_raw_uav_id(1)
dcl_cb cb0[2]
dcl_literal l0, 4, 0, 0, 0
ishl r0.x___, vAbsTidFlat.x, l0.x
iadd r0.x___, r0.x, cb0[0].x
uav_raw_load_id(0) r1.xyz_, r0.x
imad r0._y__, vAbsTidFlat.x, cb0[0].z, cb0[0].y
mov r2.x___, cb0[1].x
mov r2._yzw, r1.xxyz
uav_raw_store_id(1) mem0.xyzw, r0.y, r2
endmain
end
