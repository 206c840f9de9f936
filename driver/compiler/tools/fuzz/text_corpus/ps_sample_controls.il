il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
sample_resource(0)_sampler(0)_aoffimmi(2,-4,6) r0, v0
ftoi r5, v0
load_resource(1)_aoffimmi(-2,4,0) r1, r5
fetch4_resource(0)_sampler(1)_control(0x1) r2, v0
sample_c_resource(0)_sampler(1)_control(0x40) r3, v0, v0.z
add r2, r2, r3
add r0, r0, r1
add o0, r0, r2
endmain
end
