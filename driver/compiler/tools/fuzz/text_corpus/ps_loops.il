il_ps_2_0
dcl_input_position v0
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0x40800000
mov r0, v0
ftoi r3, v0
whileloop
add r0, r0, l0.x
lt r1, r0, l0.z
if_logicalnz r1.x
lt r2, l0.w, r0
if_logicalnz r2.y
mul r0, r0, l0.y
break
endif
else
break
endif
switch r3.x
case 0
if_logicalnz r1.z
mov r0, l0.w
break
endif
add r0, r0, l0.y
break
case 1
continue
default
lt r2, r0, l0.y
continue_logicalnz r2.w
if_logicalnz r2.x
break
else
add r0, r0, l0.x
endif
break
endswitch
add r0, r0, l0.w
endloop
mov o0, r0
endmain
end
