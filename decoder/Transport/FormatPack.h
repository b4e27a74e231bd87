// Packed video formats and audio configurations carried in the stream tags.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoFmt.h"

struct AudioCfg {
    uint32_t rate = 48000;  // Hz
    uint8_t channels = 2;
    uint8_t bits = 16;
    uint8_t codec = 0;      // ECodec
    uint8_t lowBand = 0;
};

// A packed video format of 10 bytes, or 12 when bit 8 of bytes 8-9 is set. Returns the record
// size, or 0 (format untouched) when it would reach past size bytes.
size_t VideoFmtUnpack(const void* data, size_t size, VideoFmt& fmt);
// The two formats of tag 0xB4 (stream, then input); the total size, or 0 when they do not fit.
size_t TagVideoFmtUnpack(const void* data, size_t size, VideoFmt& stream, VideoFmt& input);
// Two bytes; returns 2, or 0 (configuration untouched) when size is below 2.
size_t AudioCfgUnpack(const void* data, size_t size, AudioCfg& cfg);
