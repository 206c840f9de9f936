il_hs_2_0
hs_cp_phase
mov o0, r0
endphase
hs_fork_phase 3
mov r1, vOutputControlPointID
endphase
endmain
end
