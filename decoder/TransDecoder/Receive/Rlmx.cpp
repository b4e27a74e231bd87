/*
 * Sorts incoming datagrams by the source that sent them and passes on the packets of one selected
 * source. RLMX_Process strips an optional outer header, finds or registers the source in IP_Src,
 * answers acknowledgement requests, picks a source when none is selected and hands the inner
 * packet to the consumer. Metadata packets identify a stream: they let several flows share one
 * source, and a changed one erases the source and drops the stream if it was selected. The table
 * is kept packed, so an erase shifts the indexes above it. The table functions take no lock
 * themselves, so their callers must not overlap.
 */
#include "TransDecoder/Receive/Rlmx.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/SysClock.h"
#include "TransDecoder/Receive/NetInputState.h"
#include "Transport/PayloadTypes.h"
#include "Transport/QmRtp.h"
#include "Transport/TagList.h"

#define IPLOG(level, ...) LogPrint(level, LogTimer(), "IPIN", __VA_ARGS__)

// A line that datagrams of any sender can repeat: at most one a second from each place, followed by
// the flows of the source it names (index -1: none).
#define SRCLOG(index, level, ...)                        \
    do {                                                 \
        static CLogLimiter limiter_;                     \
        if (limiter_.Allow(nullptr)) {                   \
            IPLOG(level, __VA_ARGS__);                   \
            if ((index) >= 0)                            \
                printIPPortsForStream(index);            \
        }                                                \
    } while (0)

// Entries 0 to IP_Src_Accepted - 1 are in use, without gaps. IP_Src_Selected is -1 or an index in
// that range, and must be corrected whenever entries move.
SIpSrc IP_Src[kIpSrcMax];
int IP_Src_Accepted = 0;
int IP_Src_Selected = -1;

