#pragma once
// Files opened by name and serial communication. The names this layer opens
// are the serial ports of machine.json ("\\.\COM3", or "COM3"); any other
// name fails with ERROR_NOT_SUPPORTED. A port is opened by one handle at a
// time machine-wide. What is attached to a port is described under its
// entry in machine.json:
//
//   "ports": [{"port": "COM3", "vendorId": 5824, "productId": 1155,
//              "device": {"kind": "ledCube", "hardwareVersion": 2,
//                         "softwareVersion": 7, "serial": 4242,
//                         "clips": ["dvrRecord.avi", "", "gameLaunching.avi"],
//                         "answer": "normal", "pending": 0}}]
//
// The LED cube speaks a one-byte-command protocol: 'i' identifies it (eight
// bytes: hardware and software version as 16-bit, serial number as 32-bit,
// little-endian), 'l' lists its clips (32 records of a 20-byte name and a
// 32-bit value), 'a' plays a clip (20-byte name, one mode byte), 'r' removes
// one (20-byte name), 's' asks its status; those three answer one status
// byte, 0 for success, 4 for a clip the cube does not hold, 1 for an unknown
// command byte. "answer" makes the cube misbehave as tests need it:
//   "normal"     answers as above;
//   "silent"     takes every command and never answers;
//   "status"     answers every command with the one byte "status" (0-255);
//   "short"      cuts every answer longer than one byte to half its length;
//   "stalled"    takes no bytes at all: writes wait out their time-out;
//   "unplugged"  the port still opens, every later call fails with
//                ERROR_GEN_FAILURE, as with a device pulled after it was
//                listed;
//   "bytes"      answers every command with the bytes of "bytes" (hex
//                text, at most 4096 bytes), whatever they are.
// "commands" limits the answers "silent", "status", "short" and "bytes" to the
// command bytes it lists ("l": only the clip list misbehaves).
// "pending" bytes (0xEE) wait in the input when the port opens. Every command
// the cube takes is added as one line to the port's transcript, which a test
// reads with ValtorSerialTranscript: "i", "l", "s", "a <name> <mode>",
// "r <name>", "? <byte in hex>" for an unknown command.
#include "win32/base.h"
#include "win32/errors.h"

#define MAXDWORD 0xFFFFFFFFu

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_OVERLAPPED 0x40000000u

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

// Read time-outs, in milliseconds: the interval is the longest gap between two
// bytes once the first came; the total is multiplier x bytes asked +
// constant. 0 turns each off; all 0 waits until every byte came. An interval
// of MAXDWORD with both totals 0 returns at once with what is there; with
// multiplier MAXDWORD and a constant between, it returns at once when bytes
// are there, else with the first that comes within the constant. A read or
// write that times out succeeds with fewer bytes than asked.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;
static_assert(sizeof(COMMTIMEOUTS) == 20, "COMMTIMEOUTS is 20 bytes");

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};
typedef COMSTAT* LPCOMSTAT;
static_assert(sizeof(COMSTAT) == 12, "COMSTAT is 12 bytes");

// Communication errors that ClearCommError reports and clears.
#define CE_RXOVER 0x0001u
#define CE_OVERRUN 0x0002u
#define CE_RXPARITY 0x0004u
#define CE_FRAME 0x0008u
#define CE_BREAK 0x0010u

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Overlapped transfers are not built: a non-null OVERLAPPED fails with
// ERROR_NOT_SUPPORTED.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped);

BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL WINAPI ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat);
BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags);

// Test-facing: copies the transcript of a port ("COM3") with its terminator
// into the buffer when it fits and returns its length without the
// terminator; returns the size needed (length + 1) when it does not fit;
// 0 when the port has no transcript yet.
DWORD WINAPI ValtorSerialTranscript(LPCWSTR port, LPSTR buffer, DWORD size);

} // extern "C"
