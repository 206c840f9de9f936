il_ps_2_0
dcl_output_generic o0
dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000
dcl_literal l1, 1, 2, 3, 4
dp3 r0.x___, l0, l0.wzyx
lrp r1, l0, r0.x, l0.yyyy
crs r2, r1, l0
rcp_zeroop(zero) r3, r2.w
ifc_relop(ge) r3.x, l0.y
log_zeroop(fltmax) r3, r3.x
else
sub r3, r2, r1_neg(xyzw)
endif
switch l1.y
case 2
ilt r4, l1, l1.wzyx
break
default
mov r4, l0
break
endswitch
mov o0.xy__, r3
mov o0.__zw, r4
endmain
end
