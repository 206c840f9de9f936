il_cs_2_0
; Entry x + y x cb0[0].x of the lookup table (view 0 from byte cb0[0].y)
; holds the byte address of tile (x, y) of the depth metadata: its row's
; start (y x cb0[0].z) plus four bytes a tile.
dcl_num_thread_per_group 8, 8, 1
dcl_raw_uav_id(0)
dcl_cb cb0[1]
dcl_literal l0, 2, 0, 0, 0
imad r0.x___, vAbsTid.y, cb0[0].x, vAbsTid.x
ishl r0.x___, r0.x, l0.x
iadd r0.x___, r0.x, cb0[0].y
ishl r1.x___, vAbsTid.x, l0.x
imad r1.x___, vAbsTid.y, cb0[0].z, r1.x
uav_raw_store_id(0) mem0.x___, r0.x, r1.x
endmain
end
