il_cs_2_0
; Writes the clear colour (cb0[0]) into the texel at the thread's position
; plus the box's origin (cb0[1]) of the image view 0.
dcl_num_thread_per_group 8, 8, 1
dcl_uav_id(0)
dcl_cb cb0[2]
iadd r0, vAbsTid, cb0[1]
mov r1, cb0[0]
uav_store_id(0) r0, r1
endmain
end
