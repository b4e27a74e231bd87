/*
 * Stores the new mode before asking for the restart; a tag that repeats the running mode does
 * nothing, so it causes no restart loop.
 */
#include "TransDecoder/Base/VrModeSwitch.h"

#include "Common/Log.h"
#include "Common/Profile.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"

void VrModeSwitch(int wanted)
{
    const int running = VRMode;
    if (wanted == running)
        return;
    LogPrint(3, LogTimer(), "NETS", "VR Mode Switch, %x -> %x", unsigned(running), unsigned(wanted));
    DefSection->SetInt("VRMode", wanted);
    AppNeedRestart("VR Mode Switch");
}
