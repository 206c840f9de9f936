il_gs_2_0
dcl_input_primitive_triangle
dcl_output_topology_triangle_strip
dcl_max_output_vertex_count(3)
dcl_output_position o0
dcl_output_generic o1
dcl_output_clipdistance o2
dcl_output_culldistance o3
mov o0, vicp[0][0]
mov o1, vicp[0][1]
mov o2.xyz_, vicp[0][2]
mov o3.x___, vicp[0][2].w
emit
mov o0, vicp[1][0]
mov o1, vicp[1][1]
mov o2.xyz_, vicp[1][2]
mov o3.x___, vicp[1][2].w
emit
mov o0, vicp[2][0]
mov o1, vicp[2][1]
mov o2.xyz_, vicp[2][2]
mov o3.x___, vicp[2][2].w
emit
cut
endmain
end
