#pragma once
// Performance counters of the local machine, read from /proc. Known counters:
//   \Process(<name>)\Working Set - Private   bytes of the process's private resident pages
//   \Process(<name>)\Working Set              bytes resident
//   \Process(<name>)\ID Process               the process id
//   \Processor(_Total|<n>)\% Processor Time   busy share between the last two collections
// A process instance is its executable's file name without ".exe"; the
// second process of one name is "<name>#1", and so on in process-id order.
#include "win32/base.h"
#include "win32/errors.h"

typedef LONG PDH_STATUS;
typedef HANDLE PDH_HQUERY;
typedef HANDLE PDH_HCOUNTER;

#define PDH_FMT_RAW 0x00000010u
#define PDH_FMT_LONG 0x00000100u
#define PDH_FMT_DOUBLE 0x00000200u
#define PDH_FMT_LARGE 0x00000400u
#define PDH_FMT_NOSCALE 0x00001000u
#define PDH_FMT_1000 0x00002000u
#define PDH_FMT_NOCAP100 0x00008000u

#define PDH_CSTATUS_VALID_DATA ((PDH_STATUS)0x00000000)
#define PDH_CSTATUS_NEW_DATA ((PDH_STATUS)0x00000001)
#define PDH_CSTATUS_NO_MACHINE ((PDH_STATUS)0x800007D0)
#define PDH_CSTATUS_NO_INSTANCE ((PDH_STATUS)0x800007D1)
#define PDH_MORE_DATA ((PDH_STATUS)0x800007D2)
#define PDH_NO_DATA ((PDH_STATUS)0x800007D5)
#define PDH_CSTATUS_NO_OBJECT ((PDH_STATUS)0xC0000BB8)
#define PDH_CSTATUS_NO_COUNTER ((PDH_STATUS)0xC0000BB9)
#define PDH_CSTATUS_INVALID_DATA ((PDH_STATUS)0xC0000BBA)
#define PDH_INVALID_HANDLE ((PDH_STATUS)0xC0000BBC)
#define PDH_INVALID_ARGUMENT ((PDH_STATUS)0xC0000BBD)
#define PDH_CSTATUS_BAD_COUNTERNAME ((PDH_STATUS)0xC0000BC0)
#define PDH_INVALID_DATA ((PDH_STATUS)0xC0000BC6)

#define PERF_COUNTER_RAWCOUNT 0x00010000u
#define PERF_COUNTER_LARGE_RAWCOUNT 0x00010100u
#define PERF_100NSEC_TIMER 0x20510500u

struct PDH_FMT_COUNTERVALUE {
    DWORD CStatus;
    // Eight-byte aligned in both bitnesses, as the platform lays it out.
    union alignas(8) {
        LONG longValue;
        double doubleValue;
        LONGLONG largeValue;
        LPCSTR AnsiStringValue;
        LPCWSTR WideStringValue;
    };
};
typedef PDH_FMT_COUNTERVALUE* PPDH_FMT_COUNTERVALUE;
static_assert(sizeof(PDH_FMT_COUNTERVALUE) == 16, "PDH_FMT_COUNTERVALUE is 16 bytes");

extern "C" {

// Only live data of the local machine: szDataSource must be null.
PDH_STATUS WINAPI PdhOpenQueryW(LPCWSTR szDataSource, DWORD_PTR dwUserData, PDH_HQUERY* phQuery);
// PDH_CSTATUS_BAD_COUNTERNAME for a path that is not \Object(Instance)\Counter
// or \Object\Counter, PDH_CSTATUS_NO_MACHINE for another machine,
// PDH_CSTATUS_NO_OBJECT / PDH_CSTATUS_NO_COUNTER for unknown names. An
// instance that does not exist is accepted; its values carry
// PDH_CSTATUS_NO_INSTANCE.
PDH_STATUS WINAPI PdhAddCounterW(PDH_HQUERY hQuery, LPCWSTR szFullCounterPath, DWORD_PTR dwUserData,
                                 PDH_HCOUNTER* phCounter);
PDH_STATUS WINAPI PdhAddEnglishCounterW(PDH_HQUERY hQuery, LPCWSTR szFullCounterPath, DWORD_PTR dwUserData,
                                        PDH_HCOUNTER* phCounter);
// PDH_NO_DATA when the query has no counter.
PDH_STATUS WINAPI PdhCollectQueryData(PDH_HQUERY hQuery);
// PDH_INVALID_DATA while the counter has no valid value (not collected,
// instance gone, a rate counter with one sample); CStatus says why.
PDH_STATUS WINAPI PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat, LPDWORD lpdwType,
                                              PPDH_FMT_COUNTERVALUE pValue);
PDH_STATUS WINAPI PdhRemoveCounter(PDH_HCOUNTER hCounter);
// Closes the query and every counter of it.
PDH_STATUS WINAPI PdhCloseQuery(PDH_HQUERY hQuery);
}
