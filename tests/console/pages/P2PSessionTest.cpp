// Point-to-point registration without a window: the broker address and its escaping, the lines
// of the answers, the order of the user identifier's sources, and the broker reached only over
// HTTPS with a certificate the test CA signed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "console/framework/WatchSupport.h"
#include "pages/P2PSession.h"
#include "HttpsGet.h"
#include "Settings.h"
#include "LocalHttps.h"
#include "support/TestUtil.h"

namespace {

using fakeweb::CFakeHttps;
using testutil::ServiceAsConsole;

TEST(P2PSession, RegisterAddressEscapesEveryValue)
{
    const struct {
        const char* broker;
        int port, hours;
        const char* uin;
        const char* url;
    } cases[] = {
        {"https://b", 1770, 2, "PELION64",
         "https://b/light/qbroker.php?req=register&direct=1&port=1770&par=1&lifetime=7200&uin=PELION64"},
        {"https://b//", 0, 10, "i-0ab c&d=e?f#g/%",
         "https://b/light/qbroker.php?req=register&direct=1&port=0&par=1&lifetime=36000"
         "&uin=i-0ab%20c%26d%3De%3Ff%23g%2F%25"},
        // The largest lifetime the row takes is 200000000 hours: seconds beyond 32 bits.
        {"https://b", 65535, 200000000, "\xc3\xa9\n",
         "https://b/light/qbroker.php?req=register&direct=1&port=65535&par=1&lifetime=720000000000&uin=%C3%A9%0A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p2p_register_url(c.broker, c.port, c.hours, c.uin), c.url) << c.uin;
}

// Both readers get the same body and pick different lines. The session is the first line starting
// with "$" that has at least three characters once trimmed: "$X" is passed over, "$Q1" is taken.
// The instance identifier is the first trimmed line long enough, whatever it starts with, so "no"
// is skipped and "session" wins.
TEST(P2PSession, AnswerLines)
{
    // One character over the session limit, counting the "$". The valid "$OK2" after it in the
    // table must not be picked up instead: an overlong session ends the search with an empty
    // result.
    const std::string longSession = "$" + std::string(kP2PSessionMax, 'A');
    const struct {
        std::string body;
        const char* session;
        std::string cloud;
    } cases[] = {
        {"OK\n$Q1234\n", "$Q1234", "$Q1234"},  // "OK" is too short for either
        {"$X\n", "", ""},
        {"$Q1 \t\r\nrest", "$Q1", "$Q1"},
        {"ok\r\n$AB\n$CD\n", "$AB", "$AB"},
        {"\n  \ni-0abc  \n", "", "i-0abc"},
        {"", "", ""},
        {"no\nsession\nhere", "", "session"},
        // Too long for a session (refused rather than cut), not for an instance.
        {longSession + "\n$OK2\n", "", longSession},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p2p_session_from_answer(c.body), c.session) << c.body;
        EXPECT_EQ(cloud_id_from_answer(c.body), c.cloud) << c.body;
    }
    // The limit is inclusive: exactly kP2PUserIdMax characters pass unchanged, one more gives an
    // empty string and not a shortened identifier.
    EXPECT_EQ(cloud_id_from_answer(std::string(kP2PUserIdMax, 'i')), std::string(kP2PUserIdMax, 'i'));
    EXPECT_EQ(cloud_id_from_answer(std::string(kP2PUserIdMax + 1, 'i')), "");
}

class P2PHttps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests below can rely on a
        // usable CA.
        if (!local.ok())
            GTEST_SKIP() << "no test CA: " << local.error();
    }
    std::unique_ptr<CFakeHttps> Web(CFakeHttps::Handler handler, bool rogue = false)
    {
        auto web = local.Web(std::move(handler), rogue);
        EXPECT_NE(web, nullptr) << local.error();
        return web;
    }
    static std::string Base(const CFakeHttps& web) { return pagetest::LocalHttps::Base(web); }

    // As a fixture member this outlives the servers, which the tests hold as locals.
    pagetest::LocalHttps local;
};

