// The audio link over real local sockets, with the plug-in's own threads: the feeder and its
// records, the capture readers and the records the output I/O sends them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "AudioLinkPaths.h"
#include "LinkClient.h"
#include "VoadClock.h"
#include "VoadLink.h"
#include "VoadRing.h"
#include "VoadSocket.h"
#include "VoadTestUtil.h"

using voadtest::Voad;

namespace {

// A connection to one of the device's sockets, closed at the end of the test.
struct Conn {
    // Retries for up to 5 s, because the plug-in's own threads open the sockets. A timeout is not
    // reported here: fd then stays negative, so tests check it before use.
    explicit Conn(const char* name)
    {
        testutil::Eventually([&] { return (fd = linktest::Connect(AudioLinkPath(name))) >= 0; }, 5000);
    }
    ~Conn()
    {
        if (fd >= 0)
            close(fd);
    }
    // Reads and throws away whatever is waiting, so that queued keep-alives cannot hide the end of
    // the stream. Read the records a test still needs before calling this.
    bool Closed(int ms = 3000) const
    {
        return testutil::Eventually(
            [&] {
                char b[4096];
                ssize_t n = recv(fd, b, sizeof b, MSG_DONTWAIT);
                // Zero is an orderly close. EAGAIN only means that nothing is waiting on an open
                // connection; other errors, such as a reset, count as closed.
                return n == 0 || (n < 0 && errno != EAGAIN);
            },
            ms);
    }
    int fd = -1;
};

// Keeps a feeder alive with records without frames while the test does other things.
class Keeper {
public:
    explicit Keeper(int fd)
        : thread_([this, fd] {
              AudioLinkHeader h = AudioLinkDeviceRecord();
              while (!stop_) {
                  linktest::SendRecord(fd, h, nullptr, 0);
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    // The descriptor must stay open until the join, which can wait out one 50 ms sleep. Send
    // nothing else on it before then, or the bytes of two records could mix.
    ~Keeper()
    {
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ because members are initialised in this order, and the thread reads
    // the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

int SendCount()
{
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    return gSendCnt;
}

// A capture reader that the capture thread has published to the output I/O (after the readers of
// earlier tests are gone).
std::unique_ptr<Conn> PublishedReader()
{
    // Without this wait, a reader left from an earlier test could satisfy the count of 1 before
    // the new one is published.
    EXPECT_TRUE(testutil::Eventually([] { return SendCount() == 0; }));
    auto r = std::make_unique<Conn>(kAudioLinkCaptureName);
    EXPECT_TRUE(testutil::Eventually([] { return SendCount() == 1; }));
    return r;
}

// The plug-in with its I/O running on the real clock.
class VoadLink : public ::testing::Test {
protected:
    // The anchor is copied after StartIO, under the state lock, because the time stamps in these
    // tests are counted from it.
    void SetUp() override
    {
        d = Voad().driver;
        ASSERT_EQ((*d)->StartIO(d, 3, 1), 0);
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        anchorNs = gDevice_AnchorNanoseconds;
    }
    void TearDown() override { (*d)->StopIO(d, 3, 1); }

    // A feeder that took the configuration record.
    void Feed(Conn& c)
    {
        // A connect can succeed while the connection is still queued in the kernel; the record
        // shows that the plug-in has taken this client. The ASSERTs leave only this helper, not
        // the calling test.
        ASSERT_GE(c.fd, 0);
        AudioLinkHeader h;
        std::vector<uint8_t> p;
        ASSERT_TRUE(linktest::ReadRecord(c.fd, &h, &p, 3000));
        EXPECT_EQ(h.timeNs, 0u);
        EXPECT_EQ(h.sampleRate, 48000);
        EXPECT_EQ(h.channels, 16);
        EXPECT_EQ(h.sampleFormat, 1);
        EXPECT_EQ(h.frameCount, 0);
    }
    bool SendMarked(int fd, uint32_t frame, int32_t mark, int channels = 2)
    {
        // All 4 frames are alike and channel c holds mark + c, so one ring sample shows both the
        // record and the channel it came from.
        auto p = linktest::Samples(channels, 4, [&](int, int c) { return mark + c; });
        // Frame 1000 at 48 kHz starts at 20,833,333.3 ns. A stamp cut to whole nanoseconds would
        // fall just before it, in frame 999; the extra nanosecond puts it inside the frame.
        return linktest::SendRecord(fd, linktest::FeedHeader(anchorNs + SamplesToNs(frame) + 1, channels, 4), p.data(), p.size());
    }
    // Polls, because the feed thread writes the ring some time after the send returns.
    static bool RingHas(uint32_t frame, int32_t value)
    {
        return testutil::Eventually([&] { return RingSample(frame, 0) == value; }, 3000);
    }

    AudioServerPlugInDriverRef d = nullptr;
    uint64_t anchorNs = 0;
};

}  // namespace

TEST_F(VoadLink, SocketsAreOpenToOwnerAndGroupOnly)
{
    Conn feeder(kAudioLinkFeedName);
    struct stat st;
    for (const char* name : {kAudioLinkFeedName, kAudioLinkCaptureName}) {
        // lstat does not follow links, so a symbolic link at this path would fail the socket check
        // even if it pointed to a socket.
        ASSERT_EQ(lstat(AudioLinkPath(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
    }
}

TEST(VoadSocket, OnlyASocketFileIsReplaced)
{
    testutil::TempDir dir;
    const std::string path = dir.file("taken");
    testutil::WriteFile(path, "keep me");
    EXPECT_EQ(VOAD_SetupSrv(path.c_str()), -1);
    EXPECT_EQ(testutil::ReadFile(path), "keep me");
    // The link leads to the ordinary file, so following it, or removing what it names, would lose
    // the content checked below.
    ASSERT_EQ(symlink(path.c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(VOAD_SetupSrv(dir.file("link").c_str()), -1);
    EXPECT_EQ(testutil::ReadFile(path), "keep me");

    int first = VOAD_SetupSrv(dir.file("sock").c_str());
    ASSERT_GE(first, 0);
    close(first);  // a stale socket of an earlier run
    // Closing a local socket leaves its file behind, so this call finds the path taken and has to
    // replace the file before it can bind.
    int second = VOAD_SetupSrv(dir.file("sock").c_str());
    EXPECT_GE(second, 0);
    close(second);
}

TEST_F(VoadLink, OneFeederPlacesRecordsAndASecondIsRefused)
{
    Conn feeder(kAudioLinkFeedName);
    Feed(feeder);
    ASSERT_TRUE(SendMarked(feeder.fd, 1000, 11));
    EXPECT_TRUE(RingHas(1000, 11));

    {
        // The waits below can outlast the half second of silence that drops a feeder. Without
        // these records the first one could lose its place and the second be accepted.
        Keeper alive(feeder.fd);
        Conn second(kAudioLinkFeedName);
        EXPECT_TRUE(second.Closed()) << "the newcomer is closed";
        EXPECT_TRUE(testutil::Eventually([] {
            return Voad().Log().find("Refuse connection due some client already connected") != std::string::npos;
        }));
    }

    // The first feeder goes on; a record without frames in between is skipped.
    ASSERT_TRUE(linktest::SendRecord(feeder.fd, linktest::FeedHeader(anchorNs, 16, 0), nullptr, 0));
    // Twenty channels are more than the device's 16. Channel 15, the device's last, must still get
    // its own sample, 22 + 15 = 37.
    ASSERT_TRUE(SendMarked(feeder.fd, 2000, 22, 20));
    EXPECT_TRUE(RingHas(2000, 22));
    EXPECT_EQ(RingSample(2000, 15), 22 + 15);
}

TEST_F(VoadLink, OtherSampleFormatsAreReadWholeAndDropped)
{
    Conn feeder(kAudioLinkFeedName);
    Feed(feeder);
    // If these 400 payload bytes were not read to the end, the next header would be taken from the
    // middle of them and the stream would lose step.
    std::vector<uint8_t> shorts(2 * 100 * 2, 0x7F);  // 100 frames of 2 channels of 16-bit samples
    ASSERT_TRUE(linktest::SendRecord(feeder.fd, linktest::FeedHeader(anchorNs, 2, 100, kAudioLinkInt16), shorts.data(), shorts.size()));
    ASSERT_TRUE(SendMarked(feeder.fd, 3000, 33));  // still in step: the next record is read as one
    EXPECT_TRUE(RingHas(3000, 33));
    // The dropped record was stamped at the anchor, so its samples would have landed at frame 0.
    // The later record is already in the ring, so this one has been dealt with.
    EXPECT_EQ(RingSample(0, 0), 0);
}

TEST_F(VoadLink, MalformedRecordsCloseTheFeederAndSilenceTheInput)
{
    // Each case spoils one field and keeps the other two at values that are otherwise accepted, so
    // the refusal can be traced to that field.
    struct Case {
        int channels, frames, format;
    } cases[] = {{0, 10, 1}, {33, 10, 1}, {2, 16385, 1}, {2, -5, 1}, {2, 10, 4}, {2, 10, -1}};
    for (const Case& c : cases) {
        Conn feeder(kAudioLinkFeedName);
        Feed(feeder);
        // The ring needs a known non-zero sample first; otherwise the zero expected after the
        // close would prove nothing.
        ASSERT_TRUE(SendMarked(feeder.fd, 4000, 44));
        ASSERT_TRUE(RingHas(4000, 44));
        std::vector<uint8_t> junk(64, 0x11);
        ASSERT_TRUE(linktest::SendRecord(feeder.fd, linktest::FeedHeader(anchorNs, c.channels, c.frames, c.format), junk.data(),
                                         junk.size()));
        EXPECT_TRUE(feeder.Closed()) << c.channels << "x" << c.frames << " format " << c.format;
        EXPECT_TRUE(RingHas(4000, 0)) << "the ring is cleared with the feeder";
    }
    // A close alone could also come from the silence timeout; the log line shows that a record was
    // refused.
    EXPECT_NE(Voad().Log().find("RecvProc: record refused"), std::string::npos);
}

TEST_F(VoadLink, ASilentFeederIsDroppedAfterHalfASecond)
{
    Conn feeder(kAudioLinkFeedName);
    Feed(feeder);
    ASSERT_TRUE(SendMarked(feeder.fd, 5000, 55));
    ASSERT_TRUE(RingHas(5000, 55));
    // Timing starts when the ring shows the record, a little after the plug-in received it, so the
    // lower bound is 400 ms and not the full 500.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(feeder.Closed(5000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    // Read once, without polling: the ring has to be cleared before the feeder sees its connection
    // close.
    EXPECT_EQ(RingSample(5000, 0), 0);
    EXPECT_NE(Voad().Log().find("ThreadRecv: closes the socket due timeout"), std::string::npos);
}

TEST_F(VoadLink, ReadersGetKeepAlivesAndTheSeventeenthIsRefused)
{
    std::vector<std::unique_ptr<Conn>> readers;
    for (int i = 0; i < 16; ++i) {
        readers.push_back(std::make_unique<Conn>(kAudioLinkCaptureName));
        ASSERT_GE(readers.back()->fd, 0);
    }
    // A record from each reader proves that it was accepted and not just queued, so all 16 places
    // are taken before the extra one connects.
    for (auto& r : readers) {
        AudioLinkHeader h;
        std::vector<uint8_t> p;
        ASSERT_TRUE(linktest::ReadRecord(r->fd, &h, &p, 3000));
        EXPECT_EQ(h.sampleRate, 48000);
        EXPECT_EQ(h.channels, 16);
        EXPECT_EQ(h.frameCount, 0);
    }
    Conn extra(kAudioLinkCaptureName);
    EXPECT_TRUE(extra.Closed());
    EXPECT_TRUE(testutil::Eventually(
        [] { return Voad().Log().find("ThreadAcpt: No place for new client, limit is 16") != std::string::npos; }));
    readers.clear();
    // The places come free again at the next passes.
    EXPECT_TRUE(testutil::Eventually([] { return SendCount() == 0; }));
}

TEST_F(VoadLink, MixGoesToReadersStampedWithItsTime)
{
    std::unique_ptr<Conn> published = PublishedReader();
    Conn& reader = *published;
    std::vector<int32_t> mix(512 * 16);
    // Neighbouring samples differ by 1001 and have both signs, so a shifted, swapped or cut sample
    // shows in the byte comparison.
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = int32_t(i) * 1001 - 4000000;
    AudioServerPlugInIOCycleInfo cycle{};
    // 96000 frames at 48 kHz are 2 s, which gives the 2,000,000,000 ns after the anchor expected
    // in the header.
    cycle.mOutputTime.mSampleTime = 96000;
    auto write = [&] {
        ASSERT_EQ((*d)->DoIOOperation(d, 3, 7, 1, kAudioServerPlugInIOOperationWriteMix, 512, &cycle, mix.data(),
                                      nullptr),
                  0);
    };
    // The audio record (keep-alives may come before it).
    auto next = [&](std::vector<uint8_t>* p) {
        AudioLinkHeader h;
        do {
            // A failed read returns an empty header instead of looping on, so the checks after the
            // call fail and the test does not hang.
            if (!linktest::ReadRecord(reader.fd, &h, p, 3000))
                return AudioLinkHeader{};
        } while (h.frameCount == 0);
        return h;
    };

    write();
    std::vector<uint8_t> p;
    AudioLinkHeader h = next(&p);
    EXPECT_EQ(h.timeNs, anchorNs + 2000000000);
    EXPECT_EQ(h.frameCount, 512);
    EXPECT_EQ(h.channels, 16);
    EXPECT_EQ(h.sampleFormat, 1);
    ASSERT_EQ(p.size(), mix.size() * 4);
    EXPECT_EQ(memcmp(p.data(), mix.data(), p.size()), 0);

    voadtest::Set("8/lcsv=0.5");
    write();
    h = next(&p);
    ASSERT_EQ(p.size(), mix.size() * 4);
    // mix[3] is 3 * 1001 - 4000000 = -3996997. Half of that is -1998498.5, and the cast cuts it to
    // -1998498.
    EXPECT_EQ(int32_t(RdLe32(&p[4 * 3])), int32_t(double(mix[3]) * 0.5));
    voadtest::Set("8/lcsv=1");
    // This flag silences the samples but does not stop the records: one of full size, all zeros,
    // is still expected. Both controls are set back because every test shares one plug-in.
    voadtest::Set("9/bcvl=1");
    write();
    h = next(&p);
    EXPECT_EQ(std::count(p.begin(), p.end(), 0), long(p.size()));
    voadtest::Set("9/bcvl=0");
}

TEST_F(VoadLink, AReaderThatStopsReadingNeverBlocksTheOutput)
{
    std::unique_ptr<Conn> published = PublishedReader();
    Conn& stuck = *published;
    std::vector<int32_t> mix(512 * 16, 7);
    AudioServerPlugInIOCycleInfo cycle{};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {  // 200 records of 32 KiB: far beyond any send buffer
        cycle.mOutputTime.mSampleTime = 512.0 * i;
        ASSERT_EQ((*d)->DoIOOperation(d, 3, 7, 1, kAudioServerPlugInIOOperationWriteMix, 512, &cycle, mix.data(),
                                      nullptr),
                  0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a send blocked";
    EXPECT_NE(Voad().Log().find("SOCK buff stall"), std::string::npos);
    // The capture thread finds it hanging and closes it.
    EXPECT_TRUE(testutil::Eventually([] {
        std::string log = Voad().Log();
        return log.find("ThreadAcpt: SOCK keepAlive: seems socket receiver hangs") != std::string::npos ||
               log.find("ThreadAcpt: SOCK keepAlive: the socket not polled") != std::string::npos;
    }));
    // Every record it did get is whole.
    AudioLinkHeader h;
    std::vector<uint8_t> p;
    int records = 0;
    // Data queued before the close can still be read, so this drains the complete records until a
    // read fails.
    while (linktest::ReadRecord(stuck.fd, &h, &p, 1000))
        ++records;
    EXPECT_GT(records, 1);
    EXPECT_TRUE(stuck.Closed(100));
}
