// The 8-byte header of every stream packet (little-endian on the wire) and the modular order of
// sequence numbers and time stamps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/LeBytes.h"

struct QM_RTP {
    uint16_t seq;     // one counter per stream over all payload types
    uint8_t stream;   // changed by the sender for every new stream
    uint8_t type;     // payload type
    uint32_t stamp;   // sender clock, ms; equal for all video packets of a frame

    static constexpr size_t kSize = 8;

    // Reads the header of a packet of size bytes; false when it is shorter than a header.
    bool Read(const void* packet, size_t size)
    {
        if (!packet || size < kSize)
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(packet);
        seq = RdLe16(p);
        stream = p[2];
        type = p[3];
        stamp = RdLe32(p + 4);
        return true;
    }
    void Write(void* packet) const
    {
        uint8_t* p = static_cast<uint8_t*>(packet);
        WrLe16(p, seq);
        p[2] = stream;
        p[3] = type;
        WrLe32(p + 4, stamp);
    }
};

// The receive stack keeps at most this many bytes of a packet, header included.
constexpr size_t kMaxStreamPacket = 2000;

// a lies before b when the difference b - a, read as signed, is positive.
inline bool SeqBefore(uint16_t a, uint16_t b) { return int16_t(uint16_t(b - a)) > 0; }
inline bool StampBefore(uint32_t a, uint32_t b) { return int32_t(b - a) > 0; }
