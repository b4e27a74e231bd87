// Recording and playback end to end: a stream with FEC and encryption crosses a lossy loopback
// relay into the receive side, is recorded in normal and in receive-only mode, and each recording
// played with the file option gives the frames received live, byte for byte; damaged copies play
// what is intact. Also: recording files never overwrite, and the reader's pause at a full buffer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "Common/LeBytes.h"
#include "LossRelay.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestRig.h"
#include "decoder/TransDecoder/Receive/RecvTestUtil.h"
#include "support/InChild.h"
#include "support/TestUtil.h"

using namespace recvtest;

namespace {

constexpr int kFrames = 30;
constexpr int kTrailing = 4;  // frames that only push the others out of the jitter window

// A recorded file as the test reads it, independently of the decoder's reader.
struct FileImage {
    uint16_t width = 0, height = 0;
    std::vector<Bytes> records;
};

bool ReadImage(const std::string& path, FileImage& out)
{
    const std::string f = testutil::ReadFile(path);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(f.data());
    if (f.size() < 12 || f.compare(0, 4, "ZOLT") != 0 || RdLe32(p + 4) != 562177)
        return false;
    out.width = RdLe16(p + 8);
    out.height = RdLe16(p + 10);
    out.records.clear();
    for (size_t at = 12; at < f.size();) {
        if (f.size() - at < 5 || p[at] != 0xB6)
            return false;
        const uint32_t n = RdLe32(p + at + 1);
        if (n > f.size() - at - 5)
            return false;
        out.records.emplace_back(p + at + 5, p + at + 5 + n);
        at += 5 + n;
    }
    return true;
}

std::string Header(uint16_t width, uint16_t height)
{
    Bytes h = {'Z', 'O', 'L', 'T'};
    streamsender::PutLe32(h, 562177);
    streamsender::PutLe16(h, width);
    streamsender::PutLe16(h, height);
    return std::string(h.begin(), h.end());
}

std::string RecordBytes(const Bytes& packet)
{
    Bytes r = {0xB6};
    streamsender::PutLe32(r, uint32_t(packet.size()));
    r.insert(r.end(), packet.begin(), packet.end());
    return std::string(r.begin(), r.end());
}

std::vector<std::string> Recordings(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 6 && n.substr(n.size() - 6) == ".zolt3")
                out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool Encrypted(const Bytes& p) { return p[3] >= PT_CRYPT_VIDEO && p[3] <= PT_CRYPT_OTHER; }

class StreamFiles : public TransportSide {
protected:
    static void SetUpTestSuite()
    {
        // one stream for every test: FEC, encryption, audio, settings every 5 frames
        SenderOptions o = QuickStream();
        o.fecType = 2;
        o.fecDistance = 10;
        o.fecPackets = 2;
        o.cryptMode = 1;
        o.passPhrase = DefaultPassPhrase();
        PacketMaker m(o);
        for (int i = 0; i < kFrames + kTrailing; i++) {
            sent_.push_back(MakeFrame(2, uint32_t(300 + i), 2500, 1200));
            const uint32_t stamp = m.S().FrameStamp(m.S().stats().frames);
            if (i % 5 == 0)
                m.S().SendSettings(stamp);
            m.S().SendPayload(0xB1, Bytes(120, uint8_t(i)), stamp);
            m.S().SendVideoFrame(sent_.back().packets);
        }
        m.S().Flush();
        packets_ = m.Take();
        for (const TestFrame& f : sent_)
            for (const auto& slice : f.packets)
                codecPackets_.insert(slice.begin(), slice.end());
    }

    void Record(const std::string& dir)
    {
        PosixLock lock(ParamsMux);
        EnableSave2File = 1;
        sstrcpy(Save2FilePath, dir.c_str());
    }

