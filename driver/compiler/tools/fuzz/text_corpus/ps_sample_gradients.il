il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(3d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(1darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(2)_type(2dmsaa)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
sample_g_resource(0)_sampler(0) r0, v0, v0.yzxw, v0.zxyw
sample_c_g_resource(1)_sampler(0) r1, v0, v0.w, v0.x, v0.y
load_resource(2) r2, v0
add r0, r0, r1
add o0, r0, r2
endmain
end
