// The readers of the Dolby Vision metadata a stream sends, over any bytes. Byte 0 picks the path:
// 0 a content-mapping record (status, block, packets), 1 an HDMI-form block, 2 a packed line with
// an embedded record (10-bit, or 12-bit when bit 7 is set); the rest is the metadata. The dumps
// run too, into /dev/null.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Common/VideoFmt.h"
#include "Dolby/DolbyBlock.h"
#include "Dolby/DolbyCmu.h"
#include "Dolby/DolbyEmbed.h"
#include "Dolby/DolbyHdmi.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyPacket.h"

namespace {

void RecordToPackets(const uint8_t* record, size_t size)
{
    static uint8_t packets[36096];
    DolbyInfoUpdateCMU(record, size);
    Dolby_PrintInfoCMU(record, size);
    std::vector<uint8_t> block;
    VideoFmt fmt;
    if (!DolbyCreateDynamicData(block, record, size, fmt, size & 1, size & 2))
        DolbyCreateStaticData(block);
    const size_t n = DolbyPacketizeData(block, packets, sizeof packets, 3);
    if (n > sizeof packets || n % 384)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size < 1)
        return 0;
    // Each path reads its own copy, so that a read past the bytes given shows.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] & 3) {
    case 0:
        RecordToPackets(bytes.data(), bytes.size());
        break;
    case 1:
        DolbyInfoUpdateHdmi(bytes.data(), bytes.size());
        Dolby_ExtractInfoHDMI(bytes.data(), bytes.size(), true);
        break;
    default: {
        const int bits = data[0] & 0x80 ? 12 : 10;
        static uint8_t record[49152];
        int version = 0;
        const size_t want = DolbyGetPacketDataSizeRaw(bytes.data(), bytes.size(), bits, &version);
        const size_t got = DolbyExtractBytes(record, want < sizeof record ? want : sizeof record, bytes.data(),
                                             bytes.size(), bits);
        if (got > want)
            __builtin_trap();
        RecordToPackets(record, got);
        break;
    }
    }
    return 0;
}
