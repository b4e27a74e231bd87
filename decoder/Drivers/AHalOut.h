// Descriptor of the virtual-audio output.
#pragma once
#include "TransDecoder/Output/OutDrv.h"

class CAHalOut final : public COutDrv {
public:
    int ApiVersion() override { return 1; }
    const char* DrvName() override { return "AHAL"; }
    const char* DrvDesc() override { return "VoltaneAudio"; }
    bool IsActive() override { return active_; }
    bool IsHidden() override { return false; }
    int Probe(CProfSect* section) override;
    void UpdateDevices() override {}
    int DeviceCount() override { return active_ ? 1 : 0; }
    void Shutdown() override {}

private:
    // Stays false until Probe finds the feed path usable, so before that the driver reports itself
    // inactive with 0 devices; afterwards it counts as one device.
    bool active_ = false;
};

extern CAHalOut AHalOut;