namespace {

constexpr size_t kLongHeader = 13;   // 0xF6 form
constexpr size_t kShortHeader = 5;   // 0xF7 form
constexpr size_t kMetaMin = 21;      // a metadata packet: header, fixed settings and list marker
constexpr size_t kAckHeader = 9;
constexpr int64_t kSelectWindowMs = 49;
constexpr int64_t kDeadMs = 10000;
constexpr int kActiveMs = 501;

uint32_t IdCounter = 100;
std::atomic<uint64_t> ShortDatagrams{0};

// The flags are compared as whole values, not as bits: 1 asks for an acknowledgement, 2 marks a
// probe and 3 is both. Any other value is neither.
bool AsksAck(uint8_t flags) { return flags == 1 || flags == 3; }
bool IsProbe(uint8_t flags) { return flags == 2 || flags == 3; }
bool ServerMode() { return ModParams.mode == IpModeLiveSrv || ModParams.mode == IpModeSession; }

uint32_t Rotl1(uint32_t h) { return h << 1 | h >> 31; }

// Folds one tag into a running 32-bit sum: id, length, then the value bytes from last to first.
// The rotation makes the order of tags matter. From 0, a tag 0x30 of length 1 with value 5 gives
// 0x30, then 0x61, then 0xC7.
uint32_t SumTag(uint32_t h, const StreamTag& t)
{
    h = Rotl1(h) + t.id;
    h = Rotl1(h) + t.length;
    for (size_t i = t.length; i-- > 0;)
        h = Rotl1(h) + t.value[i];
    return h;
}

// Tags that make up the identity sum. Adding or removing one changes which metadata packets count
// as the same stream.
bool IdentityTag(uint8_t id)
{
    switch (id) {
    case 0x30: case 0x71: case 0x72: case 0x73: case 0x91: case 0x94:
    case 0x96: case 0x9B: case 0x9C: case 0x9D: case 0xA7:
        return true;
    default:
        return false;
    }
}

// Tags that differ between the paths of one stream (or over time) and so stay out of the full sum.
bool VolatileTag(uint8_t id) { return id == 0x99 || id == 0x9A || (id >= 0xA0 && id <= 0xA5) || id == 0xAD; }

// The defaults also stand for a packet that is not metadata, so kind reads 0 there.
struct Meta {
    uint32_t crc = 0;
    uint32_t startTime = 0;
    int32_t kind = 0;
};

// A metadata packet: buffer settings whose tag list marker stands at bytes 18..20.
bool ReadMetadata(const uint8_t* packet, size_t length, Meta* meta)
{
    // The length test must stay first: it covers the fixed offsets up to byte 20.
    if (length < kMetaMin || packet[3] != PT_SETTINGS || packet[18] != 0x12 || packet[19] != 0x34 ||
        packet[20] < 0x20)
        return false;
    // Both sums are built in one scan, because tag 0x30, which decides between them, may come
    // after tags that already had to be added.
    uint32_t identity = 0, full = 0;
    bool hasStart = false;
    CTagList list(packet + QM_RTP::kSize, length - QM_RTP::kSize);
    StreamTag t;
    while (list.Next(t)) {
        if (IdentityTag(t.id))
            identity = SumTag(identity, t);
        if (!VolatileTag(t.id))
            full = SumTag(full, t);
        if (t.id == 0x30) {
            hasStart = true;
            if (t.length >= 4)
                meta->startTime = RdLe32(t.value);
        } else if (t.id == 0xAD && t.length >= 1) {
            meta->kind = t.value[0];
        }
    }
    // With tag 0x30 present only the identity tags count, so other settings may change without the
    // source being erased. Without it, all but the volatile tags count.
    meta->crc = hasStart ? identity : full;
    return true;
}

const char* ProtoText(uint8_t protocol) { return protocol ? "RLMX" : "UDP"; }

// Ids start at 100 and stay there after the counter wraps to 0, which leaves 0 free for "no
// source" in eraseSrcNo. Ids still held by a source are skipped, so no two entries share one.
uint32_t NextId()
{
    for (;;) {
        if (IdCounter < 100)
            IdCounter = 100;
        bool held = false;
        for (int i = 0; i < IP_Src_Accepted && !held; i++)
            held = IP_Src[i].id == IdCounter;
        if (!held)
            return IdCounter++;
        IdCounter++;
    }
}

// The caller must have checked that the table has room. lastMeta stays 0 from the clearing, which
// marks a source without metadata: it cannot be selected or joined until that is set.
int Register(uint8_t streamId, uint8_t protocol, uint32_t ip, uint16_t port, int32_t kind, int64_t now)
{
    SIpSrc& s = IP_Src[IP_Src_Accepted];
    memset(static_cast<void*>(&s), 0, sizeof s);
    s.id = NextId();
    s.streamId = streamId;
    s.protocol = protocol;
    s.registered = s.lastReceived = now;
    s.flowCount = 1;
    s.flowAddr[0] = ip;
    s.flowPort[0] = port;
    s.flowKind[0] = kind;
    return IP_Src_Accepted++;
}

// Echoes the first three bytes and byte 4 of the outer header. A known source gets the long form
// with the latency in 24 bits and the sequence numbers kept so far: three of them make 9 + 6 = 15
// bytes. Without a source only the 5-byte form goes out.
void SendAck(int fd, const uint8_t* outer, const SIpSrc* src, const sockaddr_in& to)
{
    uint8_t ack[kAckHeader + 2 * kIpAckSeqMax];
    memcpy(ack, outer, 3);
    ack[3] = PT_ACK;
    ack[4] = outer[4];
    size_t length = kShortHeader;
    if (src) {
        WrLe24(ack + 5, uint32_t(Local_RlmxLatency.load()));
        ack[8] = uint8_t(src->ackCount);
        memcpy(ack + kAckHeader, src->ackSeq, 2 * size_t(src->ackCount));
        length = kAckHeader + 2 * size_t(src->ackCount);
    }
    long sent = IP_Reply(fd, ack, length, to);
    if (sent != long(length)) {
        // Saved at once, since the logging calls may change errno.
        int e = errno;
        SRCLOG(-1, 5, "ERROR: cannot send MPUDP_ACK packet - %i - %s", e, strerror(e));
    }
}

void KeepSequence(int index, const uint8_t* outer)
{
    SIpSrc& s = IP_Src[index];
    if (s.ackCount < kIpAckSeqMax) {
        memcpy(s.ackSeq[s.ackCount++], outer, 2);
        SRCLOG(-1, 3, "Filling mpudp stack for:[%2d] - ID:%9u mpudp_amt = %d -> seq:%hu", index, s.id, s.ackCount,
               RdLe16(outer));
    } else {
        // The list is full: the oldest number falls out at the front and the newest goes to the
        // end, so the order stays oldest first.
        memmove(s.ackSeq[0], s.ackSeq[1], 2 * (kIpAckSeqMax - 1));
        memcpy(s.ackSeq[kIpAckSeqMax - 1], outer, 2);
    }
}

// Step 8: a metadata packet without a source joins one with the same identity as a further flow,
// or registers a new source. -1: neither.
int JoinOrRegister(uint8_t streamId, uint8_t protocol, const Meta& meta, uint32_t stamp, uint32_t ip, uint16_t port,
                   int64_t now)
{
    for (int i = 0; i < IP_Src_Accepted; i++) {
        SIpSrc& s = IP_Src[i];
        // A match needs the same stream id, protocol, sum and start time. Sources without metadata
        // have nothing to compare and are passed over.
        if (!s.lastMeta || s.streamId != streamId || s.protocol != protocol || s.crc != meta.crc ||
            s.startTime != meta.startTime)
            continue;
        if (s.flowCount < kIpFlowMax) {
            s.flowAddr[s.flowCount] = ip;
            s.flowPort[s.flowCount] = port;
            s.flowKind[s.flowCount] = meta.kind;
            s.flowCount++;
            SRCLOG(i, 6, "Adding extra flow to: [%2d] - ID:%9u, after update:", i, s.id);
        }
        // With the flow list full the packet still counts for this source, but its address is not
        // remembered.
        return i;
    }
    // A flow of kind 1 can only join a source, not open one.
    if (IP_Src_Accepted >= kIpSrcMax || meta.kind == 1)
        return -1;
    if (IP_Src_Selected >= 0) {
        const SIpSrc& sel = IP_Src[IP_Src_Selected];
        // Stream ids that are equal or differ only in the lowest bit count as the same sender's
        // stream restarted: 4 and 5 match, 5 and 6 do not. The old entry goes first, so the index
        // given by Register is not shifted afterwards.
        if (sel.FindFlow(ip, port) >= 0 && (sel.streamId ^ streamId) <= 1) {
            SRCLOG(-1, 6, "It's a new stream from same source, remove previous registration");
            eraseSrcNo(IP_Src_Selected);
            if (IP_Src_Accepted >= kIpSrcMax)
                return -1;
        }
    }
    int index = Register(streamId, protocol, ip, port, meta.kind, now);
    SIpSrc& s = IP_Src[index];
    // A non-zero lastMeta makes the source eligible for Select and for further flows.
    s.lastMeta = now;
    s.metaStamp = stamp;
    s.startTime = meta.startTime;
    s.crc = meta.crc;
    SRCLOG(index, 6, "Registering stream:[%2d] - ID:%9u CRC %08X", index, s.id, s.crc);
    return index;
}

// Step 6: a metadata packet of a known source that changed erases it (-1 returned); an unchanged
// one refreshes its metadata time.
int CheckMetadata(int index, uint8_t protocol, const Meta& meta, uint32_t stamp, int64_t now)
{
    SIpSrc& s = IP_Src[index];
    // This source was opened by a plain packet. It is erased so that the caller registers it
    // again, this time with its metadata.
    if (!s.lastMeta) {
        SRCLOG(-1, 3, "Re-registering stream after metadata:[%2d] - ID:%9u", index, s.id);
        eraseSrcNo(index);
        return -1;
    }
    // One bit for each difference, for the log: a new start time and a new sum together give 6.
    // Any bit set erases the source. After eraseSrcNo, s refers to whatever moved into the slot,
    // so it must not be used again.
    int code = 0;
    if (s.protocol != protocol) {
        SRCLOG(-1, 3, "Stream [%2d] - ID:%9u  Protocol changed %s -> %s", index, s.id, ProtoText(s.protocol),
               ProtoText(protocol));
        code += 1;
    }
    if (s.startTime != meta.startTime) {
        SRCLOG(-1, 3, "Stream [%2d] - ID:%9u  Start Time  %u -> %u", index, s.id, s.startTime, meta.startTime);
        code += 2;
    }
    if (s.crc != meta.crc) {
        SRCLOG(-1, 3, "Stream [%2d] - ID:%9u  CRC changed %08X -> %08X", index, s.id, s.crc, meta.crc);
        code += 4;
    }
    if (code) {
        SRCLOG(-1, 3, "Erasing stream due metadata or stream_id changed code %X", code);
        eraseSrcNo(index);
        return -1;
    }
    // Only a packet that StampBefore places after the last one moves the metadata time.
    if (StampBefore(s.metaStamp, stamp)) {
        s.metaStamp = stamp;
        s.lastMeta = now;
    }
    return index;
}

// Chooses among sources with metadata. In the server modes a source needs a flow from
// ServerAddress, and the one heard last wins. Otherwise it must have been heard less than 49 ms
// ago, and the newest registration wins: of two live sources registered at 1000 and 5000, the
// second is taken. With no candidate the selection stays open and the next packet tries again.
void Select(int64_t now)
{
    int best = -1;
    const bool server = ServerMode();
    for (int i = 0; i < IP_Src_Accepted; i++) {
        const SIpSrc& s = IP_Src[i];
        if (!s.lastMeta)
            continue;
        if (server) {
            bool viaServer = false;
            for (int f = 0; f < s.flowCount && !viaServer; f++)
                viaServer = s.flowAddr[f] == ServerAddress.sin_addr.s_addr;
            if (viaServer && (best < 0 || s.lastReceived > IP_Src[best].lastReceived))
                best = i;
        } else if (now - s.lastReceived < kSelectWindowMs && (best < 0 || s.registered > IP_Src[best].registered)) {
            best = i;
        }
    }
    if (best < 0)
        return;
    IP_Src_Selected = best;
    IPLOG(3, "New Source selected:[%2d] - ID:%9u", best, IP_Src[best].id);
    printIPPortsForStream(best);
}

// Sync-server requests change the decoder's timing: only the selected source's sender is answered.
void SyncRequest(int fd, bool datagram, uint8_t* packet, size_t length, const sockaddr_in& sender,
                 CRecvPacketCall* consumer)
{
    // The port is turned to host order, as the flow table stores it; the address stays in network
    // order.
    NetIpInfo source{sender.sin_addr.s_addr, ntohs(sender.sin_port), 0};
    if (!datagram || IP_Src_Selected < 0 || IP_Src[IP_Src_Selected].FindFlow(source.addr, source.port) < 0) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
        SRCLOG(-1, 4, "Sync request from %s:%hu ignored: not the selected stream's sender", text, source.port);
        return;
    }
    uint8_t reply[512];
    int n = consumer->RecvTzwReq(packet, length, &source, reply, sizeof reply);
    if (n > 0)
        IP_Reply(fd, reply, size_t(n), sender);
}

}  // namespace

