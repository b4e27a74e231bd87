#include "TransDecoder/Receive/FecRepair.h"

#include <algorithm>
#include <cstring>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "Transport/FecErasure.h"
#include "Transport/FecKernels.h"
#include "Transport/PayloadTypes.h"

#define FECLOG(level, ...) LogPrint(level, LogTimer(), "FEC ", __VA_ARGS__)

int FEC_P_Enable = 0;
int FEC_Distance = 49;
int FEC_Packets = 1;
int FEC_Shuffle = 1;
int FEC_Block = 0;
int FEC_BUFF = 1;
int No_Need_To_RestoreSeq = -1;

namespace {

int LastCannotRestoreSeq = -1;
int LastDropDetectSeq = -1;

// A buffer whose FEC packets keep changing the layout would rescan for ever.
constexpr int kMaxScanRestarts = 4;

constexpr size_t kXorHead = 5;     // first, k, length XOR
constexpr size_t kErsHead = 6;     // first, k, r, symbol size

// The XOR payload with every present member's whole packet added in from byte 5.
uint8_t XorWork[kXorHead + QM_RTP::kSize + kSlotPayload];
// One whole packet (header and payload), and one rebuilt by the erasure code.
uint8_t WholePacket[kFecSlot];

bool InGroup(uint16_t seq, uint16_t first, int k) { return uint16_t(seq - first) < unsigned(k); }

uint32_t Later(uint32_t a, uint32_t b) { return StampBefore(a, b) ? b : a; }

// The FEC packet at a position when its payload holds its head; a short one is logged.
const SPacketSlot* FecAt(size_t position, size_t head)
{
    const SPacketSlot* s = PacketQue.At(position);
    if (size_t(s->length) < head) {
        LOG_LIMITED(4, "FEC ", "FEC packet seq#%hu type 0x%02hhX too short (%d bytes), ignored",
                    s->header.seq, s->header.type, s->length);
        return nullptr;
    }
    return s;
}

size_t WholeOf(const SPacketSlot* s)
{
    s->header.Write(WholePacket);
    memcpy(WholePacket + QM_RTP::kSize, s->payload, size_t(s->length));
    return QM_RTP::kSize + size_t(s->length);
}

bool InsertRepaired(const uint8_t* whole, int length, uint32_t arrival)
{
    QM_RTP header;
    header.Read(whole, QM_RTP::kSize);
    return AddPacket2ThreadBuffer(header, whole + QM_RTP::kSize, length - int(QM_RTP::kSize), arrival, nullptr,
                                  true) != 0;
}

}  // namespace

bool ApplySettingsFEC(int type, int distance, int packets, int shuffle)
{
    if (type == 1 && packets != 1) {
        LOG_LIMITED(5, "FEC ", "FEC XOR !=1, ==%i", packets);
        packets = 1;
    } else if (type == 2 && packets < 2) {
        LOG_LIMITED(5, "FEC ", "FEC ERASURE < 2, ==%i", packets);
        packets = 2;
    }
    if (type != 0 && shuffle <= 0) {
        LOG_LIMITED(5, "FEC ", "FEC SHUFFLE == %i", shuffle);
        shuffle = 1;
    }
    PosixLock lock(RecvCS);
    if (type == FEC_P_Enable && distance == FEC_Distance && packets == FEC_Packets && shuffle == FEC_Shuffle)
        return false;
    if (type != FEC_P_Enable)
        FECLOG(3, "INFO:FEC_P_Enable has changed %i -> %i", FEC_P_Enable, type);
    if (type != 0) {
        if (distance != FEC_Distance)
            FECLOG(3, "INFO:FEC_Distance has changed %i -> %i", FEC_Distance, distance);
        if (packets != FEC_Packets)
            FECLOG(3, "INFO:FEC_Packets has changed %i -> %i", FEC_Packets, packets);
        if (shuffle != FEC_Shuffle)
            FECLOG(3, "INFO:FEC_Shuffle has changed %i -> %i", FEC_Shuffle, shuffle);
    }
    FEC_P_Enable = type;
    FEC_Distance = distance;
    FEC_Packets = packets;
    FEC_Shuffle = shuffle;
    int old = FEC_BUFF;
    if (type != 0) {
        FEC_Block = distance + packets;
        long window = long(shuffle) * FEC_Block + std::max(packets, 2);
        if (window > kFecBuffMax) {
            LOG_LIMITED(4, "FEC ", "FEC window of %ld packets (%i+%i)*%i refused, held to %d", window,
                        distance, packets, shuffle, kFecBuffMax);
            window = kFecBuffMax;
        }
        FEC_BUFF = int(window);
    } else {
        FEC_Block = 0;
        FEC_BUFF = 1;
    }
    return FEC_BUFF > old;
}

