// TCP framing of stream packets: each packet is preceded by its length as a u16 little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/LeBytes.h"

// Hands every complete packet at the front of buf (len bytes held) to take(packet, length) in
// order, moves the rest to the front and returns the bytes left.
template <class Take>
size_t TakeFramedPackets(uint8_t* buf, size_t len, Take&& take)
{
    size_t pos = 0;
    while (len - pos >= 2) {
        size_t plen = RdLe16(buf + pos);
        if (len - pos - 2 < plen)
            break;
        take(buf + pos + 2, plen);
        pos += 2 + plen;
    }
    if (pos)
        memmove(buf, buf + pos, len - pos);
    return len - pos;
}
