#include "TransDecoder/Receive/AutoJitter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/RecvStats.h"

#define NETLOG(level, ...) LogPrint(level, LogTimer(), "NETS", __VA_ARGS__)

int AUTOJITTER = 0;
int AUTOJITTERTIMEOUT = 10;
uint32_t AUTOJITTER_START_TIME = 0;
std::atomic<int> AUTOJITTER_TIME_LEFT{0};
int MaxJitterDetected = 0;

namespace {

constexpr uint32_t kPeriodMs = 10000;
constexpr int kMaxTimeoutSeconds = 86400;
const char* const kSeparator = "--------------------------------------------------------------------------------";

// The signatures (sequence number << 16 | low 16 bits of the time stamp) of the last 65536 packets
// measured. Entries with the same sequence number are chained, newest first, so a look-up reads
// one short chain instead of the whole ring.
class CSignatureRing {
public:
    CSignatureRing() { Clear(); }
    void Clear()
    {
        std::fill(std::begin(head_), std::end(head_), -1);
        used_ = 0;
        write_ = 0;
    }
    bool Contains(uint32_t sig) const
    {
        for (int32_t i = head_[sig >> 16]; i >= 0; i = next_[i])
            if (ring_[i] == sig)
                return true;
        return false;
    }
    void Add(uint32_t sig)
    {
        const int32_t w = int32_t(write_);
        if (used_ == kSize)
            Unlink(w);
        else
            used_++;
        ring_[w] = sig;
        next_[w] = head_[sig >> 16];
        head_[sig >> 16] = w;
        write_ = (write_ + 1) % kSize;
    }

private:
    static constexpr size_t kSize = 65536;
    // The entry about to be overwritten is the oldest of all: the tail of its chain.
    void Unlink(int32_t w)
    {
        int32_t& head = head_[ring_[w] >> 16];
        if (head == w) {
            head = -1;
            return;
        }
        for (int32_t i = head; i >= 0; i = next_[i]) {
            if (next_[i] == w) {
                next_[i] = -1;
                return;
            }
        }
    }

    uint32_t ring_[kSize];
    int32_t next_[kSize];
    int32_t head_[kSize];
    size_t used_;
    size_t write_;
};

struct CTempStat {
    uint32_t last = 0;
    uint64_t sum = 0;
    uint32_t count = 0;
    uint32_t peak = 0;
    uint32_t firstSeen = 0;

    void Add(uint32_t displacement)
    {
        last = displacement;
        sum += displacement;
        count++;
        peak = std::max(peak, displacement);
    }
    uint32_t Average() const { return count ? uint32_t(sum / count) : 0; }
};

using StatMap = std::map<uint64_t, CTempStat>;

CSignatureRing SeqAuthJitter;
StatMap tempStat, tempStat_cur, tempStat_old;
uint32_t PeriodStart = 0;

// The address text of a source key (port * 2^32 + IPv4 address); its port is key >> 32.
const char* AddressOf(uint64_t key, char* text, size_t size)
{
    in_addr a{uint32_t(key)};
    inet_ntop(AF_INET, &a, text, socklen_t(size));
    return text;
}

// One line per source of the current and the previous period, then the current becomes previous.
void EndPeriod()
{
    NETLOG(3, "%s", kSeparator);
    StatMap both = tempStat_old;
    for (const auto& [key, cur] : tempStat_cur) {
        CTempStat& b = both[key];
        b.sum += cur.sum;
        b.count += cur.count;
        b.peak = std::max(b.peak, cur.peak);
        b.last = cur.last;
    }
    for (const auto& [key, sum] : both) {
        const CTempStat& all = tempStat[key];
        char ip[INET_ADDRSTRLEN];
        NETLOG(3, "%s:%d || AVG_10=%u|PEAK_10=%u || AVG=%u|PEAK=%u || LAST_JITTER=%u || NETWORK_JITTER=%d NETWORK_JITTER2=%d",
               AddressOf(key, ip, sizeof ip), int(key >> 32), sum.Average(), sum.peak, all.Average(), all.peak,
               sum.last, NETWORK_JITTER, NETWORK_JITTER2);
    }
    NETLOG(3, "%s", kSeparator);
    tempStat_old.swap(tempStat_cur);
    tempStat_cur.clear();
}

void Measured(StatMap& map, uint64_t key, uint32_t displacement, uint32_t now)
{
    auto [it, added] = map.try_emplace(key);
    if (added)
        it->second.firstSeen = now;
    it->second.Add(displacement);
}

void EndMeasurement()
{
    NETLOG(6, "------------------- AUTOJITTER SET AND DISABLED  (AJ=%d) -----------------------------------------------------------",
           AUTOJITTER);
    NETLOG(6, "%s", kSeparator);
    NETLOG(6, "NETWORK_JITTER=%d|NETWORK_JITTER2=%d || AUTOJITTERTIMEOUT=%d seconds", NETWORK_JITTER, NETWORK_JITTER2,
           AUTOJITTERTIMEOUT);
    NETLOG(6, "%s", kSeparator);
    NETLOG(6, "-------------------------------------------- RESETING LOST STATS ---------------------------------------------------");
    StatFramesLoss = 0;
    StatPacketsRestored = 0;
    StatPacketsLoss = 0;
    StatLastSeqNo = -1;
    FirstRebufferAfterCRC = false;
    PrebufferStartTime = 0;
    StartRebuffer();
    AUTOJITTER = 0;
}

}  // namespace

