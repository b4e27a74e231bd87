/*
 * Sends the same settings payload twice with a different 0xB0 tag, to show that only a value other
 * than VRMode is stored in the profile and requests a restart.
 */
#include <gtest/gtest.h>

#include "AppControl.h"
#include "NetTestSupport.h"
#include "PacketWriter.h"
#include "Params.h"
#include "Profile.h"
#include "StreamTags.h"
#include "VrModeSwitch.h"

namespace {

TEST(VrModeSwitch, OtherModeIsStoredAndRestarts)
{
    using namespace streamsender;
    TagsSetVrModeHandler(VrModeSwitch);  // as the program links it at start
    VRMode = 0;
    DefSection->SetInt("VRMode", 0);
    ClearRestartRequest();
    nettest::LogMark mark;

    // The tag repeats mode 0, so no restart may be pending after the constructor has parsed it.
    Bytes same;
    PutTag8(same, 0xB0, 0);
    Bytes p = SettingsPayload(BufferSettings{}, same);
    SInfoTags info(p.data(), p.size(), false);
    EXPECT_EQ(EmergencyExit.load(), 0);

    Bytes other;
    PutTag8(other, 0xB0, 2);
    p = SettingsPayload(BufferSettings{}, other);
    info.UpdateInfo(p.data(), p.size(), false);
    EXPECT_EQ(info.vrMode, 2);
    EXPECT_EQ(DefSection->GetInt("VRMode", -1), 2);
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    EXPECT_TRUE(mark.Has("VR Mode Switch, 0 -> 2"));
    // Takes back the restart, which later tests would otherwise find pending.
    EXPECT_TRUE(ClearRestartRequest());
    TagsSetVrModeHandler(nullptr);
}

}  // namespace
