#pragma once
// Windows Sockets start-up and clean-up. The sockets themselves are the
// machine's own; what a program must still do is negotiate a version before
// its first socket and give its start back once per start.
#include "win32/base.h"

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAEFAULT 10014L

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

extern "C" {
// 0 with the version agreed on in data; WSAVERNOTSUPPORTED for a version
// below 1.1 (the data still names the highest one offered); WSAEFAULT
// without data. Every 0 needs one WSACleanup.
int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data);
// 0, or SOCKET_ERROR with WSANOTINITIALISED from WSAGetLastError when no
// start is outstanding.
int WINAPI WSACleanup();
int WINAPI WSAGetLastError();
}

#define SOCKET_ERROR (-1)
