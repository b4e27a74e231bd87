// The network input module: the decoder's sockets (UDP unicast, TCP, multicast, live-server and
// session modes), the thread "IP Receive" that reads them and hands each stream packet to the
// registered consumer, and the thread "IP Resolve" that waits for a server address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TransDecoder/Base/IpModuleParams.h"

// The sender of a packet: IPv4 address in network byte order, port in host byte order.
struct NetIpInfo {
    uint32_t addr;
    uint16_t port;
    uint16_t pad;
};
static_assert(sizeof(NetIpInfo) == 8, "NetIpInfo is 8 bytes");

// The consumer of the received packets (the receive stack). Calls run on "IP Receive"
// (heartbeats also on "IP Resolve").
class CRecvPacketCall {
public:
    // One stream packet starting with its QM_RTP header; a null packet, length 0 and null source
    // is a heartbeat.
    virtual void RecvPacket(void* packet, unsigned long length, NetIpInfo* source) = 0;
    // The selected source was erased: drop the stream.
    virtual void StreamDrop() = 0;
    // A sync-server request (0xF5) from the selected source's sender. The answer is built in reply
    // (replySize bytes, never over the request) and its length returned (0: no answer).
    virtual int RecvTzwReq(const void* packet, unsigned long length, NetIpInfo* source, void* reply,
                           unsigned long replySize) = 0;
    // Receive latency in ms, carried by every acknowledgement.
    virtual int ReportLatency() = 0;
    // Ms since the decoder last took data from the receive stack.
    virtual int StreamActivity() = 0;

protected:
    ~CRecvPacketCall() = default;
};

// Opens network input for the settings; false only when the first socket cannot be opened
// (error state 1). Unchanged settings keep the running sockets and thread.
bool IP_Start(IpModuleParams& params);
// Stops the thread, sends STOP requests in the server modes, leaves multicast groups, closes every
// socket; returns 0.
int IP_Stop();
void IP_RegisterCallback(CRecvPacketCall* consumer, bool heartbeat);
int IP_LocalPort();
// Asks the receive thread to log the source table once.
void IP_LogSources();
// The mode in use, 0 when stopped.
int IP_ModuleMode();

// 0 no error, 1 network initialisation, 2 session not live, 3 session does not exist, 4 session
// expired, 5 broker does not know the session, 6 broker unavailable, 7 incorrect live server.
unsigned IP_ErrorState();
// 0 not a server mode, 1 nothing received for 10 s, 2 receiving, 3 the stream format is locked.
unsigned IP_ConnectionState();

// Session text of the running mode (server modes), else empty.
void IP_PrintSessionID(char* out, size_t size);
// Session-status poll of the server modes (observer thread).
void IP_UpdateConnectionState();

// Datagrams or TCP packets too short for a stream packet header, dropped unread since the start.
uint64_t IP_ShortPackets();
