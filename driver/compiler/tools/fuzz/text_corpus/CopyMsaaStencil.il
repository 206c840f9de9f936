il_ps_2_0
; The stencil of sample v0.z at the pixel (v0.xy) of multisampled resource
; 0 goes to colour target 0 (one 8-bit channel).
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2dmsaa)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
ftoi r0, v0
load_resource(0) r1, r0
mov o0, r1.xxxx
endmain
end
