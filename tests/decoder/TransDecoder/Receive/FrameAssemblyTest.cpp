// The frame assembler on the test's own thread: packets go into the receive stack, frames come
// out of TakeReceived.
#include <gtest/gtest.h>

#include "Common/SysClock.h"
#include "TransDecoder/Audio/AudioDecoder.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "Transport/PayloadTypes.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestRig.h"

using namespace recvtest;

namespace {

// Fixture for tests that drive sender, receive stack and assembler on one thread. EmergencyExit is
// shared by the whole program and some tests raise it, so it is cleared on both sides of each
// test.
class FrameAssembly : public testing::Test {
protected:
    void SetUp() override { EmergencyExit = 0; }
    void TearDown() override { EmergencyExit = 0; }

    // Settings, then the frames (each with its side data first), then one more settings packet so
    // that the last video packet leaves the buffer.
    void Send(PacketMaker& m, const std::vector<TestFrame>& frames)
    {
        // The stamps follow the position in the list: settings carry the stamp of frame 0 at the
        // start and the stamp after the last frame at the end.
        m.S().SendSettings(m.S().FrameStamp(0));
        for (const TestFrame& f : frames)
            m.S().SendVideoFrame(f.packets);
        m.S().SendSettings(m.S().FrameStamp(frames.size()));
    }
    // A stream of one frame; true when the frame came out (and went back).
    bool OneFrameThrough(RecvRig& rig, PacketMaker& m)
    {
        // The order matters: the settings describe the stream, and the closing packet pushes the
        // video out of the buffer.
        m.S().SendSettings(m.S().FrameStamp(0));
        m.S().SendVideoFrame(MakeFrame(1, 4).packets);
        m.S().SendSettings(m.S().FrameStamp(1));
        rig.Feed(m.Take());
        FrameReceived* f = rig.Next();
        ReturnReceived(f);
        return f != nullptr;
    }
    // Asking for a frame when none is ready waits the time-out given (40 ms), three times over.
    static void ExpectEmptyTakesWaitTheirTimeOut()
    {
        // Repeating the take shows that a second and third call wait as long as the first one. The
        // lower bound leaves one tick for rounding, and the upper bound is wide enough for a busy
        // machine.
        for (int i = 0; i < 3; i++) {
            uint64_t start = GetTicks();
            EXPECT_EQ(TakeReceived(40), nullptr);
            uint64_t spent = GetTicks() - start;
            EXPECT_GE(spent, 39u);
            EXPECT_LT(spent, 400u);
        }
    }
    uint32_t FramesLost()
    {
        // The counter is shared with the receiving code, so it is read under the receive lock.
        PosixLock lock(RecvCS);
        return StatFramesLoss;
    }
};

// The number of packets per slice follows from the section size and the packet limit: small
// sections fit in one packet, large ones are spread over several.
struct Shape {
    int slices;
    EColorSampling sampling;
    int maxPacketBytes;
    size_t sectionBytes;
};

TEST_F(FrameAssembly, FramesArriveWholeAndInOrder)
{
    const Shape shapes[] = {
        {1, SAMPLING_422, zolt3w::kDefaultMaxPacketBytes, 100},   // one packet per slice
        {1, SAMPLING_420, zolt3w::kDefaultMaxPacketBytes, 6000},  // sub-blocks over several packets
        {2, SAMPLING_444, 600, 3000},
        {4, SAMPLING_422, zolt3w::kDefaultMaxPacketBytes, 3000},
        {8, SAMPLING_420, 300, 1500},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.slices << " slices, packets of " << s.maxPacketBytes);
        SenderOptions o = QuickStream();
        o.format.sampling = s.sampling;
        // The rig starts with the stream's own format. If the two differed, the assembler would
        // ask for a restart and throw the frames away.
        RecvRig rig(o.format);
        PacketMaker m(o);
        std::vector<TestFrame> sent;
        for (uint32_t i = 0; i < 3; i++)
            sent.push_back(MakeFrame(s.slices, i + 1, s.sectionBytes, s.maxPacketBytes));
        Send(m, sent);
        rig.Feed(m.Take());
        for (uint32_t i = 0; i < sent.size(); i++) {
            FrameReceived* f = rig.Next();
            ASSERT_NE(f, nullptr) << "frame " << i;
            EXPECT_TRUE(SameSlices(*f, sent[i])) << "frame " << i;
            // The stamp is stored as a signed number, so it is cast before it is compared with the
            // sender's unsigned one.
            EXPECT_EQ(uint32_t(f->assembled.stamp), m.S().FrameStamp(i));
            EXPECT_EQ(f->assembled.sampling, s.sampling);
            uint32_t total = 0;
            for (const auto& slice : sent[i].slices)
                total += uint32_t(slice.bytes.size());
            // The total counts the bytes of the assembled slices and not those of the packets that
            // carried them.
            EXPECT_EQ(f->assembled.totalBytes, total);
            EXPECT_EQ(f->resync, i == 0 ? 1 : 0);  // the first frame after the rebuffer
            ReturnReceived(f);
        }
        EXPECT_EQ(FramesLost(), 0u);
    }
}