int SIpSrc::FindFlow(uint32_t ip, uint16_t port) const
{
    for (int f = 0; f < flowCount; f++)
        if (flowAddr[f] == ip && flowPort[f] == port)
            return f;
    return -1;
}

// Finds where to send an answer for a packet from this address. A flow of kind 1 is not answered
// directly: the first flow of kind 2 takes the answer, and without one there is no answer at all.
bool SIpSrc::GetBackAddr(sockaddr_in& address, unsigned ip, unsigned short port) const
{
    int f = FindFlow(ip, port);
    if (f < 0)
        return false;
    if (flowKind[f] == 1) {
        f = -1;
        for (int k = 0; k < flowCount && f < 0; k++)
            if (flowKind[k] == 2)
                f = k;
        if (f < 0)
            return false;
    }
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = flowAddr[f];
    address.sin_port = htons(flowPort[f]);
    return true;
}

void RLMX_Datagram(int slot, uint8_t* data, size_t length, const sockaddr_in& sender)
{
    // In TCP unicast mode the slots above 0 do not count as datagram sockets, which turns off
    // acknowledgements and sync replies for them.
    bool datagram = !(ModParams.mode == IpModeUnicast && ModParams.tcp && slot > 0);
    RLMX_Process(TransportSocket[slot].fd, datagram, data, length, sender, int64_t(GetTicks()));
}

