il_ps_2_0
dcl_input_generic_interp(linear) v0
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0x3F000000, 0, 0
mov r0, v0
call 1
mov o0, r0
mov oDepth.x___, r0.y
mov oMask.x___, vCoverageMask.x
endmain
func 1
if_logicalnz vFace.x
ret_dyn
endif
mul r0, r0, l0.y
ret
endfunc
end