// Side data is matched to a frame by its stamp and is sent ahead of the frame's video, so the
// assembler has to collect it while the frame fills.
TEST_F(FrameAssembly, SideDataGoesWithItsFrame)
{
    RecvRig rig;
    PacketMaker m(QuickStream());
    TestFrame f0 = MakeFrame(1, 1), f1 = MakeFrame(1, 2);
    const uint32_t t0 = m.S().FrameStamp(0), t1 = m.S().FrameStamp(1);
    m.S().SendSettings(t0);
    // Captions of one frame may come in several packets. Their bytes are joined in order of
    // arrival, 3 + 2 = 5 here.
    m.S().SendPayload(PT_LINE21, {0x94, 0x2C, 0x94}, t0);
    m.S().SendPayload(PT_LINE21, {0x20, 0x41}, t0);
    m.S().SendPayload(PT_LINE21, {0x99}, t1);  // another frame's: not taken while frame 0 fills
    Bytes words;
    // Three words of 10 bits share 32 bits, the first in the lowest bits: 0x3FF, then 0x155
    // shifted by 10, then 0x2AA shifted by 20.
    streamsender::PutLe32(words, 0x3FF | 0x155u << 10 | 0x2AAu << 20);
    m.S().SendPayload(PT_ANC_WORDS, words, t0);
    Bytes records;
    // The upper hex digit of the record's first number comes out as the kind: 0x30 gives 3 for the
    // ancillary packet, 0x21 gives 2 for the time code.
    streamsender::PutAncRecord(records, 0x30, streamsender::AncBody(9, 0x41, 0x05, {0x101, 0x102, 0x203}, false));
    streamsender::PutAncRecord(records, 0x21, streamsender::TimeCodeBody(10, 20, 30, 12, 2));
    m.S().SendPayload(PT_ANC_RECORDS, records, t0);
    // The block is announced with 300 bytes, and this packet fills bytes 296 to 299, so it ends
    // exactly at the size given. The leading 7 comes out as the kind.
    Bytes dolby = {7};
    streamsender::PutLe16(dolby, 300);  // block size
    streamsender::PutLe16(dolby, 296);  // offset
    streamsender::PutLe16(dolby, 4);
    dolby.insert(dolby.end(), {1, 2, 3, 4});
    m.S().SendPayload(PT_DOLBY, dolby, t0);
    m.S().SendVideoFrame(f0.packets);
    m.S().SendVideoFrame(f1.packets);
    m.S().SendSettings(t1);
    rig.Feed(m.Take());

    FrameReceived* f = rig.Next();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(SameSlices(*f, f0));
    EXPECT_EQ(f->ancStamp, int32_t(t0));
    ASSERT_EQ(f->captionCount, 5u);
    EXPECT_EQ(Bytes(f->captions, f->captions + 5), (Bytes{0x94, 0x2C, 0x94, 0x20, 0x41}));
    ASSERT_EQ(f->ancWordCount, 3u);
    EXPECT_EQ(f->ancWords[0], 0x3FFu);
    EXPECT_EQ(f->ancWords[1], 0x155u);
    EXPECT_EQ(f->ancWords[2], 0x2AAu);
    ASSERT_EQ(f->ancPacketCount, 1u);
    EXPECT_EQ(f->ancPacketKinds[0], 3u);
    EXPECT_EQ(f->ancPackets[0].did, 0x41);
    EXPECT_EQ(f->ancPackets[0].line, 9);
    ASSERT_EQ(f->ancPackets[0].count, 3);
    EXPECT_EQ(f->ancPackets[0].data[2], 0x203);
    ASSERT_EQ(f->timeCodeCount, 1u);
    EXPECT_EQ(f->timeCodeKinds[0], 2u);
    EXPECT_EQ(f->timeCodes[0].GetBD(), 0x10203012u);
    EXPECT_EQ(f->dolbyKind, 7u);
    EXPECT_EQ(f->dolbySize, 300u);
    EXPECT_EQ(Bytes(f->dolby + 296, f->dolby + 300), (Bytes{1, 2, 3, 4}));
    ReturnReceived(f);

    f = rig.Next();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(SameSlices(*f, f1));
    // All counts are unsigned, so a sum of 0 means that each of them is 0. The caption byte sent
    // early with the stamp of frame 1 does not turn up here either.
    EXPECT_EQ(f->captionCount + f->ancWordCount + f->ancPacketCount + f->timeCodeCount + f->dolbySize, 0u);
    // A stamp of -1 marks a frame without side data.
    EXPECT_EQ(f->ancStamp, -1);
    ReturnReceived(f);
}

