il_cs_2_0
; Writes the clear colour (cb0[0]) into element first + thread of the typed
; buffer view 0; cb0[1].x is the first element.
dcl_num_thread_per_group 64, 1, 1
dcl_uav_id(0)_type(buffer)
dcl_cb cb0[2]
iadd r0.x___, vAbsTidFlat.x, cb0[1].x
mov r1, cb0[0]
uav_store_id(0) r0.x, r1
endmain
end
