/*
 * Turns frames into numbered stream packets and writes them to a UDP, multicast or TCP socket or
 * into a record file. SendFrame produces settings, audio and video payloads; each goes through
 * SendPayload, which encrypts it where needed, numbers it and hands it to Queue. Without FEC the
 * packet goes straight to Transmit, otherwise it waits in group_ and then ready_ until enough
 * groups are held. SendRaw and ReplayFile enter at Transmit and so skip numbering, encryption and
 * FEC. Open has to succeed first, and Close or Flush must end the run to push out what the FEC
 * stages still hold.
 */
#include "StreamSender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "Common/AudioFmt.h"
#include "Common/SysClock.h"
#include "Crypto/StreamCrypto.h"
#include "FecEncoder.h"
#include "Transport/PayloadTypes.h"
#include "Transport/QmRtp.h"

namespace streamsender {

namespace {

// Xor-shifts and multiplications by odd constants can each be undone, so different inputs give
// different outputs. Zero maps to zero; Synthetic adds a constant before each call, so its state
// cannot stick there.
uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Recognisable, reproducible payload: frame, slice, index and count, then pseudo-random bytes.
Bytes Synthetic(uint32_t frame, uint8_t slice, uint16_t index, uint16_t count, size_t size)
{
    Bytes b;
    PutLe32(b, frame);
    b.push_back(slice);
    PutLe16(b, index);
    PutLe16(b, count);
    // The seed uses the same frame, slice and index that stand in the header, so a packet's filler
    // can be recomputed from its own first bytes.
    uint32_t state = Mix(frame * 0x9E3779B9u ^ uint32_t(slice) << 24 ^ index);
    while (b.size() < size) {
        state = Mix(state + 0x6D2B79F5u);
        b.push_back(uint8_t(state));
    }
    // The loop already stops at size, so this matters only for sizes under 9, where it cuts the
    // header short.
    b.resize(size);
    return b;
}

// Reverse lookup: tries the video types in turn until PAYLOAD_VideoInfo reports the wanted
// sampling, slice count and slice index. -1 means no type exists for the combination, which
// SendVideoFrame treats as a failure.
int VideoType(EColorSampling sampling, int slices, int index)
{
    for (int t = PT_VIDEO_FIRST; t <= PT_VIDEO_LAST; t++) {
        EColorSampling s;
        int n, i;
        if (PAYLOAD_VideoInfo(uint8_t(t), &s, &n, &i) && s == sampling && n == slices && i == index)
            return t;
    }
    return -1;
}

// Returns false in every case, so a failing step can store its reason and leave in one return
// statement. A null error just drops the text.
bool SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace

bool IsLoopbackText(const std::string& address)
{
    in_addr a;
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

VideoFmt SenderOptions::DefaultFormat()
{
    VideoFmt f;
    f.width = 1920;
    f.height = 1080;
    f.sampling = SAMPLING_422;
    f.bits = 8;
    // Frames per 1000 seconds, so 50 frames a second.
    f.rate = 50000;
    f.space = SPACE_REC709;
    f.range = RANGE_NARROW;
    f.eotf = OTF_SDR;
    return f;
}

CStreamSender::CStreamSender(const SenderOptions& options) : opt_(options), seq_(options.firstSeq) {}

CStreamSender::~CStreamSender() { Close(); }

bool CStreamSender::Open(std::string* error)
{
    // Checked before anything is created, and for File as well. After a refused first Open fd_ is
    // still -1, so Transmit fails too.
    if (!opt_.allowRemote && !IsLoopbackText(opt_.address))
        return SetError(error, "destination " + opt_.address + " is outside 127.0.0.0/8 (allowRemote not set)");
    dest_ = sockaddr_in{};
    dest_.sin_family = AF_INET;
    dest_.sin_port = htons(opt_.port);
    if (inet_pton(AF_INET, opt_.address.c_str(), &dest_.sin_addr) != 1)
        return SetError(error, "bad address " + opt_.address);
    // Made before the File branch returns, so that a written file holds encrypted packets too.
    if (opt_.cryptMode > 0) {
        cipher_.reset(CRYPTO_CreateCipher(CRYPTO_MODE(opt_.cryptMode), opt_.passPhrase.c_str()));
        if (!cipher_)
            return SetError(error, "no cipher for mode " + std::to_string(opt_.cryptMode));
    }
    paceStartUs_ = UTicks();
    pacedBytes_ = 0;
    if (opt_.transport == Transport::File) {
        fd_ = open(opt_.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Twelve bytes: four letters, a 32-bit number, width and height. ReplayFile reads the same
        // length and checks the letters.
        Bytes head = {'Z', 'O', 'L', 'T'};
        PutLe32(head, 562177);
        PutLe16(head, uint16_t(opt_.format.width));
        PutLe16(head, uint16_t(opt_.format.height));
        if (fd_ < 0 || write(fd_, head.data(), head.size()) != ssize_t(head.size()))
            return SetError(error, opt_.file + ": " + strerror(errno));
        return true;
    }
    bool tcp = opt_.transport == Transport::Tcp;
    fd_ = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (fd_ < 0)
        return SetError(error, std::string("socket: ") + strerror(errno));
    if (opt_.sourcePort || !opt_.sourceAddress.empty()) {
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(opt_.sourcePort);
        // The source has to be loopback even with allowRemote. An empty address leaves local at
        // zero, which binds to any interface, and port 0 lets the kernel choose.
        if (!opt_.sourceAddress.empty() && (inet_pton(AF_INET, opt_.sourceAddress.c_str(), &local.sin_addr) != 1 ||
                                            (ntohl(local.sin_addr.s_addr) >> 24) != 127))
            return SetError(error, "source address must be in 127.0.0.0/8: " + opt_.sourceAddress);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return SetError(error, std::string("bind: ") + strerror(errno));
    }
    if (opt_.transport == Transport::Multicast) {
        unsigned char ttl = uint8_t(opt_.multicastTtl);
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        if (!opt_.multicastIf.empty()) {
            in_addr ifa;
            if (inet_pton(AF_INET, opt_.multicastIf.c_str(), &ifa) != 1 ||
                setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof ifa) != 0)
                return SetError(error, "bad multicast interface " + opt_.multicastIf);
        }
    }
    if (tcp) {
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof one);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&dest_), sizeof dest_) != 0)
            return SetError(error, std::string("connect: ") + strerror(errno));
    }
    // The pacing clock starts again here. Time spent in connect would otherwise count as sending
    // time and let the first packets out in a burst.
    paceStartUs_ = UTicks();
    pacedBytes_ = 0;
    return true;
}

