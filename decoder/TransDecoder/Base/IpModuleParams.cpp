/*
 * Fills the network input's start settings from a profile section and keeps the stored receive
 * mode within its valid range. Loading resets the whole record first, then reads its own keys and
 * has the live-server and session records read theirs from the same section.
 */
#include "TransDecoder/Base/IpModuleParams.h"

#include <cstring>

#include "Common/Profile.h"

const char* const TextModuleMode[11] = {"Disabled",   "Unicast",   "LiveSrv",   "Multicast", "Session",  "TCP",
                                        "DISABLED",   "IP UNICAST", "IP SERVER", "IP M-CAST", "IP SESSID"};

namespace {
bool KnownMode(int mode) { return mode >= IpModeDisabled && mode <= IpModeSession; }
}  // namespace

// The short names begin at entry 6, so mode 1 gives entry 7, "IP UNICAST".
const char* ToText(int mode) { return KnownMode(mode) ? TextModuleMode[6 + mode] : "UNKNOWN"; }
const char* ModeLogName(int mode) { return KnownMode(mode) ? TextModuleMode[mode] : "UNKNOWN"; }

IpModuleParams::IpModuleParams()
{
    memset(static_cast<void*>(this), 0, sizeof *this);
    CleanUp();
}

void IpModuleParams::CleanUp()
{
    mode = IpModeDisabled;
    port = 1770;
    tcp = false;
    multicastIP[0] = 0;
    secondIP[0] = 0;
    live.CleanUp();
    session.CleanUp();
}

static bool ValidMode(int mode) { return mode >= IpModeUnicast && mode <= IpModeSession; }

void IpModuleParams::LoadSettings(CProfSect* sect)
{
    if (!sect)
        sect = DefSection;
    // The reset must come before the reads: it sets the port to 1770, which is the default when
    // "TargetPort" is absent.
    CleanUp();
    mode = GetStoredMode(sect);
    port = sect->GetInt("TargetPort", port);
    tcp = sect->GetInt("TCP", 0) != 0;
    sect->GetStr("MulticastIP", multicastIP, "");
    sect->GetStr("SecondIP", secondIP, "");
    live.LoadSettings(sect);
    session.LoadSettings(sect);
}

int IpModuleParams::GetStoredMode(CProfSect* sect)
{
    // An absent key means unicast (1), but a stored value outside the range, such as 7, means
    // disabled (0).
    int m = (sect ? sect : DefSection)->GetInt("IpMode", IpModeUnicast);
    return ValidMode(m) ? m : IpModeDisabled;
}

int IpModuleParams::StoreMode(int mode, CProfSect* sect)
{
    int m = ValidMode(mode) ? mode : IpModeDisabled;
    (sect ? sect : DefSection)->SetInt("IpMode", m);
    return m;
}
