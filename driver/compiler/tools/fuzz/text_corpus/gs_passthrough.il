il_gs_2_0
dcl_input_primitive_triangle
dcl_output_topology_triangle_strip
dcl_max_output_vertex_count(3)
dcl_output_position o0
mov r0, vicp[0][0]
mov o0, r0
emit
mov o0, vicp[1][0]
emit
mov o0, vicp[2][0]
emit
cut
endmain
end
