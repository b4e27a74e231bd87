// Area names, opening an area without mapping it, and closing what a caller mapped.
#include "ShmAreas.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ShmSandbox.h"

namespace {

// Restores the name prefix however a test ends.
struct PrefixGuard {
    // Taken when the guard is created, so a test must declare it before changing map_path.
    const char* saved = map_path;
    ~PrefixGuard() { map_path = saved; }
};

TEST(ShmAreas, Names)
{
    PrefixGuard guard;
    // The prefix plus the 11 characters of "voltane_cmd" come to kShmNameSize - 1, leaving one
    // byte for the terminator. "voltane_pic_0" has 13 and gives an empty name instead of a cut
    // one.
    const std::string longPrefix(kShmNameSize - 12, 'p');  // "voltane_cmd" still fits, "voltane_pic_0" not
    // A kind outside the three known ones also gives an empty name. The command area has no
    // number, so its index is ignored.
    const struct {
        const char* prefix;
        int kind, index;
        std::string name;
    } cases[] = {
        {"/", kShmPicture, 0, "/voltane_pic_0"},
        {"/", kShmPicture, 31, "/voltane_pic_31"},
        {"/", kShmSound, 0, "/voltane_pcm_0"},
        {"/", kShmSound, 17, "/voltane_pcm_17"},
        {"/", kShmCommand, 0, "/voltane_cmd"},
        {"/", kShmCommand, 5, "/voltane_cmd"},
        {"/", 3, 0, ""},
        {"/", -1, 0, ""},
        {"/test_", kShmSound, 2, "/test_voltane_pcm_2"},
        {"", kShmPicture, 1, "voltane_pic_1"},
        {longPrefix.c_str(), kShmCommand, 0, longPrefix + "voltane_cmd"},
        {longPrefix.c_str(), kShmPicture, 0, ""},
    };
    for (const auto& c : cases) {
        map_path = c.prefix;
        char out[kShmNameSize];
        // Filling the buffer first shows that GetName writes the terminator itself, even for an
        // empty name.
        memset(out, 'x', sizeof out);
        GetName(c.kind, c.index, out);
        EXPECT_EQ(out, c.name) << "kind " << c.kind << " index " << c.index << " prefix " << c.prefix;
    }
}

class ShmAreasOpen : public testutil::ShmAreaTest {};

// The area is opened and reported, never mapped; a missing one leaves the failed descriptor.
TEST_F(ShmAreasOpen, GetMappedKeepsTheDescriptorAndMapsNothing)
{
    Make("/voltane_pcm_3", 65536);
    MapArea area;
    testing::internal::CaptureStdout();
    void* addr = GetMapped(area, "/voltane_pcm_3", 0);
    // Pushes text still held by stdio into the capture before it is read back.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VLTN: GetMapped /voltane_pcm_3File /voltane_pcm_3 size:     65536l [      64 KB]\n");
    EXPECT_EQ(addr, nullptr);
    EXPECT_EQ(area.addr, nullptr);
    EXPECT_EQ(area.len, 0u);
    struct stat st {};
    // fstat succeeds only on an open descriptor, so this shows that GetMapped left it open. The
    // record holds it, and CloseMapped below gives it back.
    ASSERT_EQ(fstat(area.fd, &st), 0);
    EXPECT_EQ(st.st_size, 65536);
    CloseMapped(area);

    MapArea missing;
    testing::internal::CaptureStdout();
    GetMapped(missing, "/voltane_pcm_4", 0);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VLTN: GetMapped /voltane_pcm_4VLTN: Mapped file /voltane_pcm_4 not found\n");
    EXPECT_EQ(missing.fd, -1);
    EXPECT_FALSE(testutil::AreaExists("/voltane_pcm_4"));
}

// Asking for the descriptor flags changes nothing and fails only when the number is not open.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

TEST_F(ShmAreasOpen, CloseMapped)
{
    // A mapped area: unmapped, its descriptor closed, the record reset.
    Make("/voltane_pic_5", 8192);
    MapArea area;
    // The record is filled by hand, since GetMapped opens an area without mapping it.
    area.fd = shm_open("/voltane_pic_5", O_RDWR, 0);
    ASSERT_GE(area.fd, 0);
    area.len = 8192;
    area.addr = mmap(nullptr, area.len, PROT_READ, MAP_SHARED, area.fd, 0);
    ASSERT_NE(area.addr, MAP_FAILED);
    // Both are copied because CloseMapped resets the record, and the checks afterwards need the
    // old values.
    void* at = area.addr;
    int fd = area.fd;
    char text[64];
    // Formatted with the same %p, as the address differs from run to run.
    snprintf(text, sizeof text, "VLTN: Closing Map Area %p", at);
    testing::internal::CaptureStdout();
    CloseMapped(area);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    EXPECT_FALSE(IsOpen(fd));
    unsigned char resident;
    // mincore fails with ENOMEM for a range that is not mapped. errno is checked right after,
    // before another call can change it.
    EXPECT_EQ(mincore(at, 4096, &resident), -1);  // no longer mapped
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(area.fd, -1);
    EXPECT_EQ(area.addr, nullptr);
    EXPECT_EQ(area.len, 0u);

    // A failed mapping is reported and reset but not unmapped.
    MapArea failed;
    failed.addr = MAP_FAILED;
    failed.len = 4096;
    testing::internal::CaptureStdout();
    CloseMapped(failed);
    fflush(stdout);
    snprintf(text, sizeof text, "VLTN: Closing Map Area %p", MAP_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    EXPECT_EQ(failed.addr, nullptr);
    EXPECT_EQ(failed.len, 0u);

    // An area that was never opened closes nothing, standard input least of all.
    if (!IsOpen(0)) {
        // open returns the lowest free number, which is 0 when standard input is closed, so the
        // check below has something to lose.
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
    // A spare copy, from which standard input is restored if CloseMapped closes it after all.
    int in = dup(0);
    ASSERT_GE(in, 0);
    MapArea fresh;
    testing::internal::CaptureStdout();
    // Closing twice checks that an empty record stays empty and prints nothing either time.
    CloseMapped(fresh);
    CloseMapped(fresh);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(IsOpen(0));
    if (!IsOpen(0))
        dup2(in, 0);
    close(in);
}

}  // namespace
