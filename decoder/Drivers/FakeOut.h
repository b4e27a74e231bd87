// Descriptor of the null outputs.
#pragma once
#include "TransDecoder/Output/OutDrv.h"

// Reports one device without asking any hardware: Probe and DeviceCount both answer 1, and
// UpdateDevices and Shutdown have nothing to do. It is active yet hidden.
class CFakeOut final : public COutDrv {
public:
    int ApiVersion() override { return 1; }
    const char* DrvName() override { return "Dummy"; }
    const char* DrvDesc() override { return "Dummy output"; }
    bool IsActive() override { return true; }
    bool IsHidden() override { return true; }
    int Probe(CProfSect*) override { return 1; }
    void UpdateDevices() override {}
    int DeviceCount() override { return 1; }
    void Shutdown() override {}
};

extern CFakeOut FakeOut;
