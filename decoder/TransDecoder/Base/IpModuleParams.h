// Settings of one start of the network input.
#pragma once
#include "TransDecoder/Base/LiveServer.h"

class CProfSect;

enum IpRecvMode { IpModeDisabled = 0, IpModeUnicast = 1, IpModeLiveSrv = 2, IpModeMulticast = 3, IpModeSession = 4 };

// Log names of the five modes, then "TCP", then the five short names.
extern const char* const TextModuleMode[11];
// Short name of a mode ("IP UNICAST"...), "UNKNOWN" for other values.
const char* ToText(int mode);
// Log name of a mode ("Unicast"...), "UNKNOWN" for other values.
const char* ModeLogName(int mode);

struct IpModuleParams {
    int mode;
    int port;
    bool tcp;
    char multicastIP[46];
    char secondIP[46];
    IpLiveSrv live;
    IpSession session;

    IpModuleParams();
    void CleanUp();
    // Null: DefSection.
    void LoadSettings(CProfSect* sect);

    // "IpMode" (default 1), 0 when outside 1..4.
    static int GetStoredMode(CProfSect* sect = nullptr);
    // Stores the mode (0 for a value outside 1..4) and returns what was stored.
    static int StoreMode(int mode, CProfSect* sect = nullptr);
};
