/*
 * Checks in which order the module registry gives its members their turns, from creation to
 * destruction. Objects register themselves when constructed and leave when destroyed; services and
 * ordinary modules are kept apart, each sorted by an order key. A recording module notes each turn
 * in a shared list, which the tests compare with the full expected sequence. The counts are exact,
 * so a test would fail if any other module were registered in the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Modules.h"

namespace {

// Shared by all recorders, because the order between objects is what is tested.
std::vector<std::string> calls;

// Records every turn it gets as "name:call".
class Recorder : public Modules::CModule {
public:
    // The base class is built before name_ is set, so the name can be asked for only after
    // construction.
    Recorder(const char* name, bool service, int order, bool failCreate = false)
        : CModule(service, order), name_(name), failCreate_(failCreate)
    {
    }
    const char* ModuleName() override { return name_; }
    // A negative result marks a failed create; the turn is recorded either way.
    int ModuleCreate(CProfSect*, CCmdLine*) override { return Note("create", failCreate_ ? -1 : 0); }
    int ModuleInit() override { return Note("init", 0); }
    int ModuleStart() override { return Note("start", 0); }
    void ModuleBackground() override { Note("background", 0); }
    void ModuleRestart() override { Note("restart", 0); }
    void ModuleStopEvent() override { Note("stopevent", 0); }
    void ModuleStopWait() override { Note("stopwait", 0); }
    void ModuleClose() override { Note("close", 0); }
    void ModuleDestroy() override { Note("destroy", 0); }

private:
    // Records the turn, then returns the result its caller should report.
    int Note(const char* call, int result)
    {
        calls.push_back(std::string(name_) + ":" + call);
        return result;
    }
    const char* name_;
    bool failCreate_;
};

// The swap leaves the shared list empty, so each comparison sees only the turns since the last
// one.
std::vector<std::string> Take()
{
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}

// Constructed against their order keys: the lists follow the keys, equal keys keep construction order.
class ModulesTest : public testing::Test {
protected:
    // Members are constructed in the order written here, which deliberately differs from the order
    // of the keys. Extra and Extra2 share a key to show that ties keep construction order, and
    // CalMAN is set to fail its create.
    Recorder timer{"SystemTimer", true, Modules::kOrderSystemTimer};
    Recorder http{"HttpListener", false, Modules::kOrderHttpListener};
    Recorder cpu{"CpuControl", true, Modules::kOrderCpuControl};
    Recorder cal{"CalMAN", false, Modules::kOrderCalMAN, true};
    Recorder extra{"Extra", false, Modules::kOrderLast};
    Recorder preview{"Preview", false, Modules::kOrderPreview};
    Recorder extra2{"Extra2", false, Modules::kOrderLast};
    void SetUp() override { calls.clear(); }
};

TEST_F(ModulesTest, TurnOrder)
{
    using V = std::vector<std::string>;
    // 9 calls (2 services x 3, 5 modules x 2 minus CalMAN's failed create) succeed: one failure, no stop.
    EXPECT_EQ(Modules::Init(nullptr, nullptr), 2 * 3 + 5 * 2 - 1);
    // Services go through create, init and start before the first ordinary module is created, so
    // modules can count on running services. Each step covers the whole list before the next
    // begins. CalMAN still gets its init after the failed create. The count is 6 for the services
    // plus 9 of the modules' 10 calls, 15.
    EXPECT_EQ(Take(), (V{"CpuControl:create", "SystemTimer:create", "CpuControl:init", "SystemTimer:init",
                         "CpuControl:start", "SystemTimer:start", "CalMAN:create", "Preview:create",
                         "HttpListener:create", "Extra:create", "Extra2:create", "CalMAN:init", "Preview:init",
                         "HttpListener:init", "Extra:init", "Extra2:init"}));
    // Starts only the ordinary modules, since Init has already started the services; the failed
    // one is included.
    EXPECT_EQ(Modules::Start(), 5);
    EXPECT_EQ(Take(), (V{"CalMAN:start", "Preview:start", "HttpListener:start", "Extra:start", "Extra2:start"}));
    Modules::BackgroundProcess();
    EXPECT_EQ(Take(), (V{"CpuControl:background", "SystemTimer:background", "CalMAN:background",
                         "Preview:background", "HttpListener:background", "Extra:background", "Extra2:background"}));
    Modules::Restart();
    EXPECT_EQ(Take(), (V{"CpuControl:restart", "SystemTimer:restart", "CalMAN:restart", "Preview:restart",
                         "HttpListener:restart", "Extra:restart", "Extra2:restart"}));
    Modules::Stop();  // never reaches the services
    // All modules are told to stop before the first one is waited for, so they can wind down at
    // the same time.
    EXPECT_EQ(Take(), (V{"CalMAN:stopevent", "Preview:stopevent", "HttpListener:stopevent", "Extra:stopevent",
                         "Extra2:stopevent", "CalMAN:stopwait", "Preview:stopwait", "HttpListener:stopwait",
                         "Extra:stopwait", "Extra2:stopwait"}));
    Modules::Close();
    // Ordinary modules are closed and destroyed while the services still run; only then do the
    // services get their own stop, close and destroy. Close doesn't send stop turns to ordinary
    // modules, so Stop has to come first if they need them.
    EXPECT_EQ(Take(),
              (V{"CalMAN:close", "Preview:close", "HttpListener:close", "Extra:close", "Extra2:close",
                 "CalMAN:destroy", "Preview:destroy", "HttpListener:destroy", "Extra:destroy", "Extra2:destroy",
                 "CpuControl:stopevent", "SystemTimer:stopevent", "CpuControl:stopwait", "SystemTimer:stopwait",
                 "CpuControl:close", "SystemTimer:close", "CpuControl:destroy", "SystemTimer:destroy"}));
}

TEST_F(ModulesTest, LogLines)
{
    testing::internal::CaptureStdout();
    Modules::Init(nullptr, nullptr);
    Modules::BackgroundProcess();
    Modules::Close();
    std::string out = testing::internal::GetCapturedStdout();
    // A selection of the lines, in the order they must appear; others may stand between them.
    const char* expected[] = {
        " MODL: Exec ModuleCreate(pSect, pLine) for CpuControl\n",
        " MODL: Exec ModuleInit() for SystemTimer\n",
        " MODL: Exec ModuleStart() for SystemTimer\n",
        " MODL: Exec ModuleCreate(pSect, pLine) for CalMAN\n",
        " MODL: Exec ModuleInit() for Extra2\n",
        ">",  // notice marker
        " MODL: Close Modules\n",
        " MODL: Exec ModuleClose() for CalMAN\n",
        " MODL: Exec ModuleDestroy() for Extra2\n",
        " MODL: Exec ModuleStopEvent() for CpuControl\n",
        " MODL: Exec ModuleStopWait() for SystemTimer\n",
        " MODL: Exec ModuleClose() for CpuControl\n",
        " MODL: Exec ModuleDestroy() for SystemTimer\n",
        " MODL: Modules Closed\n",
    };
    size_t at = 0;
    for (const char* e : expected) {
        size_t f = out.find(e, at);
        ASSERT_NE(f, std::string::npos) << "missing or out of order: " << e << "\n" << out;
        // The next search starts at the line just found, so an entry that appears only earlier in
        // the output counts as missing.
        at = f;
    }
    EXPECT_EQ(out.find("ModuleBackground"), std::string::npos);  // background turns are silent
    EXPECT_EQ(out.find("ModuleStart() for CalMAN"), std::string::npos);  // modules start in Start()
}

TEST(ModulesBase, DefaultsAndUnregisterOnDestruction)
{
    calls.clear();
    {
        // The block ends this object's life before the final Init. It is an ordinary module with
        // the default order and no overrides.
        Modules::CModule plain(false);
        EXPECT_STREQ(plain.ModuleName(), "N/A");
        testing::internal::CaptureStdout();
        EXPECT_EQ(Modules::Init(nullptr, nullptr), 2);  // its create and init, base results 0
        EXPECT_EQ(Modules::Start(), 1);
        std::string out = testing::internal::GetCapturedStdout();
        // Even a module that overrides nothing is logged, under the base class's name.
        EXPECT_NE(out.find("Exec ModuleInit() for N/A"), std::string::npos);
    }
    {
        // Registered as a service and destroyed at once, which checks the other list as well.
        Recorder gone("Gone", true, 1);
    }
    EXPECT_EQ(Modules::Init(nullptr, nullptr), 0);  // both left their lists when destroyed
    // The recorder was gone before Init ran, so not one turn was recorded, and its destruction
    // doesn't count as one.
    EXPECT_TRUE(calls.empty());
}

}  // namespace
