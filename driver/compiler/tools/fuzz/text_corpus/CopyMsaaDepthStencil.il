il_ps_2_0
; Depth (resource 0) and stencil (resource 1) of sample v0.z at the pixel
; (v0.xy) become the pixel's depth and stencil.
dcl_input_generic_interp(linear) v0
dcl_resource_id(0)_type(2dmsaa)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2dmsaa)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
ftoi r0, v0
load_resource(0) r1, r0
load_resource(1) r2, r0
mov oDepth.x___, r1.x
mov oStencil.x___, r2.x
endmain
end
