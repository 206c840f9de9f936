il_cs_2_0
; The image passes that write their result through an image view: each
; reads the texel of resource 0 at the thread's position plus the source
; origin (cb0[0]), scales and offsets it by cb0[2] and cb0[3] (the colour
; conversion, resolve weight or expansion value of the pass) and writes it
; at the destination origin (cb0[1]) of image view 1.
dcl_num_thread_per_group 8, 8, 1
dcl_resource_id(0)_type($TYPE)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_uav_id(1)
dcl_cb cb0[4]
iadd r0, vAbsTid, cb0[0]
load_resource(0) r1, r0
mad r1, r1, cb0[2], cb0[3]
iadd r2, vAbsTid, cb0[1]
uav_store_id(1) r2, r1
endmain
end
