// Helpers of the receive-side tests: stream packets made by the test sender without a receiver,
// ZOLT3 frames cut into codec packets, and the receive stack driven on the test's own thread.
#pragma once
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "Crypto/StreamCrypto.h"
#include "LoopbackPort.h"
#include "StreamSender.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/FrameAssembler.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/RecvFramePool.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFormat.h"
#include "TransDecoder/Receive/Transport.h"
#include "Transport/PayloadTypes.h"
#include "Zolt3Writer.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"

namespace recvtest {

using streamsender::Bytes;
using streamsender::SenderOptions;

// The pass phrase the decoder keys its ciphers with when no key is stored.
inline const char* DefaultPassPhrase() { return "HarborKitePlanet"; }

// Options for streams the tests feed in: a short buffer, so that a rebuffer completes at once.
inline SenderOptions QuickStream()
{
    SenderOptions o;
    o.buffer.bufferKB = 1;
    o.buffer.bufferTime = 2;  // 20 ms
    o.settingsEvery = 0;      // settings only when the test sends them
    return o;
}

// A test sender whose packets are only kept: they go to a bound socket that nobody reads.
class PacketMaker {
public:
    explicit PacketMaker(SenderOptions o)
    {
        drain_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (drain_ >= 0 && bind(drain_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            getsockname(drain_, reinterpret_cast<sockaddr*>(&a), &len);
        o.port = ntohs(a.sin_port);
        o.keepSent = true;
        o.rateKbps = 0;
        sender_ = std::make_unique<streamsender::CStreamSender>(o);
        sender_->Open();
    }
    ~PacketMaker()
    {
        sender_.reset();
        if (drain_ >= 0)
            close(drain_);
    }
    streamsender::CStreamSender& S() { return *sender_; }
    // Packets made since the last call.
    std::vector<Bytes> Take()
    {
        const auto& all = sender_->sent();
        std::vector<Bytes> out(all.begin() + long(taken_), all.end());
        taken_ = all.size();
        return out;
    }

private:
    int drain_ = -1;
    std::unique_ptr<streamsender::CStreamSender> sender_;
    size_t taken_ = 0;
};

// One frame of random ZOLT3 slice frames and their codec packets (payloads of video packets).
struct TestFrame {
    std::vector<zolt3w::SliceFrame> slices;
    std::vector<std::vector<Bytes>> packets;
};

inline TestFrame MakeFrame(int slices, uint32_t seed, size_t sectionBytes = 3000,
                           int maxPacketBytes = zolt3w::kDefaultMaxPacketBytes, uint8_t marker = 0)
{
    TestFrame f;
    for (int s = 0; s < slices; s++) {
        zolt3w::SliceFrame frame;
        zolt3w::MakeRandomFrame(zolt3w::kFrameI, 1920, 144, seed * 8 + uint32_t(s), sectionBytes, frame);
        std::vector<zolt3w::CodecPacket> packets;
        zolt3w::PacketOptions o;
        o.maxPacketBytes = maxPacketBytes;
        o.marker = marker;
        zolt3w::Packetise(frame, o, packets);
        std::vector<Bytes> p;
        for (auto& cp : packets)
            p.push_back(cp.bytes);
        f.slices.push_back(frame);
        f.packets.push_back(p);
    }
    return f;
}

// One ZOLT5 slice frame in grouped numbering: the frame (long header, then body bytes) and its
// codec packets of payloadBytes each, in groups of 255, the last group shorter.
struct GroupedSlice {
    Bytes frame;
    std::vector<Bytes> packets;
};

inline GroupedSlice MakeGroupedSlice(uint32_t seed, size_t bodyBytes, size_t payloadBytes, uint8_t marker = 0)
{
    GroupedSlice g;
    const uint32_t size = uint32_t(7 + bodyBytes);
    const uint16_t flags = uint16_t((1920 / 16 - 1) << 2 | 1);  // I frame, 1920 wide, grouped
    const uint16_t second = 1088 / 16 - 1;
    g.frame = Bytes(11);
    WrLe32(g.frame.data(), size);
    g.frame[4] = 0xD8;
    WrLe16(g.frame.data() + 5, flags);
    WrLe16(g.frame.data() + 7, second);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bodyBytes; i++) {
        x = x * 1103515245u + 12345u;
        g.frame.push_back(uint8_t(x >> 16));
    }
    const size_t count = (bodyBytes + payloadBytes - 1) / payloadBytes;
    const size_t groups = (count + 254) / 255;
    for (size_t i = 0; i < count; i++) {
        const size_t group = i / 255;
        Bytes p(16, 0);
        WrLe16(p.data(), flags);
        WrLe16(p.data() + 2, second);
        WrLe32(p.data() + 4, size);
        p[8] = uint8_t(groups - 1);
        p[9] = uint8_t(group);
        p[10] = marker;
        p[11] = uint8_t(group + 1 < groups ? 255 : count - 255 * group);
        p[12] = uint8_t(i % 255);
        const size_t from = 11 + i * payloadBytes;
        p.insert(p.end(), g.frame.begin() + long(from), g.frame.begin() + long(std::min(from + payloadBytes, g.frame.size())));
        g.packets.push_back(p);
    }
    return g;
}

// The video payload type of a slice.
inline uint8_t VideoType(EColorSampling sampling, int slices, int index)
{
    for (int t = PT_VIDEO_FIRST; t <= PT_VIDEO_LAST; t++) {
        EColorSampling s;
        int n, i;
        if (PAYLOAD_VideoInfo(uint8_t(t), &s, &n, &i) && s == sampling && n == slices && i == index)
            return uint8_t(t);
    }
    return 0;
}

// Every slice of the received frame is the slice frame that was sent, byte for byte.
inline ::testing::AssertionResult SameSlices(const FrameReceived& got, const TestFrame& sent)
{
    const VideoAssembled& a = got.assembled;
    if (a.sliceCount != sent.slices.size() || a.slicesDone != a.sliceCount)
        return ::testing::AssertionFailure() << "slices " << a.slicesDone << "/" << a.sliceCount << ", sent "
                                             << sent.slices.size();
    for (size_t i = 0; i < sent.slices.size(); i++) {
        const Bytes& want = sent.slices[i].bytes;
        if (a.sliceSize[i] != want.size() || memcmp(a.slice[i], want.data(), want.size()) != 0)
            return ::testing::AssertionFailure() << "slice " << i << ": " << a.sliceSize[i] << " bytes, sent "
                                                 << want.size();
    }
    return ::testing::AssertionSuccess();
}

// The decoder runs with this format and takes the stream's format as it comes (nothing forced,
// no field order from the tags): a stream in it is confirmed at once.
inline void RunWithFormat(const VideoFmt& format)
{
    PosixLock lock(ParamsMux);
    StreamFmt = OriginFmt = format;
    ForceColorSpace = 0;
    ForceRangeInput = -1;
    ForceEotf = -1;
    DefaultWide = 0;
    AutoFields = 0;
    InvertFields = 0;
}

// One received frame, copied before it went back to the pool.
struct Got {
    uint32_t stamp;
    std::vector<Bytes> slices;  // a missing slice is empty
    uint32_t captions;
    bool operator==(const Got&) const = default;
};

inline Got Copy(const FrameReceived& f)
{
    Got g{uint32_t(f.assembled.stamp), {}, f.captionCount};
    for (int s = 0; s < f.assembled.sliceCount; s++)
        g.slices.emplace_back(f.assembled.slice[s], f.assembled.slice[s] + f.assembled.sliceSize[s]);
    return g;
}

// The decoder thread's part: takes frames with TakeReceived, copies and returns them, until it
// has want of them, an exit or restart is asked for, or it is stopped.
class DecoderThread {
public:
    explicit DecoderThread(size_t want = SIZE_MAX)
        : thread_([this, want] {
              while (!stop_ && EmergencyExit.load() == 0 && Count() < want) {
                  if (FrameReceived* f = TakeReceived(20)) {
                      Got g = Copy(*f);
                      ReturnReceived(f);
                      std::lock_guard<std::mutex> lock(m_);
                      got_.push_back(std::move(g));
                  }
              }
          })
    {
    }
    ~DecoderThread() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_);
        return got_.size();
    }
    // Stops the thread first.
    std::vector<Got> Frames()
    {
        Stop();
        return got_;
    }

private:
    std::mutex m_;
    std::vector<Got> got_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The receive stack without its threads: the test feeds packets in and turns the assembler and
// the hand-over itself. Jitter windows are 0, so packets leave the buffer as soon as the next
// one is held.
class RecvRig {
public:
    // format: the stream format of the sender's tags, confirmed at once.
    explicit RecvRig(const VideoFmt& format = SenderOptions().format, int frames = 3)
    {
        static bool fecTables = false;
        if (!fecTables) {
            FEC_Transport_Init();
            fecTables = true;
        }
        DefSection->SetInt("NETWORK_JITTER", 0);
        DefSection->SetInt("NETWORK_JITTER2", 0);
        DefSection->SetInt("AUTOJITTER", 0);
        CRYPTO_Init(nullptr);
        RunWithFormat(format);
        TransportQuit = false;
        TransportType = 0;
        RecvFramesOpen(frames);
        DropStream();
    }
    ~RecvRig()
    {
        assembler.Forget();
        DropStream();
        RecvFramesClose();
        PosixLock lock(RecvCS);
        PacketQue.FreeSlots();
        BytesInPacketBuffer = 0;
    }

