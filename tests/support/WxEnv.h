// Starts the widget library once for a test program: its base alone (headless tests) or with the
// GUI on the X display that ./test.sh starts (Xvfb).
#pragma once
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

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

}  // namespace testutil
