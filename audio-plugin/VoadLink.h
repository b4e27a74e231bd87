// The two socket threads of the audio link and what they share with the driver.
#pragma once
#include <atomic>
#include <cstddef>

#include "AudioLinkHeader.h"

// The listening capture socket, -1 when none: made by VOAD_Initialize, closed by the capture thread.
extern std::atomic<int> gAccSock;

// Starts the capture thread and the feed thread, detached, once in the life of the process.
void StartSocketThreads();

// The capture thread: accepts up to 16 readers and checks them with a keep-alive record every
// cycle, publishing the live ones to the output I/O.
void VOAD_ThreadClientAcc();
// The feed thread: takes one feeder and places its records into the receive ring.
void VOAD_ThreadRecv();

// Places a checked feed record's samples into the receive ring while the I/O runs and the record
// is not older than its anchor. Only 32-bit integer samples are placed; size must hold them all.
// True when samples were placed.
bool VoadFeedPlace(const AudioLinkHeader& h, const uint8_t* payload, size_t size);
