il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_input_generic_interp(linear) v1
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000
mul r0, v0, l0.zzzz
mad r1, v1, l0.wwww, r0
if_logicalnz r1.x
max r1, r1, l0.yyyy
else
min r1, r1, l0.xxxx
endif
whileloop
break
endloop
frc r2, r1
add r2, r2, r0_neg(xyzw)
mov o0, r2
endmain
end
