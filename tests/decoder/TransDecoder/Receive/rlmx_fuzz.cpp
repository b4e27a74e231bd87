// The multi-path reception step over a sequence of datagrams from a few senders: every packet it
// delivers lies inside its datagram and the source table keeps its bounds. Input: records of
// u16 length, one byte of sender and clock step, and the datagram's bytes.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/LeBytes.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/NetInputState.h"
#include "TransDecoder/Receive/Rlmx.h"

namespace {

struct Checker : CRecvPacketCall {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    void RecvPacket(void* packet, unsigned long length, NetIpInfo* source) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(packet);
        if (!source || length < 8 || p < begin || p + length != end)
            abort();
    }
    void StreamDrop() override {}
    int RecvTzwReq(const void*, unsigned long, NetIpInfo*, void*, unsigned long) override { return 0; }
    int ReportLatency() override { return 0; }
    int StreamActivity() override { return 1000; }
};

void CheckTable()
{
    if (IP_Src_Accepted < 0 || IP_Src_Accepted > kIpSrcMax || IP_Src_Selected < -1 ||
        IP_Src_Selected >= IP_Src_Accepted)
        abort();
    for (int i = 0; i < IP_Src_Accepted; i++)
        if (IP_Src[i].flowCount < 1 || IP_Src[i].flowCount > kIpFlowMax || IP_Src[i].ackCount < 0 ||
            IP_Src[i].ackCount > kIpAckSeqMax)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Checker checker;
    IP_RegisterCallback(&checker, false);
    while (IP_Src_Accepted > 0)
        eraseSrcNo(0);
    int64_t now = 1000000;
    size_t pos = 0;
    while (pos + 3 <= size) {
        size_t length = std::min<size_t>(RdLe16(data + pos), size - pos - 3);
        uint8_t who = data[pos + 2];
        pos += 3;
        std::vector<uint8_t> datagram(data + pos, data + pos + length);  // exactly its size
        pos += length;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000001u + (who & 3));
        from.sin_port = htons(uint16_t(5000 + (who >> 2 & 7)));
        now += who >> 5 == 7 ? 10000 : who >> 5;
        checker.begin = datagram.data();
        checker.end = datagram.data() + datagram.size();
        RLMX_Process(-1, (who & 0x80) == 0, datagram.data(), datagram.size(), from, now);
        if (who == 0xFF)
            IP_Src_EraseDead(int(who), now);
        CheckTable();
    }
    IP_RegisterCallback(nullptr, false);
    return 0;
}