void RLMX_Process(int fd, bool datagram, uint8_t* data, size_t length, const sockaddr_in& sender, int64_t now)
{
    // Byte 3 tells an outer header from a plain packet. The length must cover that header plus a
    // full inner header before any inner field is read; a 0xF7 packet needs 5 bytes more than a
    // plain one.
    size_t outer = length >= 4 ? (data[3] == PT_RLMX_LONG ? kLongHeader : data[3] == PT_RLMX_SHORT ? kShortHeader : 0)
                               : 0;
    if (length < outer + QM_RTP::kSize) {
        uint64_t total = ShortDatagrams.fetch_add(1) + 1;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
        SRCLOG(-1, 4, "Dropped packet of %zu bytes from %s:%hu, shorter than a header (%llu so far)", length, text,
               ntohs(sender.sin_port), static_cast<unsigned long long>(total));
        return;
    }
    const uint8_t protocol = outer ? 1 : 0;
    const uint8_t flags = outer ? data[2] : 0;
    uint8_t* packet = data + outer;
    const size_t packetLength = length - outer;
    const uint8_t streamId = packet[2];
    const uint8_t type = packet[3];
    const uint32_t stamp = RdLe32(packet + 4);
    const uint32_t ip = sender.sin_addr.s_addr;
    const uint16_t port = ntohs(sender.sin_port);
    CRecvPacketCall* consumer = NetCallBack.load();

    Meta meta;
    const bool isMeta = type == PT_SETTINGS && ReadMetadata(packet, packetLength, &meta);
    // Sync requests end here: they neither register a source nor keep one alive.
    if (type == PT_TZW_REQ) {
        if (consumer)
            SyncRequest(fd, datagram, packet, packetLength, sender, consumer);
        return;
    }

    // The selected source is tried first, so it wins when another entry has the same stream id and
    // sender.
    int src = -1;
    if (IP_Src_Selected >= 0 && IP_Src[IP_Src_Selected].streamId == streamId &&
        IP_Src[IP_Src_Selected].FindFlow(ip, port) >= 0) {
        src = IP_Src_Selected;
    } else {
        for (int i = 0; i < IP_Src_Accepted && src < 0; i++)
            if (i != IP_Src_Selected && IP_Src[i].streamId == streamId && IP_Src[i].FindFlow(ip, port) >= 0)
                src = i;
    }
    // May erase the source and return -1; the same packet then registers it anew just below. The
    // index must be taken from the result, as the table may have shifted.
    if (src >= 0 && isMeta)
        src = CheckMetadata(src, protocol, meta, stamp, now);
    if (src < 0) {
        if (isMeta) {
            // With an outer header only metadata opens a source. A plain packet may open one too,
            // but it waits unselected until metadata comes.
            src = JoinOrRegister(streamId, protocol, meta, stamp, ip, port, now);
        } else if (!protocol && IP_Src_Accepted < kIpSrcMax) {
            src = Register(streamId, 0, ip, port, 0, now);
            SRCLOG(src, 6, "New UDP stream arrived:[%2d] - ID:%9u", src, IP_Src[src].id);
        }
    }

    if (src >= 0) {
        // Probes refresh this time too, so they keep a source from timing out.
        IP_Src[src].lastReceived = now;
        if (protocol) {
            sockaddr_in back;
            // Sent before KeepSequence, so the list holds earlier packets only; this packet's own
            // number is in the echoed first bytes.
            if (AsksAck(flags) && datagram && IP_Src[src].GetBackAddr(back, ip, port))
                SendAck(fd, data, &IP_Src[src], back);
            KeepSequence(src, data);
            if (IsProbe(flags))
                return;
        }
    } else if (protocol) {
        // No source took the packet, so the short acknowledgement goes straight back to the
        // sender, unless the metadata says kind 1.
        if (meta.kind != 1 && AsksAck(flags) && datagram)
            SendAck(fd, data, nullptr, sender);
        if (IsProbe(flags))
            return;
    }

    // Comes after registration, so the metadata packet that opens a source can also get it
    // selected and be delivered itself.
    if (IP_Src_Selected < 0)
        Select(now);
    if (src >= 0 && src == IP_Src_Selected && consumer) {
        NetIpInfo source{ip, port, 0};
        consumer->RecvPacket(packet, packetLength, &source);
        IP_LastCallback.store(IP_LastReceived.load());
    }
}