// The cloud address is asked first and wins even when the service has a machine_id. A 404 or a
// refused connection falls through to machine_id, and an unknown or overlong one to the default.
TEST_F(P2PHttps, UserIdSourcesInOrder)
{
    auto cloud = Web([](const std::string& target) {
        fakeweb::Reply r;
        r.body = target == "/latest/meta-data/instance-id" ? "i-0123456789abcdef0\n" : "";
        // Any path but the instance one has an empty body and so becomes a 404.
        r.status = r.body.empty() ? 404 : 200;
        return r;
    });
    const std::string cloudUrl = Base(*cloud) + "/latest/meta-data/instance-id";
    const std::string longId(kP2PServiceIdMax + 1, 'm');
    const struct {
        std::string cloudUrl;
        std::string seed;
        const char* id;
    } cases[] = {
        {cloudUrl, "machine_id=MAC-1\n", "i-0123456789abcdef0"},
        {Base(*cloud) + "/missing", "machine_id=MAC-1 \n", "MAC-1"},
        {"http://127.0.0.1:9/id", "machine_id=MAC-2\n", "MAC-2"},  // nothing listens there
        {Base(*cloud) + "/missing", "", kP2PDefaultUserId},  // the service answers "unknown"
        {Base(*cloud) + "/missing", "machine_id=" + longId + "\n", kP2PDefaultUserId},
    };
    for (const auto& c : cases) {
        testsvc::Options o;
        o.seed = c.seed;
        // The seed is fixed when the service starts, so each case runs its own.
        ServiceAsConsole service(o);
        ASSERT_TRUE(service.ok);
        cloud_instance_id_url = c.cloudUrl;
        EXPECT_EQ(p2p_user_id({}), c.id) << c.seed;
    }
}

TEST_F(P2PHttps, RegistersOnlyWithAVerifiedBroker)
{
    testsvc::Options o;
    o.seed = "machine_id=MAC 7\n";
    ServiceAsConsole service(o);
    ASSERT_TRUE(service.ok);
    // The good and the rogue server share this answer, leaving the certificate as the only
    // difference between them.
    const auto answer = [](const std::string&) {
        fakeweb::Reply r;
        r.body = "OK\r\n$Q1234\r\n";
        return r;
    };
    // Collects the messages of all the registrations below, so only the last entry belongs to the
    // latest one.
    std::vector<std::string> progress;
    const auto note = [&](const std::string& text) { progress.push_back(text); };

    auto broker = Web(answer);
    p2p_broker_url = Base(*broker);
    EXPECT_EQ(p2p_register(1771, 2, {}, note), "$Q1234");
    ASSERT_EQ(broker->Targets().size(), 1u);
    EXPECT_EQ(broker->Targets()[0],
              "/light/qbroker.php?req=register&direct=1&port=1771&par=1&lifetime=7200&uin=MAC%207");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "P2P: session $Q1234");

    // A certificate the test CA did not sign: no request reaches the server, no session.
    auto rogue = Web(answer, true);
    p2p_broker_url = Base(*rogue);
    EXPECT_EQ(p2p_register(1771, 2, {}, note), "");
    EXPECT_TRUE(rogue->Targets().empty());
    EXPECT_EQ(progress.back(), "P2P: the session broker did not answer");

    // An error status names no session, whatever its body holds.
    auto failing = Web([](const std::string&) {
        fakeweb::Reply r;
        r.status = 500;
        // A well-formed session line, so the empty result can only come from the status.
        r.body = "$Q9999\n";
        return r;
    });
    p2p_broker_url = Base(*failing);
    EXPECT_EQ(p2p_register(1771, 2, {}, note), "");
}

// The callback asks for cancellation from its first call. The server holds its answer for 8000 ms,
// so returning within 6000 ms shows that the call did not wait for it, and the error text tells a
// cancellation from a time-out.
TEST_F(P2PHttps, ACancelledRegistrationEndsEarly)
{
    auto slow = Web([](const std::string&) {
        fakeweb::Reply r;
        r.body = "$Q1234\n";
        r.delayMs = 8000;
        return r;
    });
    p2p_broker_url = Base(*slow);
    HttpsReply reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(https_get(Base(*slow) + "/x", 1000, 10000, reply, [] { return true; }));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(ms.count(), 6000);
    EXPECT_EQ(reply.error, "cancelled");
}

}  // namespace
