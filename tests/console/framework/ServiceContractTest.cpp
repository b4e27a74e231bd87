// The decoder's control port contract, through the console's client.
#include <gtest/gtest.h>

#include "ServiceContract.h"
#include "support/ChildProcess.h"
#include "support/OwnNetns.h"
#include "tools/testservice/TestService.h"

namespace {

TEST(ServiceContract, TestServiceDecoderProfile)
{
    testsvc::Options o;
    o.profile = testsvc::Profile::Decoder;
    testsvc::TestService svc(o);
    ASSERT_TRUE(svc.Start());
    for (const std::string& failure : RunDecoderContract("127.0.0.1", svc.Port()))
        ADD_FAILURE() << failure;
    EXPECT_TRUE(svc.WaitQuit(1000));
}

TEST(ServiceContract, DecoderControlPort)
{
    // In a network namespace of its own: the fixed ports are free there, and the name look-ups
    // that a live-server connection makes go nowhere.
    std::vector<std::string> failures;
    int status = -2;
    std::string out;
    const bool ran = testutil::RunInOwnNetns([&] {
        testutil::ChildSpec spec;
        spec.program = ORVEL_DECODER_PATH;
        spec.args = {"-xml", "decoder.xml"};
        spec.unset = {"ORVEL_TEST_PROBE", "ORVEL_TEST_TRANSPORT_FAIL"};
        spec.env = {{"ORVEL_NO_RT", "1"}};
        spec.files = {{"decoder.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<root>\n"
                                      " <DA_4Z_OROZUZA PHPDECODER=\"1801\" RelayServers=\"L,localhost,127.0.0.1,x\""
                                      " RelayDomain=\"\"/>\n</root>\n"}};
        testutil::ChildProcess decoder(spec);
        if (!decoder.WaitFor("socket prepared on port 1801", 20000)) {
            out = decoder.Out();
            return;
        }
        failures = RunDecoderContract("127.0.0.1", 1801);
        status = decoder.Wait(20000);
        out = decoder.Out();
    });
    if (!ran)
        GTEST_SKIP() << "needs a network namespace of its own (root)";
    ASSERT_NE(status, -2) << "the control port did not open:\n" << out;
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(status, 0) << out;  // "quit" ends it in order
}

}  // namespace
