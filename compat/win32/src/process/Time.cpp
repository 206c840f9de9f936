// Clocks: tick counts and the performance counter run on the monotonic clock;
// system time is the real-time clock as 100-ns intervals since 1601.
#include <chrono>
#include <ctime>
#include <thread>

#include "win32/errors.h"
#include "win32/thread.h"

namespace {

constexpr ULONGLONG kEpochDifference100ns = 116444736000000000ull; // 1601 -> 1970

ULONGLONG MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(ts.tv_nsec);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1601-01-01 to the given civil date.
int64_t DaysFrom1601(int y, int m, int d) {
    static const int kCum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t years = y - 1601;
    int64_t days = years * 365 + years / 4 - years / 100 + years / 400;
    days += kCum[m - 1] + (m > 2 && IsLeap(y) ? 1 : 0) + (d - 1);
    return days;
}

} // namespace

extern "C" {

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(MonotonicNs() / 1000000ull); }
ULONGLONG WINAPI GetTickCount64(void) { return MonotonicNs() / 1000000ull; }
DWORD WINAPI timeGetTime(void) { return GetTickCount(); }
// The scheduler's resolution here is already fine-grained; a period request
// changes nothing but is honoured as a request that succeeds.
UINT WINAPI timeBeginPeriod(UINT uPeriod) { return uPeriod == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
UINT WINAPI timeEndPeriod(UINT uPeriod) { return uPeriod == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* out) {
    if (!out) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    out->QuadPart = static_cast<LONGLONG>(MonotonicNs() / 100);
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* out) {
    if (!out) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    out->QuadPart = 10000000;
    return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME out) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ULONGLONG t = kEpochDifference100ns + static_cast<ULONGLONG>(ts.tv_sec) * 10000000ull +
                  static_cast<ULONGLONG>(ts.tv_nsec) / 100;
    out->dwLowDateTime = static_cast<DWORD>(t);
    out->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    if (!ft || !st) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONGLONG t = (static_cast<ULONGLONG>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
    if (t >= 0x8000000000000000ull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONGLONG totalMs = t / 10000;
    int64_t days = static_cast<int64_t>(totalMs / 86400000ull);
    ULONGLONG msOfDay = totalMs % 86400000ull;
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    int y = 1601;
    for (;;) {
        int64_t len = IsLeap(y) ? 366 : 365;
        if (days < len) break;
        days -= len;
        ++y;
    }
    static const int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    for (; m < 12; ++m) {
        int len = kLen[m] + (m == 1 && IsLeap(y) ? 1 : 0);
        if (days < len) break;
        days -= len;
    }
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m + 1);
    st->wDay = static_cast<WORD>(days + 1);
    st->wHour = static_cast<WORD>(msOfDay / 3600000);
    st->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    static const int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > kLen[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0) || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONGLONG ms = static_cast<ULONGLONG>(DaysFrom1601(st->wYear, st->wMonth, st->wDay)) * 86400000ull +
                   st->wHour * 3600000ull + st->wMinute * 60000ull + st->wSecond * 1000ull + st->wMilliseconds;
    ULONGLONG t = ms * 10000;
    ft->dwLowDateTime = static_cast<DWORD>(t);
    ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
    return TRUE;
}

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    st->wYear = static_cast<WORD>(local.tm_year + 1900);
    st->wMonth = static_cast<WORD>(local.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    st->wDay = static_cast<WORD>(local.tm_mday);
    st->wHour = static_cast<WORD>(local.tm_hour);
    st->wMinute = static_cast<WORD>(local.tm_min);
    st->wSecond = static_cast<WORD>(local.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void WINAPI Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    if (ms == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DWORD WINAPI SleepEx(DWORD ms, BOOL) {
    Sleep(ms);
    return 0;
}

BOOL WINAPI SwitchToThread(void) {
    std::this_thread::yield();
    return TRUE;
}

} // extern "C"
