// Registry of output driver descriptors. Every driver module registers one descriptor from a
// static initialiser; the core keeps the table and calls none of the descriptors' operations.
#pragma once

class CProfSect;

class COutDrv {
public:
    virtual int ApiVersion() = 0;
    virtual const char* DrvName() = 0;
    virtual const char* DrvDesc() = 0;
    virtual bool IsActive() = 0;
    virtual bool IsHidden() { return false; }
    virtual int Probe(CProfSect* section) = 0;
    virtual void UpdateDevices() = 0;
    virtual int DeviceCount() = 0;
    virtual void Shutdown() = 0;

protected:
    // Descriptors are globals of their driver modules, never deleted through the registry.
    ~COutDrv() = default;
};

constexpr int kOutDrvMax = 32;

// Constant-initialised, so registration from any static initialiser finds the table ready.
extern COutDrv* OutDrv[kOutDrvMax];
extern int OutDrvCount;

// Appends the descriptor: 1, or 0 when the table is full (or for null).
int OutputDriverRegister(COutDrv* descriptor);
