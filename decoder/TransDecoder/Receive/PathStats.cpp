/*
 * Keeps one record per stream source and answers questions about them by index. Each received
 * packet passes through processInterfacesAt, which finds or claims the record for its address and
 * port, updates the rate window, notes the sequence number, reads path information and then gives
 * the periodic pass a chance to run. That pass turns the raw counters into the status, delay and
 * bit rate the accessors return. Writers and readers both hold IncStrMX, and helpers such as Nth,
 * MergeReport and PeriodicPass rely on their caller having taken it.
 */
#include "TransDecoder/Receive/PathStats.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "Common/SysMisc.h"
#include "Transport/PayloadTypes.h"

#define STATLOG(level, ...) LogPrint(level, LogTimer(), "STAT", __VA_ARGS__)

CIncomingStream IncomingStreams[kPathsMax];
uint32_t IncomingStreamsTime = 0;
MutexObj IncStrMX;

namespace {

constexpr uint32_t kDecayAfterMs = 100;
constexpr uint32_t kPeriodMs = 3000;
// Compared with >=, so a source turns silent once more than five whole seconds have passed.
constexpr uint32_t kSilentMs = 5001;

// Clamps instead of wrapping: 3000000000 becomes 2147483647.
int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// Clearing is needed although static storage starts zeroed, because an unknown delay is -50000 and
// not 0. It returns a value so that a constant's initialiser can run it.
bool InitPaths()
{
    for (CIncomingStream& s : IncomingStreams)
        s.Clear();
    return true;
}

// Set by static initialisation: the accessors answer only from then on.
const bool Initialized = InitPaths();

// The n-th record with a non-zero status, null when there is none (IncStrMX held).
CIncomingStream* Nth(int n)
{
    if (n < 0)
        return nullptr;
    // The status test comes first, so a free record does not use up an index: with records 0 and 2
    // occupied, n = 1 finds record 2.
    for (CIncomingStream& s : IncomingStreams)
        if (s.status != PATH_FREE && n-- == 0)
            return &s;
    return nullptr;
}

// A sender's text of at most length bytes, cut at a zero byte and to the field.
void CopyText(char* field, size_t fieldSize, const uint8_t* text, size_t length)
{
    // One byte of the field is kept back for the terminator, so longer names are cut rather than
    // overrun it.
    size_t n = strnlen(reinterpret_cast<const char*>(text), std::min(length, fieldSize - 1));
    memcpy(field, text, n);
    field[n] = 0;
}

void TimeRecord(CIncomingStream& s, const PathInfoRecord& rec, double wallSeconds)
{
    uint32_t seconds, micros;
    if (!PathInfoClock(rec, &seconds, &micros)) {
        LOG_LIMITED(4, "STAT", "Path time record of %u bytes ignored", unsigned(rec.length));
        return;
    }
    // Seconds and microseconds are subtracted separately and joined in the periodic pass, so
    // delayMs may be negative. Local time 100.2 s against a sender's 99 s and 900000 us gives 1 s
    // and -700 ms, together 300 ms.
    const double whole = std::floor(wallSeconds);
    const int64_t nowMicros = std::llround((wallSeconds - whole) * 1e6);
    // a sender's clock can be anywhere: the differences are taken wide and held to 32 bits
    s.delaySeconds = Saturate(int64_t(whole) - int64_t(seconds));
    s.delayMs = Saturate((nowMicros - int64_t(micros)) / 1000);
}

void PathInfo(CIncomingStream& s, const uint8_t* payload, size_t length, double wallSeconds)
{
    // From here on processInterfacesAt keeps this source's sequence numbers, which loss reports
    // are compared with.
    s.pathInfoSeen = 1;
    CPathInfo info(payload, length);
    PathInfoRecord rec;
    while (info.Next(rec)) {
        switch (rec.kind) {
        case PATH_IFNAME:
            CopyText(s.name, sizeof s.name, rec.value, rec.length);
            break;
        case PATH_PROVIDER:
            CopyText(s.provider, sizeof s.provider, rec.value, rec.length);
            break;
        case PATH_CLOCK:
            TimeRecord(s, rec, wallSeconds);
            break;
        case PATH_SEQREPORT:
            // MergeReport needs two kept numbers to have a range to compare, so earlier reports
            // are not even parsed.
            if (s.keptCount >= 2) {
                PathSeqReport report;
                if (PathInfoSeqReport(rec, report))
                    s.MergeReport(report);
                else
                    LOG_LIMITED(4, "STAT", "Path sequence report of %u bytes ignored", unsigned(rec.length));
            }
            break;
        default:
            break;
        }
    }
}

// Every 3 s: status, delay and bit rate of each record, logged.
void PeriodicPass(uint32_t now)
{
    // The first call only starts the period. Zero means no pass yet, so a clock reading of 0 is
    // stored as 1.
    if (!IncomingStreamsTime) {
        IncomingStreamsTime = now ? now : 1;
        return;
    }
    // Unsigned subtraction gives the right span across a wrap of the millisecond clock.
    if (now - IncomingStreamsTime < kPeriodMs)
        return;
    IncomingStreamsTime = now ? now : 1;
    for (int i = 0; i < kPathsMax; i++) {
        CIncomingStream& s = IncomingStreams[i];
        if (s.status == PATH_FREE)
            continue;
        // Only updateRate makes the record active again. The pass is driven by arriving packets,
        // so one source's silence is noticed while another still sends.
        if (now - s.lastPacket >= kSilentMs)
            s.status = PATH_SILENT;
        if (s.delaySeconds != kDelayUnknown) {
            s.delay = Saturate(int64_t(s.delaySeconds) * 1000 + s.delayMs);
            if (s.maxDelay == kDelayUnknown || s.delay > s.maxDelay)
                s.maxDelay = s.delay;
        }
        const uint32_t span = now - s.windowStart;
        // 1280000 bytes over 10000 ms give 1000 Kbit/s. The product before the division is
        // 10240000000, beyond 32 bits, hence the wide arithmetic; a span of zero gives 0.
        s.bitrate = span ? uint32_t(uint64_t(s.windowBytes) * 8 * 1000 / span / 1024) : 0;
        char ip[16];
        inet_ntoa(s.address, ip, sizeof ip);
        if (s.pathInfoSeen)
            STATLOG(3, "--------------- if#%d delay = %.2f; name=%s; provider=%s; bitrate=%d ip=%s", i,
                    s.delay / 1000.0, s.name, s.provider, int(s.bitrate), ip);
        else
            STATLOG(3, "--------------- if#%d ip=%s bitrate=%d", i, ip, int(s.bitrate));
    }
}

}  // namespace

