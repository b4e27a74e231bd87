/*
 * Runs the sender against a real UDP socket on loopback and compares the arriving datagrams with
 * the sender's own record of what it sent. The FEC payloads are checked apart from that, against
 * slow arithmetic written here. Further tests look inside the packets for layout, numbering,
 * encryption and source bytes, replay recorded files, and start the command-line tool as a
 * process. Senders with FEC have to be closed before the comparison, because they hold packets
 * back until then.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <memory>

#include "Crypto/BlockCipher.h"
#include "Crypto/StreamCrypto.h"
#include "FecEncoder.h"
#include "StreamSender.h"
#include "Transport/PayloadTypes.h"
#include "Transport/QmRtp.h"
#include "support/TestUtil.h"

using namespace streamsender;

namespace {

// GF(2^8) product by shift and add, independent of the encoder's tables.
uint8_t SlowMul(uint8_t a, uint8_t b)
{
    // x runs through a, 2a, 4a and so on, and is added to r for each set bit of b. When doubling
    // leaves 8 bits, 0x11D brings it back: 0x80 times 2 is 0x100, reduced to 0x1D.
    unsigned r = 0, x = a;
    for (int i = 0; i < 8; i++) {
        if (b >> i & 1)
            r ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= 0x11D;
    }
    return uint8_t(r);
}

TEST(FecEncoder, XorAndErasurePayloads)
{
    std::vector<Bytes> group;
    // Packets grow from 28 to 106 bytes with the header, so the shorter ones depend on correct
    // zero padding.
    for (int i = 0; i < 7; i++)
        group.push_back(MakePacket(uint16_t(100 + i), 1, 80, 5, Bytes(size_t(20 + i * 13), uint8_t(i * 31 + 1))));
    // The payload starts with the first sequence number, the packet count and the XOR of all
    // lengths; the XORed packets begin at byte 5.
    Bytes x = XorFecPayload(100, group);
    EXPECT_EQ(RdLe16(x.data()), 100);
    EXPECT_EQ(x[2], 7);
    uint16_t lengths = 0;
    for (const Bytes& p : group)
        lengths ^= uint16_t(p.size());
    EXPECT_EQ(RdLe16(x.data() + 3), lengths);
    // XOR of the payload with all but one packet gives the missing one back
    Bytes rebuilt(x.begin() + 5, x.end());
    for (size_t i = 1; i < group.size(); i++)
        for (size_t k = 0; k < group[i].size(); k++)
            rebuilt[k] ^= group[i][k];
    // The XOR is as long as the longest packet; the missing one is shorter and ends in padding,
    // which is cut off before comparing.
    rebuilt.resize(group[0].size());
    EXPECT_EQ(rebuilt, group[0]);

    // The last packet is the longest, so a symbol is 106 + 2 = 108 bytes: the packet's length, the
    // packet itself, then zeros.
    size_t symbol = group.back().size() + 2;
    for (unsigned r = 0; r < 3; r++) {
        Bytes e = ErasureFecPayload(100, group, r);
        ASSERT_EQ(e.size(), 6 + symbol);
        EXPECT_EQ(e[3], r);
        EXPECT_EQ(RdLe16(e.data() + 4), symbol);
        for (size_t k = 0; k < symbol; k++) {
            uint8_t want = 0;
            for (size_t i = 0; i < group.size(); i++) {
                Bytes s;
                PutLe16(s, uint16_t(group[i].size()));
                s.insert(s.end(), group[i].begin(), group[i].end());
                s.resize(symbol, 0);
                // The factor for packet i in row r is 2 to the power r * i: in row 0 it is 1 for
                // all packets, which makes that row a plain XOR, and in row 2 packet 3 gets 2^6 =
                // 64.
                uint8_t c = 1;
                for (unsigned n = 0; n < r * i; n++)
                    c = SlowMul(c, 2);
                want ^= SlowMul(c, s[k]);
            }
            ASSERT_EQ(e[6 + k], want) << r << " " << k;
        }
    }
}

// A UDP socket on a loopback port that the kernel picks, so tests do not collide over a fixed
// port. The port is read back after bind.
class LocalReceiver {
public:
    LocalReceiver()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The tests send everything before they read, so the datagrams have to fit into the socket
        // buffer meanwhile.
        int big = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~LocalReceiver() { close(fd); }
    // Reads until nothing has arrived for quietMs, so each call lasts at least that long, even
    // with an empty socket.
    std::vector<Bytes> Drain(int quietMs = 300)
    {
        std::vector<Bytes> out;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, quietMs) == 1) {
            Bytes b(9000);
            ssize_t n = recv(fd, b.data(), b.size(), 0);
            b.resize(size_t(n));
            out.push_back(b);
        }
        return out;
    }
    int fd;
    uint16_t port;
};

TEST(StreamSender, FrameLayoutSettingsFecAndSequence)
{
    LocalReceiver rx;
    SenderOptions o;
    o.port = rx.port;
    o.keepSent = true;
    o.slices = 4;
    o.frameBytes = 10000;
    o.packetSize = 1000;
    o.audioBytes = 200;
    o.settingsEvery = 2;
    o.fecType = 1;
    o.fecDistance = 5;
    o.fecShuffle = 2;
    // Close to the top of the 16-bit range, so the numbering wraps to 0 within the test.
    o.firstSeq = 65530;
    CStreamSender s(o);
    ASSERT_TRUE(s.Open());
    for (int f = 0; f < 4; f++)
        ASSERT_TRUE(s.SendFrame());
    // Sends the short last group and the groups still waiting to be interleaved; without it the
    // last packets would be missing below.
    s.Close();
    std::vector<Bytes> got = rx.Drain();
    ASSERT_EQ(got, s.sent());

    // every sequence number once; settings on frames 0 and 2; four slice types of 4:2:2 video
    std::vector<bool> seen(65536);
    int settings = 0, fec = 0, audio = 0, video = 0;
    for (const Bytes& p : got) {
        QM_RTP h;
        ASSERT_TRUE(h.Read(p.data(), p.size()));
        EXPECT_FALSE(seen[h.seq]);
        seen[h.seq] = true;
        EXPECT_EQ(h.stream, 1);
        if (h.type == PT_SETTINGS) {
            settings++;
            // Behind the 8-byte header come three 16-bit fields, so FEC type, distance, packets
            // and shuffle are payload bytes 6 to 9.
            EXPECT_EQ(p[8 + 6], 1);  // FEC type
            EXPECT_EQ(p[8 + 7], 5);
            EXPECT_EQ(p[8 + 9], 2);
        } else if (h.type == PT_FEC_XOR) {
            fec++;
        } else if (h.type == 0xB1) {
            audio++;
        } else {
            EColorSampling smp;
            int slices, index;
            ASSERT_TRUE(PAYLOAD_VideoInfo(h.type, &smp, &slices, &index));
            EXPECT_EQ(smp, SAMPLING_422);
            EXPECT_EQ(slices, 4);
            video++;
        }
    }
    EXPECT_EQ(settings, 2);
    EXPECT_EQ(audio, 4);
    EXPECT_EQ(video, 4 * 4 * 3);  // 2500 bytes a slice: three packets
    int data = settings + audio + video;
    // 2 settings, 4 audio and 48 video packets are 54; in groups of 5 that makes 11 XOR packets,
    // the last for a group of 4. The next number is then (65530 + 65) % 65536 = 59.
    EXPECT_EQ(fec, (data + 4) / 5);
    EXPECT_EQ(int(s.NextSeq()), (65530 + data + fec) % 65536);
}

TEST(StreamSender, EncryptedPayloadsDecryptWithTheSamePassPhrase)
{
    LocalReceiver rx;
    for (int mode = 1; mode <= 4; mode++) {
        SenderOptions o;
        o.port = rx.port;
        o.keepSent = true;
        o.cryptMode = mode;
        o.passPhrase = "correct horse";
        o.frameBytes = 3000;
        o.audioBytes = 100;
        CStreamSender s(o);
        std::string error;
        ASSERT_TRUE(s.Open(&error)) << error;
        ASSERT_TRUE(s.SendFrame());
        // A second cipher, built only from mode and pass phrase, has to read the packets as a
        // receiver would.
        std::unique_ptr<CBlockCipher> c(CRYPTO_CreateCipher(CRYPTO_MODE(mode), "correct horse"));
        ASSERT_TRUE(c);
        int encrypted = 0;
        for (const Bytes& p : s.sent()) {
            uint8_t type = p[3];
            if (type != PT_CRYPT_VIDEO && type != PT_CRYPT_AUDIO) {
                EXPECT_EQ(type, PT_SETTINGS);
                continue;
            }
            encrypted++;
            Bytes plain(p.size());
            int n = c->Decrypt(plain.data(), p.data() + 8, unsigned(p.size() - 8));
            ASSERT_GT(n, 0) << mode;
            // The real payload type is the last decrypted byte, behind the payload.
            uint8_t inner = plain[size_t(n - 1)];
            EXPECT_EQ(type == PT_CRYPT_AUDIO, inner == 0xB1);
            EXPECT_TRUE(inner == 0xB1 || PAYLOAD_VideoInfo(inner, nullptr, nullptr, nullptr));
        }
        // One audio packet, and three video packets of 1400, 1400 and 200 bytes.
        EXPECT_EQ(encrypted, 4);
        // Empties the socket so that this mode's datagrams do not pile up during the next one.
        rx.Drain(50);
    }
}

TEST(StreamSender, VideoBytesFromASource)
{
    LocalReceiver rx;
    SenderOptions o;
    o.port = rx.port;
    o.keepSent = true;
    // No settings packets, so the joined payloads are video bytes only.
    o.settingsEvery = 0;
    o.frameBytes = 2500;
    o.packetSize = 1000;
    // The source is longer than one frame, so the second frame wraps in its middle. The 7-step
    // pattern breaks there: byte 3000 has to be 0 again, where simply counting on would give 8.
    for (int i = 0; i < 3000; i++)
        o.videoSource.push_back(uint8_t(i * 7));
    CStreamSender s(o);
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.SendFrame());
    ASSERT_TRUE(s.SendFrame());
    Bytes joined;
    for (const Bytes& p : s.sent())
        joined.insert(joined.end(), p.begin() + 8, p.end());
    ASSERT_EQ(joined.size(), 5000u);
    for (size_t i = 0; i < joined.size(); i++)
        ASSERT_EQ(joined[i], o.videoSource[i % 3000]) << i;
}

TEST(StreamSender, ReplayOfARecordedFile)
{
    testutil::TempDir dir;
    std::vector<Bytes> packets;
    Bytes file = {'Z', 'O', 'L', 'T'};
    PutLe32(file, 562177);
    PutLe16(file, 1920);
    PutLe16(file, 1080);
    for (int i = 0; i < 30; i++) {
        // Stream id 3 differs from the sender's own 1, so a replay that rewrote headers would
        // show. Payloads run from 0 to 203 bytes, and the first packet is a bare header.
        packets.push_back(MakePacket(uint16_t(i), 3, i % 3 ? 50 : 0xFD, uint32_t(i / 3), Bytes(size_t(i * 7), 0x42)));
        file.push_back(0xB6);
        PutLe32(file, uint32_t(packets.back().size()));
        file.insert(file.end(), packets.back().begin(), packets.back().end());
    }
    testutil::WriteFile(dir.file("rec.zolt3"), std::string(file.begin(), file.end()));
    LocalReceiver rx;
    SenderOptions o;
    o.port = rx.port;
    CStreamSender s(o);
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.ReplayFile(dir.file("rec.zolt3")), 30);
    EXPECT_EQ(rx.Drain(), packets);
    // Twelve bytes, a full header's length, so the refusal comes from the wrong fourth letter and
    // not from a short read.
    testutil::WriteFile(dir.file("bad.zolt3"), "ZOLX........");
    EXPECT_EQ(s.ReplayFile(dir.file("bad.zolt3")), -1);

    // a stream written into a file replays as it was made
    SenderOptions w;
    w.transport = Transport::File;
    w.file = dir.file("written.zolt3");
    w.keepSent = true;
    w.fecType = 1;
    CStreamSender writer(w);
    ASSERT_TRUE(writer.Open());
    for (int f = 0; f < 6; f++)
        writer.SendFrame();
    // Pushes the last FEC group into the file before it is read back.
    writer.Close();
    // 80 07 is 1920 and 38 04 is 1080, low byte first. The explicit length is needed because the
    // text contains a zero byte.
    EXPECT_EQ(testutil::ReadFile(w.file).substr(0, 12), std::string("ZOLT\x01\x94\x08\x00\x80\x07\x38\x04", 12));
    EXPECT_EQ(s.ReplayFile(w.file), long(writer.sent().size()));
    // sent() holds bare packets without the file's record bytes, which is what the replay puts on
    // the wire.
    EXPECT_EQ(rx.Drain(), writer.sent());
}

TEST(StreamSender, RemoteDestinationsAreRefused)
{
    for (const char* address : {"10.1.2.3", "239.1.2.3", "192.168.0.1", "8.8.8.8"}) {
        SenderOptions o;
        o.address = address;
        CStreamSender s(o);
        std::string error;
        EXPECT_FALSE(s.Open(&error)) << address;
        EXPECT_NE(error.find("outside 127.0.0.0/8"), std::string::npos);
        // The refused Open created no socket, so sending fails as well.
        EXPECT_FALSE(s.SendFrame());
    }
}

TEST(StreamSenderTool, CommandLine)
{
    LocalReceiver rx;
    int status = 0;
    // Each 2000-byte frame is cut into two slices of 1000 bytes that fit one packet each.
    std::string out = testutil::RunTool(std::string(ORVEL_STREAMSENDER) + " --to 127.0.0.1:" + std::to_string(rx.port) +
                                            " --frames 5 --rate 0 --slices 2 --frame-bytes 2000 --audio 0xB4:64",
                                        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("sent 16 packets (0 FEC)"), std::string::npos) << out;
    EXPECT_EQ(rx.Drain().size(), 16u);  // settings, 5 audio, 2 slices of 5 frames
    // a destination outside loopback is refused before anything is sent
    out = testutil::RunTool(std::string(ORVEL_STREAMSENDER) + " --to 10.9.8.7:1770 --frames 1 2>&1", &status);
    // The command's 2>&1 joins error output to standard output, so the reason can be searched for
    // in out.
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("outside 127.0.0.0/8"), std::string::npos) << out;
    out = testutil::RunTool(std::string(ORVEL_STREAMSENDER) + " --bogus 2>&1", &status);
    EXPECT_NE(status, 0);
}

}  // namespace