    // The stream through the relay into the receive side, recorded into dir; the frames a
    // decoder thread took (none in receive-only mode).
    void Live(bool receiveOnly, const std::string& dir, std::vector<Got>& frames, lossrelay::RelayStats& relayed)
    {
        Record(dir);
        RecvOnlyMode = receiveOnly;
        const int port = nettest::FreePort(SOCK_DGRAM);
        IpParams.mode = IpModeUnicast;
        IpParams.port = port;
        IpParams.tcp = false;
        ASSERT_EQ(Transport_Init(), 1);
        lossrelay::RelayOptions r;
        r.targetPort = uint16_t(port);
        r.seed = 424242;
        r.lossRate = 0.04;
        r.groupSize = 12;
        r.maxLossPerGroup = 2;
        r.reorderRate = 0.02;
        r.reorderDepth = 2;
        r.protectFirst = 24;
        lossrelay::CLossRelay relay(r);
        ASSERT_TRUE(relay.Start());
        std::unique_ptr<DecoderThread> decoder;
        if (!receiveOnly)
            decoder = std::make_unique<DecoderThread>(kFrames);
        SenderOptions wire;
        wire.port = relay.Port();
        wire.rateKbps = 20000;
        streamsender::CStreamSender net(wire);
        ASSERT_TRUE(net.Open());
        for (const Bytes& p : packets_)
            net.SendRaw(p);
        ASSERT_TRUE(relay.WaitQuiet(200, 20000));
        if (decoder)
            EXPECT_TRUE(nettest::WaitFor([&] { return decoder->Count() >= size_t(kFrames); }, 10000));
        else
            EXPECT_TRUE(nettest::WaitFor([] {
                PosixLock lock(RecvCS);
                return Stream.lastPacketArrival && timeGetTime() - Stream.lastPacketArrival > 300;
            }));
        if (decoder)
            frames = decoder->Frames();
        relayed = relay.Stats();
        Transport_Close();
    }

    // Plays file to its end (recording into dir when not empty); the frames taken.
    std::vector<Got> Play(const std::string& file, const std::string& dir = "")
    {
        if (!dir.empty())
            Record(dir);
        RecvOnlyMode = 0;
        sstrcpy(TransportFile, file.c_str());
        NetworkTransport = 1;  // no network input once the file is over
        EXPECT_EQ(Transport_Init(), 1);
        DecoderThread decoder;
        EXPECT_TRUE(nettest::WaitFor([] { return EmergencyExit.load() == kAppRestart; }, 20000))
            << "the end of the file asks for a restart";
        std::vector<Got> frames = decoder.Frames();
        Transport_Close();
        EmergencyExit = 0;
        EnableSave2File = 0;
        return frames;
    }

    // The frames sent, as received whole.
    static void ExpectSent(const std::vector<Got>& got, size_t count)
    {
        ASSERT_GE(got.size(), count);
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(got[i].slices.size(), 2u) << "frame " << i;
            for (size_t s = 0; s < 2; s++)
                EXPECT_EQ(got[i].slices[s], sent_[i].slices[s].bytes) << "frame " << i << " slice " << s;
        }
    }

    static std::vector<TestFrame> sent_;
    static std::vector<Bytes> packets_;
    static std::multiset<Bytes> codecPackets_;
};

std::vector<TestFrame> StreamFiles::sent_;
std::vector<Bytes> StreamFiles::packets_;
std::multiset<Bytes> StreamFiles::codecPackets_;

