il_ds_2_0
dcl_input_generic v0
dcl_output_position o0
dcl_literal l0, 0x3F800000, 0x40000000, 0x00000000, 0x3F000000
mul r5, v0, v0
mov r6, l0.z
whileloop
add r6, r6, l0.x
if_logicalnz r5.x
break
endif
if_logicalnz r5.y
add r5, r5, l0.y
continue
endif
if_logicalnz r5.z
break
endif
if_logicalnz r5.w
if_logicalnz r6.x
break
endif
break
endif
if_logicalnz r6.y
break
endif
mov r5, r6
endloop
mov o0, r6
endmain
end
