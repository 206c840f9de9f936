il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
sample_resource(0)_sampler(0) r0, v0.xyxx
sample_c_resource(0)_sampler(1) r1, v0, r0.x
add o0, r0, r1
endmain
end
