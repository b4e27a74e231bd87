/*
 * Sends exit and restart requests and checks the code left in EmergencyExit, the event that wakes
 * the main loop, and the log text. Code and event are globals shared by the tests, so each test
 * puts the code back to 0 when it is done.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "TransDecoder/Base/AppControl.h"

namespace {

// Requests in arrival order and the code left pending; a restart never replaces a pending exit.
TEST(AppControl, PendingRequestAfterASequence)
{
    struct Case {
        std::initializer_list<int> codes;
        int pending;
    } cases[] = {
        {{3}, 3},
        {{3, 3}, 3},
        {{888}, 888},
        {{888, 3}, 888},
        {{3, 888, 3}, 888},
        {{777, 888}, 888},  // among exits the last one wins
        {{888, 777, 3}, 777},
        {{0}, 0},
        {{3, 0}, 3},
    };
    // An auto-reset event, initially unset: a successful wait clears it, so the next case starts
    // unsignalled.
    SystemStopEvent = CreateEvent(nullptr, 0, 0, nullptr);
    for (const auto& c : cases) {
        EmergencyExit = 0;
        for (int code : c.codes)
            EXPECT_EQ(SetEmergencyExit(code, "test"), code == 0 ? 0 : 1);
        EXPECT_EQ(EmergencyExit, c.pending);
        // A request other than 0 wakes the main loop.
        bool any = false;
        for (int code : c.codes)
            any |= code != 0;
        // A refused restart still counts: {888, 3} leaves 888 pending, yet both calls return 1.
        // Only {0} times out.
        EXPECT_EQ(WaitForSingleObject(SystemStopEvent, 0), any ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    }
    CloseHandle(SystemStopEvent);
    // Cleared so that no later request signals a closed handle.
    SystemStopEvent = nullptr;
    EmergencyExit = 0;
}

TEST(AppControl, OnlyAPendingRestartIsCleared)
{
    EmergencyExit = 3;
    EXPECT_TRUE(ClearRestartRequest());
    EXPECT_EQ(EmergencyExit, 0);
    EmergencyExit = 888;
    EXPECT_FALSE(ClearRestartRequest());
    EXPECT_EQ(EmergencyExit, 888);
    EmergencyExit = 0;
}

TEST(AppControl, LogLines)
{
    testing::internal::CaptureStdout();
    AppNeedRestart("why", 7);
    SetEmergencyExit(888, nullptr);
    // Needs the 888 from the line above still pending; the reason is logged even though the
    // restart is not taken.
    AppNeedRestart(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EmergencyExit = 0;
    EXPECT_NE(out.find("!"), std::string::npos);
    EXPECT_NE(out.find("MAIN: Application Restart, reason : why\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MAIN: Emergency Exit Code #888 : UNKNOWN\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MAIN: Application Restart, reason : UNKNOWN\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MAIN: Restart not taken: exit #888 is pending\n"), std::string::npos) << out;
}

}  // namespace