void printIPPortsForStream(int index)
{
    if (index < 0 || index >= IP_Src_Accepted)
        return;
    const SIpSrc& s = IP_Src[index];
    for (int f = 0; f < s.flowCount; f++) {
        char text[INET_ADDRSTRLEN];
        in_addr a{s.flowAddr[f]};
        inet_ntop(AF_INET, &a, text, sizeof text);
        IPLOG(3, "ip/port = %s:%hu", text, s.flowPort[f]);
    }
}

void eraseSrcNo(int index)
{
    if (index < 0 || index >= IP_Src_Accepted)
        return;
    SRCLOG(index, 3, "Erasing stream: [%2d] - ID:%9u", index, IP_Src[index].id);
    const bool selected = index == IP_Src_Selected;
    // The id is saved before the entries move, since the index may be wrong afterwards.
    const uint32_t selectedId = IP_Src_Selected >= 0 && !selected ? IP_Src[IP_Src_Selected].id : 0;
    if (selected) {
        // Cleared before StreamDrop, so the consumer's callback already finds no source selected.
        IP_Src_Selected = -1;
        IPLOG(4, "Current stream deleted");
        if (CRecvPacketCall* consumer = NetCallBack.load())
            consumer->StreamDrop();
    } else {
        SRCLOG(-1, 3, "background stream deleted");
    }
    // Closes the gap; erasing the last entry moves nothing. With source 2 selected, erasing 0 puts
    // it at index 1, and the search by id below finds it there.
    memmove(static_cast<void*>(&IP_Src[index]), &IP_Src[index + 1], sizeof(SIpSrc) * size_t(IP_Src_Accepted - index - 1));
    IP_Src_Accepted--;
    if (IP_Src_Selected >= 0) {
        IP_Src_Selected = -1;
        for (int i = 0; i < IP_Src_Accepted; i++)
            if (IP_Src[i].id == selectedId)
                IP_Src_Selected = i;
    }
}

