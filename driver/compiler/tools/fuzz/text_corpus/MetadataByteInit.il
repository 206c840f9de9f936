il_cs_2_0
; Sets the metadata byte at cb0[0].y + thread of view 0 to cb0[0].x.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_cb cb0[1]
iadd r0.x___, vAbsTidFlat.x, cb0[0].y
uav_byte_store_id(0) mem0.x___, r0.x, cb0[0].x
endmain
end
