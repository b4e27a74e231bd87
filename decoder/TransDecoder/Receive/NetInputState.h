// State of the network input shared by its socket layer and the multi-path reception step.
// The receive thread alone reads the sockets and owns the TCP buffers; IP_Start and IP_Stop touch
// them only while that thread is not running.
#pragma once
#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Common/MutexObj.h"
#include "Common/System.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"

constexpr int kIpMaxSockets = 32;
constexpr size_t kIpDatagramMax = 9000;  // read buffer and TCP framing buffer
constexpr size_t kIpServerMsgMax = 32768;  // a START request with every field at its longest fits

extern IpModuleParams ModParams;
extern pollfd TransportSocket[kIpMaxSockets];
extern int TransportSockNum;
extern uint8_t* ClientBuf[kIpMaxSockets];
extern size_t ClientLen[kIpMaxSockets];
extern sockaddr_in ClientAddr[kIpMaxSockets];

extern sockaddr_in ServerAddress;
extern char ServerRequest[kIpServerMsgMax];
extern size_t ServerRequestLen;
extern char ServerStopMsg[kIpServerMsgMax];
extern size_t ServerStopLen;
extern uint64_t ServerRequestLast;
extern uint64_t ServerRequestStart;
extern int ConnectionMode;  // 1 in the server modes
extern bool ReplyConnected;  // requests and acknowledgements go out with a plain send

extern std::atomic<uint64_t> IP_LastReceived;  // ms of the last datagram of any kind
extern std::atomic<uint64_t> IP_LastCallback;  // ms of the last packet delivered
extern std::atomic<uint64_t> SessionRequestLast;
extern std::atomic<unsigned> ModErrorState;
extern std::atomic<bool> ConnectionError;
extern std::atomic<CRecvPacketCall*> NetCallBack;
extern std::atomic<bool> NetRecvZero;
extern std::atomic<bool> moduleTerminated;
extern std::atomic<bool> LogSourcesReq;
extern std::atomic<int> Local_RlmxLatency;
extern HANDLE recvHandle;
extern MutexObj IpMutex;

// Sends a request or acknowledgement from a socket: a plain send when the socket is connected to
// the server, else to the given address. Returns what send returned.
long IP_Reply(int fd, const void* data, size_t length, const sockaddr_in& to);
// Reads the datagrams waiting on a slot, up to one batch (or one TCP read with all complete packets
// it finishes), and hands the stream packets on. UDP: the number of datagrams read; TCP: the bytes
// read, 0 for a closed peer; negative when nothing was read or on an error.
int packetReceiver(int slot);

// The stream's format has been confirmed (set by the frame assembler's format check).
extern int SignalWasLocked;
