il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
def c0, 1.0, 0.0, 0.0, 0.0
def c1, 1.0, 0.0, 0.0, 0.0
mov r0, v0
ifc_relop(eq) c0, c1
add r0, r0, r0
else
mul r0, r0, r0
endif
whileloop
breakc_relop(ge) r0.x, v0.y
add r0, r0, v0
endloop
switch r1.x
case 0
mov r2, r0
break
case 1
mov r2, v0
default
mov r2, r1
break
endswitch
call 4
mov o0, r0
endmain
func 4
if_logicalnz r0.x
ret_dyn
endif
add r0, r0, r2
ret
endfunc
end
