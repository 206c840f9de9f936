il_ps_2_0
dcl_input_generic_interp(constant) v0
dcl_input_generic_interp(linear) v1
dcl_output_generic o0
dcl_resource_id(0)_type(2d)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(2)_type(buffer)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
ftoi r0, v0
resinfo_resource(1) r1, r0.x
fetch4_resource(0)_sampler(0) r2, v1
load_resource(2) r3, r0.y
iadd r2, r2, r3
itof r2, r2
add o0, r1, r2
endmain
end
