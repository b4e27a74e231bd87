// Where packets enter the receive stack: the packet entry, the buffer-settings packets that start
// and describe a stream, the stream drop, and the consumer object of the network input.
#include <arpa/inet.h>

#include <algorithm>
#include <climits>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/AutoJitter.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/PathStats.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/StreamFormat.h"
#include "TransDecoder/Receive/TzwSync.h"
#include "Transport/PayloadTypes.h"
#include "Video/CodecLibs.h"

#define NETLOG(level, ...) LogPrint(level, LogTimer(), "NETS", __VA_ARGS__)

CNetStackRecv NetStackRecv;

namespace {

constexpr uint32_t kFileBufferBytes = 1000000;
// The same second serves twice in ProcessBufferSettings: to skip repeated settings, and to tell a
// late packet of the neighbouring stream ID from a real stream change.
constexpr uint32_t kSettingsRepeatMs = 1000;

bool FilePlayback() { return TransportType.load() == kTransportFile; }

// A tag minimum from the network, held to kNetJitterMax.
int NetMinimum(int value, const char* name)
{
    if (value > kNetJitterMax) {
        LOG_LIMITED(4, "NETS", "TAG Min %s %d refused, held to %d", name, value, kNetJitterMax);
        return kNetJitterMax;
    }
    // A negative minimum becomes 0, which can't raise a jitter value.
    return std::max(value, 0);
}

// Raises (never lowers) the jitter values to the stream's minimums; true when one was raised.
bool RaiseJitterMinimums(const SNetwTags& netw)
{
    int j1 = NetMinimum(netw.minJitter1, "JITTER1");
    int j2 = NetMinimum(netw.minJitter2, "JITTER2");
    PosixLock lock(RecvCS);
    bool raised = false;
    if (j1 > NETWORK_JITTER) {
        NETWORK_JITTER = j1;
        raised = true;
    }
    // The second value gets only the room the first one leaves under kJitterSumMax, so
    // NETWORK_JITTER has to be raised before this line. With no room left j2 is 0 or less and
    // raises nothing.
    j2 = std::min(j2, kJitterSumMax - NETWORK_JITTER);
    if (j2 > NETWORK_JITTER2) {
        NETWORK_JITTER2 = j2;
        raised = true;
    }
    return raised;
}

void LogStreamStart(const QM_RTP& h, const SNetwTags& netw, const NetIpInfo* source, int32_t old,
                    const SNetwTags& oldNetw, uint32_t oldStamp)
{
    NETLOG(6, "START NEW STREAM: ID %hhu | VBR:%.2f | NetBuff:%huKB | TS:%u | BR~%uKbps", h.stream, netw.bufferSeconds,
           netw.bufferKB, h.stamp, netw.estBitrate);
    if (netw.fecType)
        NETLOG(6, "FEC#%d (%d+%d)%%%d", netw.fecType, netw.fecDistance, netw.fecPackets, netw.shuffle);
    if (source) {
        char ip[INET_ADDRSTRLEN];
        in_addr a{source->addr};
        inet_ntop(AF_INET, &a, ip, sizeof ip);
        NETLOG(6, "FROM IP: %s :%hu", ip, source->port);
    }
    if (old >= 0)
        NETLOG(6, "      OLD STREAM: ID %u | VBR:%.2f | NetBuff:%huKB | TS:%u | BR~%uKbps", unsigned(old),
               oldNetw.bufferSeconds, oldNetw.bufferKB, oldStamp, oldNetw.estBitrate);
}

}  // namespace

