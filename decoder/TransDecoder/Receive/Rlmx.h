// Multi-path reception step of the network input: unwraps RLMX packets, keeps the table of stream
// sources (one stream of one sender, reached over up to 20 flows), answers acknowledgements and
// delivers only the selected source's packets to the consumer. Everything runs on the thread
// "IP Receive"; IP_Stop touches the table only after that thread has ended.
#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

constexpr int kIpSrcMax = 256;
constexpr int kIpFlowMax = 20;
constexpr int kIpAckSeqMax = 32;

struct SIpSrc {
    uint32_t id;            // given at registration, from 100 on
    uint8_t streamId;       // byte 2 of the stream packets
    uint8_t protocol;       // 1 RLMX, 0 plain UDP
    int64_t registered;     // ms
    int64_t lastReceived;   // ms of the source's last datagram
    int64_t lastMeta;       // ms of its last accepted metadata packet; 0: registered without metadata
    uint32_t metaStamp;     // time stamp of that packet
    uint32_t startTime;     // tag 0x30, 0 when absent
    uint32_t crc;           // identity checksum of the tags
    int32_t ackCount;       // path sequence numbers held
    uint8_t ackSeq[kIpAckSeqMax][2];  // oldest first, as received
    int32_t flowCount;
    uint32_t flowAddr[kIpFlowMax];    // network byte order
    uint16_t flowPort[kIpFlowMax];    // host byte order
    int32_t flowKind[kIpFlowMax];     // path kind (tag 0xAD): 1 forward only, 2 carries acknowledgements

    // Index of the flow with this sender, or -1.
    int FindFlow(uint32_t ip, uint16_t port) const;
    // Where the acknowledgement of a datagram from (ip, port) goes: the sender itself, or for a
    // forward-only flow the source's first flow of kind 2; false when there is none.
    bool GetBackAddr(sockaddr_in& address, unsigned ip, unsigned short port) const;
};

extern SIpSrc IP_Src[kIpSrcMax];
extern int IP_Src_Accepted;
extern int IP_Src_Selected;  // -1: none

// One datagram (at least a stream packet header long) read from a socket slot; the buffer may be
// rewritten (sync-server replies).
void RLMX_Datagram(int slot, uint8_t* data, size_t length, const sockaddr_in& sender);
// The same step on a given socket and clock (tests drive it on a virtual clock): fd is the
// receiving socket, datagram false for a TCP connection (nothing is sent back into its stream).
void RLMX_Process(int fd, bool datagram, uint8_t* data, size_t length, const sockaddr_in& sender, int64_t now);
// Erases sources silent for 10 s, except the selected one while the decoder took data within
// 500 ms (activity in ms).
void IP_Src_EraseDead(int activity, int64_t now);
// Logs the source table.
void IP_Src_Log(int64_t now);
// Forgets the selected source (the table is kept).
void IP_Src_Unselect();
void eraseSrcNo(int index);
void printIPPortsForStream(int index);

// The identity checksum of a metadata packet (a stream packet of buffer settings with a tag list);
// 0 for any other packet.
uint32_t RLMX_TagChecksum(const uint8_t* packet, size_t length);
