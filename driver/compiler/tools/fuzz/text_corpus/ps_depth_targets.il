il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_output_generic o3
dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000
mul r0, v0, l0.xxxx
add r1, v0, l0.yyyy
mov o0, r0
mov o3, r1
mov oDepth.x___, r0.z
endmain
end
