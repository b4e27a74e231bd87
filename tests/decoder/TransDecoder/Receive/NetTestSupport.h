// Helpers of the network input tests: a recording packet consumer, free loopback ports and a
// captured log.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackPort.h"
#include "PacketWriter.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/Rlmx.h"
#include "support/TestUtil.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

struct Received {
    Bytes packet;
    NetIpInfo source;
};

// Keeps every packet and heartbeat; waits are bounded.
class RecordingConsumer : public CRecvPacketCall {
public:
    void RecvPacket(void* packet, unsigned long length, NetIpInfo* source) override
    {
        std::unique_lock<std::mutex> lock(m_);
        if (!packet) {
            heartbeats_++;
        } else {
            const uint8_t* p = static_cast<const uint8_t*>(packet);
            got_.push_back({Bytes(p, p + length), source ? *source : NetIpInfo{}});
            if (length > 3 && gated_ && p[3] == gateType_) {
                // hold the receive thread here until the test lets it go or gates another type
                const uint8_t type = p[3];
                held_ = true;
                holds_++;
                cv_.notify_all();
                cv_.wait(lock, [&] { return !gated_ || gateType_ != type; });
                held_ = false;
            }
        }
        cv_.notify_all();
    }
    // Packets of this payload type hold the receive thread until Release; gating another type
    // lets a held thread go on to the next packet of that type.
    void Gate(uint8_t type)
    {
        std::lock_guard<std::mutex> lock(m_);
        gateType_ = type;
        gated_ = true;
        cv_.notify_all();
    }
    // True once the receive thread has been held n times in all.
    bool WaitHolds(int n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return holds_ >= n; });
    }
    bool WaitHeld(int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return held_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_);
        gated_ = false;
        cv_.notify_all();
    }
    void StreamDrop() override
    {
        std::lock_guard<std::mutex> lock(m_);
        drops_++;
    }
    int Drops()
    {
        std::lock_guard<std::mutex> lock(m_);
        return drops_;
    }
    int RecvTzwReq(const void*, unsigned long, NetIpInfo*, void*, unsigned long) override { return 0; }
    int ReportLatency() override { return 40; }
    int StreamActivity() override { return 0; }

    // True when at least n packets arrived within ms.
    bool WaitPackets(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return got_.size() >= n; });
    }
    bool WaitHeartbeats(int n, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return heartbeats_ >= n; });
    }
    std::vector<Received> Packets()
    {
        std::lock_guard<std::mutex> lock(m_);
        return got_;
    }
    int Heartbeats()
    {
        std::lock_guard<std::mutex> lock(m_);
        return heartbeats_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Received> got_;
    int heartbeats_ = 0;
    int drops_ = 0;
    bool gated_ = false;
    bool held_ = false;
    int holds_ = 0;
    uint8_t gateType_ = 0;
};

// The sent packets and the consumer's, byte for byte and in order.
inline void ExpectSame(const std::vector<Bytes>& sent, const std::vector<Received>& got)
{
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); i++)
        ASSERT_EQ(got[i].packet, sent[i]) << "packet " << i;
}

// A buffer-settings packet with a tag list (the encoder start time, tag 0x30): the packet that
// makes a sender a source the network input may select and deliver.
inline Bytes MetaPacket(uint16_t seq, uint8_t stream, uint32_t startTime = 1, uint32_t stamp = 0)
{
    Bytes tags;
    streamsender::PutTag32(tags, 0x30, startTime);
    return streamsender::MakePacket(seq, stream, 0xFD, stamp, streamsender::SettingsPayload({}, tags));
}

// Stops the network input and forgets its stream sources: the table outlives IP_Stop, and a test
// starts without the sources of the one before it.
inline void StopAndForgetSources()
{
    IP_Stop();
    while (IP_Src_Accepted > 0)
        eraseSrcNo(0);
}

inline int FreePort(int type) { return streamsender::FreeLoopbackPort(type); }

inline sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Waits until cond holds or ms pass.
template <class F>
bool WaitFor(F cond, int ms = 10000)
{
    return testutil::Eventually(cond, uint32_t(ms));
}

// Log text written from the object's creation on (the test program logs to one file).
class LogMark {
public:
    LogMark();
    std::string Since() const;
    bool Has(const std::string& text) const { return Since().find(text) != std::string::npos; }
    bool WaitFor(const std::string& text, int ms = 10000) const
    {
        return nettest::WaitFor([&] { return Has(text); }, ms);
    }

private:
    size_t start_;
};

}  // namespace nettest