// What happens to a frame when packets are lost, come twice or out of order.
using Plan = std::vector<std::pair<int, std::vector<Bytes>>>;  // slice index, its packets in send order

// A way to damage a frame of two slices, and which of the slices should still come out whole.
struct Fault {
    const char* name;
    Plan (*arrange)(const TestFrame& f);
    std::vector<bool> slicesWhole;
};

// The plan holds copies of the packets, so the arrangers can remove or move them while the frame
// keeps the full set to compare with.
Plan AsSent(const TestFrame& f) { return {{0, f.packets[0]}, {1, f.packets[1]}}; }

// Index 1 is a middle packet only if the slice has at least three, which the test asserts before
// it uses the plan.
Plan LoseMiddleOfSlice0(const TestFrame& f)
{
    Plan p = AsSent(f);
    p[0].second.erase(p[0].second.begin() + 1);
    return p;
}

// Here nothing follows within the slice to reveal the gap. The slice just lacks its end when the
// next frame begins.
Plan LoseLastOfSlice1(const TestFrame& f)
{
    Plan p = AsSent(f);
    p[1].second.pop_back();
    return p;
}

Plan LastPacketFirst(const TestFrame& f)
{
    Plan p = AsSent(f);
    // The rotation moves the last packet to the front and keeps the others in order: 0 1 2 3
    // becomes 3 0 1 2.
    for (auto& s : p)
        std::rotate(s.second.begin(), s.second.end() - 1, s.second.end());
    return p;
}

Plan Slice0Twice(const TestFrame& f) { return {{0, f.packets[0]}, {0, f.packets[0]}, {1, f.packets[1]}}; }

// The first copy lacks its last packet. The second brings it, along with duplicates of the others,
// and the slice has to end up whole.
Plan Slice0CutThenWhole(const TestFrame& f)
{
    Plan p = {{0, f.packets[0]}, {0, f.packets[0]}, {1, f.packets[1]}};
    p[0].second.pop_back();
    return p;
}

// The slice number and the number of slices travel in the payload type, and all packets of a plan
// share one stamp.
void SendPlan(PacketMaker& m, const Plan& plan, int slices, uint32_t stamp)
{
    for (const auto& [slice, packets] : plan)
        for (const Bytes& p : packets)
            m.S().SendPayload(VideoType(SAMPLING_422, slices, slice), p, stamp);
}

