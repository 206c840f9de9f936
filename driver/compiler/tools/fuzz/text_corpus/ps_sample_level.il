il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
sample_l_resource(0)_sampler(0) r0, v0.xyxx, v0.z
sample_c_lz_resource(1)_sampler(1) r1, v0, v0.w
load_resource(0) r2, v0.xyww
mad r3, r0, r1, r2
mov o0, r3
endmain
end