// Flush comes first because it still needs the descriptor. For TCP the shutdown ends the stream
// behind the data already queued. With fd_ at -1 a second call does nothing, as when the
// destructor follows an explicit Close.
void CStreamSender::Close()
{
    if (fd_ < 0)
        return;
    Flush();
    if (opt_.transport == Transport::Tcp)
        shutdown(fd_, SHUT_WR);
    close(fd_);
    fd_ = -1;
}

// Gives 0 without a socket and for a file, where getsockname fails. An unbound UDP socket has no
// port before its first send.
uint16_t CStreamSender::LocalPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// Milliseconds on top of firstStamp: at rate 50000 frame 3 is 3 * 1000000 / 50000 = 60 ms. Working
// from the frame number instead of adding steps keeps rounding from piling up: at 59940 frame 1 is
// 16 ms and frame 60 is 1001 ms. The sum wraps at 32 bits.
uint32_t CStreamSender::FrameStamp(uint64_t frame) const
{
    uint64_t rate = opt_.format.rate > 0 ? uint64_t(opt_.format.rate) : 50000;
    return opt_.firstStamp + uint32_t(frame * 1000000 / rate);
}

Bytes CStreamSender::SettingsTags() const
{
    const VideoFmt& f = opt_.format;
    Bytes t;
    PutTag32(t, 0x30, opt_.startTime);
    PutTag8(t, 0x71, 8);  // LINUX
    PutTag16(t, 0x72, opt_.codecVersion);
    PutTag16(t, 0x26, uint16_t(f.width));
    PutTag16(t, 0x25, uint16_t(f.height));
    PutTag16(t, 0x70, uint16_t(f.rate / 10));
    // The tag holds two packed formats one after the other, here the same one twice.
    Bytes formats = PackVideoFmt(f);
    Bytes input = PackVideoFmt(f);
    formats.insert(formats.end(), input.begin(), input.end());
    PutTag(t, 0xB4, formats);
    // 48000 Hz stereo, AAC or PCM
    const unsigned codec = opt_.audioCodec >= 0 ? unsigned(opt_.audioCodec) : opt_.pcmTone ? unsigned(CODEC_PCM) : 0u;
    PutTag(t, 0xB5, PackAudioCfg(6, codec, false, 2));
    if (opt_.cryptMode > 0)
        PutTag8(t, 0xB1, uint8_t(opt_.cryptMode));
    PutTagText(t, 0x91, opt_.title);
    for (const auto& [id, value] : opt_.extraTags)
        PutTag(t, id, value);
    return t;
}

