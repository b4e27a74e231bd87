// Codec packets from the network into the slice collector and, for every complete slice, the
// library's reassembly into a frame's slice buffer. Input: records of u8 payload type, u8 flags
// (bit 0: next time stamp, bit 1: reset), u16 length, packet bytes.
#include <cstddef>
#include <cstdint>

#include "Common/LeBytes.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/SliceCollector.h"
#include "Video/Zolt32/ZoltLib3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SlColl* coll = [] {
        SlColl* c = new SlColl;
        c->Init(&zolt3::extCall);
        return c;
    }();
    static VideoAssembled* frame = new VideoAssembled;
    coll->Reset();
    frame->Reset();
    uint32_t stamp = 40;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t type = data[at];
        const uint8_t flags = data[at + 1];
        size_t length = RdLe16(data + at + 2);
        at += 4;
        if (length > size - at)
            length = size - at;
        if (flags & 1)
            stamp += 40;
        if (flags & 2)
            coll->Reset();
        int r = coll->ProcessPacket(type, stamp, data + at, length);
        if ((r == SlColl::kStored || r == SlColl::kComplete) && coll->Complete()) {
            uint32_t n = coll->Reassemble(*frame);
            const int index = coll->SliceIndex();
            if (n > frame->sliceCapacity[index])
                __builtin_trap();
            coll->Reset();
        } else if (r != SlColl::kStored) {
            coll->Reset();
        }
        at += length;
    }
    return 0;
}