void CIncomingStream::Clear()
{
    // the kept list is read only up to keptCount: it need not be wiped
    keptCount = packets = received = address = port = status = pathInfoSeen = 0;
    delaySeconds = kDelayUnknown;
    delayMs = 0;
    windowBytes = windowStart = lost = lastPacket = lastDecay = 0;
    name[0] = provider[0] = 0;
    delay = maxDelay = kDelayUnknown;
    bitrate = 0;
}

void CIncomingStream::updateRate(uint32_t now, uint32_t length)
{
    // A free status marks a record just claimed, so this test has to come before the status is set
    // below.
    if (status == PATH_FREE)
        windowStart = lastDecay = now;
    lastPacket = now;
    status = PATH_ACTIVE;
    received++;
    windowBytes += length;
    if (now - lastDecay > kDecayAfterMs) {
        lastDecay = now;
        // Start and byte count both give up a tenth, which leaves the average unchanged but lets
        // old traffic fade: 100000 bytes over 1000 ms become 90000 over 900 ms.
        windowStart += (now - windowStart) / 10;
        windowBytes = uint32_t(uint64_t(windowBytes) * 9 / 10);
    }
}

int CIncomingStream::add(uint16_t sequence)
{
    // At 16383 entries, those from index 8191 on move to the front and 8192 remain. The packets
    // counter is not reduced.
    if (keptCount >= kPathKeptMax) {
        memmove(kept, kept + (keptCount - kPathKeptAfterTrim), kPathKeptAfterTrim * sizeof kept[0]);
        keptCount = kPathKeptAfterTrim;
    }
    // nearly every number is the newest: the search starts at that end
    uint32_t i = keptCount;
    while (i > 0 && SeqBefore(sequence, kept[i - 1]))
        i--;
    if (i > 0 && kept[i - 1] == sequence)
        return 0;
    memmove(kept + i + 1, kept + i, (keptCount - i) * sizeof kept[0]);
    kept[i] = sequence;
    keptCount++;
    packets++;
    return 1;
}

