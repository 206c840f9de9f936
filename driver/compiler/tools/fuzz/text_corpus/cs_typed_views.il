il_cs_2_0
dcl_num_thread_per_group 8, 8, 1
dcl_uav_id(0)_type(2d)_fmtx(float)
dcl_uav_id(1)_type(buffer)_fmtx(uint)
uav_load_id(0) r1, vAbsTid.xyyy
ftou r1, r1
uav_store_id(1) vAbsTidFlat.x, r1
end
