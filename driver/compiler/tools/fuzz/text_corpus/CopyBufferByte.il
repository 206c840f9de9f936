il_cs_2_0
; One byte a thread from view 0 at cb0[0].x + thread to view 1 at
; cb0[0].y + thread.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_raw_uav_id(1)
dcl_cb cb0[1]
iadd r0.x___, vAbsTidFlat.x, cb0[0].x
iadd r0._y__, vAbsTidFlat.x, cb0[0].y
uav_ubyte_load_id(0) r1.x___, r0.x
uav_byte_store_id(1) mem0.x___, r0.y, r1.x
endmain
end
