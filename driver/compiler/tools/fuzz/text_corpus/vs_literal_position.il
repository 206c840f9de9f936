il_vs_2_0
dcl_output_position o0
dcl_output_generic o1
dcl_literal l0, 0x3F800000, 0x3F000000, 0x00000000, 0x40000000
mul r0, l0.xyzz, l0.yyyy
mov o0.xyz_, r0
mov o0.___w, l0.x
dp3 r1.x___, l0, l0
rcp_zeroop(infinity) o1, r1.x
endmain
end
