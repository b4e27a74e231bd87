#include "VrModeSwitch.h"

#include "AppControl.h"
#include "Log.h"
#include "Params.h"
#include "Profile.h"

void VrModeSwitch(int wanted)
{
    const int running = VRMode;
    if (wanted == running)
        return;
    LogPrint(3, LogTimer(), "NETS", "VR Mode Switch, %x -> %x", unsigned(running), unsigned(wanted));
    DefSection->SetInt("VRMode", wanted);
    AppNeedRestart("VR Mode Switch");
}
