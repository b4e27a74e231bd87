// Feed records from arbitrary bytes, split the way the feed thread splits its stream: every header
// is checked before its length is used, and only checked records reach the ring.
#include <cstddef>
#include <cstdint>

#include "VoadDriver.h"
#include "VoadLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool running = [] {
        AudioServerPlugInDriverRef d = VoadDriverRef();
        return (*d)->StartIO(d, 3, 1) == 0;  // the anchor lies just before the first input
    }();
    (void)running;
    while (size >= kAudioLinkHeaderSize) {
        AudioLinkHeader h = AudioLinkUnpack(data);
        size_t payload = 0;
        if (AudioLinkCheck(h, &payload) != EAudioLinkCheck::Ok)
            break;
        data += kAudioLinkHeaderSize;
        size -= kAudioLinkHeaderSize;
        // Stamps near the anchor reach the ring; a short last record is offered as it is.
        h.timeNs = (h.timeNs & 0xFFFFFFFF) + 1000000000ull * 3600;
        VoadFeedPlace(h, data, payload < size ? payload : size);
        if (payload >= size)
            break;
        data += payload;
        size -= payload;
    }
    return 0;
}
