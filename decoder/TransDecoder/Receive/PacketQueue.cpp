/*
 * Keeps the held packets in order by moving ring entries, shifting whichever side of the insertion
 * point is shorter. Slots stay in the ring after removal, ready for the next packet that needs
 * their place.
 */
#include "TransDecoder/Receive/PacketQueue.h"

#include <new>

#include "Common/Emergency.h"

SPacketSlot* CPacketQue::InsertAt(size_t pos, uint16_t seq, uint32_t stamp)
{
    if (held_ >= kQueMaxHeld || pos > held_)
        return nullptr;
    SPacketSlot* spare;
    if (pos < held_ - pos) {
        // nearer the oldest end: the packets before pos step down into the spare place below
        head_ = (head_ - 1) & kMask;
        // With 10 held and pos 2, the old positions 0 and 1 keep their numbers under the new head
        // and position 2 opens.
        spare = Ref(0).slot;
        for (size_t i = 0; i < pos; i++)
            Ref(i) = Ref(i + 1);
    } else {
        spare = Ref(held_).slot;
        for (size_t i = held_; i > pos; i--)
            Ref(i) = Ref(i - 1);
    }
    if (!spare) {
        spare = new (std::nothrow) SPacketSlot;
        if (!spare)
            SystemEmergencyExit("Insufficient memory");
        spare->Clear();
    }
    Ref(pos) = Entry{spare, stamp, seq};
    held_++;
    return spare;
}

void CPacketQue::PopOldest()
{
    if (!held_)
        return;
    // Cleared before the head moves past it.
    Ref(0).slot->Clear();
    head_ = (head_ + 1) & kMask;
    held_--;
}

void CPacketQue::Clear()
{
    for (size_t i = 0; i < held_; i++)
        Ref(i).slot->Clear();
    held_ = 0;
}

void CPacketQue::FreeSlots()
{
    for (Entry& e : ring_) {
        delete e.slot;
        e = Entry{};
    }
    head_ = 0;
    held_ = 0;
}