void FEC_Transport_Init()
{
    FEC_OptimizedPointers();
    FEC_ERS_Clear();
}

void FEC_Reset()
{
    FEC_ERS_Clear();
    if (FEC_P_Enable == 1)
        FEC_Packets = 1;
}

void FEC_TriggerScan()
{
    int restarts = 0;
restart:
    size_t held = PacketQue.Held();
    size_t m = std::min(size_t(std::max(FEC_Block, 0)), held);
    if (m < 2)
        return;
    bool gap = false;
    for (size_t p = 1; p < m; p++) {
        const SPacketSlot* s = PacketQue.At(p);
        uint8_t type = s->header.type;
        const SPacketSlot* fec = nullptr;
        if (type == PT_FEC_ERASURE || type == PT_FEC_XOR) {
            fec = FecAt(p, type == PT_FEC_XOR ? kXorHead : kErsHead);
            if (fec && ApplySettingsFEC(type == PT_FEC_ERASURE ? 2 : 1, fec->payload[2],
                                        type == PT_FEC_XOR ? 1 : FEC_Packets, FEC_Shuffle) &&
                restarts++ < kMaxScanRestarts)
                goto restart;
        }
        if (!gap) {
            uint16_t before = PacketQue.At(p - 1)->header.seq;
            if (s->header.seq == uint16_t(before + 1))
                continue;
            gap = true;
            if (LogLevel >= 2 && LastDropDetectSeq != before) {
                LastDropDetectSeq = before;
                FECLOG(4, "%8d: DROP DETECTED       seq#%5d  seq1=%d (p.missing=%d) ind=%d, max=%d", int(timeGetTime()),
                       int(before), int(s->header.seq), int(uint16_t(s->header.seq - before - 1)), int(p), int(m));
            }
        }
        if (fec) {
            if (type == PT_FEC_ERASURE)
                CheckPerformFEC_ERS(p, std::min(size_t(FEC_Block) + p, held));
            else
                CheckPerformFEC_XOR(p);
            return;
        }
    }
}

bool CheckPerformFEC_XOR(size_t position)
{
    const SPacketSlot* fec = FecAt(position, kXorHead);
    if (!fec)
        return false;
    memset(XorWork, 0, sizeof XorWork);
    memcpy(XorWork, fec->payload, size_t(fec->length));
    uint16_t first = RdLe16(XorWork);
    int k = XorWork[2];
    uint16_t length = RdLe16(XorWork + 3);
    FEC_P_Enable = 1;
    if (first == No_Need_To_RestoreSeq)
        return false;
    int count = 0;
    for (size_t i = 0; i < position; i++) {
        const SPacketSlot* s = PacketQue.At(i);
        if (InGroup(s->header.seq, first, k)) {
            count++;
            length ^= uint16_t(s->length + QM_RTP::kSize);
        }
    }
    if (count == k) {
        No_Need_To_RestoreSeq = first;
        return false;
    }
    if (count == k - 1) {
        if (length >= QM_RTP::kSize && length <= kMaxRepairedPacket) {
            uint32_t arrival = 0;
            for (size_t i = 0; i < position; i++) {
                const SPacketSlot* s = PacketQue.At(i);
                if (!InGroup(s->header.seq, first, k))
                    continue;
                uint8_t head[QM_RTP::kSize];
                s->header.Write(head);
                FEC_XOR_Restore(XorWork, head, sizeof head);
                FEC_XOR_Restore(XorWork + QM_RTP::kSize, s->payload, size_t(s->length));
                arrival = arrival ? Later(arrival, s->arrival) : s->arrival;
            }
            InsertRepaired(XorWork + kXorHead, length, arrival);
            No_Need_To_RestoreSeq = first;
            return true;
        }
        if (LogLevel >= 2)
            LOG_LIMITED(5, "FEC ", "ACHTUNG: incorrect size restored (%d)", int(length));
    } else if (LogLevel >= 2) {
        if (count > k)
            LOG_LIMITED(5, "FEC ", "ACHTUNG: count of packets %i > FEC Distance %hhu", count, uint8_t(k));
        else
            LOG_LIMITED(4, "FEC ", "FECP CANOT RESTORE, NUMBER OF LOST PACKETS IS %d of %d (idx %i)",
                        k - count, k, int(position));
    }
    return false;
}

