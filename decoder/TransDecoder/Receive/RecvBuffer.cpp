// The receive buffer itself: filing packets by sequence number, the release window, extraction
// of the oldest packet, and the video time stamps held.
#include <arpa/inet.h>

#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "Modules/FrontPanel/Lcd.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Receive/AutoJitter.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "Transport/PayloadTypes.h"

#define NETLOG(level, ...) LogPrint(level, LogTimer(), "NETS", __VA_ARGS__)

MutexObj RecvCS;
CPacketQue PacketQue;
// Payload bytes as stored: CountIn adds them, PacketExtract takes them off, and an ABN stream sets
// the sum to zero.
uint64_t BytesInPacketBuffer = 0;
std::atomic<int> TransportType{0};
std::atomic<bool> TransportQuit{false};
std::atomic<bool> StreamAccepted{false};
std::atomic<uint32_t> DECODER_LAST_ACTIVE{0};
STimePair InpVTime{}, InpATime{}, OutVTime{}, OutATime{};
std::atomic<bool> ExtractedInHand{false};

namespace {

// The queue the buffer sees until the frame hand-over links its own: always empty.
class CNoFrames final : public CFrameQueue {
public:
    size_t Queued() override { return 0; }
    bool FirstStamp(uint32_t*) override { return false; }
    void Drop() override {}
};

CNoFrames NoFrames;
// Never null, because RecvLinkFrameQueue replaces null with NoFrames; RecvFrameQueue depends on
// that.
std::atomic<CFrameQueue*> FrameQueue{&NoFrames};

CLogLimiter OverflowLimit;

// A local time of 0 in an STimePair means no packet yet, so a real clock reading of 0 is moved to
// 1.
uint32_t NonZero(uint32_t ms) { return ms ? ms : 1; }

const char* SourceText(uint32_t addr, uint16_t port, char* text, size_t size)
{
    if (!addr && !port) {
        sstrcpy(text, "-", size);
        return text;
    }
    char ip[INET_ADDRSTRLEN];
    in_addr a{addr};
    inet_ntop(AF_INET, &a, ip, sizeof ip);
    slprintf(text, size, "%s:%hu", ip, port);
    return text;
}

// Relies on the encrypted types lying in one unbroken range of values.
bool IsEncrypted(uint8_t type) { return type >= PT_CRYPT_VIDEO && type <= PT_CRYPT_OTHER; }

// Network packets: from the newest back past everything more than a second newer (so that a
// wrapped sequence number is not taken for an old one), then past every later sequence number.
// Repaired packets: from the oldest up to the first that is not before them. -1 for a duplicate.
long FindPlace(const QM_RTP& h, bool repaired, size_t* duplicateOf)
{
    const size_t n = PacketQue.Held();
    if (repaired) {
        size_t i = 0;
        while (i < n && SeqBefore(PacketQue.SeqAt(i), h.seq))
            i++;
        if (i < n && PacketQue.SeqAt(i) == h.seq) {
            *duplicateOf = i;
            return -1;
        }
        return long(i);
    }
    size_t i = n;
    // The signed difference also holds across a wrap of the 32-bit stamp. For a packet stamped
    // 3500, a held one stamped 5000 is passed over whatever its sequence number.
    while (i > 0 && int32_t(PacketQue.StampAt(i - 1) - h.stamp) > 1000)
        i--;
    // A packet arriving in order stops at once, so the usual cost is a single comparison.
    while (i > 0 && SeqBefore(h.seq, PacketQue.SeqAt(i - 1)))
        i--;
    if (i > 0 && PacketQue.SeqAt(i - 1) == h.seq) {
        *duplicateOf = i - 1;
        return -1;
    }
    return long(i);
}

void CountIn(uint8_t type, int length)
{
    switch (PAYLOAD_Class(type)) {
    case PCLASS_VIDEO:
        StatVBytesIn += uint64_t(length);
        StatVPacksIn++;
        break;
    case PCLASS_AUDIO:
        StatABytesIn += uint64_t(length);
        break;
    case PCLASS_FEC:
        StatFBytesIn += uint64_t(length);
        StatFPacksIn++;
        break;
    default:
        break;
    }
    StatTotalBytesRecv += uint64_t(length);
    BytesInPacketBuffer += uint64_t(length);
}

// n packets were held before this one went to pos: the packet that crossed into the releasable
// part gets its release time.
void StampRelease(size_t n, size_t pos, bool repaired, uint32_t arrival)
{
    // Extraction needs more than w packets held, so after this insertion positions 0 to n - w are
    // releasable. With w = 100 and n = 120, position 20 is the newest of them.
    size_t w = ReleaseWindow();
    if (n < w)
        return;
    // A packet placed beyond e pushes the one at e over the boundary. One placed at or before e is
    // releasable at once and needs a time of its own.
    size_t e = n - w;
    // the clock is read only for repaired packets: network packets carry their arrival
    if (pos > e) {
        PacketQue.At(e)->release = repaired ? timeGetTime() : arrival;
        return;
    }
    // A repaired packet takes the release time of its older neighbour, or of the next one when it
    // is the oldest, so that it fits in with the packets around it. The clock serves only when it
    // stands alone in the releasable part.
    SPacketSlot* s = PacketQue.At(pos);
    if (!repaired)
        s->release = arrival;
    else if (pos > 0)
        s->release = PacketQue.At(pos - 1)->release;
    else if (pos != e)
        s->release = PacketQue.At(1)->release;
    else
        s->release = timeGetTime();
}

}  // namespace

