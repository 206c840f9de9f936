il_cs_2_0
; Clears metadata dwords: at byte cb0[0].y + 4 x thread of view 0 the bits
; of mask cb0[0].z take those of the clear code cb0[0].x, the others stay.
dcl_num_thread_per_group 64, 1, 1
dcl_raw_uav_id(0)
dcl_cb cb0[1]
dcl_literal l0, 2, 0xFFFFFFFF, 0, 0
ishl r0.x___, vAbsTidFlat.x, l0.x
iadd r0.x___, r0.x, cb0[0].y
uav_raw_load_id(0) r1.x___, r0.x
ixor r2.x___, cb0[0].z, l0.y
iand r1.x___, r1.x, r2.x
iand r2._y__, cb0[0].x, cb0[0].z
ior r1.x___, r1.x, r2.y
uav_raw_store_id(0) mem0.x___, r0.x, r1.x
endmain
end
