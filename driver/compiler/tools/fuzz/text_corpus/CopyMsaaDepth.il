il_ps_2_0
; The depth of sample v0.z at the pixel (v0.xy) of multisampled resource 0
; becomes the pixel's depth.
dcl_input_generic_interp(linear) v0
dcl_resource_id(0)_type(2dmsaa)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
ftoi r0, v0
load_resource(0) r1, r0
mov oDepth.x___, r1.x
endmain
end
