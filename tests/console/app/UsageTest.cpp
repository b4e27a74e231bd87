// The usage text that -h prints, byte for byte: every row of both option tables in order, with
// their descriptions as the console has always shown them.
#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include "CmdLineParams.h"
#include "support/TestUtil.h"

TEST(ConsoleUsage, TextListsEveryOptionInOrder)
{
    char name[] = "orvel-console";
    char* argv[] = {name, nullptr};
    wxCmdLineParser parser(1, argv);
    parser.SetDesc(setup_clpl());
    parser.SetSwitchChars("-");
    const std::string usage = parser.GetUsageString().utf8_string();
    EXPECT_EQ(usage, testutil::ReadFile(ORVEL_TEST_DATA "/usage.txt"));
    // The same table twice: the list is built once.
    EXPECT_EQ(setup_clpl(), setup_clpl());
    EXPECT_EQ(clpl.items().size(), 11u);
}