void ProcessAutoJitter(int displacement, const SPacketSlot& slot, bool repaired)
{
    const uint32_t now = timeGetTime();
    if (!AUTOJITTER_START_TIME) {
        AUTOJITTER_START_TIME = now ? now : 1;
        PeriodStart = now;
    }
    const uint32_t sig = uint32_t(slot.header.seq) << 16 | (slot.header.stamp & 0xFFFF);
    if (SeqAuthJitter.Contains(sig)) {
        if (LogLevel >= 2)
            LOG_LIMITED(4, "NETS", "duplicate packet ignored! signature=%x seq_no=%d", sig,
                        int(slot.header.seq));
        return;
    }
    SeqAuthJitter.Add(sig);
    const uint32_t d = uint32_t(std::max(displacement, 0));
    const uint64_t key = uint64_t(slot.srcPort) << 32 | slot.srcAddr;
    if (!repaired) {
        Measured(tempStat, key, d, now);
        Measured(tempStat_cur, key, d, now);
    }
    const int64_t timeoutMs = int64_t(AUTOJITTERTIMEOUT) * 1000;
    const int64_t elapsed = int64_t(uint32_t(now - AUTOJITTER_START_TIME));
    const int64_t left = timeoutMs - elapsed;
    AUTOJITTER_TIME_LEFT = left >= 1000 ? int(left / 1000) : 0;
    if (elapsed > timeoutMs) {
        EndMeasurement();
        return;
    }
    const bool repairedBeyond = repaired && int(d) > MaxJitterDetected;
    if (!repaired && int(d) > MaxJitterDetected) {
        MaxJitterDetected = int(d);
        if (int(d) > NETWORK_JITTER && NETWORK_JITTER < kNetJitterMax) {
            NETWORK_JITTER = std::min(int(d), kNetJitterMax);
            const CTempStat& all = tempStat[key];
            char ip[INET_ADDRSTRLEN];
            NETLOG(4, "----- New Max JITTER detected: %d NETWORK_JITTER=%d NETWORK_JITTER2=%d if=%s:%hd AVG=%u PEAK=%u -------",
                   int(d), NETWORK_JITTER, NETWORK_JITTER2, AddressOf(key, ip, sizeof ip), short(key >> 32),
                   all.Average(), all.peak);
        }
    }
    if (repairedBeyond || now - PeriodStart >= kPeriodMs) {
        EndPeriod();
        PeriodStart = now;
    }
}

int AutoJitterReload()
{
    AUTOJITTER = DefSection->GetInt("AUTOJITTER", 0) ? 1 : 0;
    AUTOJITTERTIMEOUT = std::clamp(DefSection->GetInt("AUTOJITTERTIMEOUT", 10), 0, kMaxTimeoutSeconds);
    SeqAuthJitter.Clear();
    if (AUTOJITTER) {
        NETWORK_JITTER = 5;
        NETWORK_JITTER2 = 5;
        AUTOJITTER_START_TIME = 0;
        AUTOJITTER_TIME_LEFT = AUTOJITTERTIMEOUT;
        MaxJitterDetected = 0;
        tempStat_cur.clear();
        tempStat_old.clear();
        NETLOG(3, "AUTOJITTER=%d AUTO JITTER START TIME RESET! LEFT=%d", AUTOJITTER, AUTOJITTER_TIME_LEFT.load());
    }
    return AUTOJITTER;
}
