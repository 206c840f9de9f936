il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000
mul r1, v0, l0.xxxx
call 1
add r0, r0, r1
mov o0, r0
endmain
func 1
mul r0, r1, l0.wwww
call 2
ret
endfunc
func 2
add r0, r0, l0.yyyy
ret
endfunc
end
