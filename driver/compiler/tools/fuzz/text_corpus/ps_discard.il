il_ps_2_0
dcl_input_position v0
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0x41000000, 0, 0x40800000
mov r0, l0.z
lt r1, v0.x, l0.y
if_logicalnz r1.x
lt r2, v0.y, l0.w
discard_logicalnz r2.x
endif
whileloop
lt r3, r0.x, v0.y
break_logicalz r3.x
lt r4, r0.x, l0.y
discard_logicalz r4.x
add r0, r0, l0.x
endloop
mov o0, r0
endmain
end
