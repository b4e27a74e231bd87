#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/Profile.h"
#include "support/TestUtil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

const char kSection[] = REG_NAME;

std::string Get(CProfSect& s, const char* key, const char* def = "<default>")
{
    char buf[128];
    return s.GetStr(key, buf, def);
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

mode_t Mode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Runs fn in a child process as an unprivileged user (nobody when the tests run as root);
// returns the child's exit status.
int RunUnprivileged(const std::function<int()>& fn)
{
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
        _exit(fn());
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class ProfileFile : public testing::Test {
protected:
    std::string Path() const { return dir.file("decoder.xml"); }
    std::string Bak() const { return Path() + ".bak"; }
    // An intact profile file holding the given keys.
    void WriteProfile(const std::string& path, const std::vector<std::pair<const char*, const char*>>& keys)
    {
        XML doc;
        for (auto& [k, v] : keys)
            doc.XMLSetValue(kSection, k, v);
        ASSERT_EQ(doc.Save(path.c_str()), 1);
    }
    TempDir dir;
};

// ---- typed reads ----

TEST_F(ProfileFile, TypedReadsTakeWhollyNumericValues)
{
    XmlProfile p(Path().c_str(), kSection, false);
    CProfSect s(kSection, &p);
    struct IntCase {
        const char* stored;  // null: key missing
        int expect;
    } ints[] = {
        {"0x10", 16}, {"010", 8},       {"-5", -5},        {"12abc", -7},      {"", -7},        {nullptr, -7},
        {"7 ", -7},   {"0xFFFFFFFF", -1}, {"99999999999", -7}, {"123456789012345678901234567890123", -7},
    };
    for (const IntCase& c : ints) {
        s.SetStr("K", c.stored);
        EXPECT_EQ(s.GetInt("K", -7), c.expect) << (c.stored ? c.stored : "missing");
    }
    struct DoubleCase {
        const char* stored;
        double expect;
    } doubles[] = {{"1.5", 1.5}, {"1.5x", -2.5}, {"", -2.5}, {"inf", -2.5}, {"-0.25", -0.25}};
    for (const DoubleCase& c : doubles) {
        s.SetStr("D", c.stored);
        EXPECT_EQ(s.GetDouble("D", -2.5), c.expect) << c.stored;
    }
    EXPECT_TRUE(s.SetInt("I", -42));
    EXPECT_EQ(Get(s, "I"), "-42");
    EXPECT_EQ(Get(s, "none", "dflt"), "dflt");
    char small[4];
    s.SetStr("Long", "abcdefgh");
    EXPECT_STREQ(s.GetStr("Long", small, "", sizeof small), "abc");
    EXPECT_TRUE(s.IsExist("Long"));
    EXPECT_FALSE(s.IsExist("none"));
}

// Every operation cleans the key the same way, so a key written in any form is found again.
TEST_F(ProfileFile, KeysAreCleanedOnEveryOperation)
{
    XmlProfile p(Path().c_str(), kSection, false);
    CProfSect s(kSection, &p);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.SetStr("My Key", "1"));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(log, "Forbidden symbol in XML key name - ' ' key name My Key"), 1) << log;
    EXPECT_EQ(Get(s, "My_Key"), "1");
    EXPECT_EQ(Get(s, "My Key"), "1");
    EXPECT_EQ(Get(s, "My<Key"), "1");

    const std::string longKey(70, 'k');
    EXPECT_TRUE(s.SetStr(longKey.c_str(), "2"));
    EXPECT_EQ(Get(s, std::string(63, 'k').c_str()), "2");
    EXPECT_EQ(Get(s, longKey.c_str()), "2");

    EXPECT_FALSE(s.SetStr("", "x"));  // no attribute without a name
    p.Close(true);
    XML saved(Path().c_str());
    EXPECT_TRUE(saved.IntegrityTest());
    EXPECT_EQ(saved.XMLGetValue(kSection, std::string(63, 'k').c_str(), nullptr, 0), 1);
    EXPECT_EQ(saved.XMLGetValue(kSection, "My_Key", nullptr, 0), 1);
}

// ---- file and backup ----