// With FEC off, distance and packet count go out as 0 and shuffle as 1, whatever the options say,
// to match a stream that Queue neither groups nor interleaves.
bool CStreamSender::SendSettings(uint32_t stamp)
{
    BufferSettings s = opt_.buffer;
    s.fecType = uint8_t(opt_.fecType);
    s.fecDistance = uint8_t(opt_.fecType ? opt_.fecDistance : 0);
    s.fecPackets = uint8_t(opt_.fecType ? opt_.fecPackets : 0);
    s.shuffle = uint8_t(opt_.fecType ? opt_.fecShuffle : 1);
    return SendPayload(PT_SETTINGS, SettingsPayload(s, SettingsTags()), stamp);
}

// Sends packets until the next one would start at or after untilStamp. pcmSamples_ carries over
// between calls, so packets need not line up with frames: at 50 frames a second each frame gets
// two, at 59.94 one or two.
bool CStreamSender::SendPcm(uint32_t untilStamp)
{
    constexpr int kRate = 48000, kPacketFrames = 480;  // 10 ms
    bool ok = true;
    for (;;) {
        const uint32_t stamp = opt_.firstStamp + uint32_t(pcmSamples_ * 1000 / kRate);
        // The signed difference keeps the order right when stamps wrap: 0xFFFFFFFE against 4 gives
        // -6, still before the end.
        if (int32_t(stamp - untilStamp) >= 0)
            return ok;
        Bytes p{0x01};  // two channels
        for (int i = 0; i < kPacketFrames; ++i) {
            // Time counts from the first sample of the stream, not of the packet, so the sine runs
            // on without a jump at packet borders.
            const double t = double(pcmSamples_ + uint64_t(i)) / kRate;
            const int16_t v = int16_t(3277 * std::sin(2 * M_PI * 1000 * t));
            if (opt_.pcmBurstFrames > 0) {
                // the frame this sample falls in (rate is frames per 1000 s)
                const uint64_t frame = (pcmSamples_ + uint64_t(i)) * uint64_t(opt_.format.rate) / (uint64_t(kRate) * 1000);
                // With bursts of 2, frames 0 and 1 sound, 2 and 3 are silent and 4 sounds again.
                // At 50 frames a second a frame has 960 samples, so sample 1920 falls in frame 2
                // and is silent.
                const bool on = frame / uint64_t(opt_.pcmBurstFrames) % 2 == 0;
                PutLe16(p, 0);
                PutLe16(p, uint16_t(on ? v : 0));
            } else {
                PutLe16(p, uint16_t(v));
                PutLe16(p, uint16_t(v));
            }
        }
        ok &= SendPayload(0xB4, p, stamp);
        // Advances even when the send failed; otherwise the stamp would stand still and the loop
        // would not end.
        pcmSamples_ += kPacketFrames;
    }
}