TEST_F(FrameAssembly, LostDuplicatedAndReorderedPackets)
{
    const Fault faults[] = {
        {"middle packet of slice 0 lost", LoseMiddleOfSlice0, {false, true}},
        {"last packet of slice 1 lost", LoseLastOfSlice1, {true, false}},
        {"last packet sent first", LastPacketFirst, {true, true}},
        {"slice 0 sent twice", Slice0Twice, {true, true}},
        {"slice 0 cut, then sent whole", Slice0CutThenWhole, {true, true}},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        RecvRig rig;
        PacketMaker m(QuickStream());
        TestFrame f0 = MakeFrame(2, 5, 4000, 1000), f1 = MakeFrame(2, 6, 4000, 1000);
        ASSERT_GE(f0.packets[0].size(), 3u);
        // The test works with the difference, since the counter may already have a value when a
        // fault's round begins.
        const uint32_t lostBefore = FramesLost();
        const uint32_t t0 = m.S().FrameStamp(0), t1 = m.S().FrameStamp(1);
        m.S().SendSettings(t0);
        SendPlan(m, fault.arrange(f0), 2, t0);
        // An intact second frame follows, so the assembler has to finish the damaged one when the
        // stamp changes.
        SendPlan(m, AsSent(f1), 2, t1);
        m.S().SendSettings(m.S().FrameStamp(2));
        rig.Feed(m.Take());

        FrameReceived* f = rig.Next();
        // A damaged frame is still delivered, with the slices that did arrive whole.
        ASSERT_NE(f, nullptr);
        const VideoAssembled& a = f->assembled;
        EXPECT_EQ(uint32_t(a.stamp), t0);
        ASSERT_EQ(a.sliceCount, 2);
        int whole = 0;
        for (int s = 0; s < 2; s++) {
            if (fault.slicesWhole[size_t(s)]) {
                whole++;
                const Bytes& want = f0.slices[size_t(s)].bytes;
                ASSERT_EQ(a.sliceSize[s], want.size()) << "slice " << s;
                EXPECT_EQ(memcmp(a.slice[s], want.data(), want.size()), 0) << "slice " << s;
            } else {
                // A slice with a gap is reported with size 0, so no partial data reaches the
                // decoder.
                EXPECT_EQ(a.sliceSize[s], 0u) << "slice " << s;
            }
        }
        EXPECT_EQ(a.slicesDone, whole);
        // The loss is counted once per damaged frame, not per slice or packet.
        EXPECT_EQ(FramesLost() - lostBefore, whole == 2 ? 0u : 1u);
        ReturnReceived(f);
        // the next frame is not touched by the faults of this one
        f = rig.Next();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(SameSlices(*f, f1));
        ReturnReceived(f);
    }
}

TEST_F(FrameAssembly, CompactTypeOneIsOneSlice420)
{
    RecvRig rig;
    PacketMaker m(QuickStream());
    TestFrame f0 = MakeFrame(1, 9, 5000);
    m.S().SendSettings(m.S().FrameStamp(0));
    // The payload type is the plain number 1 instead of one built by VideoType, which carries
    // sampling and slice numbers. The assembler has to take it as a single slice in 4:2:0.
    for (const Bytes& p : f0.packets[0])
        m.S().SendPayload(1, p, m.S().FrameStamp(0));
    m.S().SendSettings(m.S().FrameStamp(1));
    rig.Feed(m.Take());
    FrameReceived* f = rig.Next();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(SameSlices(*f, f0));
    EXPECT_EQ(f->assembled.sampling, SAMPLING_420);
    ReturnReceived(f);
}

// Until the stream's format is the one the decoder runs with, frames are thrown away; after the
// restart with the stored format they flow.
TEST_F(FrameAssembly, FramesWaitForTheConfirmedFormat)
{
    RecvRig rig;
    {
        // The stored format is changed under its lock to something other than the 1920x1080 stream
        // the sender announces, which sets off the switch.
        PosixLock lock(ParamsMux);
        StreamFmt.width = 1280;
        StreamFmt.height = 720;
    }
    nettest::LogMark mark;
    PacketMaker m(QuickStream());
    // The settings packet alone is enough to raise the restart request. No video has been sent
    // yet.
    m.S().SendSettings(m.S().FrameStamp(0));
    rig.Feed(m.Take());
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    EXPECT_TRUE(mark.Has("Format SWITCHING to   1920x1080p50"));
    ClearRestartRequest();

    std::vector<TestFrame> sent;
    for (uint32_t i = 0; i < 4; i++)
        sent.push_back(MakeFrame(2, 20 + i));
    m.S().SendVideoFrame(sent[0].packets);
    m.S().SendVideoFrame(sent[1].packets);
    m.S().SendSettings(m.S().FrameStamp(2));
    rig.Feed(m.Take());
    // The two frames arrived whole but came before the format was confirmed, so the wait runs out
    // with nothing to take.
    EXPECT_EQ(rig.Next(300), nullptr);
    EXPECT_EQ(SignalWasLocked, 0);
    // what the restart does: the stored format becomes the one the decoder runs with
    ASSERT_TRUE(ClearRestartRequest());
    LoadStreamFormat(StreamFmt, nullptr);
    m.S().SendVideoFrame(sent[2].packets);
    m.S().SendVideoFrame(sent[3].packets);
    m.S().SendSettings(m.S().FrameStamp(4));
    rig.Feed(m.Take());
    // The first frame out is the third one sent: the earlier two were dropped for good and not
    // held back until the restart.
    FrameReceived* f = rig.Next();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SignalWasLocked, 1);
    EXPECT_TRUE(SameSlices(*f, sent[2]));
    ReturnReceived(f);
    // The format now matches, so no new restart is requested.
    EXPECT_EQ(EmergencyExit.load(), 0);
}

