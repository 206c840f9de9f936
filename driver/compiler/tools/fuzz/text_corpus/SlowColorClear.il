il_ps_2_0
; The clear colour (cb0[0]) goes to colour target $T.
dcl_output_generic o$T
dcl_cb cb0[1]
mov o$T, cb0[0]
endmain
end
