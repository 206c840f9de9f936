il_ps_2_0
dcl_input_position v0
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0x41000000, 0x00000000, 0x40000000
mov r0, l0.xxxx
call 1
call 1
call 3
mov o0, r0
endmain
func 1
call 2
ret
endfunc
func 2
add r0, r0, l0.wwww
ret
endfunc
func 3
lt r1, v0, l0.y
if_logicalnz r1.x
ret_dyn
endif
mul r0, r0, l0.wwww
ret
endfunc
end
