il_ps_2_0
; The texel of resource 0 at the pixel (v0.xy) goes to colour target 0
; bit for bit; the target's export format packs it.
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_resource_id(0)_type(2d)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)
ftoi r0, v0
load_resource(0) r1, r0.xyyy
mov o0, r1
endmain
end
