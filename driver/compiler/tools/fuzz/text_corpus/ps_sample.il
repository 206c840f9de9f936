il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(cubemap)_fmtx(unorm)_fmty(unorm)_fmtz(unorm)_fmtw(unorm)
sample_resource(0)_sampler(0) r0, v0.xyxx
sample_l_resource(1)_sampler(1) r1, v0, r0.w
sample_c_resource(0)_sampler(2) r2, v0, r1.x
mul r3, r0, r1
add o0, r3, r2
endmain
end