TEST_F(ProfileFile, WritesSaveTheFileAndCloseRefreshesTheBackup)
{
    WriteProfile(Path(), {{"A", "1"}});
    {
        XmlProfile p(Path().c_str(), kSection, false);
        CProfSect s(kSection, &p);
        const std::string bak = ReadFile(Bak());  // refreshed at open
        EXPECT_NE(bak.find("A=\"1\""), std::string::npos);
        EXPECT_TRUE(s.SetStr("B", "two"));
        EXPECT_NE(ReadFile(Path()).find("B=\"two\""), std::string::npos);  // stored at once
        EXPECT_EQ(ReadFile(Bak()), bak);                                    // the backup is left alone
        EXPECT_TRUE(s.SetStr("A", nullptr));                                 // a null value removes the key
        EXPECT_EQ(Get(s, "A"), "<default>");
    }
    EXPECT_NE(ReadFile(Bak()).find("B=\"two\""), std::string::npos);  // close refreshed it
    EXPECT_EQ(Mode(Path()), 0600u);
    EXPECT_EQ(Mode(Bak()), 0600u);
}

// What stood at path when the store opened, now under a ".damaged-" name beside it ("" when none).
std::string KeptAside(const std::string& path)
{
    std::string found;
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1) + ".damaged-";
    if (DIR* d = opendir(path.substr(0, slash).c_str())) {
        while (dirent* e = readdir(d))
            if (strncmp(e->d_name, name.c_str(), name.size()) == 0)
                found = path.substr(0, slash + 1) + e->d_name;
        closedir(d);
    }
    return found;
}

struct DamageCase {
    const char* name;
    std::function<void(const std::string& path)> make;  // puts the damage at path
    bool keptAside;                                       // something worth keeping stood there
};

// A damaged, missing or empty file never overwrites an intact backup: the backup restores the file,
// what stood in its place is renamed aside, and the settings survive the close and the next start.
TEST_F(ProfileFile, IntactBackupRestoresTheFile)
{
    auto write = [](std::string text) { return [text](const std::string& path) { WriteFile(path, text); }; };
    const DamageCase cases[] = {
        {"damaged", write("<?xml version=\"1.0\"?><root><DA_4Z_OROZUZA A=\"9\">"), true},
        {"garbage", write("this is not xml at all, but long enough"), true},
        {"empty", write(""), false},
        {"zero-filled", write(std::string(27, '\0')), true},
        {"missing", [](const std::string&) {}, false},
        // Beyond what the engine reads: an intact profile followed by the padding of a far longer one.
        {"oversized", write("<?xml version=\"1.0\"?><root><DA_4Z_OROZUZA A=\"9\"/></root>" +
                            std::string(XML::kMaxText, ' ')), true},
        {"directory",
         [](const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             WriteFile(path + "/inside", "kept");
         },
         true},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        std::string path = d.file("decoder.xml");
        WriteProfile(path + ".bak", {{"A", "1"}, {"B", "from backup"}});
        const std::string bak = ReadFile(path + ".bak");
        c.make(path);
        const std::string before = ReadFile(path);
        testing::internal::CaptureStdout();
        {
            XmlProfile p(path.c_str(), kSection, false);
            std::string log = testing::internal::GetCapturedStdout();
            CProfSect s(kSection, &p);
            EXPECT_EQ(Count(log, "Restored from backup"), 1) << log;
            EXPECT_EQ(Count(log, "Restore from backup failed"), 0) << log;
            EXPECT_EQ(Get(s, "B"), "from backup");
            // (compared whole, not printed: the damage may be megabytes)
            EXPECT_TRUE(ReadFile(path) == bak) << "the file holds the backup";
            EXPECT_TRUE(ReadFile(path + ".bak") == bak) << "the backup is unchanged";
            const std::string aside = KeptAside(path);
            EXPECT_EQ(!aside.empty(), c.keptAside) << aside;
            const bool folder = c.name == std::string("directory");
            if (c.keptAside) {
                EXPECT_TRUE(ReadFile(folder ? aside + "/inside" : aside) == (folder ? "kept" : before))
                    << "what stood there is kept whole";
            }
        }
        XmlProfile again(path.c_str(), kSection, false);  // the next start
        CProfSect s(kSection, &again);
        EXPECT_EQ(Get(s, "B"), "from backup");
        EXPECT_NE(ReadFile(path + ".bak").find("from backup"), std::string::npos);
    }
}

