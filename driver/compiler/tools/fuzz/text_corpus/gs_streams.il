il_gs_2_0
dcl_input_primitive_triangle
dcl_output_topology_triangle_strip
dcl_max_output_vertex_count(3)
dcl_output_position o0
mov o0, vicp[0][0]
emit_stream 0
mov o0, vicp[1][0]
emit_stream 0
mov o0, vicp[2][0]
emit_cut_sream 0
endmain
end
