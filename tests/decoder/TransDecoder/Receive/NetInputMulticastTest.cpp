// Multicast reception between two network namespaces made by the test (a veth pair joins them);
// nothing is sent or joined in the test program's own namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

#include "Common/StrUtils.h"
#include "StreamSender.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "support/TestUtil.h"

using namespace nettest;
using streamsender::CStreamSender;
using streamsender::SenderOptions;

namespace {

// Set-up failure is kept as state, because a constructor cannot skip a test: check ok() before
// calling RunIn, and error() for the command that failed. The destructor removes whatever was
// made, including after a partial set-up.
class Namespaces {
public:
    Namespaces()
    {
        // The modulo keeps the number to five digits, since Linux allows interface names of at
        // most 15 characters: pid 1234567 gives 34567 and "ovs34567". The pid keeps concurrent
        // runs apart.
        std::string id = std::to_string(getpid() % 100000);
        send_ = "orvel-mcs-" + id;
        recv_ = "orvel-mcr-" + id;
        std::string vs = "ovs" + id, vr = "ovr" + id;
        // Order matters: both namespaces must exist before the link, whose far end is created
        // directly in the receiving one, and each address needs its interface.
        const std::string steps[] = {
            "ip netns add " + send_,
            "ip netns add " + recv_,
            "ip -n " + send_ + " link add " + vs + " type veth peer name " + vr + " netns " + recv_,
            "ip -n " + send_ + " addr add 10.213.7.1/24 brd + dev " + vs,
            "ip -n " + recv_ + " addr add 10.213.7.2/24 brd + dev " + vr,
            "ip -n " + send_ + " link set " + vs + " up",
            "ip -n " + recv_ + " link set " + vr + " up",
            "ip -n " + send_ + " link set lo up",
            "ip -n " + recv_ + " link set lo up",
        };
        for (const std::string& s : steps) {
            int status = 0;
            // The redirection puts the tool's error text into out, so error_ can say why a step
            // failed.
            std::string out = testutil::RunTool(s + " 2>&1", &status);
            if (status != 0) {
                error_ = s + ": " + out;
                // ok_ stays false, and the later steps, which build on this one, are not tried.
                return;
            }
        }
        ok_ = true;
    }
    ~Namespaces()
    {
        // Deleting a namespace takes its veth end along, so the link needs no step of its own.
        // Errors are discarded because set-up may have stopped before the namespace existed.
        testutil::RunTool("ip netns del " + send_ + " 2>/dev/null");
        testutil::RunTool("ip netns del " + recv_ + " 2>/dev/null");
    }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // Runs fn on a thread that lives in the namespace (sockets it makes belong there, and so do
    // the threads it starts).
    static bool RunIn(const std::string& name, const std::function<void()>& fn)
    {
        bool entered = false;
        // setns moves only the calling thread, so the test's main thread stays where it was.
        std::thread t([&] {
            int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY);
            entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0)
                close(fd);
            if (entered)
                fn();
        });
        // Joining before the return makes reading entered race-free and keeps what fn captured by
        // reference alive while it runs.
        t.join();
        return entered;
    }
    const std::string& sender() const { return send_; }
    const std::string& receiver() const { return recv_; }

private:
    std::string send_, recv_, error_;
    bool ok_ = false;
};

