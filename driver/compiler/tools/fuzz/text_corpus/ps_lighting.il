il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_input_generic_interp(linear) v1
dcl_output_generic o0
dcl_literal l0, 0x00000000, 0x3F800000, 0x3F000000, 0x40000000
dp3_ieee r0.x___, v1, v1
rsq r0.x___, r0.x
mul r1, v1, r0.x
dp3_sat r2.x___, r1, l0.yyxx
mad r3, v0, r2.x, l0.z
max r3, r3, l0.x
mov o0, r3
endmain
end
