il_cs_2_0
; The element at the source origin (cb0[0]) + thread of typed buffer view 0
; (row and slice pitch cb0[2].xy, in elements) goes to the destination
; origin (cb0[1]) + thread of typed buffer view 1 (pitches cb0[2].zw).
dcl_num_thread_per_group 8, 8, 1
dcl_uav_id(0)_type(buffer)
dcl_uav_id(1)_type(buffer)
dcl_cb cb0[3]
iadd r0, vAbsTid, cb0[0]
imad r1.x___, r0.y, cb0[2].x, r0.x
imad r1.x___, r0.z, cb0[2].y, r1.x
uav_load_id(0) r2, r1.x
iadd r0, vAbsTid, cb0[1]
imad r1.x___, r0.y, cb0[2].z, r0.x
imad r1.x___, r0.z, cb0[2].w, r1.x
uav_store_id(1) r1.x, r2
endmain
end
