// The device's configuration record is outside input: whatever it holds, a record that is taken
// gives a format the feed buffers can be sized by.
#include <cstdint>
#include <cstring>

#include "AudioLinkHeader.h"
#include "Drivers/AHalAudio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t record[kAudioLinkHeaderSize] = {};
    memcpy(record, data, size < sizeof record ? size : sizeof record);
    AHalDeviceFormat f;
    if (!AHalReadDeviceRecord(record, &f))
        return 0;
    const int channels = AHalFeedChannels(f.channels, 40);
    const int chunk = int(f.rate * CAHalAudio::kChunkSeconds);
    if (channels < 1 || channels > 32 || chunk < 0 || AHalRecordBytes(2 * chunk, channels, f.format) > (8u << 20) ||
        2 * chunk > kAudioLinkMaxFrames)
        __builtin_trap();
    return 0;
}
