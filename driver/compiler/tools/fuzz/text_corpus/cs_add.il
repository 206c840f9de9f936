il_cs_2_0
dcl_num_thread_per_group 64, 1, 1
iadd r0.x___, vAbsTidFlat.x, vTidInGrpFlat.x
ishl r0._y__, r0.x, r0.x
umin r0.__z_, r0.x, r0.y
endmain
end
