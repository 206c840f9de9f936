il_cs_2_0
; Reads the texel at the box origin (cb0[0]) + thread of resource 0 and
; stores its 16 bytes at cb0[1].x + (x + y x cb0[1].y + z x cb0[1].z) x 16
; in view 1 (row and slice pitch in elements).
dcl_num_thread_per_group 8, 8, 1
dcl_resource_id(0)_type($TYPE)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
dcl_raw_uav_id(1)
dcl_cb cb0[2]
dcl_literal l0, 4, 0, 0, 0
iadd r0, vAbsTid, cb0[0]
load_resource(0) r1, r0
imad r2.x___, vAbsTid.y, cb0[1].y, vAbsTid.x
imad r2.x___, vAbsTid.z, cb0[1].z, r2.x
ishl r2.x___, r2.x, l0.x
iadd r2.x___, r2.x, cb0[1].x
uav_raw_store_id(1) mem0.xyzw, r2.x, r1
endmain
end