void IP_Src_EraseDead(int activity, int64_t now)
{
    for (int i = 0; i < IP_Src_Accepted; i++) {
        // A source silent for 10000 ms goes, except the selected one while activity is below 501.
        if (now - IP_Src[i].lastReceived < kDeadMs || (i == IP_Src_Selected && activity < kActiveMs))
            continue;
        SRCLOG(-1, 3, "erasing stream from IP_Src_Find (DEAD TIME OUT)");
        eraseSrcNo(i);
        // Indexes have shifted. The restart ends because each erase shortens the table.
        i = -1;  // the scan starts again
    }
}

void IP_Src_Log(int64_t now)
{
    for (int i = 0; i < IP_Src_Accepted; i++) {
        const SIpSrc& s = IP_Src[i];
        IPLOG(6, "Src[%2i] ID[%4i] %s recv %ums  %s", i, int(s.id), s.protocol ? "RLMX" : " UDP",
              unsigned(now - s.lastReceived), i == IP_Src_Selected ? "SELECTED" : "background");
        printIPPortsForStream(i);
    }
}

// Does not call StreamDrop or erase the entry; the next packet that reaches Select may pick the
// same source again.
void IP_Src_Unselect() { IP_Src_Selected = -1; }

uint32_t RLMX_TagChecksum(const uint8_t* packet, size_t length)
{
    Meta meta;
    // A null or non-metadata packet gives 0.
    return packet && ReadMetadata(packet, length, &meta) ? meta.crc : 0;
}

uint64_t IP_ShortPackets() { return ShortDatagrams.load(); }
