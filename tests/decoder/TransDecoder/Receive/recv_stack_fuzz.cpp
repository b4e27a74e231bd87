// The receive stack over a sequence of packets from the input: buffer settings, FEC packets and
// their repairs, sync-server requests, extraction. Input: byte 0 sets the extraction pace and the
// log level, then records of u16 length (little-endian) and that many packet bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/TzwSync.h"
#include "Transport/PayloadTypes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // the stack logs a lot; the fuzzer's own report goes to stderr
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    EmergencyExit = 0;
    EnableTZW = 1;
    LogLevel = data[0] & 0x80 ? 2 : 0;
    const unsigned pace = data[0] & 7;  // extract after every (pace + 1) packets, 7: only at the end
    ApplySettingsFEC(0, 49, 1, 1);
    No_Need_To_RestoreSeq = -1;
    DropStream();

    NetIpInfo source{0x0100007F, 5000, 0};
    size_t pos = 1;
    unsigned n = 0;
    QPacket out;
    while (pos + 2 <= size) {
        size_t length = RdLe16(data + pos);
        pos += 2;
        if (length > size - pos)
            length = size - pos;
        std::vector<uint8_t> packet(data + pos, data + pos + length);
        pos += length;
        if (length >= 4 && packet[3] == PT_TZW_REQ) {
            uint8_t reply[kTzwReplyMax];
            TzwCallback(packet.data(), packet.size(), reply, sizeof reply);
            continue;
        }
        NetstackCallback(packet.data(), packet.size(), &source);
        EmergencyExit = 0;  // a restart request would make the stack ignore the rest
        if (pace < 7 && ++n % (pace + 1) == 0)
            PacketExtract(out);
    }
    EndOfVideoFile = true;
    while (PacketExtract(out)) {
    }
    EndOfVideoFile = false;
    return 0;
}
