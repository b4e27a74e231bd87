// Feed records from arbitrary bytes, split the way the feed thread splits its stream: every header
// is checked before its length is used, and only checked records reach the ring.
#include <cstddef>
#include <cstdint>

#include "VoadDriver.h"
#include "VoadLink.h"
#include "VoadState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint64_t anchorNs = [] {
        AudioServerPlugInDriverRef d = VoadDriverRef();
        (*d)->StartIO(d, 3, 1);
        return gDevice_AnchorNanoseconds;
    }();
    while (size >= kAudioLinkHeaderSize) {
        AudioLinkHeader h = AudioLinkUnpack(data);
        size_t payload = 0;
        if (AudioLinkCheck(h, &payload) != EAudioLinkCheck::Ok)
            break;
        data += kAudioLinkHeaderSize;
        size -= kAudioLinkHeaderSize;
        // Stamps from just before the anchor to about 69 s after it: most reach the ring. A short last
        // record is offered as it is.
        h.timeNs = anchorNs + (h.timeNs & 0xFFFFFFFFF) - 1000;
        VoadFeedPlace(h, data, payload < size ? payload : size);
        if (payload >= size)
            break;
        data += payload;
        size -= payload;
    }
    return 0;
}
