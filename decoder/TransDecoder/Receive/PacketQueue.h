// The receive buffer's storage: 65536 slot pointers used as a ring, position 0 the oldest packet.
// Slot objects are allocated the first time their place is needed and reused until FreeSlots, so
// inserting and extracting move pointers, never packet bodies; extracting only advances the ring.
// Each pointer keeps its packet's sequence number and time stamp beside it, so the search for a
// packet's place reads the ring alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Transport/QmRtp.h"

constexpr size_t kQueSlots = 65536;
constexpr size_t kQueMaxHeld = 65526;
// A repaired packet (header and payload) is at most this long; a slot has room for more.
constexpr size_t kMaxRepairedPacket = 2008;
constexpr size_t kSlotPayload = 2008;

struct SPacketSlot {
    QM_RTP header;
    uint8_t payload[kSlotPayload];
    int32_t length;     // payload bytes
    uint32_t srcAddr;   // IPv4, network order; 0 for file playback and repaired packets
    uint16_t srcPort;
    uint32_t arrival;   // ms when it entered the buffer
    uint32_t release;   // ms when it entered the release window

    void Clear()
    {
        length = 0;
        header.seq = 0;
    }
};

class CPacketQue {
public:
    CPacketQue() = default;
    ~CPacketQue() { FreeSlots(); }
    CPacketQue(const CPacketQue&) = delete;
    CPacketQue& operator=(const CPacketQue&) = delete;

    size_t Held() const { return held_; }
    SPacketSlot* At(size_t pos) const { return ring_[(head_ + pos) & kMask].slot; }
    uint16_t SeqAt(size_t pos) const { return ring_[(head_ + pos) & kMask].seq; }
    uint32_t StampAt(size_t pos) const { return ring_[(head_ + pos) & kMask].stamp; }

    // Opens position pos (0..Held()) for a packet with this sequence number and time stamp by
    // moving the shorter side of the ring, and returns the slot object now there for the caller to
    // fill (its header must carry the same two). Null when kQueMaxHeld packets are held already.
    SPacketSlot* InsertAt(size_t pos, uint16_t seq, uint32_t stamp);
    // Clears the oldest slot and lets it go to the free end; nothing happens when empty.
    void PopOldest();
    // Clears every held slot and keeps the objects.
    void Clear();
    // Frees every slot object (the buffer must not be in use).
    void FreeSlots();

private:
    struct Entry {
        SPacketSlot* slot;
        uint32_t stamp;
        uint16_t seq;
    };
    static constexpr size_t kMask = kQueSlots - 1;
    Entry& Ref(size_t pos) { return ring_[(head_ + pos) & kMask]; }

    Entry ring_[kQueSlots] = {};
    size_t head_ = 0;
    size_t held_ = 0;
};
