il_ps_2_0
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0x3F000000, 0x00000000, 0x40000000
add r0, l0, l0.yyyy
mul r1, r0, l0.wwww
mov o0.xy__, r1
mov o0.__zw, l0
endmain
end
