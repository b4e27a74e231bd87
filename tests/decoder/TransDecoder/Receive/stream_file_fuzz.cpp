// A recorded stream file from the input, read record by record (damaged records skipped) and fed
// into the receive stack as the "File Play" thread does, with extraction on the way and at the end.
// Input: the file's records (the 12-byte header is checked elsewhere, before playback starts).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Common/Log.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // the reader and the stack log a lot; the fuzzer's own report goes to stderr
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    EmergencyExit = 0;
    TransportType = kTransportFile;
    DropStream();
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    CStreamFileReader reader(f, nullptr);
    uint8_t packet[kStreamRecordMax];
    uint32_t length = 0;
    unsigned n = 0;
    QPacket out;
    while (reader.Next(packet, &length) == CStreamFileReader::kRecord) {
        NetstackCallback(packet, length, nullptr);
        EmergencyExit = 0;  // a restart request would make the stack ignore the rest
        if (++n % 3 == 0)
            PacketExtract(out);
    }
    fclose(f);
    EndOfVideoFile = true;
    while (PacketExtract(out)) {
    }
    EndOfVideoFile = false;
    return 0;
}
