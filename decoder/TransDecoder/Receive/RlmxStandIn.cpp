// Stand-in for the multi-path reception step until it is built: every datagram is taken as a
// plain stream packet of one source and delivered as it is. The sender of the last delivered
// packet counts as the selected source: only its sync-server requests are answered, to it.
#include "TransDecoder/Receive/NetInputState.h"
#include "TransDecoder/Receive/Rlmx.h"
#include "Transport/PayloadTypes.h"

namespace {
bool Selected = false;
NetIpInfo SelectedSender{};

bool IsSelected(const NetIpInfo& s) { return Selected && s.addr == SelectedSender.addr && s.port == SelectedSender.port; }
}  // namespace

void RLMX_Datagram(int slot, uint8_t* data, size_t length, const sockaddr_in& sender)
{
    CRecvPacketCall* consumer = NetCallBack.load();
    if (!consumer)
        return;
    NetIpInfo source{sender.sin_addr.s_addr, ntohs(sender.sin_port), 0};
    if (data[3] == PT_TZW_REQ) {
        bool datagram = !(ModParams.mode == IpModeUnicast && ModParams.tcp);
        if (!datagram || !IsSelected(source))
            return;
        uint8_t reply[512];
        int n = consumer->RecvTzwReq(data, length, &source, reply, sizeof reply);
        if (n > 0)
            IP_Reply(TransportSocket[slot].fd, reply, size_t(n), sender);
        return;
    }
    consumer->RecvPacket(data, length, &source);
    Selected = true;
    SelectedSender = source;
    IP_LastCallback.store(IP_LastReceived.load());
}

void IP_Src_EraseDead(int) {}
void IP_Src_Log() {}
void IP_Src_Unselect() { Selected = false; }
