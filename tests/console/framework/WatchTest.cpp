// Watches against the test service: what one pass asks and posts, failures, dropped ticks, the
// quit during a pass, and each kind of watch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "framework/RlmxWatch.h"
#include "framework/StatusCommands.h"
#include "framework/Watch.h"
#include "ServiceStates.h"
#include "Settings.h"
#include "WatchSupport.h"
#include "support/WxEnv.h"

namespace {

using testutil::EventSink;
using testutil::ServiceAsConsole;

// The watches' timers and event queues need the widget library's base (one for the program).
auto* const g_wx = ::testing::AddGlobalTestEnvironment(new testutil::WxBaseEnv);

// A watch of the test's: quit when the test ends (the watch then frees itself).
template <class W>
struct Quitting {
    template <class... A>
    explicit Quitting(A&&... args) : w(new W(std::forward<A>(args)...))
    {
    }
    ~Quitting() { w->quit(); }
    W* operator->() { return w; }
    W* w;
};

// One pass: the signal is taken once the watch's thread waits for it.
void Kick(BaseWatch* w)
{
    ASSERT_TRUE(testutil::Eventually([w] { return w->signal(); }));
}

testsvc::Options Seeded(const std::string& seed)
{
    testsvc::Options o;
    o.seed = seed;
    return o;
}

TEST(ConsoleWatch, EncWatchAnswersInCommandOrder)
{
    ServiceAsConsole s(Seeded("numtext=12abc\nletters=abc\nempty=\n"));
    ASSERT_TRUE(s.ok);
    EventSink sink;
    Quitting<EncWatch> w;
    EncCmdList& list = w->commands();
    list.add("get::inputsignal", "N/A");
    list.add("get::numtext", 0);
    list.add("get::letters", 5);
    EncCmdItem fixed("get::fixed", "kept");
    fixed.is_static = true;
    list.add(fixed);
    EncCmdItem empty("get::empty", "");
    empty.accept_empty = true;
    list.add(empty);
    w->setReceiver(&sink, sink.id(), sink.type());
    w->setVerbose(true);
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(1));
    EncResultList* a = sink.answers(0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), 5);
    EXPECT_EQ((*a)[0].cmd, "");
    EXPECT_EQ((*a)[0].sval, "1920x1080p50");
    EXPECT_EQ((*a)[0].type_code, 0);
    EXPECT_EQ((*a)[1].type_code, 1);
    EXPECT_EQ((*a)[1].ival, 12);
    EXPECT_EQ((*a)[1].sval, "12abc");
    EXPECT_EQ((*a)[2].ival, 0);
    EXPECT_EQ((*a)[3].cmd, "get::fixed");  // fixed: copied, never asked
    EXPECT_EQ((*a)[3].sval, "kept");
    EXPECT_EQ((*a)[4].sval, "");
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{"get::inputsignal", "get::numtext", "get::letters", "get::empty"}));
}

TEST(ConsoleWatch, FailedCommandsEndOrEmptyThePass)
{
    ServiceAsConsole s;
    ASSERT_TRUE(s.ok);
    EventSink sink;
    Quitting<EncWatch> w;
    w->commands().add("get::inputsignal", "");
    w->commands().add("get::iframe", 0);
    w->commands().add("get::bitrate", "");
    w->setReceiver(&sink, sink.id(), sink.type());

    // No answer to the second command: nothing of the pass is posted, the third is not asked.
    ASSERT_TRUE(s.Fault("close:0:1:get::iframe"));
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.at(0).getWXO(), nullptr);
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{"get::inputsignal", "get::iframe"}));

    // An empty answer fails a command that does not accept one.
    ASSERT_TRUE(s.Fault("empty:0:1:get::inputsignal"));
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(2));
    EXPECT_EQ(sink.at(1).getWXO(), nullptr);

    // Without abort-on-error a service that is down gives one empty answer per command.
    s.svc.Stop();
    w->setAbortOnError(false);
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(3));
    EncResultList* a = sink.answers(2);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*a)[i].sval, "") << i;
    EXPECT_EQ((*a)[1].ival, 0);
}

// The service's answer comes late: a pass lasts that long at least.
constexpr int kSlowAnswerMs = 1500;

// A watch asking the bitrate of a service whose first answer comes late.
void SlowFirstAnswer(ServiceAsConsole& s, EventSink& sink, EncWatch* w)
{
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.Fault("delay:" + std::to_string(kSlowAnswerMs) + ":1"));
    w->commands().add("get::bitrate", "");
    w->setReceiver(&sink, sink.id(), sink.type());
}

TEST(ConsoleWatch, TicksDuringAPassAreDropped)
{
    ServiceAsConsole s;
    EventSink sink;
    Quitting<EncWatch> w;
    ASSERT_NO_FATAL_FAILURE(SlowFirstAnswer(s, sink, w.w));
    Kick(w.w);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(w->signal());
    ASSERT_TRUE(sink.WaitFor(1));
    sink.Drain(300);
    EXPECT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(s.Commands().size(), 1u);
    EXPECT_EQ(w->passes(), 1);
}

