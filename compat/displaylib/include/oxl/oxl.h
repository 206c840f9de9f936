#pragma once
// The display library's calling contract as its callers use it: results, the
// records exchanged, and the simulation calls through which tests raise what
// the driver would signal.
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Results: 0 success; negative failures.
#define OXL_OK 0
#define OXL_ERR (-1)
#define OXL_ERR_INVALID_PARAM (-3)
#define OXL_ERR_INVALID_ADAPTER_INDEX (-5)
#define OXL_ERR_NOT_SUPPORTED (-8)
#define OXL_ERR_NULL_POINTER (-9)

typedef void* (*OXL_MAIN_MALLOC_CALLBACK)(int size);
typedef void* OXL_CONTEXT_HANDLE;

// One adapter as the adapter-information calls return it: 1,572 bytes.
struct OxlAdapterRecord {
  int32_t size;
  int32_t adapterIndex;
  char uniqueId[256];
  int32_t bus;
  int32_t device;
  int32_t function;
  int32_t vendorId;
  char adapterName[256];
  char gdiDisplayName[256];
  int32_t present;
  char driverKey[260];
  char driverPathExtension[256];
  char reserved[260];
};
static_assert(sizeof(OxlAdapterRecord) == 1572, "record layout");
static_assert(offsetof(OxlAdapterRecord, bus) == 264, "record layout");
static_assert(offsetof(OxlAdapterRecord, vendorId) == 276, "record layout");
static_assert(offsetof(OxlAdapterRecord, adapterName) == 280, "record layout");
static_assert(offsetof(OxlAdapterRecord, gdiDisplayName) == 536, "record layout");
static_assert(offsetof(OxlAdapterRecord, present) == 792, "record layout");
static_assert(offsetof(OxlAdapterRecord, driverPathExtension) == 1056, "record layout");

extern "C" {
// Signals, in this process, every event handle registered for the library
// event number (any adapter). Returns how many were signalled.
int OXLSim_RaiseEvent(int eventNumber);
}
