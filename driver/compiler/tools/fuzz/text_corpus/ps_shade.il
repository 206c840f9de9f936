il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000
mul r0, v0, l0.xxxx
if_logicalnz r0.x
add r1, r0, l0.yyyy
else
max r1, r0, l0.zzzz
endif
mov o0, r1
endmain
end