bool CheckPerformFEC_ERS(size_t position, size_t limit)
{
    const SPacketSlot* fec = FecAt(position, kErsHead);
    if (!fec)
        return false;
    uint16_t first = RdLe16(fec->payload);
    int k = fec->payload[2];
    uint16_t size = RdLe16(fec->payload + 4);
    if (first == No_Need_To_RestoreSeq)
        return false;
    auto isData = [&](const SPacketSlot* s) {
        return s->header.type != PT_FEC_ERASURE && InGroup(s->header.seq, first, k);
    };
    int n = 0;
    for (size_t i = 0; i < position; i++)
        n += isData(PacketQue.At(i));
    if (n >= k) {
        No_Need_To_RestoreSeq = first;
        return false;
    }
    int f = 0;
    for (size_t q = position; q < limit; q++, f++) {
        const SPacketSlot* s = PacketQue.At(q);
        // a symbol index is k + r of its own packet: one of another k would take a data symbol's place
        if (s->header.type != PT_FEC_ERASURE || size_t(s->length) < kErsHead || RdLe16(s->payload) != first ||
            s->payload[2] != k || RdLe16(s->payload + 4) != size)
            break;
    }
    if (n + f < k) {
        if (LogLevel >= 2 && LastCannotRestoreSeq != first) {
            LastCannotRestoreSeq = first;
            FECLOG(3, "NOT RESTORED YET (seq#%5d): data=%d/%d, fec=%d total=%d lost=%d, index=%d max=%d", int(first), n,
                   k, f, n + f, k - n, int(position), int(limit));
        }
        return false;
    }
    FEC_P_Enable = 2;
    FEC_Reset();
    uint32_t arrival = 0;
    for (size_t i = 0; i < position; i++) {
        const SPacketSlot* s = PacketQue.At(i);
        if (!isData(s))
            continue;
        FEC_ERS_PushData(WholePacket, int(WholeOf(s)), uint16_t(s->header.seq - first));
        arrival = arrival ? Later(arrival, s->arrival) : s->arrival;
    }
    for (size_t q = position; q < position + size_t(f); q++) {
        const SPacketSlot* s = PacketQue.At(q);
        arrival = arrival ? Later(arrival, s->arrival) : s->arrival;
        if (FEC_ERS_PushFEC(s->payload, s->length))
            break;
    }
    if (FEC_ERS_DoRestore(k) == 0) {
        if (LogLevel >= 2)
            LOG_LIMITED(5, "FEC ", "FEC ERASURE-ERROR");
        return false;
    }
    if (LogLevel >= 2)
        FECLOG(3, "RESTORED (seq#%5d): idx= %d/%d data=%d/%d, fec=%d total=%d restored=%d", int(first), int(position),
               int(limit), n, k, f, n + f, k - n);
    for (int i = 0; i < k; i++) {
        int length = FEC_ERS_GetRestored(WholePacket, i);
        if (length > int(QM_RTP::kSize) && length <= int(kMaxRepairedPacket))
            InsertRepaired(WholePacket, length, arrival);
    }
    No_Need_To_RestoreSeq = first;
    return true;
}
