// Test stream sender: builds valid stream packets (buffer settings with tags repeated as an encoder
// does, video slices, audio, FEC, encryption) and sends them paced over UDP, TCP or multicast.
// Destinations outside 127.0.0.0/8 are refused unless allowRemote is set, which tests do only
// inside a network namespace of their own.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/VideoFmt.h"
#include "PacketWriter.h"

class CBlockCipher;

namespace streamsender {

// File writes a recorded stream file (".zolt3") instead of sending.
enum class Transport { Udp, Tcp, Multicast, File };

struct SenderOptions {
    Transport transport = Transport::Udp;
    std::string address = "127.0.0.1";
    std::string file;               // Transport::File: the file written
    uint16_t port = 1770;
    uint16_t sourcePort = 0;        // 0: any
    std::string sourceAddress;      // local address to send from (loopback only); empty: any
    std::string multicastIf;        // local interface address for multicast sends
    int multicastTtl = 1;
    bool allowRemote = false;

    uint8_t streamId = 1;
    uint16_t firstSeq = 0;
    uint32_t firstStamp = 1000;

    // Stream format and buffer settings.
    VideoFmt format = DefaultFormat();
    uint16_t codecVersion = 3205;
    uint32_t startTime = 12345;
    BufferSettings buffer;           // FEC fields are filled from the FEC settings below
    int settingsEvery = 25;          // frames between buffer-settings packets (the first frame has one)
    std::vector<std::pair<uint8_t, Bytes>> extraTags;
    std::string title = "orvel test stream";

    // Video: synthetic payload of frameBytes per frame (0: from the bit rate), cut into slices and
    // packets of at most packetSize payload bytes.
    int slices = 1;
    size_t packetSize = 1400;
    size_t frameBytes = 0;
    // When not empty, the video payload bytes are taken from here in turn (wrapping at the end)
    // instead of the synthetic pattern, e.g. the contents of a file.
    Bytes videoSource;

    // Audio: one packet per frame of audioBytes (0: none) with payload type audioType.
    uint8_t audioType = 0xB1;
    size_t audioBytes = 0;
    // Or real 48 kHz stereo PCM (payload type 0xB4) in 10 ms packets: a 1 kHz tone at -20 dBFS.
    bool pcmTone = false;
    // With pcmTone and N > 0: the tone on the right channel only, in bursts of N frames that start
    // with frames 0, 2N, 4N ...; the left channel silent. The bursts' starts mark frame times.
    int pcmBurstFrames = 0;
    // The codec the settings announce for 48 kHz stereo (ECodec); -1: PCM with pcmTone, else AAC.
    int audioCodec = -1;

    // FEC: 0 none, 1 XOR, 2 erasure; data packets per group, FEC packets per group, groups interleaved.
    int fecType = 0;
    int fecDistance = 10;
    int fecPackets = 1;
    int fecShuffle = 1;

    // Encryption mode 0..4 with a pass phrase: video and audio payloads travel as 0xEC and 0xED.
    int cryptMode = 0;
    std::string passPhrase;

    // Pacing in Kbit/s over the packets' bytes; 0 sends as fast as possible.
    uint32_t rateKbps = 0;

    // Every packet sent (after FEC and encryption) is kept in sent().
    bool keepSent = false;

    static VideoFmt DefaultFormat();
};

struct SenderStats {
    uint64_t packets = 0;     // stream packets sent
    uint64_t bytes = 0;
    uint64_t fecPackets = 0;
    uint64_t frames = 0;
    uint64_t sendErrors = 0;
};

class CStreamSender {
public:
    explicit CStreamSender(const SenderOptions& options);
    ~CStreamSender();
    CStreamSender(const CStreamSender&) = delete;
    CStreamSender& operator=(const CStreamSender&) = delete;

    // Creates the socket (connects for TCP); false with a reason.
    bool Open(std::string* error = nullptr);
    // Flushes pending FEC groups, then closes.
    void Close();

    // Buffer settings with the stream's tags.
    bool SendSettings(uint32_t stamp);
    // One frame: settings when due, audio, then the video slices: the given codec packets per
    // slice, or synthetic ones.
    bool SendFrame(const std::vector<std::vector<Bytes>>* slices = nullptr);
    // One frame of given codec packets per slice (slices.size() slices); the payload types follow
    // the options' sampling and the slice count.
    bool SendVideoFrame(const std::vector<std::vector<Bytes>>& slices);
    // Any payload type; it takes the next sequence number and goes through encryption and FEC.
    bool SendPayload(uint8_t type, const Bytes& payload, uint32_t stamp);
    // Raw bytes as one datagram or TCP packet: no header, no sequence number (malformed input).
    bool SendRaw(const Bytes& bytes);
    // Sends the packets of a recorded stream file (".zolt3") as they were recorded; the count sent,
    // -1 when the file is not one.
    long ReplayFile(const std::string& path);
    // Sends what the FEC grouping and interleaving still hold (a short last group).
    bool Flush();

    uint32_t FrameStamp(uint64_t frame) const;
    uint16_t NextSeq() const { return seq_; }
    const SenderStats& stats() const { return stats_; }
    const std::vector<Bytes>& sent() const { return sent_; }
    // Local port of the socket after Open.
    uint16_t LocalPort() const;

private:
    Bytes SettingsTags() const;
    bool Queue(Bytes packet);
    bool CloseGroup();
    bool TransmitReady();
    bool Transmit(const Bytes& packet);
    void Pace(size_t bytes);
    bool Encrypt(uint8_t& type, Bytes& payload);
    Bytes NextSourceBytes(size_t n);
    bool SendPcm(uint32_t untilStamp);

    SenderOptions opt_;
    int fd_ = -1;
    sockaddr_in dest_{};
    uint16_t seq_;
    uint64_t frame_ = 0;
    size_t sourcePos_ = 0;
    uint64_t pcmSamples_ = 0;  // samples of the tone sent
    SenderStats stats_;
    std::vector<Bytes> sent_;
    std::unique_ptr<CBlockCipher> cipher_;
    // FEC: the group being filled, and complete groups (data then FEC) awaiting interleaving.
    std::vector<Bytes> group_;
    uint16_t groupFirst_ = 0;
    std::vector<std::vector<Bytes>> ready_;
    // Pacing.
    uint64_t paceStartUs_ = 0;
    uint64_t pacedBytes_ = 0;
};

// True for an IPv4 address text in 127.0.0.0/8.
bool IsLoopbackText(const std::string& address);

}  // namespace streamsender