// A restore that does not take is reported as such; the backup's settings are used from memory and
// the backup is never replaced by them. The file cannot be written: a file size limit of a few bytes.
TEST_F(ProfileFile, FailedRestoreIsReportedAndKeepsTheBackup)
{
    WriteProfile(Bak(), {{"B", "from backup"}});
    const std::string bak = ReadFile(Bak());
    WriteFile(Path(), "this is not xml at all, but long enough");
    int logPipe[2];  // the limit applies to every file the child writes, so its log goes through a pipe
    ASSERT_EQ(pipe(logPipe), 0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{16, 16};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0 || dup2(logPipe[1], 1) < 0)
            _exit(99);
        int fails = 0;
        {
            XmlProfile p(Path().c_str(), kSection, false);
            CProfSect s(kSection, &p);
            fails |= Get(s, "B") != "from backup" ? 1 : 0;
            fails |= s.SetStr("C", "3") ? 2 : 0;  // nothing can be stored
        }
        fflush(stdout);
        _exit(fails);
    }
    close(logPipe[1]);
    std::string log;
    char buf[4096];
    for (ssize_t n; (n = read(logPipe[0], buf, sizeof buf)) > 0;)
        log.append(buf, size_t(n));
    close(logPipe[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Count(log, "Restore from backup failed"), 1) << log;
    EXPECT_EQ(Count(log, "Restored from backup"), 0) << log;
    EXPECT_EQ(ReadFile(Bak()), bak);
    EXPECT_EQ(ReadFile(KeptAside(Path())), "this is not xml at all, but long enough");
}

// A first start makes a new profile with one notice, no error lines.
TEST_F(ProfileFile, FirstStartIsOneNotice)
{
    testing::internal::CaptureStdout();
    {
        XmlProfile p(Path().c_str(), kSection, false);
        CProfSect s(kSection, &p);
        EXPECT_TRUE(s.SetStr("A", "1"));
    }
    std::string lines = "\n" + testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(lines, "\n>"), 1) << lines;  // the marker of a notice
    EXPECT_EQ(Count(lines, "a new profile is created"), 1) << lines;
    EXPECT_EQ(Count(lines, "\n*"), 0) << lines;  // no error line
    EXPECT_NE(ReadFile(Bak()).find("A=\"1\""), std::string::npos);
}

