// The decoder's control port contract, through the console's client.
#include <gtest/gtest.h>

#include "ServiceContract.h"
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
    // Runs the same table against orvel-decoder once it serves its control port.
    GTEST_SKIP() << "orvel-decoder has no control port yet";
}

}  // namespace