TEST(ConsoleWatch, AReadAskedDuringAPassFollowsIt)
{
    // A page reads again after its own write: a pass that began before the write cannot stand
    // for that read, so one more follows it (and only one, however often it is asked).
    ServiceAsConsole s;
    EventSink sink;
    Quitting<EncWatch> w;
    ASSERT_NO_FATAL_FAILURE(SlowFirstAnswer(s, sink, w.w));
    w->setInterval(0);
    Kick(w.w);
    ASSERT_TRUE(testutil::Eventually([&] { return !s.Commands().empty(); }));
    getEncParam3("set::bitrate::9000", nullptr, 64, ENCCMD_QUIET);
    EXPECT_TRUE(w->refresh());
    ASSERT_TRUE(sink.WaitFor(2));
    sink.Drain(300);
    ASSERT_EQ(sink.got.size(), 2u);
    EncResultList* last = sink.answers(1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ((*last)[0].sval, "9000");
    EXPECT_EQ(w->passes(), 2);
}

TEST(ConsoleWatch, AFirstSignalIsKeptUntilTheThreadWaits)
{
    // A page shown right after it was built signals its new watches at once: their threads may
    // not be waiting yet, and the pass must come all the same.
    ServiceAsConsole s;
    ASSERT_TRUE(s.ok);
    EventSink sink;
    for (int i = 0; i < 20; ++i) {
        Quitting<EncWatch> w;
        w->commands().add("get::bitrate", "");
        w->setReceiver(&sink, sink.id(), sink.type());
        EXPECT_TRUE(w->signal()) << i;
        ASSERT_TRUE(sink.WaitFor(size_t(i) + 1)) << i;
    }
}

TEST(ConsoleWatch, NothingIsPostedAfterQuit)
{
    ServiceAsConsole s;
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.Fault("delay:" + std::to_string(kSlowAnswerMs) + ":1"));
    EventSink sink;
    const int before = PageData::live();
    const int watches = BaseWatch::live();
    auto* w = new EncWatch;
    w->commands().add("get::bitrate", "");
    w->setReceiver(&sink, sink.id(), sink.type());
    Kick(w);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    w->quit();  // (most likely) during the pass: the watch ends it and frees itself
    // The watch frees itself once its pass has ended.
    EXPECT_TRUE(testutil::Eventually([&] { return BaseWatch::live() == watches; }));
    sink.Drain(100);
    EXPECT_TRUE(sink.got.empty());
    EXPECT_EQ(PageData::live(), before);

    // A watch that was never signalled ends at once.
    auto* idle = new PreviewWatch;
    idle->setReceiver(&sink, sink.id(), sink.type());
    idle->quit();
    EXPECT_TRUE(testutil::Eventually([&] { return BaseWatch::live() == watches; }));
    sink.Drain(100);
    EXPECT_TRUE(sink.got.empty());
}

// The console waits at its end for passes still running: a quit watch counts until its pass
// has ended, and the wait gives up after its limit while one is held.
TEST(ConsoleWatch, TheEndWaitsForAPassStillRunning)
{
    ASSERT_TRUE(BaseWatch::waitAllEnded(10000));  // the earlier tests' watches have gone
    std::atomic<bool> inPass{false}, release{false};
    auto* w = new SourceWatch([&] {
        inPass = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Kick(w);
    ASSERT_TRUE(testutil::Eventually([&] { return inPass.load(); }));
    w->quit();
    EXPECT_EQ(BaseWatch::live(), 1);
    EXPECT_FALSE(BaseWatch::waitAllEnded(50));
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    EXPECT_TRUE(BaseWatch::waitAllEnded(10000));
    EXPECT_EQ(BaseWatch::live(), 0);
    late.join();
}

TEST(ConsoleWatch, StatusWatchAsksItsTableInRowOrder)
{
    // Every answer but the last must hold something.
    ServiceAsConsole s(Seeded("INFO::D0=10.0.0.2\nINFO::D1=10.0.0.3\nINFO::N0=10.0.0.4\nINFO::N1=10.0.0.5\n"));
    ASSERT_TRUE(s.ok);
    EventSink sink;
    Quitting<EncInfoWatch> w;
    w->setReceiver(&sink, sink.id(), sink.type());
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(1));
    const std::vector<std::string> asked = s.Commands();
    ASSERT_EQ(asked.size(), size_t(kStatusCommands));
    for (int i = 0; i < kStatusCommands; ++i)
        EXPECT_EQ(asked[size_t(i)], _cmd_type_a_list[i].cmd) << i;
    EXPECT_EQ(asked[5], "abn_status");
    EXPECT_EQ(asked[6], "sdi_error");
    EncResultList* a = sink.answers(0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), kStatusCommands);
    EXPECT_EQ((*a)[-1].sval, "");  // "get::Meta_Network1" answers empty and the pass counts
    EXPECT_EQ((*a)[17].ival, 1400);
}

