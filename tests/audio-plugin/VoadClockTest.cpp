// The device clock on a virtual host clock: zero time stamps, the anchor, time conversions, and
// the receive ring as the feed fills it and the input reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "LinkClient.h"
#include "VoadClock.h"
#include "VoadLink.h"
#include "VoadRing.h"
#include "VoadTestUtil.h"

using voadtest::Set;
using voadtest::Voad;

namespace {

// Virtual time stands still until a test stores a new tick count, which makes exact comparisons of
// time stamps possible.
std::atomic<uint64_t> fakeTicks{1000000};
// A plain function, because MachClockSetSource takes a function pointer.
uint64_t FakeClock() { return fakeTicks.load(); }

// The plug-in on the virtual clock at a timebase, its I/O stopped.
class VoadClock : public ::testing::TestWithParam<mach_timebase_info_data_t> {
protected:
    void SetUp() override
    {
        d = Voad().driver;
        // The timebase and the tick source must be in place before the configuration change below,
        // which derives the clock values from them.
        MachClockSetTimebase(GetParam().numer, GetParam().denom);
        MachClockSetSource(FakeClock);
        ASSERT_EQ((*d)->PerformDeviceConfigurationChange(d, 3, 48000, nullptr), 0);  // recomputes the clock values
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave several clients running. Each
        // successful StopIO takes one away, and the first error ends the loop.
        while ((*d)->StopIO(d, 3, 1) == 0) {
        }
        // The real clock and the 1/1 timebase go back first, so that the configuration change
        // after them computes its values from these and not from the test's.
        MachClockSetSource(nullptr);
        MachClockSetTimebase(1, 1);
        (*d)->PerformDeviceConfigurationChange(d, 3, 48000, nullptr);
    }
    // Reads the current zero time stamp as client 1. The seed must stay 1 at every reading,
    // whatever the virtual time.
    ZeroStamp Zero()
    {
        ZeroStamp z{};
        UInt64 seed = 0;
        EXPECT_EQ((*d)->GetZeroTimeStamp(d, 3, 1, &z.sampleTime, &z.hostTime, &seed), 0);
        EXPECT_EQ(seed, 1u);
        return z;
    }
    AudioServerPlugInDriverRef d = nullptr;
};

// At 1/1 a tick is a nanosecond. At 125/3 a second has 24000000 ticks, so conversions that mix up
// numer and denom do not pass unnoticed.
INSTANTIATE_TEST_SUITE_P(Timebases, VoadClock,
                         ::testing::Values(mach_timebase_info_data_t{1, 1}, mach_timebase_info_data_t{125, 3}));

}  // namespace

TEST_P(VoadClock, ZeroTimeStampIsTheFirstAtOrAfterNow)
{
    // Ticks for 16384 frames at 48000 Hz: 341333333.33 at timebase 1/1 but exactly 8192000 at
    // 125/3, so both a fractional and a whole ring length are covered.
    const double ticksPerRing = double(GetParam().denom) * 1e9 / GetParam().numer * 16384 / 48000;
    EXPECT_DOUBLE_EQ(gDevice_HostTicksPerRing, ticksPerRing);
    const uint64_t T = 123456789;
    fakeTicks = T;
    ASSERT_EQ((*d)->StartIO(d, 3, 1), 0);
    // The anchor lies one tick before the start.
    const uint64_t anchor = T - 1;
    EXPECT_EQ(gDevice_AnchorHostTime, anchor);
    // The division comes first and drops a remainder: at 125/3, 123456788 / 3 gives 41152262,
    // times 125 is 5144032750 ns.
    EXPECT_EQ(gDevice_AnchorNanoseconds, anchor / GetParam().denom * GetParam().numer);

    // The expected stamp is the first ring boundary not before now. At 125/3, 8192000 ticks after
    // the anchor is exactly the first stamp and still gives 16384, while 8192001 gives 32768. At
    // 1.5 rings the answer is boundary 2, at 1000.25 rings boundary 1001.
    struct Case {
        uint64_t afterAnchor;  // host ticks
        double sampleTime;
    } cases[] = {
        {0, 0},  // at the anchor itself
        {1, 16384},
        {uint64_t(std::floor(ticksPerRing)), 16384},      // at or just before the first stamp
        {uint64_t(std::ceil(ticksPerRing)) + 1, 32768},   // just after it: the next one
        {uint64_t(1.5 * ticksPerRing), 32768},
        {uint64_t(1000.25 * ticksPerRing), 1001 * 16384.0},
    };
    for (const Case& c : cases) {
        fakeTicks = anchor + c.afterAnchor;
        ZeroStamp z = Zero();
        EXPECT_EQ(z.sampleTime, c.sampleTime) << c.afterAnchor;
        // Host times are computed from the anchor and then truncated, so the fraction of a tick
        // per ring does not add up over many rings.
        EXPECT_EQ(z.hostTime, anchor + uint64_t(c.sampleTime / 16384 * ticksPerRing)) << c.afterAnchor;
    }
}