// A folder that cannot be made is named with the cause, not only the missing file of each save.
TEST_F(ProfileFile, UnwritableHomeNamesTheCause)
{
    std::string home = dir.file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string path = home + "/Library/Application Support/decoder.xml";
    int status = RunUnprivileged([&] {
        testing::internal::CaptureStdout();
        bool stored;
        {
            XmlProfile p(path.c_str(), kSection, false);
            stored = CProfSect(kSection, &p).SetStr("A", "1");
        }
        std::string log = testing::internal::GetCapturedStdout();
        return (stored ? 1 : 0) |
               (log.find("Can't create folder " + home + "/Library for the profile: Permission denied") ==
                        std::string::npos
                    ? 2
                    : 0);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(ProfileFile, DamagedFileWithoutBackupIsUsedAsFarAsItParsed)
{
    WriteFile(Path(), "<?xml version=\"1.0\"?><root><DA_4Z_OROZUZA A=\"1\"/><broken>");
    testing::internal::CaptureStdout();
    XmlProfile p(Path().c_str(), kSection, false);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(log, "Corrupted XML, will rewritten"), 1) << log;
    CProfSect s(kSection, &p);
    EXPECT_EQ(Get(s, "A"), "<default>");  // the root was not closed: nothing of it parsed
    EXPECT_TRUE(s.SetStr("B", "2"));       // the next write replaces the damaged file
    XML now(Path().c_str());
    EXPECT_EQ(now.ParseStatus(), 0);
    EXPECT_TRUE(now.IntegrityTest());
}

// A write-protected profile is read, never written (as an unprivileged user: root may write anything).
// So is a damaged one that cannot be moved aside (its folder is write-protected).
TEST_F(ProfileFile, WriteProtectedProfileIsReadOnly)
{
    WriteProfile(Path(), {{"A", "from file"}});
    std::string damaged = dir.file("damaged.xml");
    WriteFile(damaged, "<?xml version=\"1.0\"?><root><DA_4Z_OROZUZA A=\"x\">");
    WriteProfile(damaged + ".bak", {{"A", "from backup"}});
    std::string stuck = dir.file("stuck.xml");
    WriteFile(stuck, "this is not xml at all, but long enough");
    WriteProfile(stuck + ".bak", {{"A", "from backup"}});
    for (const std::string& path : {Path(), damaged, damaged + ".bak", stuck + ".bak"})
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(stuck.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const std::string before = ReadFile(Path());
    const std::string beforeDamaged = ReadFile(damaged);

    int status = RunUnprivileged([&] {
        int fails = 0;
        {
            XmlProfile p(Path().c_str(), kSection, false);
            CProfSect s(kSection, &p);
            fails |= Get(s, "A") != "from file" ? 1 : 0;
            fails |= s.SetStr("A", "changed") ? 2 : 0;
            fails |= Get(s, "A") != "from file" ? 4 : 0;
            fails |= p.IsReadOnly() ? 0 : 8;
        }
        {
            XmlProfile d(damaged.c_str(), kSection, false);  // a damaged file is read from its backup
            CProfSect s(kSection, &d);
            fails |= Get(s, "A") != "from backup" ? 16 : 0;
        }
        XmlProfile k(stuck.c_str(), kSection, false);
        CProfSect s(kSection, &k);
        fails |= Get(s, "A") != "from backup" ? 32 : 0;
        fails |= s.SetStr("A", "changed") ? 64 : 0;
        return fails;
    });
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_EQ(ReadFile(damaged), beforeDamaged);
    EXPECT_EQ(ReadFile(stuck), "this is not xml at all, but long enough");
    EXPECT_EQ(KeptAside(stuck), "");
}

// A lost setting is reported, so that nobody answers "DONE" for it; the value stays in memory.
TEST_F(ProfileFile, FailedSaveIsReported)
{
    std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    std::string path = sub + "/decoder.xml";
    XmlProfile p(path.c_str(), kSection, false);
    CProfSect s(kSection, &p);
    EXPECT_TRUE(s.SetStr("A", "1"));
    ASSERT_EQ(system(("rm -rf '" + sub + "'").c_str()), 0);
    EXPECT_FALSE(s.SetStr("B", "2"));
    EXPECT_EQ(Get(s, "B"), "2");
}

TEST_F(ProfileFile, SavedProfileIsWellFormedForXmllint)
{
    if (!testutil::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    {
        XmlProfile p(Path().c_str(), kSection, true);
        CProfSect s(kSection, &p);
        s.SetStr("LiveIp", "relay.example");
        s.SetStr("Odd", "<\"quoted\" & 'single'>");
        s.SetStr("Ref", "&#65;&#x42;");
        s.SetStr("Empty", "");
        s.SetInt("ResW", 1920);
        s.SetStr("with space", "x");
    }
    for (const std::string& path : {Path(), Bak()}) {
        std::string file = ReadFile(path);
        WriteFile(dir.file("stripped.xml"), file.substr(0, file.find('\0')));
        int status = -1;
        std::string out = testutil::RunTool("xmllint --noout '" + dir.file("stripped.xml") + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out << file;
    }
    XmlProfile again(Path().c_str(), kSection, false);
    CProfSect s(kSection, &again);
    EXPECT_EQ(Get(s, "Odd"), "<\"quoted\" & 'single'>");
    EXPECT_EQ(Get(s, "Ref"), "AB");
}

// Killed at any moment of a burst of writes, the profile on disk is always whole.
TEST_F(ProfileFile, KillDuringWritesLeavesALoadableProfile)
{
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            XmlProfile p(Path().c_str(), kSection, false);
            CProfSect s(kSection, &p);
            s.SetInt("Key0", 0);
            (void)!write(ready[1], "r", 1);
            for (int i = 1; i < 100000; ++i)  // bounded: the parent kills it long before
                s.SetInt(("Key" + std::to_string(i % 40)).c_str(), i);
            _exit(0);
        }
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
        usleep(useconds_t(1000 + round * 1500));  // an arbitrary moment of the burst
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        XML doc(Path().c_str());
        ASSERT_EQ(doc.ParseStatus(), 0) << "round " << round;
        ASSERT_TRUE(doc.IntegrityTest());
        ASSERT_FALSE(doc.IsFresh());
    }
}

TEST_F(ProfileFile, ConcurrentWritersAndReaders)
{
    XmlProfile p(Path().c_str(), kSection, false);
    CProfSect s(kSection, &p);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "T" + std::to_string(t) + "_" + std::to_string(i);
                s.SetInt(key.c_str(), i);
                s.GetInt(("T" + std::to_string((t + 1) % 4) + "_0").c_str(), 0);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    p.Close(true);
    XmlProfile again(Path().c_str(), kSection, false);
    CProfSect r(kSection, &again);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(r.GetInt(("T" + std::to_string(t) + "_" + std::to_string(i)).c_str(), -1), i);
}

// ---- process-wide store ----

class ProfileGlobal : public ProfileFile {
protected:
    void TearDown() override { ProfileClose(); }
};

TEST_F(ProfileGlobal, InitOnceCreatesFolderAndReopensAfterClose)
{
    std::string path = dir.file("Library/Application Support/decoder.xml");
    ProfileInit(nullptr, path.c_str(), kSection, false);
    EXPECT_EQ(ProfOpened.load(), 1);
    EXPECT_EQ(Mode(dir.file("Library")), 0700u);
    EXPECT_TRUE(DefSection->SetStr("A", "1"));
    ProfileInit(nullptr, dir.file("other.xml").c_str(), "Other", false);  // a second call changes nothing
    EXPECT_STREQ(DefSection->GetSectionName(), kSection);
    EXPECT_EQ(Get(*DefSection, "A"), "1");

    ProfileClose();
    EXPECT_EQ(ProfOpened.load(), 0);
    EXPECT_EQ(DefProfile, nullptr);
    EXPECT_EQ(Get(*DefSection, "A"), "<default>");  // after close: defaults, never a dangling section
    EXPECT_FALSE(DefSection->SetStr("A", "2"));
    EXPECT_NE(ReadFile(path + ".bak").find("A=\"1\""), std::string::npos);

    ProfileInit(nullptr, path.c_str(), kSection, false);
    EXPECT_EQ(Get(*DefSection, "A"), "1");
}

TEST_F(ProfileGlobal, LongPathIsKeptWhole)
{
    std::string folder = dir.path() + "/";
    while (folder.size() < 1100)
        folder += std::string(200, 'd') + "/";
    ProfileInit(folder.c_str(), "decoder.xml", kSection, false);
    EXPECT_TRUE(DefSection->SetStr("A", "1"));
    EXPECT_NE(ReadFile(folder + "decoder.xml").find("A=\"1\""), std::string::npos);
}

TEST_F(ProfileGlobal, WithoutFileEveryReadIsItsDefault)
{
    ProfileInit(nullptr, nullptr, nullptr, false);
    EXPECT_EQ(DefProfile, nullptr);
    EXPECT_FALSE(DefSection->SetStr("A", "1"));
    EXPECT_EQ(Get(*DefSection, "A"), "<default>");
    EXPECT_EQ(DefSection->GetInt("A", 5), 5);
}

TEST_F(ProfileGlobal, DefaultPathFollowsHome)
{
    const char* old = getenv("HOME");
    std::string saved = old ? old : "";
    setenv("HOME", dir.path().c_str(), 1);
    char path[1024];
    EXPECT_GT(ProfileDefaultPath(path, sizeof path), 0u);
    EXPECT_EQ(std::string(path), dir.path() + "/Library/Application Support/Quillmark/VoltaneUI/decoder.xml");
    char small[16];
    EXPECT_EQ(ProfileDefaultPath(small, sizeof small), 0u);  // never a cut path
    EXPECT_STREQ(small, "");
    ProfileInit(nullptr, path, kSection, false);
    EXPECT_TRUE(DefSection->SetInt("ResW", 1280));
    EXPECT_NE(ReadFile(path).find("ResW=\"1280\""), std::string::npos);
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
