il_cs_2_0
; Copies the texel (sample: the thread's z) at the source box origin
; (cb0[0]) + thread of resource 0 to the destination origin (cb0[1]) +
; thread of image view 1.
dcl_num_thread_per_group 8, 8, 1
dcl_resource_id(0)_type($TYPE)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
dcl_uav_id(1)
dcl_cb cb0[2]
iadd r0, vAbsTid, cb0[0]
load_resource(0) r1, r0
iadd r2, vAbsTid, cb0[1]
uav_store_id(1) r2, r1
endmain
end
