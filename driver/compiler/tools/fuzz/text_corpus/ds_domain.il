il_ds_2_0
dcl_output_position o0
mul r0, vDomain.x, r1
mad r0, vDomain.y, r2, r0
mad r0, vDomain.z, r3, r0
mov o0, r0
endmain
end
