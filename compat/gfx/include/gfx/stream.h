#pragma once
// Memory streams as GDI+ reads pictures from them: the stream interface
// (reads, writes, seeks and its size) and the shell's memory stream, which
// keeps its own copy of the bytes it is made from.
#include <windows.h>

#include <cstdint>

extern "C" {

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

#define STG_E_INVALIDFUNCTION static_cast<HRESULT>(0x80030001u)
#define STG_E_INVALIDPOINTER static_cast<HRESULT>(0x80030009u)
#define STG_E_MEDIUMFULL static_cast<HRESULT>(0x80030070u)

// The part of the stream statistics a memory stream fills: its size.
struct STATSTG {
    void* pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
};

#define STATFLAG_NONAME 1u

struct IStream : IUnknown {
    // S_FALSE when fewer bytes than asked were left.
    virtual HRESULT WINAPI Read(void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT WINAPI Write(const void* buffer, ULONG size, ULONG* written) = 0;
    virtual HRESULT WINAPI Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT WINAPI SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT WINAPI Stat(STATSTG* statistics, DWORD flags) = 0;
};

extern const IID IID_IStream;

// A stream over a copy of `size` bytes (none when data is null), positioned
// at its start; null when it cannot be made.
IStream* WINAPI SHCreateMemStream(const BYTE* data, UINT size);
}