size_t ReleaseWindow()
{
    // Added as long and clamped, so a negative sum means no window instead of a huge size_t.
    long w = long(NETWORK_JITTER) + long(FEC_BUFF);
    return w < 0 ? 0 : w > long(kQueMaxHeld) ? kQueMaxHeld : size_t(w);
}

// Returns 1 when the packet was filed and 0 when it was refused. It takes no lock itself: the
// caller must hold RecvCS, under which PacketExtract changes the same queue.
int AddPacket2ThreadBuffer(const QM_RTP& h, const uint8_t* payload, int length, uint32_t arrival,
                           const NetIpInfo* source, bool repaired)
{
    // Protects the copy into the slot's 2008-byte payload.
    if (length < 0 || size_t(length) > kSlotPayload)
        return 0;
    char text[32];
    const EPayloadClass cls = PAYLOAD_Class(h.type);
    if (!repaired && (cls == PCLASS_VIDEO || cls == PCLASS_AUDIO)) {
        const STimePair& out = cls == PCLASS_VIDEO ? OutVTime : OutATime;
        // A packet older than the last one extracted of its class would come out too late to play.
        // Nothing is late while out.local is 0. The newest input stamp is noted before the
        // duplicate check, so a duplicate updates it as well.
        if (out.local && StampBefore(h.stamp, out.stamp)) {
            if (LogLevel >= 2)
                LOG_LIMITED(4, "NETS", "---------> DELAYED %s! PL=%hhX TS=%u OutTS=%u dif=%d src=%s",
                            cls == PCLASS_VIDEO ? "Vpacket" : "Apacket", h.type, h.stamp, out.stamp,
                            int(h.stamp - out.stamp),
                            SourceText(source ? source->addr : 0, source ? source->port : 0, text, sizeof text));
            return 0;
        }
        (cls == PCLASS_VIDEO ? InpVTime : InpATime) = {NonZero(arrival), h.stamp};
    }
    size_t twin = 0;
    long place = FindPlace(h, repaired, &twin);
    if (place < 0) {
        if (!repaired && LogLevel >= 2)
            LOG_LIMITED(4, "NETS", "Dublicated packet TS:%u seq_no:%hu received %u ago", h.stamp, h.seq,
                        arrival - PacketQue.At(twin)->arrival);
        return 0;
    }
    const size_t n = PacketQue.Held();
    // a full buffer takes nothing and counts nothing
    if (n >= kQueMaxHeld) {
        // Only the messages are rate limited; the restart request is made for each packet refused
        // here.
        if (OverflowLimit.Allow(nullptr)) {
            LCD_PRINT_2("Stack overflow");
            NETLOG(5, "Stack overflow ThreadedIndex=%d", int(n));
        }
        AppNeedRestart("Recv NetStack overflow!");
        return 0;
    }
    const size_t pos = size_t(place);
    // Cannot return null: the buffer was just found to have room, and FindPlace gives at most the
    // held count.
    SPacketSlot* s = PacketQue.InsertAt(pos, h.seq, h.stamp);
    s->header = h;
    memcpy(s->payload, payload, size_t(length));
    s->length = length;
    s->srcAddr = source ? source->addr : 0;
    s->srcPort = source ? source->port : 0;
    s->arrival = arrival;
    // A first value only; StampRelease below sets the real one when a packet becomes releasable.
    s->release = arrival;
    if (repaired)
        StatPacketsRestored++;
    // n - pos is the number of held packets newer than this one, 0 for a packet arriving in order.
    if (AUTOJITTER)
        ProcessAutoJitter(int(n - pos), *s, repaired);
    CountIn(h.type, length);
    StampRelease(n, pos, repaired, arrival);
    if (Stream.info.abn) {
        // ABN streams are received and counted, never played
        PacketQue.Clear();
        BytesInPacketBuffer = 0;
    }
    return 1;
}