TEST_F(StreamFiles, RecordingsInBothModesPlayBackAsReceivedLive)
{
    testutil::TempDir normalDir, rawDir, replayA, replayB;
    std::vector<Got> live, none;
    lossrelay::RelayStats normalRelay, rawRelay;
    Live(false, normalDir.path(), live, normalRelay);
    ASSERT_FALSE(HasFatalFailure());
    Live(true, rawDir.path(), none, rawRelay);
    ASSERT_FALSE(HasFatalFailure());
    ExpectSent(live, kFrames);
    EXPECT_GT(normalRelay.lost, 3u);
    EXPECT_EQ(rawRelay.lost, normalRelay.lost) << "the relay loses the same packets in both runs";

    // normal mode: the extracted packets, after repair and decryption, with their inner types
    std::vector<std::string> files = Recordings(normalDir.path());
    ASSERT_EQ(files.size(), 1u);
    FileImage a;
    ASSERT_TRUE(ReadImage(files[0], a));
    EXPECT_EQ(a.width, 1920);
    EXPECT_EQ(a.height, 1080);
    size_t video = 0;
    for (const Bytes& r : a.records) {
        EXPECT_FALSE(Encrypted(r)) << "type " << int(r[3]);
        if (r[3] >= PT_VIDEO_FIRST && r[3] <= PT_VIDEO_LAST) {
            video++;
            EXPECT_TRUE(codecPackets_.count(Bytes(r.begin() + 8, r.end()))) << "plaintext of a codec packet";
        }
    }
    EXPECT_GT(video, size_t(kFrames * 2));

    // receive-only mode: every packet as it arrived, encrypted and with the FEC packets
    files = Recordings(rawDir.path());
    ASSERT_EQ(files.size(), 1u);
    FileImage b;
    ASSERT_TRUE(ReadImage(files[0], b));
    EXPECT_EQ(b.records.size(), packets_.size() - rawRelay.lost);
    const std::set<Bytes> sent(packets_.begin(), packets_.end());
    size_t encrypted = 0;
    for (const Bytes& r : b.records) {
        EXPECT_TRUE(sent.count(r)) << "a packet as it was sent";
        encrypted += Encrypted(r);
    }
    EXPECT_GT(encrypted, size_t(kFrames * 2));

    nettest::LogMark mark;
    std::vector<Got> fromA = Play(Recordings(normalDir.path())[0], replayA.path());
    EXPECT_TRUE(mark.Has("END OF FILE, exit FilePlayThread"));
    ASSERT_GE(fromA.size(), size_t(kFrames));
    EXPECT_EQ(std::vector<Got>(fromA.begin(), fromA.begin() + kFrames), live);
    FileImage a2;
    ASSERT_EQ(Recordings(replayA.path()).size(), 1u);
    ASSERT_TRUE(ReadImage(Recordings(replayA.path())[0], a2));
    EXPECT_TRUE(a2.records == a.records) << "played, the recording extracts as it was recorded";

    // the raw recording goes through FEC repair and decryption again
    std::vector<Got> fromB = Play(Recordings(rawDir.path())[0], replayB.path());
    {
        PosixLock lock(RecvCS);
        EXPECT_GT(StatPacketsRestored, 0u);
    }
    ASSERT_GE(fromB.size(), size_t(kFrames));
    EXPECT_EQ(std::vector<Got>(fromB.begin(), fromB.begin() + kFrames), live);
    FileImage b2;
    ASSERT_EQ(Recordings(replayB.path()).size(), 1u);
    ASSERT_TRUE(ReadImage(Recordings(replayB.path())[0], b2));
    ASSERT_GE(b2.records.size(), a.records.size());
    EXPECT_TRUE(std::equal(a.records.begin(), a.records.end(), b2.records.begin()))
        << "the same packet sequence as extracted live";
}

struct Damage {
    const char* name;
    // the damaged file from the intact records
    std::string (*make)(const FileImage&);
    std::vector<const char*> logs;
    bool whole;  // every frame plays; else the frames before the damage
};

std::string Intact(const FileImage& f, size_t from = 0, size_t to = SIZE_MAX)
{
    std::string s;
    for (size_t i = from; i < std::min(to, f.records.size()); i++)
        s += RecordBytes(f.records[i]);
    return s;
}

TEST_F(StreamFiles, DamagedCopiesPlayWhatIsIntact)
{
    testutil::TempDir dir;
    std::vector<Got> live;
    lossrelay::RelayStats relayed;
    Live(false, dir.path(), live, relayed);
    ASSERT_FALSE(HasFatalFailure());
    FileImage a;
    ASSERT_TRUE(ReadImage(Recordings(dir.path())[0], a));
    static FileImage image;
    image = a;
    const Damage cases[] = {
        {"garbage between records",
         [](const FileImage& f) {
             return Header(f.width, f.height) + Intact(f, 0, 10) + std::string(37, '\x55') + Intact(f, 10);
         },
         {"37 bytes without a record mark skipped"}, true},
        {"records of length 0 and 2001",
         [](const FileImage& f) {
             return Header(f.width, f.height) + Intact(f, 0, 20) + std::string("\xB6\0\0\0\0", 5) + Intact(f, 20, 30) +
                    std::string("\xB6\xD1\x07\0\0", 5) + std::string(100, '\x01') + Intact(f, 30);
         },
         {"Bad packet in file, len=0", "Bad packet in file, len=2001", "recovered, packet size="}, true},
        {"cut inside a record",
         [](const FileImage& f) {
             const size_t last = f.records.size() / 2;
             const std::string whole = Intact(f, 0, last + 1);
             return Header(f.width, f.height) + whole.substr(0, whole.size() - f.records[last].size() / 2);
         },
         {"File read error, expected packet size="}, false},
        {"ending right after a rejected record",
         [](const FileImage& f) { return Header(f.width, f.height) + Intact(f) + std::string("\xB6\x88\x13\0\0", 5); },
         {"Bad packet in file, len=5000"}, true},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir copy;
        const std::string path = copy.file("damaged.zolt3");
        testutil::WriteFile(path, c.make(image));
        nettest::LogMark mark;
        std::vector<Got> got = Play(path);
        for (const char* line : c.logs)
            EXPECT_TRUE(mark.Has(line)) << line;
        EXPECT_TRUE(mark.Has("END OF FILE, exit FilePlayThread"));
        if (c.whole) {
            ASSERT_GE(got.size(), size_t(kFrames));
            EXPECT_EQ(std::vector<Got>(got.begin(), got.begin() + kFrames), live);
        } else {
            ASSERT_GE(got.size(), size_t(kFrames / 3));
            // the last frame may miss what was cut
            for (size_t i = 0; i + 1 < got.size(); i++)
                EXPECT_EQ(got[i], live[i]) << "frame " << i;
        }
    }
}