TEST(ConsoleWatch, PreviewFollowsTheFormatSwitch)
{
    ServiceAsConsole s;
    ASSERT_TRUE(s.ok);
    EventSink sink;
    Quitting<PreviewWatch> w;
    w->setReceiver(&sink, sink.id(), sink.type());
    const bool old = isBMP;
    isBMP = true;
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(1));
    isBMP = false;
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(2));
    isBMP = old;
    const auto* bmp = static_cast<const unsigned char*>(sink.at(0).getData());
    const auto* jpg = static_cast<const unsigned char*>(sink.at(1).getData());
    ASSERT_GT(sink.at(0).getDataSize(), 512 * 288);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    ASSERT_GT(sink.at(1).getDataSize(), 2);
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{"getbmp", "getjpg"}));

    s.svc.Stop();
    Kick(w.w);
    ASSERT_TRUE(sink.WaitFor(3));
    EXPECT_EQ(sink.at(2).getDataSize(), -1);
}

TEST(ConsoleWatch, RlmxStatisticsPerInterface)
{
    const RLMXStat example = RLMXWatch::parseStat("a=1; b = 2 ;;c");
    ASSERT_EQ(example.items.size(), 2u);
    EXPECT_EQ(example.items[0].key, "b");
    EXPECT_EQ(example.items[0].value, "2");
    EXPECT_EQ(example.items[1].key, "a");
    EXPECT_EQ(example.get("a"), "1");
    EXPECT_EQ(example.get("c"), "");
    EXPECT_EQ(RLMXWatch::parseStat("k=v=w").get("k"), "v");

    for (int interfaces : {2, 100}) {
        testsvc::Options o;
        o.interfaces = interfaces;
        ServiceAsConsole s(o);
        ASSERT_TRUE(s.ok);
        EventSink sink;
        Quitting<RLMXWatch> w;
        w->setReceiver(&sink, sink.id(), sink.type());
        Kick(w.w);
        ASSERT_TRUE(sink.WaitFor(1, 30000));
        auto* list = dynamic_cast<RLMXStatList*>(sink.at(0).getWXO());
        ASSERT_NE(list, nullptr);
        const size_t shown = size_t(std::min(interfaces, RLMXWatch::kMaxInterfaces));
        ASSERT_EQ(list->items.size(), shown);
        EXPECT_EQ(list->items[1].get("name"), "if1");
        EXPECT_EQ(list->items[1].items.front().key, "lost");  // reverse order of the reply
        EXPECT_EQ(s.Commands().size(), shown + 1);
    }
}

TEST(ConsoleWatch, ComputerServicesAndCatalogue)
{
    EventSink sink;
    {
        Quitting<CPUWatch> cpu;
        cpu->setReceiver(&sink, sink.id(), sink.type());
        Kick(cpu.w);
        ASSERT_TRUE(sink.WaitFor(1));
    }
    EncResultList* a = sink.answers(0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), 3);
    EXPECT_EQ((*a)[0].cmd, "cpu");
    EXPECT_FALSE((*a)[0].sval.empty());
    EXPECT_EQ((*a)[1].cmd, "cpustat");
    EXPECT_NE((*a)[1].sval.find('%'), std::string::npos);
    EXPECT_EQ((*a)[2].cmd, "mem");
    EXPECT_EQ((*a)[2].sval.rfind("used:", 0), 0u);

    const int s3 = S3, s5 = S5;
    S3 = 4;
    S5 = 1;
    {
        Quitting<WSSWatch> wss;
        wss->setReceiver(&sink, sink.id(), sink.type());
        Kick(wss.w);
        ASSERT_TRUE(sink.WaitFor(2));
    }
    S3 = s3;
    S5 = s5;
    a = sink.answers(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((*a)[0].cmd, "s3");
    EXPECT_EQ((*a)[0].ival, 4);
    EXPECT_EQ((*a)[1].ival, 1);

    std::atomic<int> refreshed{0};
    {
        Quitting<SourceWatch> source([&] { ++refreshed; });
        source->setReceiver(&sink, sink.id(), sink.type());
        Kick(source.w);
        ASSERT_TRUE(sink.WaitFor(3));
        Kick(source.w);
        ASSERT_TRUE(sink.WaitFor(4));
    }
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(sink.at(3).getWXO(), nullptr);
}

TEST(ConsoleWatch, ExplodeTrimsAndSkips)
{
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        bool skip;
        V parts;
    } cases[] = {
        {"a; b ;;\tc\n;", true, V{"a", "b", "c"}},
        {"a; b ;;\tc\n;", false, V{"a", "b", "", "c"}},
        {" ; ", false, V{"", ""}},
        {"", false, V{}},
        {";", false, V{""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str_explode(c.text, ';', c.skip), c.parts) << c.text;
    EXPECT_EQ(RLMXWatch::_str_explode(" a ;b;", ';'), (V{" a ", "b"}));
}

}  // namespace