// Entry of each network packet, and also of idle ticks, which come as a null or too short packet.
// Settings are handled before the stream check, because they set the Stream.streamId that the
// check compares with. What passes goes without its header to AddPacket2ThreadBuffer or, in
// receive-only mode, no further than the time limit and the file.
void NetstackCallback(void* packet, unsigned long length, const NetIpInfo* source)
{
    if (TransportQuit.load() || EmergencyExit.load() != 0)
        return;
    const uint32_t now = timeGetTime();
    if (length > kMaxStreamPacket) {
        LOG_LIMITED(4, "NETS", "Too big packet was received(%d), Max size=%d!", int(length),
                    int(kMaxStreamPacket));
        // An oversized packet is cut and still processed, so the byte count and the payload length
        // below use the cut length.
        length = kMaxStreamPacket;
    }
    if (!packet || length < QM_RTP::kSize) {
        // idle tick of the network input (receive-only mode)
        bool timedOut;
        {
            // The lock covers the test alone and is released before DropStream, which takes it
            // itself and must reset TzwSync outside it. The unsigned difference stays right when
            // the millisecond clock wraps, and an arrival time of 0 counts as timed out.
            PosixLock lock(RecvCS);
            timedOut = RecvOnlyMode && Stream.streamId >= 0 &&
                       (!Stream.lastPacketArrival || now - Stream.lastPacketArrival > uint32_t(STREAM_TIMEOUT));
        }
        if (timedOut) {
            NETLOG(6, "RecvOnlyMode Drops stream due StreamTimeout exceed %is", STREAM_TIMEOUT / 1000);
            RecvOnlyState = 0;
            DropStream();
        }
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(packet);
    QM_RTP h;
    h.Read(p, length);
    const uint8_t* payload = p + QM_RTP::kSize;
    const size_t payloadLength = length - QM_RTP::kSize;
    {
        PosixLock lock(RecvCS);
        StatTBytesIn += length;
    }
    if (h.type == PT_SETTINGS) {
        ProcessBufferSettings(h, payload, payloadLength, source, now);
    } else if (h.type == PT_RESTART && !FilePlayback() && !RecvOnlyMode) {
        NETLOG(4, "Restart received from the encoder!!!!");
        AppNeedRestart("Request from Encoder");
        return;
    }
    // Called ahead of the stream check, so it also gets packets whose stream ID is not the current
    // one.
    if (source)
        processInterfaces(source, h, payload, payloadLength, now);
    PosixLock lock(RecvCS);
    // With no stream the ID is -1, which equals no packet's ID, so nothing is queued until
    // settings have been accepted.
    if (h.stream != Stream.streamId)
        return;
    // 0 is reserved for "no packet yet", so a clock reading of 0 is stored as 1.
    Stream.lastPacketArrival = now ? now : 1;
    if (RecvOnlyMode) {
        RecvOnlyState = 1;
        // With a time limit set, packets are only counted against it and not saved; saving needs
        // RecvOnlyTime to be 0. The limit is in milliseconds: 60000 ends the run after 60 seconds
        // with "after 60sec" as the reason.
        if (RecvOnlyTime) {
            if (now - Stream.streamStart > uint32_t(RecvOnlyTime)) {
                char reason[64];
                slprintf(reason, "RecvOnly mode finished after %usec", unsigned(RecvOnlyTime / 1000));
                AppNeedExit(reason);
            }
        } else if (EnableSave2File) {
            FileStorePacket(packet, length);
        }
        return;
    }
    AddPacket2ThreadBuffer(h, payload, int(payloadLength), now, source, false);
}

// Works on a snapshot of the stream state taken under the lock, then decides among a repetition, a
// late packet of the neighbouring ID, a live ID change, a new stream and an update of the running
// one. The first three return with Stream unchanged; the others reach the end, where ID, stamp and
// arrival are stored. The lock is taken piecewise, since helpers such as RaiseJitterMinimums lock
// RecvCS themselves.
void ProcessBufferSettings(const QM_RTP& h, const uint8_t* payload, size_t length, const NetIpInfo* source,
                           uint32_t now)
{
    int32_t current;
    SNetwTags old;
    uint32_t lastArrival, lastStamp;
    {
        PosixLock lock(RecvCS);
        current = Stream.streamId;
        old = Stream.netw;
        lastArrival = Stream.lastSettingsArrival;
        lastStamp = Stream.lastSettingsStamp;
        // the sender repeats its settings: the same ones within a second change nothing
        if (Stream.settingsKnown && !StampBefore(lastStamp, h.stamp) && now - lastArrival <= kSettingsRepeatMs &&
            h.stream == current)
            return;
    }
    const bool known = current >= 0;
    const bool file = FilePlayback();
    SNetwTags netw;
    netw.UpdateNetw(payload, length, h.stream != current);
    // RebufferGate does not make a file wait for the buffer time to pass, so this larger byte goal
    // matters there: the gate needs either enough latency or this many bytes.
    if (file && !known && netw.bufferBytes < kFileBufferBytes) {
        NETLOG(3, "Increase BuffSize for file playback %u -> 1000000", netw.bufferBytes);
        netw.bufferBytes = kFileBufferBytes;
    }
    bool isNew = !known;
    bool idChanged = false;
    if (known && h.stream != current) {
        LOG_LIMITED(4, "NETS", "WRONG STREAM ID: old:%d new:%d", int(current), int(h.stream));
        // The XOR is 1 only for IDs that differ in the lowest bit, such as 6 and 7 but not 7 and
        // 8. Such a neighbour is taken for a delayed packet if the last settings are at most a
        // second old or its start time is earlier than the running stream's.
        if ((current ^ h.stream) == 1 && (now - lastArrival <= kSettingsRepeatMs || netw.startTime < old.startTime)) {
            LOG_LIMITED(5, "NETS", "POSSIBLE WRONG/DELAYED META-DATA, IGNORING");
            return;
        }
        NETLOG(4, "CHANGE STREAM ID: old:%d new:%d", int(current), int(h.stream));
        // A live stream is not switched in place: the restart is requested, the new format and
        // codec generation are passed on, and the old ID stays current, so NetstackCallback drops
        // the new stream's packets.
        if (!file) {
            NETLOG(4, "RESTART REQUIRED");
            AppNeedRestart("CHANGE STREAM ID");
            SInfoTags info(payload, length, false);
            CheckFormatTags(info, nullptr);
            ZoltCodecSwitch(netw.generation, false, 0);
            return;
        }
        isNew = true;  // a played file goes on with the new stream
        idChanged = true;
    }
    // Done for a running stream too, so changed FEC settings apply without a new stream.
    ApplySettingsFEC(netw.fecType, netw.fecDistance, netw.fecPackets, netw.shuffle);
    const bool raised = RaiseJitterMinimums(netw);
    if (isNew) {
        SInfoTags info(payload, length, true);
        {
            PosixLock lock(RecvCS);
            Stream.info = info;
            Stream.netw = netw;
            Stream.meta.UpdateMeta(payload, length, true);
            Stream.streamStart = now;
        }
        CheckFormatTags(info, nullptr);
        ZoltCodecSwitch(netw.generation, true, 0);
        // Receive-only mode decodes nothing, so the codec version does not matter there. Otherwise
        // an unsupported version, 2105 being logged as 2.105, leaves StreamAccepted as it was, and
        // the stream still becomes current below.
        if (RecvOnlyMode || ZoltCodecSupported(netw.version)) {
            StreamAccepted = true;
        } else {
            NETLOG(5, "ZOLT Stream version v.%.3f incompatible with video library", netw.version / 1000.0);
            NETLOG(4, "It can't be correctly processed by VideoLib v.%.3f", ZoltLibVerFull(netw.generation) / 1000.0);
        }
    }
    const bool bufferChanged = !isNew && netw.bufferTime != old.bufferTime;
    // A raised jitter minimum needs a rebuffer because the gate must then collect more packets. In
    // a played file only a new stream causes one.
    if (isNew || (!file && (bufferChanged || raised))) {
        LogStreamStart(h, netw, source, current, old, lastStamp);
        PosixLock lock(RecvCS);
        Stream.crypt.SetMode(netw.encryption);
        // Zero makes RebufferGate start its waiting time afresh instead of counting from an
        // earlier, unfinished rebuffer.
        PrebufferStartTime = 0;
        // Makes the gate treat the coming rebuffer as a first one, which adds NETWORK_JITTER2 to
        // the packets it needs.
        if (idChanged)
            FirstRebufferAfterCRC = false;
        StartRebuffer();
        ResetStat();
        if (bufferChanged) {
            // kept, so that the next repetition of these settings does not start another rebuffer
            Stream.netw.bufferTime = netw.bufferTime;
            Stream.netw.vbrMs = netw.vbrMs;
            Stream.netw.bufferSeconds = netw.bufferSeconds;
        }
    }
    PosixLock lock(RecvCS);
    // From here on the stream is current, so the very packet that started it passes the ID check
    // when control returns to NetstackCallback.
    Stream.streamId = h.stream;
    Stream.lastSettingsStamp = h.stamp;
    Stream.lastSettingsArrival = now;
    Stream.settingsKnown = true;
}

// Puts the stack back to the state without a stream, in one locked step so that no other holder of
// RecvCS sees a half-cleared one. The next settings packet then counts as a new stream whatever
// its ID.
void DropStream()
{
    NETLOG(4, "Reset-purging data stack");
    {
        PosixLock lock(RecvCS);
        Stream.netw = SNetwTags{};
        Stream.streamId = -1;
        Stream.settingsKnown = false;
        Stream.lastSettingsArrival = Stream.lastSettingsStamp = 0;
        Stream.lastPacketArrival = 0;
        PacketQue.Clear();
        // Must go to 0 together with the queue, because OldestBytes subtracts packet lengths from
        // this total.
        BytesInPacketBuffer = 0;
        ResetStat();
        ResetStatData();
        Stream.crypt.Reset();
        InpVTime = InpATime = OutVTime = OutATime = STimePair{};
        FileStoreClose();
        SignalWasLocked = 0;
        RecvFrameQueue().Drop();
        PrebufferStartTime = 0;
        FirstRebufferAfterCRC = false;
        NeedRebuffer = 0;
        NoDataStart = 0;
        // Reloading takes back what RaiseJitterMinimums raised for the dropped stream; the stored
        // settings are read only if AutoJitterReload returns false.
        if (!AutoJitterReload())
            LoadJitterSettings();
        NETLOG(3, "--------------------  NETWORK SETTINGS ---------------");
        NETLOG(3, "AUTOJITTER=%s AUTOJITTERTIMEOUT=%d seconds", AUTOJITTER ? "ON" : "OFF", AUTOJITTERTIMEOUT);
        NETLOG(3, "NETWORK_JITTER=%d NETWORK_JITTER2=%d packets", NETWORK_JITTER, NETWORK_JITTER2);
        NETLOG(3, "EnableLatencyControl=%s", EnableLatencyControl ? "ON" : "OFF");
        NETLOG(3, "STREAM_TIMEOUT=%d ms", STREAM_TIMEOUT);
        NETLOG(3, "--------------------  END OF NETWORK SETTINGS ---------");
    }
    // outside the receive lock: the latency regulator reads the stack while holding the sync state
    TzwSync.Reset();
}

void CNetStackRecv::RecvPacket(void* packet, unsigned long length, NetIpInfo* source)
{
    NetstackCallback(packet, length, source);
}

void CNetStackRecv::StreamDrop() { DropStream(); }

// Returns 0 without touching the reply buffer when EnableTZW is off.
int CNetStackRecv::RecvTzwReq(const void* packet, unsigned long length, NetIpInfo*, void* reply,
                              unsigned long replySize)
{
    if (!EnableTZW)
        return 0;
    return TzwCallback(packet, length, static_cast<uint8_t*>(reply), replySize);
}

int CNetStackRecv::ReportLatency()
{
    // The latency is guarded by the sync state's own mutex, not by RecvCS.
    PosixLock lock(TzwSync.mx);
    return int(TzwSync.reportedLatencyMs);
}

int CNetStackRecv::StreamActivity()
{
    // The unsigned difference survives a wrap of the clock; above 2147483647 ms it is capped so
    // that the int can't turn negative.
    uint32_t since = timeGetTime() - DECODER_LAST_ACTIVE.load();
    return since > uint32_t(INT_MAX) ? INT_MAX : int(since);
}
