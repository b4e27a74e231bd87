// Per-path statistics: up to 32 stream sources told apart by address and port, each with its bit
// rate, one-way delay, loss and the names the sender reports for the path. The receiving thread
// writes them (processInterfaces); the control port reads them through the accessors. Everything
// is guarded by IncStrMX.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/MutexObj.h"
#include "TransDecoder/Receive/NetInput.h"
#include "Transport/PayloadRecords.h"
#include "Transport/QmRtp.h"

constexpr int kPathsMax = 32;
constexpr int32_t kDelayUnknown = -50000;
constexpr size_t kPathNameSize = 255;      // interface name with its terminator
constexpr size_t kPathProviderSize = 257;  // provider name with its terminator
// The kept list holds at most this many sequence numbers; when full only the newest
// kPathKeptAfterTrim stay.
constexpr uint32_t kPathKeptMax = 16383;
constexpr uint32_t kPathKeptAfterTrim = 8192;

enum EPathStatus : uint32_t { PATH_FREE = 0, PATH_ACTIVE = 1, PATH_SILENT = 2 };

class CIncomingStream {
public:
    uint32_t keptCount;     // sequence numbers in the kept list
    uint32_t packets;       // sequence numbers added since the reset
    uint32_t received;      // packets of any kind since the record began
    uint32_t address;       // IPv4, network order
    uint32_t port;
    uint32_t status;        // EPathStatus
    uint32_t pathInfoSeen;  // a path-information packet came from this source
    int32_t delaySeconds;   // of the last time record; kDelayUnknown until one came
    int32_t delayMs;
    uint32_t windowBytes;   // decaying rate window
    uint32_t windowStart;   // ms
    uint32_t lost;          // reported sent on this path but not received
    uint32_t lastPacket;    // ms
    uint32_t lastDecay;     // ms
    char name[kPathNameSize];
    char provider[kPathProviderSize];
    int32_t delay;          // ms, of the last periodic pass; kDelayUnknown while unknown
    int32_t maxDelay;       // ms; kDelayUnknown while unknown
    uint32_t bitrate;       // Kbit/s, of the last periodic pass
    uint16_t kept[kPathKeptMax + 1];  // received sequence numbers, sorted in 16-bit order

    // Zeroes the record, delays unknown.
    void Clear();
    // A packet of length bytes at now: the record is active and its rate window counts it.
    void updateRate(uint32_t now, uint32_t length);
    // Keeps a received sequence number: 1 when added, 0 for one already kept.
    int add(uint16_t sequence);
    // The report's numbers that were sent but are missing from the kept list (before its newest
    // number) are added to lost; returns how many.
    uint32_t MergeReport(const PathSeqReport& report);
};

extern CIncomingStream IncomingStreams[kPathsMax];
extern uint32_t IncomingStreamsTime;  // ms of the last periodic pass, 0 none yet
extern MutexObj IncStrMX;

// Clears all records (stream drop, transport start).
void ResetStatData();
// Every packet with a sender (network input), before the stream check.
void processInterfaces(const NetIpInfo* source, const QM_RTP& header, const uint8_t* payload, size_t length,
                       uint32_t now);
// The same with the wall clock of the time records given (seconds since 1970).
void processInterfacesAt(const NetIpInfo* source, const QM_RTP& header, const uint8_t* payload, size_t length,
                         uint32_t now, double wallSeconds);

// Accessors. n counts only the records with a non-zero status, in array order. A missing record
// gives 0, kDelayUnknown or an empty text; before the module is initialised every one gives 0 or
// an empty text (SeekInterface -1).
int GetInterfacesAmt();
// out takes size bytes (kPathNameSize, kPathProviderSize by default).
void GetInterfaceName(int n, char* out, size_t size = kPathNameSize);
void GetInterfaceProvider(int n, char* out, size_t size = kPathProviderSize);
// Dotted address text.
void GetInterfaceIP(int n, char* out, size_t size);
int GetInterfaceStatus(int n);
int GetInterfaceBitrate(int n);    // Kbit/s
int GetInterfaceDelay(int n);      // ms
int GetInterfaceMaxDelay(int n);   // ms
// Lost packets; packets (when not null) receives the record's packet count, 0 without a record.
int GetInterfaceLoss(int n, int* packets);
// The index n of the active record with this IPv4 address (network order); -1 when none or for
// 255.255.255.255.
int SeekInterface(uint32_t address);
// True while an active record of this address (network order) has received at least minPackets
// packets of the stream: a peer that sends the stream, not one that sent a stray datagram.
bool IsStreamSource(uint32_t address, uint32_t minPackets);
