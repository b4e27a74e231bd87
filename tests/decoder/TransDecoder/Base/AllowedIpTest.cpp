// Local addresses the profile allows, on interfaces made for the test in a network namespace of its own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "Common/SysNet.h"
#include "TransDecoder/Base/AllowedIp.h"
#include "support/TestUtil.h"

namespace {

// Runs each profile case in a forked child that has its own network namespace, and compares in the
// parent what the child reports through a pipe. The fork keeps the namespace change out of the
// test process. The child's first line gives the system's order of the two addresses and every
// case adds one line, so the result of case i is on line i + 1. Exit codes 77 and 78 say that the
// namespace or its interfaces could not be made, and the parent then skips the test.
struct Case {
    const char* key;  // null: no key
    const char* value;
    const char* allowed;  // E: eth1 (10.1.0.5), W: wan7 (10.2.0.5)
};

// vnic0 and virbr1 are never listed, whatever the profile says.
const Case kCases[] = {
    {nullptr, nullptr, "EW"},
    {"IpSkip", "10.1.", "W"},
    {"IpSkip", "9.9.9.9,10.2.0", "E"},
    {"IpSkip", ";;::,", "EW"},  // empty tokens exclude nothing
    {"IpSkip", "10.", ""},
    {"IpSkip3", "10.1.0.5", "W"},
    {"IpSkip0", "", "EW"},
    {"intskip", "none;wan", "E"},
    {"intskip", "xx:th1", "W"},
    {"intskip4", "th1", "W"},
    {"intskip0", "", "EW"},  // an empty record would otherwise match every name
};

const char* kSetup =
    "ip link set lo up && "
    "ip link add eth1 type veth peer name wan7 && "
    "ip addr add 10.1.0.5/24 brd + dev eth1 && ip addr add 10.2.0.5/24 brd + dev wan7 && "
    "ip link set eth1 up && ip link set wan7 up && "
    "ip link add vnic0 type veth peer name virbr1 && "
    "ip addr add 10.3.0.5/24 brd + dev vnic0 && ip addr add 10.4.0.5/24 brd + dev virbr1 && "
    "ip link set vnic0 up && ip link set virbr1 up";

// Runs in a child inside its own network namespace; prints one line per case.
[[noreturn]] void RunCases(const std::string& dir, int fd)
{
    if (unshare(CLONE_NEWNET) != 0)
        _exit(77);
    // The parentheses make the redirection cover the whole chain of commands. As they are joined
    // by &&, one failing step makes the result non-zero.
    if (system((std::string("(") + kSetup + ") >/dev/null 2>&1").c_str()) != 0)
        _exit(78);
    FILE* out = fdopen(fd, "w");
    char ip[16], name[16];
    for (int k = 0; GetStdIntIPbyNo(k, ip, name); ++k)  // the system's order of the two
        fprintf(out, "%s ", ip);
    fprintf(out, "\n");
    int i = 0;
    for (const Case& c : kCases) {
        // Every case gets a profile file of its own, so keys set by an earlier case cannot reach a
        // later one.
        std::string path = dir + "/p" + std::to_string(i++) + ".xml";
        XmlProfile prof(path.c_str(), "S", false);
        CProfSect sect("S", &prof);
        if (c.key)
            sect.SetStr(c.key, c.value);
        char a[16], b[16], none[16];
        bool okA = GetAllowedIntIP(0, a, &sect);
        bool okB = GetAllowedIntIP(1, b, &sect);
        // Only two addresses can ever be allowed, so the third index has to fail in every case.
        bool okC = GetAllowedIntIP(2, none, &sect);
        fprintf(out, "%s %s %d %d %d %s\n", a, b, okA, okB, okC, none);
    }
    // _exit does not flush stdio buffers; without this fclose the buffered lines would never reach
    // the parent.
    fclose(out);
    _exit(0);
}

TEST(AllowedIp, ProfileExclusions)
{
    if (!testutil::HaveTool("ip"))
        GTEST_SKIP() << "needs ip (iproute2)";
    testutil::TempDir dir;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        RunCases(dir.path(), p[1]);
    }
    // The parent has to give up its own write end, or the read loop below would never see end of
    // file.
    close(p[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    // Read to the end before waitpid: a child blocked on a full pipe could not exit.
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78)
        GTEST_SKIP() << "cannot make a network namespace with veth interfaces here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    ASSERT_EQ(lines.size(), std::size(kCases) + 1) << text;
    std::string order = lines[0];
    ASSERT_TRUE(order == "10.1.0.5 10.2.0.5 " || order == "10.2.0.5 10.1.0.5 ") << order;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        std::vector<std::string> allowed;  // in the system's order
        // Both addresses are 8 characters long and each is followed by a space, so they start at 0
        // and 9.
        for (std::string ip : {order.substr(0, 8), order.substr(9, 8)})
            if (strchr(c.allowed, ip == "10.1.0.5" ? 'E' : 'W'))
                allowed.push_back(ip);
        allowed.resize(2, "N/A");
        std::string want = allowed[0] + " " + allowed[1] + " " + (allowed[0] != "N/A" ? "1" : "0") + " " +
                           (allowed[1] != "N/A" ? "1" : "0") + " 0 N/A";
        EXPECT_EQ(lines[i + 1], want) << (c.key ? c.key : "(no key)") << " = " << (c.value ? c.value : "");
    }
}

}  // namespace