TEST_P(VoadClock, AnchorIsFixedByTheFirstStartOnly)
{
    fakeTicks = 5000000;
    ASSERT_EQ((*d)->StartIO(d, 3, 1), 0);
    fakeTicks = 9000000;
    ASSERT_EQ((*d)->StartIO(d, 3, 2), 0);  // a second client: count 2, the timeline stays
    EXPECT_EQ(gDevice_IOIsRunning, 2u);
    EXPECT_EQ(gDevice_AnchorHostTime, 4999999u);
    // A marker in the ring: it must outlive the first stop and be gone after the second.
    const int32_t sample = 4242;
    uint8_t bytes[4];
    WrLe32(bytes, uint32_t(sample));
    RingPlace(7, bytes, 1, 1);
    ASSERT_EQ((*d)->StopIO(d, 3, 2), 0);
    EXPECT_EQ(gDevice_IOIsRunning, 1u);
    EXPECT_EQ(RingSample(7, 0), sample) << "one of two clients stopping keeps the ring";
    EXPECT_EQ(gDevice_AnchorHostTime, 4999999u);
    ASSERT_EQ((*d)->StopIO(d, 3, 1), 0);
    EXPECT_EQ(RingSample(7, 0), 0) << "the last stop clears the ring";
    // With no client left, a further stop is refused; TearDown relies on this error to end its
    // loop.
    EXPECT_EQ((*d)->StopIO(d, 3, 1), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(voadtest::Field(voadtest::Get("3/goin"), "value"), "0");
}

TEST(VoadClockMath, ConversionsAreExactAndDoNotOverflow)
{
    struct Case {
        uint64_t samples, ns, back;  // back: the ns converted to samples again
    } cases[] = {
        {0, 0, 0},
        {1, 20833, 0},  // 20833.33 ns, rounded down both ways
        {3, 62500, 3},
        {48000, 1000000000, 48000},  // a second is exactly 48000 frames, with no floating rounding
        {48000ull * 432000, 432000ull * 1000000000, 48000ull * 432000},  // five days: s × 10^9 needs over 64 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SamplesToNs(c.samples), c.ns) << c.samples;
        EXPECT_EQ(NsToSamples(c.ns), c.back) << c.ns;
    }
    // 20834 is the first nanosecond that belongs to frame 1, since 20833 still converts to 0.
    EXPECT_EQ(NsToSamples(20834), 1u);
}

TEST_P(VoadClock, FeedRecordsLandWhereTheirTimeStampsSay)
{
    fakeTicks = 777777777;
    ASSERT_EQ((*d)->StartIO(d, 3, 1), 0);
    const uint64_t anchorNs = gDevice_AnchorNanoseconds;
    // Frame f of channel c holds (f + 1) × 100 + c, which is never 0 and so differs from a cleared
    // ring. The cut shortens only the length passed along, not what the header claims.
    auto place = [&](uint64_t timeNs, int channels, int frames, int format = kAudioLinkInt32, size_t cut = 0) {
        AudioLinkHeader h = linktest::FeedHeader(timeNs, channels, frames, format);
        std::vector<uint8_t> p = linktest::Samples(channels, frames, [](int f, int c) { return (f + 1) * 100 + c; });
        return VoadFeedPlace(h, p.data(), p.size() - cut);
    };

    // One second after the anchor: frame 48000 mod 16384 = 15232; wraps to 0 after 1152 frames.
    ASSERT_TRUE(place(anchorNs + 1000000000, 2, 1200));
    // Frame index 1151 of the record fills the last ring slot, index 1152 goes to slot 0 and index
    // 1199 to slot 47.
    EXPECT_EQ(RingSample(15232, 0), 100);
    EXPECT_EQ(RingSample(15232, 1), 101);
    EXPECT_EQ(RingSample(16383, 0), 1152 * 100);
    EXPECT_EQ(RingSample(0, 0), 1153 * 100);
    EXPECT_EQ(RingSample(47, 1), 1200 * 100 + 1);
    // The record had two channels; the other fourteen of the ring's sixteen must read as silence.
    for (uint32_t c = 2; c < 16; ++c)
        EXPECT_EQ(RingSample(15232, c), 0) << "channel " << c;

    // The added nanosecond makes up for rounding: SamplesToNs(100) is 2083333, which converts back
    // to frame 99, while 2083334 gives 100. Of the 20 channels, the first 16 are kept.
    ASSERT_TRUE(place(anchorNs + SamplesToNs(100) + 1, 20, 1));  // 100 frames after the anchor, 20 channels
    for (uint32_t c = 0; c < 16; ++c)
        EXPECT_EQ(RingSample(100, c), 100 + int(c));

    ASSERT_TRUE(place(anchorNs, 1, 16384));  // a whole ring: every frame placed, none lost to "mod 16384"
    EXPECT_EQ(RingSample(16383, 0), 16384 * 100);

    EXPECT_FALSE(place(anchorNs - 1, 2, 10)) << "older than the anchor";
    EXPECT_FALSE(place(anchorNs, 2, 10, kAudioLinkInt16)) << "the device takes 32-bit integers only";
    EXPECT_FALSE(place(anchorNs, 2, 10, kAudioLinkInt32, 4)) << "a payload shorter than its header says";
    EXPECT_FALSE(place(anchorNs, 0, 10));
    ASSERT_EQ((*d)->StopIO(d, 3, 1), 0);
    // This time stamp was accepted above while the I/O ran, so the stopped state is what refuses
    // it.
    EXPECT_FALSE(place(anchorNs + 1000000000, 2, 10)) << "the I/O does not run";
}

TEST_P(VoadClock, InputReadsTheRingWrappingWithVolumeAndMute)
{
    fakeTicks = 1000;
    ASSERT_EQ((*d)->StartIO(d, 3, 1), 0);
    // Frame f holds 2f + 1 in channel 0 and its negative in channel 1. Odd values leave a half
    // when scaled by 0.5, which shows the rounding in both directions.
    for (uint32_t f = 0; f < 16384; ++f) {
        uint8_t bytes[8];
        WrLe32(bytes, uint32_t(int32_t(f) * 2 + 1));
        WrLe32(bytes + 4, uint32_t(-(int32_t(f) * 2 + 1)));
        RingPlace(f, bytes, 2, 1);
    }
    auto read = [&](double sampleTime, UInt32 frames) {
        // The filler is neither 0 nor an expected sample, so a frame the driver leaves unwritten
        // is noticed.
        std::vector<int32_t> buf(size_t(frames) * 16, 0x5A5A5A5A);
        AudioServerPlugInIOCycleInfo cycle{};
        cycle.mInputTime.mSampleTime = sampleTime;
        EXPECT_EQ((*d)->DoIOOperation(d, 3, 4, 1, kAudioServerPlugInIOOperationReadInput, frames, &cycle, buf.data(),
                                      nullptr),
                  0);
        return buf;
    };

    Set("5/lcsv=1");
    std::vector<int32_t> in = read(16300, 512);  // ring frames 16300..16383, then 0..427
    EXPECT_EQ(in[0], 16300 * 2 + 1);
    // The buffer interleaves 16 channels, so index 83 × 16 is channel 0 of frame 83, ring slot
    // 16383. The next frame comes from slot 0, whose value is 1.
    EXPECT_EQ(in[83 * 16], 16383 * 2 + 1);
    EXPECT_EQ(in[84 * 16], 1);
    EXPECT_EQ(in[511 * 16 + 1], -(427 * 2 + 1));
    EXPECT_EQ(in[511 * 16 + 2], 0);

    Set("5/lcsv=0.5");
    in = read(500, 1);
    EXPECT_EQ(in[0], 500) << "1001 × 0.5 truncated toward zero";
    // -1001 × 0.5 is -500.5, which must become -500; rounding down would give -501.
    EXPECT_EQ(in[1], -500);

    in = read(3 * 16384.0 + 2, 16390);  // more than a ring: every frame of the buffer is filled
    // The last frame is 3 × 16384 + 2 + 16389 = 65543, which is slot 7 of the ring. Its value 15
    // is halved to 7, as the factor is still 0.5.
    EXPECT_EQ(in[16389 * 16], (7 * 2 + 1) / 2);

    Set("6/bcvl=1");
    in = read(500, 64);
    // All 64 × 16 samples must be zero, including the channels that held data a moment ago.
    EXPECT_EQ(std::count(in.begin(), in.end(), 0), 64 * 16);
    // TearDown does not touch these two settings, so the test sets them itself before it ends.
    Set("6/bcvl=0");
    Set("5/lcsv=0");
}

TEST_P(VoadClock, OperationsTheDeviceDoes)
{
    // Both flags are shared by all cases, so a call that left willDo unwritten would carry true
    // into the third case and fail there.
    Boolean willDo = false, inPlace = false;
    struct Case {
        UInt32 op;
        bool does;
    } ops[] = {{kAudioServerPlugInIOOperationReadInput, true},
               {kAudioServerPlugInIOOperationWriteMix, true},
               {kAudioServerPlugInIOOperationThread, false},
               {kAudioServerPlugInIOOperationMixOutput, false}};
    for (const Case& c : ops) {
        ASSERT_EQ((*d)->WillDoIOOperation(d, 3, 1, c.op, &willDo, &inPlace), 0);
        EXPECT_EQ(bool(willDo), c.does);
        EXPECT_TRUE(inPlace);
    }
    int32_t buf[16] = {};
    AudioServerPlugInIOCycleInfo cycle{};
    // Reading input through object 5 is refused, whereas the test above reads through object 4.
    EXPECT_EQ((*d)->DoIOOperation(d, 3, 5, 1, kAudioServerPlugInIOOperationReadInput, 1, &cycle, buf, nullptr),
              kAudioHardwareBadObjectError);
    // No capture reader: the mix goes nowhere and the call still succeeds.
    EXPECT_EQ((*d)->DoIOOperation(d, 3, 7, 1, kAudioServerPlugInIOOperationWriteMix, 1, &cycle, buf, nullptr), 0);
}