// A failed settings or audio send does not stop the frame; ok only remembers it. SendVideoFrame
// stands left of && so that it runs whatever ok holds.
bool CStreamSender::SendFrame(const std::vector<std::vector<Bytes>>* video)
{
    uint32_t stamp = FrameStamp(frame_);
    bool ok = true;
    if (opt_.settingsEvery > 0 && frame_ % uint64_t(opt_.settingsEvery) == 0)
        ok &= SendSettings(stamp);
    // The tone goes up to the next frame's stamp, so the audio covers this frame's whole duration.
    if (opt_.pcmTone)
        ok &= SendPcm(FrameStamp(frame_ + 1));
    else if (opt_.audioBytes)
        ok &= SendPayload(opt_.audioType, Synthetic(uint32_t(frame_), 0xAA, 0, 1, opt_.audioBytes), stamp);
    if (video)
        return SendVideoFrame(*video) && ok;
    size_t total = opt_.frameBytes;
    if (!total) {
        uint64_t rate = opt_.format.rate > 0 ? uint64_t(opt_.format.rate) : 50000;
        // Kbit/s to bytes per frame: 8000 * 1000 / 8 is 1000000 bytes a second, and times 1000 /
        // 50000 that gives 20000.
        total = size_t(uint64_t(opt_.buffer.bitrate) * 1000 / 8 * 1000 / rate);
    }
    int slices = opt_.slices > 0 ? opt_.slices : 1;
    // Slice size and packet count both round up: 10000 bytes in 4 slices are 2500 each, which
    // 1000-byte packets carry as 1000, 1000 and 500.
    size_t perSlice = (total + size_t(slices) - 1) / size_t(slices);
    size_t chunk = opt_.packetSize ? opt_.packetSize : 1400;
    std::vector<std::vector<Bytes>> frame(static_cast<size_t>(slices));
    for (int s = 0; s < slices; s++) {
        uint16_t count = uint16_t((perSlice + chunk - 1) / chunk);
        if (!count)
            count = 1;
        for (uint16_t i = 0; i < count; i++) {
            size_t n = i + 1 < count ? chunk : perSlice - size_t(i) * chunk;
            // Synthetic's header takes 9 bytes, so a shorter remainder is raised to that size and
            // the frame grows by a few bytes.
            n = n < 9 ? 9 : n;
            frame[size_t(s)].push_back(opt_.videoSource.empty() ? Synthetic(uint32_t(frame_), uint8_t(s), i, count, n)
                                                                : NextSourceBytes(n));
        }
    }
    return SendVideoFrame(frame) && ok;
}

// Needs a non-empty videoSource, which SendFrame checks. sourcePos_ lasts across packets and
// frames: with a 3000-byte source at position 2500, a request for 1000 takes the last 500 bytes,
// then the first 500, and leaves position 500.
Bytes CStreamSender::NextSourceBytes(size_t n)
{
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        size_t take = std::min(n - b.size(), opt_.videoSource.size() - sourcePos_);
        b.insert(b.end(), opt_.videoSource.begin() + long(sourcePos_), opt_.videoSource.begin() + long(sourcePos_ + take));
        sourcePos_ = (sourcePos_ + take) % opt_.videoSource.size();
    }
    return b;
}

