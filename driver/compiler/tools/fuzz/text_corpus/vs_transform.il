il_vs_2_0
dcl_input_position v0
dcl_input_generic v1
dcl_output_position o0
dcl_output_generic o1
dcl_cb cb0[8]
dp4 r0.x___, v0, cb0[0]
dp4 r0._y__, v0, cb0[1]
dp4 r0.__z_, v0, cb0[2]
dp4 r0.___w, v0, cb0[3]
mov o0, r0
mov o1, v1
endmain
end
