// The receive stack: every stream packet enters here, is kept in sequence order in the receive
// buffer behind the jitter and FEC window, and leaves through PacketExtract (oldest first). The
// stack follows the sender's buffer-settings packets, sizes the jitter window (fixed or measured),
// decides when enough is buffered to start (rebuffering), and drops the stream on request.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Common/MutexObj.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/PacketQueue.h"
#include "Transport/QmRtp.h"

constexpr int kTransportFile = 3;  // TransportType of file playback

// 0 before Transport_Init, 3 for file playback, else the NetworkTransport value.
extern std::atomic<int> TransportType;
// Set by Transport_Close: the receive stack ignores every packet from then on.
extern std::atomic<bool> TransportQuit;
// A stream with a supported codec version started; the assembler may switch its collector to it.
extern std::atomic<bool> StreamAccepted;
// ms (timeGetTime) when the assembler last passed on a frame or an audio packet.
extern std::atomic<uint32_t> DECODER_LAST_ACTIVE;

// The queue of assembled frames above the buffer, as the buffer sees it. The frame hand-over links
// it when it opens (RecvFramesOpen); until then the buffer sees an empty queue.
class CFrameQueue {
public:
    virtual size_t Queued() = 0;
    // Time stamp of the first queued frame; false when none is queued.
    virtual bool FirstStamp(uint32_t* stamp) = 0;
    // Stream drop: the frame in progress is forgotten and every queued frame returns to the pool.
    virtual void Drop() = 0;

protected:
    ~CFrameQueue() = default;
};
void RecvLinkFrameQueue(CFrameQueue* queue);
CFrameQueue& RecvFrameQueue();

// Guards the buffer, the jitter values, the rebuffer state, the time pairs and the counters.
extern MutexObj RecvCS;
extern CPacketQue PacketQue;
extern uint64_t BytesInPacketBuffer;  // payload bytes held

// {local ms, stream time stamp}; local 0 means unset.
struct STimePair {
    uint32_t local;
    uint32_t stamp;
};
extern STimePair InpVTime, InpATime;  // newest video and audio packet accepted
extern STimePair OutVTime, OutATime;  // last video and audio packet extracted

// Jitter window in packets. A user setting may reach kJitterMax (both together kJitterSumMax);
// what the network asks for (tag minimums, the measured jitter) stays at or below kNetJitterMax.
constexpr int kJitterMax = 64536;
constexpr int kJitterSumMax = 65436;
constexpr int kNetJitterMax = 16384;
extern int NETWORK_JITTER;
extern int NETWORK_JITTER2;  // added on the first rebuffer of a stream only

// Rebuffer state. NeedRebuffer is 1 while frames flow and 0 while the stack rebuffers.
extern std::atomic<int> NeedRebuffer;
extern bool FirstRebufferAfterCRC;
extern uint32_t PrebufferStartTime;  // 0: no rebuffer evaluated yet
extern std::atomic<bool> NeedResyncStream;
extern uint32_t NoDataStart;  // 0: frames are flowing normally

// One packet taken out of the buffer, decrypted: the header carries the inner payload type.
struct QPacket {
    QM_RTP header;
    int32_t length;  // payload bytes; 0 for a packet that did not decrypt
    uint32_t arrival;
    uint32_t release;
    uint8_t payload[kSlotPayload];
};

// Entry of every packet (source null for file playback). A length below 8 is an idle tick.
void NetstackCallback(void* packet, unsigned long length, const NetIpInfo* source);
// Files one packet by sequence number (RecvCS held). 1 when it went in, 0 when it was dropped
// (late, duplicate, buffer full).
int AddPacket2ThreadBuffer(const QM_RTP& header, const uint8_t* payload, int length, uint32_t arrival,
                           const NetIpInfo* source, bool repaired);
// A buffer-settings packet (0xFD): new stream, FEC layout, jitter minimums.
void ProcessBufferSettings(const QM_RTP& header, const uint8_t* payload, size_t length, const NetIpInfo* source,
                           uint32_t now);
// Packets held back: min(NETWORK_JITTER + FEC_BUFF, kQueMaxHeld) (RecvCS held).
size_t ReleaseWindow();
// Takes the oldest packet once more than the release window is held (everything at the end of a
// played file), after the FEC repair scan and decryption. False when none may leave.
bool PacketExtract(QPacket& out);
// A packet taken out of the buffer that the frame assembler has not finished with (set by
// PacketExtract, cleared by the assembler once the packet is consumed and its frame queued).
extern std::atomic<bool> ExtractedInHand;
// Forgets the stream and everything held; reloads the jitter settings.
void DropStream();

// Starts a rebuffer (RecvCS held).
void StartRebuffer();
bool NetwInRebuffer();
size_t NetThreadedPackets();
int NetworkGetJitter1();
int NetworkGetJitter2();
// Store the value in the profile; a larger one takes effect at once with a rebuffer, a smaller one
// at the next stream drop. Both return NetwInRebuffer().
bool NetworkSetJitter1(int value);
bool NetworkSetJitter2(int value);
// Loads the jitter settings from the profile (stream drop, RecvCS held).
void LoadJitterSettings();

// The rebuffer gate, while rebuffering: true when enough is buffered and frames may flow again.
// The caller checks first that a stream is known and more than the release window is held.
bool RebufferGate();
// While frames flow, with no frame queued: true when the buffer has held no more than the release
// window for 1001 ms or longer, and a rebuffer was started.
bool NetworkStarved();
// A frame was handed over: the no-data timer starts again.
void NetworkFrameTaken();

// Newest video time stamp among the oldest (held - j) packets (see BufferVideoLatency); false
// when there is none. RecvCS held.
bool BufferVideoTimeStamp(size_t j, uint32_t* stamp);
// Stream time covered by the video held, ms; 0 when unknown. RecvCS held.
uint32_t BufferVideoLatency(size_t j);
uint32_t NetworkGetVideoLatency(bool beyondWindow);
uint32_t NetworkLastVideoTimeStamp(bool beyondWindow);
// Logs the newest accepted video time stamp minus the output's first time stamp (seconds).
void PrintTmp(double timeStamp);

// The receive stack's consumer of the network input.
class CNetStackRecv : public CRecvPacketCall {
public:
    void RecvPacket(void* packet, unsigned long length, NetIpInfo* source) override;
    void StreamDrop() override;
    int RecvTzwReq(const void* packet, unsigned long length, NetIpInfo* source, void* reply,
                   unsigned long replySize) override;
    int ReportLatency() override;
    int StreamActivity() override;
};
extern CNetStackRecv NetStackRecv;