// The number of slices selects the payload types, so a count without a type fails and leaves
// frame_ unchanged.
bool CStreamSender::SendVideoFrame(const std::vector<std::vector<Bytes>>& slices)
{
    uint32_t stamp = FrameStamp(frame_);
    bool ok = true;
    for (size_t s = 0; s < slices.size(); s++) {
        int type = VideoType(opt_.format.sampling, int(slices.size()), int(s));
        if (type < 0)
            return false;
        for (const Bytes& p : slices[s])
            ok &= SendPayload(uint8_t(type), p, stamp);
    }
    // The frame counter moves here and not in SendFrame, so direct callers also get a new stamp
    // for each frame. Failed sends do not hold it back.
    frame_++;
    stats_.frames++;
    return ok;
}

// Swaps the type for the outer encrypted one and encrypts the real type as one extra byte behind
// the payload, where the receiver finds it after decrypting. Both arguments change only on
// success.
bool CStreamSender::Encrypt(uint8_t& type, Bytes& payload)
{
    if (!cipher_)
        return true;
    EPayloadClass c = PAYLOAD_Class(type);
    uint8_t outer;
    if (c == PCLASS_VIDEO)
        outer = PT_CRYPT_VIDEO;
    else if (c == PCLASS_AUDIO)
        outer = PT_CRYPT_AUDIO;
    else
        return true;  // settings, FEC and path information stay readable
    // Room for payload and type byte rounded up to 16, plus 2: 100 bytes give 112 + 2 = 114. The
    // cipher returns the length really used, 0 on failure.
    Bytes out((payload.size() + 1 + 15) / 16 * 16 + 2);
    uint8_t inner = type;
    unsigned n = cipher_->Encrypt(out.data(), payload.data(), unsigned(payload.size()), &inner, 1);
    if (!n)
        return false;
    out.resize(n);
    payload.swap(out);
    type = outer;
    return true;
}

// Encryption comes before Queue, so FEC protects the encrypted bytes. The sequence number is taken
// only after encryption succeeded, so a failure leaves no gap.
bool CStreamSender::SendPayload(uint8_t type, const Bytes& payload, uint32_t stamp)
{
    Bytes body = payload;
    if (!Encrypt(type, body))
        return false;
    return Queue(MakePacket(seq_++, opt_.streamId, type, stamp, body));
}

// With FEC on, true may only mean that the packet is held. The group's first sequence number is
// read before the move empties packet.
bool CStreamSender::Queue(Bytes packet)
{
    if (opt_.fecType == 0)
        return Transmit(packet);
    if (group_.empty())
        groupFirst_ = RdLe16(packet.data());
    group_.push_back(std::move(packet));
    if (int(group_.size()) >= opt_.fecDistance)
        return CloseGroup();
    return true;
}

// FEC packets take the sequence numbers right after their data: a group of 5 starting at 0 has its
// XOR packet at 5, and the next group starts at 6. They carry the last data packet's stamp. XOR
// makes one packet whatever fecPackets says.
bool CStreamSender::CloseGroup()
{
    if (!group_.empty()) {
        std::vector<Bytes> out = group_;
        uint32_t stamp = RdLe32(group_.back().data() + 4);
        int count = opt_.fecType == 1 ? 1 : opt_.fecPackets;
        for (int r = 0; r < count; r++) {
            Bytes fec = opt_.fecType == 1 ? XorFecPayload(groupFirst_, group_)
                                          : ErasureFecPayload(groupFirst_, group_, unsigned(r));
            uint8_t type = opt_.fecType == 1 ? PT_FEC_XOR : PT_FEC_ERASURE;
            out.push_back(MakePacket(seq_++, opt_.streamId, type, stamp, fec));
            stats_.fecPackets++;
        }
        group_.clear();
        ready_.push_back(std::move(out));
    }
    if (int(ready_.size()) < (opt_.fecShuffle > 0 ? opt_.fecShuffle : 1))
        return true;
    return TransmitReady();
}