uint32_t CIncomingStream::MergeReport(const PathSeqReport& report)
{
    if (keptCount < 2)
        return 0;
    // Numbers from the newest kept one on are not judged, as they may still be on their way.
    const uint16_t newest = kept[keptCount - 1];
    const unsigned bits = report.bytes * 8u;
    // Numbers before the oldest kept one cannot be checked and are skipped: a report starting at
    // 100 against a list starting at 105 begins at bit 5.
    unsigned j = SeqBefore(kept[0], report.first) ? 0 : uint16_t(kept[0] - report.first);
    // Both sequences ascend, so at only moves forward and one walk serves the whole report. With
    // 105, 106 and 108 kept and 105 to 108 all reported sent, 107 is the single one missing.
    uint32_t at = 0, missing = 0;
    for (; j < bits; j++) {
        const uint16_t seq = uint16_t(report.first + j);
        if (!SeqBefore(seq, newest))
            break;
        if (!report.Sent(j))
            continue;
        while (at < keptCount && SeqBefore(kept[at], seq))
            at++;
        if (at == keptCount || kept[at] != seq)
            missing++;
    }
    lost += missing;
    return missing;
}

void ResetStatData()
{
    STATLOG(3, "==== ResetStatData ======");
    PosixLock lock(IncStrMX);
    for (CIncomingStream& s : IncomingStreams)
        s.Clear();
    // The next packet starts a new period instead of triggering a pass at once.
    IncomingStreamsTime = 0;
}

void processInterfaces(const NetIpInfo* source, const QM_RTP& header, const uint8_t* payload, size_t length,
                       uint32_t now)
{
    processInterfacesAt(source, header, payload, length, now, GetExactTimeSeconds());
}

void processInterfacesAt(const NetIpInfo* source, const QM_RTP& header, const uint8_t* payload, size_t length,
                         uint32_t now, double wallSeconds)
{
    // A packet without a sender is not counted and does not drive the periodic pass.
    if (!source)
        return;
    PosixLock lock(IncStrMX);
    CIncomingStream* s = nullptr;
    // The port is part of the identity, so two paths behind one address keep separate records.
    for (CIncomingStream& r : IncomingStreams)
        if (r.status != PATH_FREE && r.address == source->addr && r.port == source->port) {
            s = &r;
            break;
        }
    if (!s) {
        // Only free records are claimed. A silent one keeps its place until ResetStatData, so the
        // 33rd source goes unrecorded.
        for (CIncomingStream& r : IncomingStreams)
            if (r.status == PATH_FREE) {
                s = &r;
                break;
            }
        char ip[16];
        inet_ntoa(source->addr, ip, sizeof ip);
        if (s) {
            STATLOG(4, "New source IP %s P %u", ip, unsigned(source->port));
        } else {
            // every packet of every further source comes here
            LOG_LIMITED(4, "STAT", "New source IP %s P %u", ip, unsigned(source->port));
            LOG_LIMITED(4, "STAT", "Info Interfaces Array Overflow");
        }
    }
    if (s) {
        s->address = source->addr;
        s->port = source->port;
        s->updateRate(now, uint32_t(QM_RTP::kSize + length));
        // Tested before the payload is read, so the first path-information packet's own number is
        // not kept.
        if (s->pathInfoSeen)
            s->add(header.seq);
        if (header.type == PT_PATH_INFO)
            PathInfo(*s, payload, length, wallSeconds);
    }
    PeriodicPass(now);
}

