il_gs_2_0
dcl_input_primitive_point
dcl_output_topology_point_list
dcl_max_output_vertex_count(2)
dcl_output_position o0
dcl_output_generic o1
dcl_output_generic o2
dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0
mov o0, vicp[0][0]
mov o1.xy__, vicp[0][0].yxzw
emit_stream 0
mov o2.xyz_, l0
emit_stream 1
endmain
end
