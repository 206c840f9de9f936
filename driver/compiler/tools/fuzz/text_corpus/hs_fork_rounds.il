il_hs_2_0
dcl_num_ocp 2
hs_cp_phase
mov o0, vOutputControlPointID
endphase
hs_fork_phase 5
mov r1, vOutputControlPointID
endphase
hs_join_phase 2
mov r2, r1
endphase
endmain
end