int GetInterfacesAmt()
{
    if (!Initialized)
        return 0;
    PosixLock lock(IncStrMX);
    int n = 0;
    for (const CIncomingStream& s : IncomingStreams)
        n += s.status != PATH_FREE;
    return n;
}

namespace {

// Writes a text of the n-th record into out (empty when there is none).
template <class F>
void NthText(int n, char* out, size_t size, F write)
{
    if (!out || !size)
        return;
    // Emptied first, so every early return leaves a valid string.
    out[0] = 0;
    if (!Initialized)
        return;
    PosixLock lock(IncStrMX);
    if (const CIncomingStream* s = Nth(n))
        write(*s);
}

// A field of the n-th record; missing when there is none, 0 before initialisation.
template <class F>
int NthValue(int n, int missing, F field)
{
    if (!Initialized)
        return 0;
    // The lock is held while the field is read, so the record cannot be cleared in between.
    PosixLock lock(IncStrMX);
    const CIncomingStream* s = Nth(n);
    return s ? field(*s) : missing;
}

}  // namespace

void GetInterfaceName(int n, char* out, size_t size)
{
    NthText(n, out, size, [&](const CIncomingStream& s) { sstrcpy(out, s.name, size); });
}

void GetInterfaceProvider(int n, char* out, size_t size)
{
    NthText(n, out, size, [&](const CIncomingStream& s) { sstrcpy(out, s.provider, size); });
}

void GetInterfaceIP(int n, char* out, size_t size)
{
    NthText(n, out, size, [&](const CIncomingStream& s) { inet_ntoa(s.address, out, size); });
}

int GetInterfaceStatus(int n)
{
    return NthValue(n, 0, [](const CIncomingStream& s) { return int(s.status); });
}

int GetInterfaceBitrate(int n)
{
    return NthValue(n, 0, [](const CIncomingStream& s) { return int(s.bitrate); });
}

int GetInterfaceDelay(int n)
{
    return NthValue(n, kDelayUnknown, [](const CIncomingStream& s) { return int(s.delay); });
}

int GetInterfaceMaxDelay(int n)
{
    return NthValue(n, kDelayUnknown, [](const CIncomingStream& s) { return int(s.maxDelay); });
}

int GetInterfaceLoss(int n, int* packets)
{
    // Set before the lookup, so the caller gets 0 when there is no record. The count comes from
    // add and so leaves out packets from before the first path information, which received
    // includes.
    if (packets)
        *packets = 0;
    return NthValue(n, 0, [packets](const CIncomingStream& s) {
        if (packets)
            *packets = int(s.packets);
        return int(s.lost);
    });
}

bool IsStreamSource(uint32_t address, uint32_t minPackets)
{
    if (!Initialized || address == 0xFFFFFFFFu)
        return false;
    PosixLock lock(IncStrMX);
    // Records of one address with different ports are not summed: one of them must reach
    // minPackets by itself.
    for (const CIncomingStream& s : IncomingStreams)
        if (s.status == PATH_ACTIVE && s.address == address && s.received >= minPackets)
            return true;
    return false;
}

int SeekInterface(uint32_t address)
{
    if (!Initialized || address == 0xFFFFFFFFu)
        return -1;
    PosixLock lock(IncStrMX);
    // Counts as Nth does, so the result can be passed to the accessors. A silent record matches
    // too.
    int n = 0;
    for (const CIncomingStream& s : IncomingStreams) {
        if (s.status == PATH_FREE)
            continue;
        if (s.address == address)
            return n;
        n++;
    }
    return -1;
}