bool CStreamSender::TransmitReady()
{
    // the held groups interleaved: one packet of each in turn
    bool ok = true;
    // Groups A and B go out as A0 B0 A1 B1, so a run of lost packets is spread over both. A
    // shorter group simply drops out of later rounds.
    for (size_t i = 0;; i++) {
        bool any = false;
        for (const std::vector<Bytes>& g : ready_) {
            if (i < g.size()) {
                ok &= Transmit(g[i]);
                any = true;
            }
        }
        if (!any)
            break;
    }
    ready_.clear();
    return ok;
}

// CloseGroup may send by itself if that fills the shuffle count; TransmitReady then finds nothing
// left. It is called before ok is tested, so held groups go out even after an error.
bool CStreamSender::Flush()
{
    if (opt_.fecType == 0)
        return true;
    bool ok = CloseGroup();
    return TransmitReady() && ok;
}

void CStreamSender::Pace(size_t bytes)
{
    if (!opt_.rateKbps)
        return;
    pacedBytes_ += bytes;
    // Due time follows from the total, this packet included: 1250 bytes at 1000 Kbit/s are due
    // 10000 µs after the start. Waits up to 1 ms are skipped, and the running total makes up for
    // them later.
    uint64_t due = paceStartUs_ + pacedBytes_ * 8 * 1000 / opt_.rateKbps;  // µs
    uint64_t now = UTicks();
    if (due > now + 1000)
        usleep(useconds_t(due - now));
}

bool CStreamSender::Transmit(const Bytes& packet)
{
    if (fd_ < 0)
        return false;
    // Stored before the send, so packets whose send fails are in sent() as well.
    if (opt_.keepSent)
        sent_.push_back(packet);
    Pace(packet.size());
    bool ok;
    if (opt_.transport == Transport::File) {
        // One record: the byte 0xB6, a 32-bit little-endian length and the packet, as ReplayFile
        // reads it.
        Bytes record = {0xB6};
        PutLe32(record, uint32_t(packet.size()));
        record.insert(record.end(), packet.begin(), packet.end());
        ok = write(fd_, record.data(), record.size()) == ssize_t(record.size());
    } else if (opt_.transport == Transport::Tcp) {
        Bytes framed;
        PutLe16(framed, uint16_t(packet.size()));
        framed.insert(framed.end(), packet.begin(), packet.end());
        size_t done = 0;
        // TCP may accept only part of the data, so the rest is sent again from done on. The 16-bit
        // length in front does not count itself. MSG_NOSIGNAL turns a closed peer into an error
        // instead of a SIGPIPE that would end the process.
        while (done < framed.size()) {
            ssize_t n = send(fd_, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0)
                done += size_t(n);
        }
        ok = done == framed.size();
    } else {
        ok = sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&dest_), sizeof dest_) ==
             ssize_t(packet.size());
    }
    if (ok) {
        stats_.packets++;
        stats_.bytes += packet.size();
    } else {
        stats_.sendErrors++;
    }
    return ok;
}

// With FEC on, raw bytes overtake packets still waiting in a group.
bool CStreamSender::SendRaw(const Bytes& bytes) { return Transmit(bytes); }

// Packets keep their recorded headers, and only rateKbps sets the timing, not the recorded stamps.
// A record cut off at the end finishes the replay normally; a bad marker, length or send gives -1,
// though earlier packets are already out.
long CStreamSender::ReplayFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t head[12];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || memcmp(head, "ZOLT", 4) != 0)
        return -1;
    long count = 0;
    for (;;) {
        uint8_t rec[5];
        if (!in.read(reinterpret_cast<char*>(rec), 5))
            break;
        if (rec[0] != 0xB6)
            return -1;
        uint32_t len = RdLe32(rec + 1);
        // The length is checked before it is used to size the buffer.
        if (len < QM_RTP::kSize || len > kMaxStreamPacket)
            return -1;
        Bytes p(len);
        if (!in.read(reinterpret_cast<char*>(p.data()), len))
            break;
        if (!Transmit(p))
            return -1;
        count++;
    }
    return count;
}

}  // namespace streamsender
