il_ds_2_0
dcl_output_position o0
dcl_output_generic o1
mul r0, vicp[0][0], vDomain.x
mad r0, vicp[1][0], vDomain.y, r0
mad r0, vicp[2][0], vDomain.z, r0
mov o0, r0
add o1, vicp[0][1], vpc0
endmain
end