bool PacketExtract(QPacket& out)
{
    PosixLock lock(RecvCS);
    // With a window of 100, the 101st packet makes the first one available. At the end of a file
    // the window is ignored and the buffer drains to empty.
    if (PacketQue.Held() <= ReleaseWindow() && !EndOfVideoFile)
        return false;
    if (!PacketQue.Held())
        return false;
    // Set before the packet leaves the queue, so there is no moment when it is neither held nor
    // flagged.
    ExtractedInHand = true;
    if (FEC_P_Enable)
        FEC_TriggerScan();
    const SPacketSlot* s = PacketQue.At(0);
    out.header = s->header;
    out.arrival = s->arrival;
    out.release = s->release;
    // Uses the stored length, the amount CountIn added; decryption below may make the output
    // shorter.
    BytesInPacketBuffer -= uint64_t(s->length);
    if (IsEncrypted(s->header.type)) {
        int got = Stream.crypt.Decrypt(out.payload, s->payload, unsigned(s->length));
        if (got > 0) {
            // The last decrypted byte is the real payload type: 1001 bytes give a payload of 1000
            // and the type from index 1000.
            out.header.type = out.payload[got - 1];
            out.length = got - 1;
        } else {
            // A packet that does not decrypt is still delivered, empty and with its encrypted
            // type, so its sequence number counts as received.
            out.length = 0;
        }
    } else {
        memcpy(out.payload, s->payload, size_t(s->length));
        out.length = s->length;
    }
    // Only after the copy, because popping clears the slot's length and sequence number.
    PacketQue.PopOldest();
    EPayloadClass cls = PAYLOAD_Class(out.header.type);
    if (cls == PCLASS_VIDEO)
        OutVTime = {NonZero(timeGetTime()), out.header.stamp};
    else if (cls == PCLASS_AUDIO)
        OutATime = {NonZero(timeGetTime()), out.header.stamp};
    // A negative last number means there is nothing to compare with yet. The cast makes 0 follow
    // 65535. A break counts once however wide it is: going from 10 to 15 adds one.
    if (StatLastSeqNo >= 0 && out.header.seq != uint16_t(StatLastSeqNo + 1)) {
        StatPacketsLoss++;
        if (LogLevel >= 2)
            LOG_LIMITED(4, "NETS", "SeqNo wait for %hu got %hu", uint16_t(StatLastSeqNo + 1), out.header.seq);
    }
    StatLastSeqNo = out.header.seq;
    return true;
}

void RecvLinkFrameQueue(CFrameQueue* queue) { FrameQueue = queue ? queue : &NoFrames; }

CFrameQueue& RecvFrameQueue() { return *FrameQueue.load(); }

bool NetwInRebuffer() { return NeedRebuffer.load() == 0; }

size_t NetThreadedPackets()
{
    PosixLock lock(RecvCS);
    return PacketQue.Held();
}

bool BufferVideoTimeStamp(size_t j, uint32_t* stamp)
{
    // j newest packets are left out. With 150 held and j = 100 the search runs from position 49
    // down to 0, then falls back on the last video stamp extracted. For j of 0 or 1 the last stamp
    // received answers without a search. The caller holds RecvCS.
    const size_t held = PacketQue.Held();
    const STimePair* pair = &InpVTime;
    if (j > 1) {
        for (size_t i = j < held ? held - j : 0; i-- > 0;) {
            const SPacketSlot* s = PacketQue.At(i);
            if (PAYLOAD_Class(s->header.type) == PCLASS_VIDEO) {
                *stamp = s->header.stamp;
                return true;
            }
        }
        pair = &OutVTime;
    }
    if (!pair->local)
        return false;
    *stamp = pair->stamp;
    return true;
}

uint32_t BufferVideoLatency(size_t j)
{
    uint32_t newest, oldest;
    if (!BufferVideoTimeStamp(j, &newest))
        return 0;
    // Frames already handed over are older than anything in the buffer, so their first stamp is
    // preferred; without one, the oldest video packet outside the newest j is used.
    if (!RecvFrameQueue().FirstStamp(&oldest)) {
        const size_t held = PacketQue.Held();
        const size_t older = j < held ? held - j : 0;
        size_t i = 0;
        while (i < older && PAYLOAD_Class(PacketQue.At(i)->header.type) != PCLASS_VIDEO)
            i++;
        if (i == older)
            return 0;
        oldest = PacketQue.At(i)->header.stamp;
    }
    // Signed, so stamps that run backwards give 0 rather than a huge latency; 5200 against 4000
    // gives 1200 ms.
    int32_t d = int32_t(newest - oldest);
    return d > 0 ? uint32_t(d) : 0;
}

uint32_t NetworkGetVideoLatency(bool beyondWindow)
{
    PosixLock lock(RecvCS);
    return BufferVideoLatency(beyondWindow ? ReleaseWindow() : 0);
}

uint32_t NetworkLastVideoTimeStamp(bool beyondWindow)
{
    PosixLock lock(RecvCS);
    uint32_t stamp;
    return BufferVideoTimeStamp(beyondWindow ? ReleaseWindow() : 0, &stamp) ? stamp : 0;
}

void PrintTmp(double timeStamp)
{
    uint32_t newest;
    {
        // The lock covers only the copy of the stamp, not the logging.
        PosixLock lock(RecvCS);
        newest = InpVTime.stamp;
    }
    NETLOG(6, "Result Delay after process first frame is %ums", newest - uint32_t(int64_t(timeStamp * 1000)));
}