TEST_F(FrameAssembly, AudioPacketsGoToTheAudioDecoder)
{
    AssemblerSetAudioHandler(AudioDecoder_ProcessAudioPacket);  // as the program links it at start
    RecvRig rig;
    PacketMaker m(QuickStream());
    m.S().SendSettings(m.S().FrameStamp(0));
    Bytes pcm = {0x05};  // six channels
    // One header byte and 6 * 2 * 32 = 384 bytes of sound, 385 in all. The header holds the
    // channel count minus one, so 0x05 means six.
    pcm.resize(1 + 6 * 2 * 32);
    m.S().SendPayload(0xB0 | APT_PCM, pcm, m.S().FrameStamp(0));
    m.S().SendVideoFrame(MakeFrame(1, 3).packets);
    m.S().SendSettings(m.S().FrameStamp(1));
    rig.Feed(m.Take());
    FrameReceived* f = rig.Next();
    ASSERT_NE(f, nullptr);
    ReturnReceived(f);
    // The audio decoder ran within the same Feed, and its result shows in the shared sound
    // settings. The video frame alone could not have set them.
    EXPECT_EQ(StreamSnd.codec, CODEC_PCM);
    EXPECT_EQ(StreamSnd.channels, 6);
    EXPECT_EQ(StreamSnd.rate, 48000u);
    // The handler is a setting of the whole program, so it is taken out again for the tests that
    // run without audio.
    AssemblerSetAudioHandler(nullptr);
}

TEST_F(FrameAssembly, TakeReceivedWaitsItsTimeOutWithoutRebuffering)
{
    RecvRig rig;
    PacketMaker m(QuickStream());
    // A frame has to pass first to open the rebuffer gate. Without it the test would be the same
    // as the next one.
    ASSERT_TRUE(OneFrameThrough(rig, m));
    rig.Turn();
    ASSERT_FALSE(NetwInRebuffer());
    ExpectEmptyTakesWaitTheirTimeOut();
    EXPECT_FALSE(NetwInRebuffer());  // short for well under a second
}

// While the rebuffer gate stays closed (a long encoder buffer not yet filled), asking for a frame
// still waits its time-out: the decoder thread does not spin.
TEST_F(FrameAssembly, TakeReceivedKeepsItsTimeOutWhileTheRebufferGateIsClosed)
{
    RecvRig rig;
    SenderOptions o = QuickStream();
    // The value counts in hundredths of a second. The three frames sent below are far too short to
    // fill 3 s, so the gate stays closed.
    o.buffer.bufferTime = 300;  // 3 s
    PacketMaker m(o);
    Send(m, {MakeFrame(1, 1), MakeFrame(1, 2), MakeFrame(1, 3)});
    rig.Feed(m.Take());
    rig.Turn();
    ASSERT_TRUE(NetwInRebuffer());
    ExpectEmptyTakesWaitTheirTimeOut();
    EXPECT_TRUE(NetwInRebuffer());
}

TEST_F(FrameAssembly, SilentStreamIsDroppedAfterItsTimeOut)
{
    RecvRig rig;
    // The time-out is shared by the whole program, so the old value is kept and put back at the
    // end.
    const int timeout = STREAM_TIMEOUT;
    STREAM_TIMEOUT = 100;
    PacketMaker m(QuickStream());
    ASSERT_TRUE(OneFrameThrough(rig, m));
    nettest::LogMark mark;
    // dropped once the stream is silent for its time-out and nothing went on for a second
    EXPECT_TRUE(nettest::WaitFor(
        [&] {
            // The assembler has no thread of its own here, so the waiting loop has to turn it, or
            // the time-out would not be noticed. A negative stream id means that no stream is set.
            rig.Turn();
            return Stream.streamId < 0;
        },
        5000));
    EXPECT_TRUE(mark.Has("Stream time-out time out 1sec"));
    STREAM_TIMEOUT = timeout;
}

}  // namespace
