il_vs_2_0
dcl_input_position v0
dcl_input_generic v1
dcl_output_position o0
dcl_output_generic o1
mov o0, v0
mov r0, v1
mad o1, r0, v1, r0
endmain
end
