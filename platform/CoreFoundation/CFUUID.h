// UUID objects and the COM-style types by which a plug-in hands out its interfaces.
#pragma once
#include "CFBase.h"

typedef const struct CFUUIDImpl* CFUUIDRef;
struct CFUUIDBytes {
    uint8_t byte[16];
};

CFTypeID CFUUIDGetTypeID();
// A UUID that lives as long as the process (the same bytes give the same object).
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
                                         uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8, uint8_t b9,
                                         uint8_t b10, uint8_t b11, uint8_t b12, uint8_t b13, uint8_t b14, uint8_t b15);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef void* LPVOID;
typedef CFUUIDBytes REFIID;
enum : HRESULT { S_OK = 0, E_NOINTERFACE = HRESULT(0x80000004) };

#define IUnknownUUID                                                                                                 \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, \
                                   0x00, 0x00, 0x00, 0x46)
