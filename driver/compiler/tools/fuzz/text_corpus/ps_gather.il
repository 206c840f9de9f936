il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
fetch4_resource(0)_sampler(0) r0, v0
fetch4c_resource(0)_sampler(1) r1, v0, v0.z
fetch4_l_resource(0)_sampler(0) r2, v0, v0.w
add r0, r0, r1
add o0, r0, r2
endmain
end
