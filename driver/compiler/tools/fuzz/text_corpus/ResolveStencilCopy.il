il_ps_2_0
; Sample 0 of the pixel (v0.xy) of multisampled stencil resource 0 goes to
; the second channel of colour target 0 (the target writes only that one).
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2dmsaa)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
dcl_literal l0, 0, 0, 0, 0
ftoi r0, v0
mov r0.__z_, l0.x
load_resource(0) r1, r0
mov o0, r1.xxxx
endmain
end
