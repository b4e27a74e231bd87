// The widget library on the X display for every page test of this program.
#include "support/WxEnv.h"

namespace {

auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

}  // namespace