// Without a decoder thread nothing leaves the buffer before the rebuffer ends: the reader stops
// filling at 65436 held packets and ends the rebuffer, and the file still plays to its end.
TEST_F(StreamFiles, ReaderPausesAtAFullBuffer)
{
    testutil::TempDir dir;
    PacketMaker m(QuickStream());
    m.S().SendSettings(1000);
    for (int i = 0; i < 70000; i++)
        m.S().SendPayload(0xB1, Bytes(4, uint8_t(i)), 1000 + uint32_t(i));
    std::string file = Header(1920, 1080);
    for (const Bytes& p : m.Take())
        file += RecordBytes(p);
    testutil::WriteFile(dir.file("long.zolt3"), file);
    sstrcpy(TransportFile, dir.file("long.zolt3").c_str());
    NetworkTransport = 1;
    nettest::LogMark mark;
    ASSERT_EQ(Transport_Init(), 1);
    EXPECT_TRUE(nettest::WaitFor([] { return EndOfVideoFile.load(); }, 60000));
    EXPECT_TRUE(mark.Has("Max number of packets reached! do not rebuffer!"));
    EXPECT_FALSE(mark.Has("Stack overflow"));
    EXPECT_EQ(EmergencyExit.load(), 0);
}

// The end of a played file is reported only once the frame assembler has handled every packet it
// took out of the buffer: the last frame is not lost between the buffer and the queue.
TEST(FilePlaybackEnd, WaitsForThePacketsTheAssemblerHolds)
{
    EmergencyExit = 0;
    FilePlayAndExit = 0;
    RecvRig rig;
    PacketMaker m(QuickStream());
    const TestFrame frame = MakeFrame(1, 77, 2500, 1200);
    m.S().SendSettings(1000);
    m.S().SendVideoFrame(frame.packets);
    rig.Feed(m.Take());
    EndOfVideoFile = true;
    // the assembler's part: every packet is out of the buffer and in hand
    QPacket p;
    while (PacketExtract(p)) {
    }
    EXPECT_EQ(TakeReceived(1), nullptr);
    EXPECT_EQ(EmergencyExit.load(), 0) << "no end of file while packets are in hand";
    rig.assembler.Forget();
    EXPECT_EQ(TakeReceived(1), nullptr);
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    EmergencyExit = 0;
    EndOfVideoFile = false;
}

class RecordingFiles : public RecvStackTest {
protected:
    void TearDown() override
    {
        FileStoreClose();
        EnableSave2File = 0;
        Save2FilePath[0] = 0;
        RecvStackTest::TearDown();
    }
};

std::string NameAt(time_t t, const char* suffix)
{
    tm local;
    localtime_r(&t, &local);
    char name[64];
    snprintf(name, sizeof name, "%02d%02d%02d-%02d.%02d.%02d%s.zolt3", local.tm_year % 100, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, suffix);
    return name;
}