    void Feed(const std::vector<Bytes>& packets)
    {
        for (const Bytes& p : packets)
            NetstackCallback(const_cast<uint8_t*>(p.data()), p.size(), nullptr);
    }
    // Turns the assembler until it idles.
    void Turn()
    {
        while (assembler.Turn()) {
        }
    }
    // Turns the assembler and asks for a frame until one comes or ms pass.
    FrameReceived* Next(int ms = 2000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            Turn();
            if (FrameReceived* f = TakeReceived(1))
                return f;
        } while (std::chrono::steady_clock::now() < end);
        return nullptr;
    }

    CFrameAssembler assembler;
};

// The whole receive side with its threads, started and closed by the test: no network jitter from
// the profile, the sender's format, no file, no recording.
class TransportSide : public testing::Test {
protected:
    void SetUp() override
    {
        EmergencyExit = 0;
        LogLimitRestart();  // the lines the tests look for may have been written this second
        DefSection->SetStr("NETWORK_JITTER", nullptr);
        DefSection->SetStr("NETWORK_JITTER2", nullptr);
        RunWithFormat(SenderOptions().format);
        PosixLock lock(ParamsMux);
        RecvOnlyMode = 0;
        RecvOnlyTime = 0;
        FilePlayAndExit = 0;
        TransportFile[0] = 0;
        NetworkTransport = 0;
        EnableSave2File = 0;
        Save2FilePath[0] = 0;
    }
    void TearDown() override
    {
        Transport_Close();
        nettest::StopAndForgetSources();
        EmergencyExit = 0;
        PosixLock lock(ParamsMux);
        NetworkTransport = 0;
        RecvOnlyMode = 0;
        EnableSave2File = 0;
        TransportFile[0] = 0;
    }
};

}  // namespace recvtest
