// Starts the widget library once for a test program: its base alone (headless tests) or with the
// GUI on the X display that ./test.sh starts (Xvfb).
#pragma once
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdint>
#include <cstdlib>

#include "support/TestUtil.h"

namespace testutil {

class WxBaseEnv : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};

class WxGuiEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "GUI tests need an X display: run them through ./test.sh, which starts Xvfb";
        static int argc = 1;
        static char name[] = "orvel-gui-test";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
    }
    void TearDown() override { wxEntryCleanup(); }
};

// Runs the window thread's work (posted events, timers, drawing, windows to delete) until cond
// holds; false after ms without it.
template <class F>
bool PumpUntil(F cond, uint32_t ms = 10000)
{
    return Eventually([&] {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        return cond();
    }, ms);
}

// Runs the window thread's work for ms.
inline void Pump(uint32_t ms)
{
    PumpUntil([] { return false; }, ms);
}

}  // namespace testutil
