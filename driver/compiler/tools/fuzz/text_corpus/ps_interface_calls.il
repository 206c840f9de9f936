il_ps_2_0
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0, 0, 0x3F800000
dcl_function_table_id(0) = { 1 }
dcl_function_table_id(1) = { 2 }
dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0, 1 }
mov r0, l0
call 1
fcall_id(0) this0, 0
call 2
mov o0, r0
endmain
func 1
add r0, r0, r0
ret
endfunc
func 2
mul r0, r0, l0.xxxx
ret
endfunc
end
