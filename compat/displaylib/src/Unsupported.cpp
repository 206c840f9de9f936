// Entry points whose feature the simulated machine does not offer yet: each
// answers that it is not supported. Callers pass further arguments after the
// context; the calling convention lets a function ignore them.
#include "oxl/oxl.h"

// A build with OXL_OMIT_<name> defined lacks that export, as an older
// library would.
extern "C" {
#if !defined(OXL_OMIT_Adapter_AdapterInfo_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_AdapterInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Tandemrix_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_Tandemrix_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Juxtral_Configuration_Get)
__attribute__((visibility("default"))) int OXL2_Juxtral_Configuration_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_RegValueString_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_RegValueString_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_RegValueString_Set)
__attribute__((visibility("default"))) int OXL2_Adapter_RegValueString_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_DisplayInfo_Get)
__attribute__((visibility("default"))) int OXL2_Display_DisplayInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_Profile_Create)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_Profile_Create(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_Profile_Remove)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_Profile_Remove(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_Applications_Get)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_Applications_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_ProfileOfAnApplicationX2_Search)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_ProfileOfAnApplicationX2_Search(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_ProfileApplication_Assign)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_ProfileApplication_Assign(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_RemoveApplication)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_RemoveApplication(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_VideoBiosInfo_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_VideoBiosInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_ObservedClockInfo_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_ObservedClockInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_MemoryInfo2_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_MemoryInfo2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_MemoryInfo_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_MemoryInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_ChipSetInfo_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_ChipSetInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Graphics_BrovelVersion_Get)
__attribute__((visibility("default"))) int OXL2_Graphics_BrovelVersion_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Graphics_Versions_Get)
__attribute__((visibility("default"))) int OXL2_Graphics_Versions_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_ConfigureState_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_ConfigureState_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_DisplayMapConfig_Set)
__attribute__((visibility("default"))) int OXL2_Display_DisplayMapConfig_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Modes_Get)
__attribute__((visibility("default"))) int OXL2_Display_Modes_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Modes_Set)
__attribute__((visibility("default"))) int OXL2_Display_Modes_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_PossibleMode_Get)
__attribute__((visibility("default"))) int OXL2_Display_PossibleMode_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Caps)
__attribute__((visibility("default"))) int OXL2_Adapter_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Desktop_Caps)
__attribute__((visibility("default"))) int OXL2_Adapter_Desktop_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Desktop_SupportedYKDGridTypes_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_Desktop_SupportedYKDGridTypes_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDBuilder_CommonMode_Get)
__attribute__((visibility("default"))) int OXL2_Display_YKDBuilder_CommonMode_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDGrid_Caps)
__attribute__((visibility("default"))) int OXL2_Display_YKDGrid_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_DDCInfo2_Get)
__attribute__((visibility("default"))) int OXL2_Display_DDCInfo2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDMapConfig_Valid)
__attribute__((visibility("default"))) int OXL2_Display_YKDMapConfig_Valid(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDMapConfig_Create)
__attribute__((visibility("default"))) int OXL2_Display_YKDMapConfig_Create(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_BezelOffset_Set)
__attribute__((visibility("default"))) int OXL2_Display_BezelOffset_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Overlap_Set)
__attribute__((visibility("default"))) int OXL2_Display_Overlap_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDMapConfig_Rearrange)
__attribute__((visibility("default"))) int OXL2_Display_YKDMapConfig_Rearrange(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDMapConfig_SetState)
__attribute__((visibility("default"))) int OXL2_Display_YKDMapConfig_SetState(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDMapConfig_Delete)
__attribute__((visibility("default"))) int OXL2_Display_YKDMapConfig_Delete(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane_Caps)
__attribute__((visibility("default"))) int OXL2_Clockvane_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_CVParameters_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_CVParameters_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_CVPerformanceLevels_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_CVPerformanceLevels_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_CVPerformanceLevels_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane5_CVPerformanceLevels_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_CurrentActivity_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_CurrentActivity_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_Temperature_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_Temperature_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_FanSpeedInfo_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_FanSpeedInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_FanSpeed_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_FanSpeed_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_FanSpeed_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane5_FanSpeed_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_FanSpeedToDefault_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane5_FanSpeedToDefault_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_PowerControl_Caps)
__attribute__((visibility("default"))) int OXL2_Clockvane5_PowerControl_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_PowerControlInfo_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_PowerControlInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_PowerControl_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane5_PowerControl_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane5_PowerControl_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane5_PowerControl_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_StateEx_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane6_StateEx_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_StateEx_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_StateEx_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_CapabilitiesEx_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_CapabilitiesEx_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_Capabilities_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_Capabilities_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_StateInfo_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_StateInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_State_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane6_State_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_State_Reset)
__attribute__((visibility("default"))) int OXL2_Clockvane6_State_Reset(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_CurrentStatus_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_CurrentStatus_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_ThermalController_Caps)
__attribute__((visibility("default"))) int OXL2_Clockvane6_ThermalController_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_Temperature_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_Temperature_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_FanSpeed_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_FanSpeed_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_FanSpeed_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane6_FanSpeed_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_FanSpeed_Reset)
__attribute__((visibility("default"))) int OXL2_Clockvane6_FanSpeed_Reset(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_PowerControlInfo_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_PowerControlInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_PowerControl_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_PowerControl_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_PowerControl_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane6_PowerControl_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_ThermalLimitUnlock_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane6_ThermalLimitUnlock_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_ThermalLimitUnlock_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_ThermalLimitUnlock_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_FuzzyController_Caps)
__attribute__((visibility("default"))) int OXL2_Clockvane6_FuzzyController_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_TargetTemperatureRangeInfo_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_TargetTemperatureRangeInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_TargetTemperatureData_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_TargetTemperatureData_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_TargetTemperatureData_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane6_TargetTemperatureData_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_FanPWMLimitRangeInfo_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_FanPWMLimitRangeInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_FanPWMLimitData_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_FanPWMLimitData_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_FanPWMLimitData_Set)
__attribute__((visibility("default"))) int OXL2_Clockvane6_FanPWMLimitData_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Downscaling_Caps)
__attribute__((visibility("default"))) int OXL2_Display_Downscaling_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Property_Get)
__attribute__((visibility("default"))) int OXL2_Display_Property_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Property_Set)
__attribute__((visibility("default"))) int OXL2_Display_Property_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_AdaptrixState_Get)
__attribute__((visibility("default"))) int OXL2_Display_AdaptrixState_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_AdaptrixState_Set)
__attribute__((visibility("default"))) int OXL2_Display_AdaptrixState_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_DFP_GPUScalingEnable_Get)
__attribute__((visibility("default"))) int OXL2_DFP_GPUScalingEnable_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_DFP_GPUScalingEnable_Set)
__attribute__((visibility("default"))) int OXL2_DFP_GPUScalingEnable_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_PreservedAspectRatio_Set)
__attribute__((visibility("default"))) int OXL2_Display_PreservedAspectRatio_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ImageExpansion_Set)
__attribute__((visibility("default"))) int OXL2_Display_ImageExpansion_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Tandemrix_Caps)
__attribute__((visibility("default"))) int OXL2_Adapter_Tandemrix_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Tandemrix_Set)
__attribute__((visibility("default"))) int OXL2_Adapter_Tandemrix_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_MVPU_Set)
__attribute__((visibility("default"))) int OXL2_Adapter_MVPU_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_MMD_Features_Caps)
__attribute__((visibility("default"))) int OXL2_MMD_Features_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_MMD_FeatureValues_Get)
__attribute__((visibility("default"))) int OXL2_MMD_FeatureValues_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_MMD_FeatureValues_Set)
__attribute__((visibility("default"))) int OXL2_MMD_FeatureValues_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_FPS_Caps)
__attribute__((visibility("default"))) int OXL2_FPS_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_FPS_Settings_Get)
__attribute__((visibility("default"))) int OXL2_FPS_Settings_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_FPS_Settings_Set)
__attribute__((visibility("default"))) int OXL2_FPS_Settings_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_FPS_Settings_Reset)
__attribute__((visibility("default"))) int OXL2_FPS_Settings_Reset(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_UnderscanSupport_Get)
__attribute__((visibility("default"))) int OXL2_Display_UnderscanSupport_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Underscan_Get)
__attribute__((visibility("default"))) int OXL2_Display_Underscan_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Underscan_Set)
__attribute__((visibility("default"))) int OXL2_Display_Underscan_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_Release_Get)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_Release_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_AdapterList_Disable)
__attribute__((visibility("default"))) int OXL2_Adapter_AdapterList_Disable(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_RegValueInt_Set)
__attribute__((visibility("default"))) int OXL2_Adapter_RegValueInt_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_RegValueInt_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_RegValueInt_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_ModeTimingOverride_Caps)
__attribute__((visibility("default"))) int OXL2_Adapter_ModeTimingOverride_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Workstation_DisplayGLSyncMode_Get)
__attribute__((visibility("default"))) int OXL2_Workstation_DisplayGLSyncMode_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ModeTimingOverrideListX3_Get)
__attribute__((visibility("default"))) int OXL2_Display_ModeTimingOverrideListX3_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_TargetTimingX2_Get)
__attribute__((visibility("default"))) int OXL2_Display_TargetTimingX2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ModeTimingOverrideX3_Get)
__attribute__((visibility("default"))) int OXL2_Display_ModeTimingOverrideX3_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ModeTimingOverrideX2_Set)
__attribute__((visibility("default"))) int OXL2_Display_ModeTimingOverrideX2_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ModeTimingOverride_Delete)
__attribute__((visibility("default"))) int OXL2_Display_ModeTimingOverride_Delete(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_YKDRecords_Get)
__attribute__((visibility("default"))) int OXL2_Display_YKDRecords_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Win_IsHybridAI)
__attribute__((visibility("default"))) int OXL2_Win_IsHybridAI(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Lumivast_Caps)
__attribute__((visibility("default"))) int OXL2_Adapter_Lumivast_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_LumivastLevel_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_LumivastLevel_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_LumivastEnable_Set)
__attribute__((visibility("default"))) int OXL2_Adapter_LumivastEnable_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_LumivastLevel_Set)
__attribute__((visibility("default"))) int OXL2_Adapter_LumivastLevel_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_EdidData_Get)
__attribute__((visibility("default"))) int OXL2_Display_EdidData_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_RegisterEvent)
__attribute__((visibility("default"))) int OXL2_RegisterEvent(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_UnRegisterEvent)
__attribute__((visibility("default"))) int OXL2_UnRegisterEvent(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_OlmDefaults_Restore)
__attribute__((visibility("default"))) int OXL2_Adapter_OlmDefaults_Restore(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Graphics_IsDetachableGraphicsPlatform_Get)
__attribute__((visibility("default"))) int OXL2_Graphics_IsDetachableGraphicsPlatform_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_AppStartStop_Resume)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_AppStartStop_Resume(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_AppStartStopInfo_Get)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_AppStartStopInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_AppInterceptionList_Set)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_AppInterceptionList_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_AppInterception_Set)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_AppInterception_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_QvxAndNonQvxDIsplayClone_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_QvxAndNonQvxDIsplayClone_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ColorCaps_Get)
__attribute__((visibility("default"))) int OXL2_Display_ColorCaps_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ColorTemperatureSource_Get)
__attribute__((visibility("default"))) int OXL2_Display_ColorTemperatureSource_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Color_Get)
__attribute__((visibility("default"))) int OXL2_Display_Color_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Color_Set)
__attribute__((visibility("default"))) int OXL2_Display_Color_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ColorTemperatureSource_Set)
__attribute__((visibility("default"))) int OXL2_Display_ColorTemperatureSource_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ColorTemperatureSourceDefault_Get)
__attribute__((visibility("default"))) int OXL2_Display_ColorTemperatureSourceDefault_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_CapabilitiesX2_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_CapabilitiesX2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_PerformanceStatus_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_PerformanceStatus_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_FanControl_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_FanControl_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_PowerLimit_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_PowerLimit_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_Temperature_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_Temperature_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_FanControl_Set)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_FanControl_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_PowerLimit_Set)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_PowerLimit_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_SystemClocksX2_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_SystemClocksX2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_SystemClocksX2_Set)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_SystemClocksX2_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_MemoryClocksX2_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_MemoryClocksX2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_MemoryClocksX2_Set)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_MemoryClocksX2_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_Test_Set)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_Test_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_CountOfEvents_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_CountOfEvents_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_SCLKAutoOverClock_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_SCLKAutoOverClock_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_SCLKAutoOverClock_Set)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_SCLKAutoOverClock_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_ThrottleNotification_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_ThrottleNotification_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_Headless_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_Headless_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PPW_Caps)
__attribute__((visibility("default"))) int OXL2_PPW_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PerformanceTuning_Caps)
__attribute__((visibility("default"))) int OXL2_PerformanceTuning_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PPW_Status_Get)
__attribute__((visibility("default"))) int OXL2_PPW_Status_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PPW_Status_Set)
__attribute__((visibility("default"))) int OXL2_PPW_Status_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PerfTuning_Status_Get)
__attribute__((visibility("default"))) int OXL2_PerfTuning_Status_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PerfTuning_Status_Set)
__attribute__((visibility("default"))) int OXL2_PerfTuning_Status_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Graphics_VulkanVersion_Get)
__attribute__((visibility("default"))) int OXL2_Graphics_VulkanVersion_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ElmCompatibilityMode_Caps)
__attribute__((visibility("default"))) int OXL2_ElmCompatibilityMode_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ElmCompatibilityMode_Status_Get)
__attribute__((visibility("default"))) int OXL2_ElmCompatibilityMode_Status_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ElmCompatibilityMode_Status_Set)
__attribute__((visibility("default"))) int OXL2_ElmCompatibilityMode_Status_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Gamut_Caps)
__attribute__((visibility("default"))) int OXL2_Display_Gamut_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Gamut_Get)
__attribute__((visibility("default"))) int OXL2_Display_Gamut_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_Gamut_Set)
__attribute__((visibility("default"))) int OXL2_Display_Gamut_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_DCE_Get)
__attribute__((visibility("default"))) int OXL2_Display_DCE_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_DCE_Set)
__attribute__((visibility("default"))) int OXL2_Display_DCE_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_ProfileApplicationX2_Assign)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_ProfileApplicationX2_Assign(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_AutoTunedek_Caps)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_AutoTunedek_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_AutoTunedek_Get)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_AutoTunedek_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ClockvaneN_AutoTunedek_Set)
__attribute__((visibility("default"))) int OXL2_ClockvaneN_AutoTunedek_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Snelv_Settings_Notify)
__attribute__((visibility("default"))) int OXL2_Snelv_Settings_Notify(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Snelv_Settings_Set)
__attribute__((visibility("default"))) int OXL2_Snelv_Settings_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Snelv_Settings_Get)
__attribute__((visibility("default"))) int OXL2_Snelv_Settings_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_MGPUYKD_Status_Set)
__attribute__((visibility("default"))) int OXL2_MGPUYKD_Status_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ColorDepth_Get)
__attribute__((visibility("default"))) int OXL2_Display_ColorDepth_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_ColorDepth_Set)
__attribute__((visibility("default"))) int OXL2_Display_ColorDepth_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_SupportedColorDepth_Get)
__attribute__((visibility("default"))) int OXL2_Display_SupportedColorDepth_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_PixelFormat_Get)
__attribute__((visibility("default"))) int OXL2_Display_PixelFormat_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_PixelFormat_Set)
__attribute__((visibility("default"))) int OXL2_Display_PixelFormat_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_SupportedPixelFormat_Get)
__attribute__((visibility("default"))) int OXL2_Display_SupportedPixelFormat_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_VelloraySupport_Get)
__attribute__((visibility("default"))) int OXL2_VelloraySupport_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_PixelFormatDefault_Get)
__attribute__((visibility("default"))) int OXL2_Display_PixelFormatDefault_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_DLM_Caps)
__attribute__((visibility("default"))) int OXL2_Adapter_DLM_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_ApplicationProfiles_HitListsX2_Get)
__attribute__((visibility("default"))) int OXL2_ApplicationProfiles_HitListsX2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_SwitchableGraphics_Applications_Get)
__attribute__((visibility("default"))) int OXL2_SwitchableGraphics_Applications_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PageMigration_Settings_Get)
__attribute__((visibility("default"))) int OXL2_PageMigration_Settings_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_PageMigration_Settings_Set)
__attribute__((visibility("default"))) int OXL2_PageMigration_Settings_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_IsGamingDriver_Info_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_IsGamingDriver_Info_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_GPUVMPageSize_Info_Get)
__attribute__((visibility("default"))) int OXL2_GPUVMPageSize_Info_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_GPUVMPageSize_Info_Set)
__attribute__((visibility("default"))) int OXL2_GPUVMPageSize_Info_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Clockvane6_CurrentPower_Get)
__attribute__((visibility("default"))) int OXL2_Clockvane6_CurrentPower_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_FrameMetrics_Caps)
__attribute__((visibility("default"))) int OXL2_Adapter_FrameMetrics_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_FrameMetrics_Start)
__attribute__((visibility("default"))) int OXL2_Adapter_FrameMetrics_Start(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_FrameMetrics_Stop)
__attribute__((visibility("default"))) int OXL2_Adapter_FrameMetrics_Stop(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_FrameMetrics_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_FrameMetrics_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Adapter_VRAMUsage_Get)
__attribute__((visibility("default"))) int OXL2_Adapter_VRAMUsage_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Graphics_IsArdo4AndAbove)
__attribute__((visibility("default"))) int OXL2_Graphics_IsArdo4AndAbove(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_HDCP_Get)
__attribute__((visibility("default"))) int OXL2_Display_HDCP_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Display_HDCP_Set)
__attribute__((visibility("default"))) int OXL2_Display_HDCP_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_CustomFan_Caps)
__attribute__((visibility("default"))) int OXL2_CustomFan_Caps(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_CustomFan_Get)
__attribute__((visibility("default"))) int OXL2_CustomFan_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_CustomFan_Set)
__attribute__((visibility("default"))) int OXL2_CustomFan_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_JmrAsicInfo_Get)
__attribute__((visibility("default"))) int OXL2_JmrAsicInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_New_QueryPMLogData_Get)
__attribute__((visibility("default"))) int OXL2_New_QueryPMLogData_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
// The recording host's capture, exclusive-mode and desktop-device entry points.
#if !defined(OXL_OMIT_ExclusiveModeGet)
__attribute__((visibility("default"))) int OXL2_ExclusiveModeGet(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Send)
__attribute__((visibility("default"))) int OXL2_Send(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_WTVMComplete_Set)
__attribute__((visibility("default"))) int OXL2_Desktop_WTVMComplete_Set(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_WTVMState_Get)
__attribute__((visibility("default"))) int OXL2_Desktop_WTVMState_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_KZRD_Enable)
__attribute__((visibility("default"))) int OXL2_Desktop_KZRD_Enable(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_KZRD_EnableX2)
__attribute__((visibility("default"))) int OXL2_Desktop_KZRD_EnableX2(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_TextureState_Get)
__attribute__((visibility("default"))) int OXL2_Desktop_TextureState_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_Texture_Enable)
__attribute__((visibility("default"))) int OXL2_Desktop_Texture_Enable(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_ExclusiveModeX2_Get)
__attribute__((visibility("default"))) int OXL2_Desktop_ExclusiveModeX2_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
#if !defined(OXL_OMIT_Desktop_PrimaryInfo_Get)
__attribute__((visibility("default"))) int OXL2_Desktop_PrimaryInfo_Get(void*) { return OXL_ERR_NOT_SUPPORTED; }
#endif
}
