/*
 * Follows a VR-mode tag from a built settings payload through SInfoTags to the stored VRMode key
 * and the restart request. The handler, the profile and EmergencyExit are process-wide, so the
 * test sets their start state and clears the request and the handler at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Profile.h"
#include "PacketWriter.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Base/VrModeSwitch.h"
#include "Transport/StreamTags.h"
#include "support/TestUtil.h"

namespace {

using namespace streamsender;

// Wraps the single tag in a settings payload with default buffer settings, the form SInfoTags
// parses.
Bytes VrTag(uint8_t mode)
{
    Bytes tags;
    PutTag8(tags, 0xB0, mode);
    return SettingsPayload(BufferSettings{}, tags);
}

// The stream's VR-mode tag reaches the parameter only through the handler the program sets at
// start: unlinked, the tag is only recorded; linked, another mode is stored and restarts.
TEST(VrModeSwitch, OtherModeIsStoredAndRestarts)
{
    testutil::TempDir dir;
    ProfileInit((dir.path() + "/").c_str(), "decoder.xml", REG_NAME, false);
    VRMode = 0;
    DefSection->SetInt("VRMode", 0);
    ClearRestartRequest();
    const Bytes other = VrTag(2);

    SInfoTags unlinked(other.data(), other.size(), false);
    EXPECT_EQ(unlinked.vrMode, 2);
    EXPECT_EQ(EmergencyExit.load(), 0);
    EXPECT_EQ(DefSection->GetInt("VRMode", -1), 0);

    TagsSetVrModeHandler(VrModeSwitch);
    // A tag equal to the current mode 0 must not restart, or a stream repeating its tag would
    // restart the program endlessly.
    const Bytes same = VrTag(0);
    SInfoTags info(same.data(), same.size(), false);
    EXPECT_EQ(EmergencyExit.load(), 0);

    testing::internal::CaptureStdout();
    info.UpdateInfo(other.data(), other.size(), false);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.vrMode, 2);
    EXPECT_EQ(DefSection->GetInt("VRMode", -1), 2);
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    EXPECT_NE(log.find("VR Mode Switch, 0 -> 2"), std::string::npos) << log;
    EXPECT_TRUE(ClearRestartRequest());
    TagsSetVrModeHandler(nullptr);
    ProfileClose();
}

}  // namespace