TEST_F(RecordingFiles, TakenNamesGetASuffixAndFilesStayWithTheOwner)
{
    testutil::TempDir dir;
    const mode_t mask = umask(022);
    const time_t now = time(nullptr);
    std::set<std::string> old;
    for (time_t t = now; t <= now + 3; t++)
        for (const char* suffix : {"", "-2"}) {
            old.insert(dir.file(NameAt(t, suffix)));
            testutil::WriteFile(dir.file(NameAt(t, suffix)), "old");
        }
    EnableSave2File = 1;
    sstrcpy(Save2FilePath, dir.path().c_str());
    RecvOnlyMode = 1;  // raw packets, as they arrive
    PacketMaker m(QuickStream());
    m.S().SendSettings(1000);
    m.S().SendPayload(0xB1, Bytes(50, 1), 1000);
    const std::vector<Bytes> first = m.Take();
    for (const Bytes& p : first)
        Feed(p);
    // a stream drop closes the file; the next stream starts another
    DropStream();
    m.S().SendSettings(2000);
    const std::vector<Bytes> second = m.Take();
    for (const Bytes& p : second)
        Feed(p);
    FileStoreClose();
    umask(mask);

    std::vector<std::string> made;
    for (const std::string& f : Recordings(dir.path())) {
        if (old.count(f))
            EXPECT_EQ(testutil::ReadFile(f), "old") << f;
        else
            made.push_back(f);
    }
    ASSERT_EQ(made.size(), 2u);
    const std::vector<Bytes>* expected[] = {&first, &second};
    for (size_t i = 0; i < 2; i++) {
        // -3, or -4 for the second file within the same second
        EXPECT_TRUE(made[i].find("-3.zolt3") != std::string::npos || made[i].find("-4.zolt3") != std::string::npos)
            << made[i];
        struct stat st;
        ASSERT_EQ(stat(made[i].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        FileImage f;
        ASSERT_TRUE(ReadImage(made[i], f));
        EXPECT_EQ(f.width, 1920);
        EXPECT_EQ(f.height, 1080);
        EXPECT_EQ(f.records, *expected[i]);
    }
}

TEST_F(RecordingFiles, FolderThatCannotTakeAFileIsTriedAtEveryPacket)
{
    testutil::TempDir dir;
    EnableSave2File = 1;
    sstrcpy(Save2FilePath, dir.file("missing").c_str());
    RecvOnlyMode = 1;
    PacketMaker m(QuickStream());
    m.S().SendSettings(1000);
    m.S().SendPayload(0xB1, Bytes(50, 1), 1000);
    nettest::LogMark mark;
    for (const Bytes& p : m.Take())
        Feed(p);
    const std::string log = mark.Since();
    size_t fails = 0;
    for (size_t at = 0; (at = log.find("can't open file err 2 - No such file or directory", at)) != std::string::npos; at++)
        fails++;
    EXPECT_EQ(fails, 2u);
    EXPECT_EQ(StoreFD, -1);
}

// A write that fails (here the file size limit) cuts the file back to its last whole record, so
// that it stays playable; the failure is logged.
TEST_F(RecordingFiles, FailedWriteLeavesOnlyWholeRecords)
{
    testutil::TempDir dir;
    PacketMaker m(QuickStream());
    m.S().SendSettings(1000);
    for (int i = 0; i < 120; i++)
        m.S().SendPayload(0xB1, Bytes(1400, uint8_t(i)), 1000 + uint32_t(i));
    const std::vector<Bytes> packets = m.Take();
    const testutil::ChildRun run = testutil::InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        EnableSave2File = 1;
        sstrcpy(Save2FilePath, dir.path().c_str());
        RecvOnlyMode = 1;
        for (const Bytes& p : packets)
            Feed(p);
        FileStoreClose();
        return std::string();
    });
    EXPECT_TRUE(run.Exited(0));
    // the child's log goes to its standard output too
    EXPECT_NE(run.out.find("can't write file err 27 - File too large"), std::string::npos);
    const std::vector<std::string> files = Recordings(dir.path());
    ASSERT_EQ(files.size(), 1u);
    FileImage f;
    ASSERT_TRUE(ReadImage(files[0], f)) << "whole records only";
    ASSERT_GT(f.records.size(), 10u);
    ASSERT_LT(f.records.size(), packets.size());
    EXPECT_TRUE(std::equal(f.records.begin(), f.records.end(), packets.begin()));
}

}  // namespace
