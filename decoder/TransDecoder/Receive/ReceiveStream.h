// The record of the stream the receive stack currently follows. Written under the receive lock
// (RecvCS); the stream identifier can also be read without it.
#pragma once
#include <atomic>
#include <cstdint>

#include "Crypto/DecryptState.h"
#include "Transport/StreamTags.h"

struct CStream {
    SNetwTags netw{};            // of the stream's first buffer-settings packet (buffer time kept current)
    SMetaTags meta;              // read by the control port
    SInfoTags info;              // whole copy from the first buffer-settings packet
    bool settingsKnown = false;  // a buffer-settings packet was accepted
    uint32_t lastSettingsArrival = 0;
    uint32_t lastSettingsStamp = 0;
    uint32_t lastPacketArrival = 0;  // 0: no packet of the stream yet
    uint32_t streamStart = 0;
    std::atomic<int32_t> streamId{-1};  // -1 while no stream is known
    CDecryptState crypt;
};

extern CStream Stream;
