il_vs_2_0
; The vertex stage of every internal draw: the rectangle's corner comes in
; clip space (v0) with its texture coordinate (v1), which the pixel stage
; reads as its first input.
dcl_input_position v0
dcl_input_generic v1
dcl_output_position o0
dcl_output_generic o1
mov o0, v0
mov o1, v1
endmain
end
