il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2dmsaa)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(buffer)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(2)_type(cubemaparray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
sampleinfo_resource(0)_uint r0
bufinfo_resource(1) r1
ftoi r2, v0
iadd r2, r2, r1
umin r2, r2, r0
load_resource(0) r3, r2
sample_resource(2)_sampler(0) r4, v0
utof r1, r1
mad o0, r3, r4, r1
endmain
end