TEST(NetInputMulticast, TwoGroupsOnARealInterfaceAndNoOthers)
{
    if (geteuid() != 0 || !testutil::HaveTool("ip"))
        GTEST_SKIP() << "network namespaces need root and iproute2; multicast reception not tested here";
    Namespaces ns;
    if (!ns.ok())
        GTEST_SKIP() << "network namespaces cannot be made here (" << ns.error() << ")";

    RecordingConsumer consumer;
    IP_RegisterCallback(&consumer, false);
    const int port = 23456;
    int other = -1;
    bool started = false;
    LogMark mark;
    // The module is started inside the receiving namespace, so its sockets stay there after this
    // short-lived thread ends. The result is carried out in started and asserted outside.
    ASSERT_TRUE(Namespaces::RunIn(ns.receiver(), [&] {
        IpModuleParams p;
        p.mode = IpModeMulticast;
        p.port = port;
        sstrcpy(p.multicastIP, "239.77.0.1");
        sstrcpy(p.secondIP, "239.77.0.2");
        started = IP_Start(p);
        // another receiver on the same port joins a third group: the module must not see it
        other = socket(AF_INET, SOCK_DGRAM, 0);
        // Needed to bind a port that the module's socket already holds.
        int one = 1;
        setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ip_mreq m{};
        inet_pton(AF_INET, "239.77.0.3", &m.imr_multiaddr);
        // Names the interface by its address, so the join lands on the receiving veth end without
        // needing a route.
        inet_pton(AF_INET, "10.213.7.2", &m.imr_interface);
        // On Linux a socket bound to the wildcard address can by default receive groups that
        // another socket on the host joined. This join therefore lets the third group into the
        // namespace and makes the test meaningful.
        setsockopt(other, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }));
    ASSERT_TRUE(started);
    EXPECT_EQ(IP_ErrorState(), 0u);
    EXPECT_TRUE(mark.Has("IP 0.0.0.0 added to multicast IP (239.77.0.1)")) << mark.Since();
    EXPECT_TRUE(mark.Has("SAME IP 0.0.0.0 connected to multicast IP (239.77.0.2)")) << mark.Since();

    std::vector<streamsender::Bytes> expected;
    ASSERT_TRUE(Namespaces::RunIn(ns.sender(), [&] {
        // The three names differ only in their last character, index 9, which is what picks the
        // stream id below.
        for (const char* group : {"239.77.0.1", "239.77.0.3", "239.77.0.2"}) {
            SenderOptions o;
            o.transport = streamsender::Transport::Multicast;
            o.address = group;
            o.port = port;
            o.multicastIf = "10.213.7.1";
            o.allowRemote = true;  // inside the test's own namespace
            o.keepSent = true;
            o.frameBytes = 6000;
            // Paces the sending: 20 frames of 6000 bytes are 960 kbit, about 19 ms per group at
            // this rate.
            o.rateKbps = 50000;
            // the first two groups carry one stream (two flows of one source); the third another
            o.streamId = group[9] == '3' ? 3 : 1;
            CStreamSender sender(o);
            std::string error;
            ASSERT_TRUE(sender.Open(&error)) << error;
            for (int f = 0; f < 20; f++)
                sender.SendFrame();
            // Copied now because the sender and its list end with this pass of the loop. Only the
            // joined groups count, in sending order.
            if (strcmp(group, "239.77.0.3") != 0)
                expected.insert(expected.end(), sender.sent().begin(), sender.sent().end());
        }
    }));
    ASSERT_TRUE(consumer.WaitPackets(expected.size()));
    // the third group's packets would come between the two others; wait for stragglers a little
    usleep(200000);
    std::vector<Received> got = consumer.Packets();
    // Comes before the loop, which indexes both lists; a single packet leaked from the third group
    // already fails here.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i].packet, expected[i]) << i;
    in_addr src;
    inet_pton(AF_INET, "10.213.7.1", &src);
    EXPECT_EQ(got[0].source.addr, src.s_addr);

    // A fresh mark, so that only lines logged by the stop can match.
    LogMark stop;
    StopAndForgetSources();
    EXPECT_TRUE(stop.Has("disconnected from multicast IP (239.77.0.1)")) << stop.Since();
    EXPECT_TRUE(stop.Has("disconnected from multicast IP (239.77.0.2)"));
    // The consumer is a local object, so it is unregistered after the module has stopped and
    // before it goes out of scope.
    IP_RegisterCallback(nullptr, false);
    close(other);
}

}  // namespace
