il_vs_2_0
dcl_input_position v0
dcl_input_generic v1
dcl_output_position o0
dcl_output_generic o1
dcl_output_clipdistance o2
dcl_output_culldistance o3
mov o0, v0
mov o1, v1
dp4 o2.x___, v0, v1
mov o2._y__, v1.x
mov o2.__z_, v1.y
mov o3.xy__, v1.zwzw
endmain
end
