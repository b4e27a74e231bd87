// Fixture for tests that make real POSIX shared-memory areas under the encoder service's names.
// Where this process may (root), it moves into a mount namespace of its own with a fresh /dev/shm,
// so parallel test runs on one machine never see each other's areas. Elsewhere it works in the
// machine's /dev/shm, one test at a time across processes (a lock file), and skips when areas
// under the service's names are already there: they may belong to a running service.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ShmAreas.h"

namespace testutil {

// Every name qmkshm walks, in its order (the command area twice).
inline std::vector<std::string> ToolNames()
{
    std::vector<std::string> names;
    for (const char* kind : {"pic", "pcm"})
        for (int i = 0; i < kShmAreasPerKind; ++i)
            names.push_back(std::string("/voltane_") + kind + "_" + std::to_string(i));
    names.push_back("/voltane_cmd");
    names.push_back("/voltane_cmd");
    return names;
}

inline bool AreaExists(const std::string& name)
{
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

class ShmAreaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool made = MakePrivateShm();
        private_ = made;
    }

    void SetUp() override
    {
        if (!private_) {
            lock_ = open("/tmp/orvel-qmkshm-test.lock", O_RDWR | O_CREAT, 0666);
            ASSERT_GE(lock_, 0);
            ASSERT_EQ(flock(lock_, LOCK_EX), 0);
        }
        for (const std::string& name : ToolNames()) {
            if (AreaExists(name)) {
                // In our own namespace only an earlier test of this process can have left it.
                if (private_)
                    shm_unlink(name.c_str());
                else
                    GTEST_SKIP() << name << " exists on this machine (a running encoder service?)";
            }
        }
        owner_ = true;
    }

    void TearDown() override
    {
        if (owner_) {
            // Anything under the tool's names was made by this test (or by the tool under test).
            for (const std::string& name : ToolNames())
                shm_unlink(name.c_str());
            for (const std::string& name : made_)
                shm_unlink(name.c_str());
        }
        if (lock_ >= 0)
            close(lock_);
    }

    // Makes an area of size bytes whose first bytes hold a pattern (when it has room for one).
    void Make(const std::string& name, uint64_t size)
    {
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        made_.push_back(name);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0) << name;
        std::string mark = Mark(name, size);
        ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), 0), ssize_t(mark.size()));
        close(fd);
    }

    // True when the area is there with its size and pattern unchanged since Make.
    static bool Untouched(const std::string& name, uint64_t size)
    {
        int fd = shm_open(name.c_str(), O_RDONLY, 0);
        if (fd < 0)
            return false;
        struct stat st {};
        std::string mark = Mark(name, size), now(mark.size(), '\0');
        bool same = fstat(fd, &st) == 0 && uint64_t(st.st_size) == size &&
                    pread(fd, now.data(), now.size(), 0) == ssize_t(now.size()) && now == mark;
        close(fd);
        return same;
    }

private:
    static std::string Mark(const std::string& name, uint64_t size)
    {
        return size >= name.size() ? name : std::string();
    }

    static bool MakePrivateShm()
    {
        if (unshare(CLONE_NEWNS) != 0)
            return false;
        // Private first: a mount that propagated back would hide the machine's /dev/shm.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        return mount("orvel-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=1777,size=16m") == 0;
    }

    static inline bool private_ = false;
    int lock_ = -1;
    bool owner_ = false;
    std::vector<std::string> made_;
};

}  // namespace testutil
