// The three records filled from a buffer-settings payload (type 0xFD, without the packet header):
// network settings, stream information and metadata texts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Transport/FormatPack.h"

// Sender platform text of tag 0x71 ("MACOS", "LINUX"...; "UNKNOWN" for other codes).
const char* BUFFER_TAG_Platform(uint8_t code);

struct SNetwTags {
    uint16_t bufferKB;
    uint16_t bufferTime;     // 10 ms units, never 0
    uint16_t bitrate;        // Kbit/s
    uint8_t fecType;         // 0 none, 1 XOR, 2 erasure
    uint8_t fecDistance;     // data packets per group
    uint8_t fecPackets;      // FEC packets per group
    uint8_t shuffle;         // at least 1
    uint16_t version;        // major * 1000 + minor; 3000 when missing or below 1000
    uint32_t startTime;      // encoder start time
    int32_t minJitter1;
    int32_t minJitter2;
    int32_t encryption;
    uint32_t estBitrate;     // Kbit/s
    int32_t minJitter1Given;
    uint16_t generation;     // version / 1000
    uint32_t bufferBytes;    // KiB * 1024, 1 when the KiB field is 0
    double bufferSeconds;
    uint32_t vbrMs;

    // Zeroes the record, then parses.
    void UpdateNetw(const void* payload, size_t length, bool log);
};

struct SInfoTags {
    int32_t valid;
    int32_t platform;
    int32_t version;
    uint64_t codecFlags;
    VideoFmt inputFmt;
    VideoFmt streamFmt;
    int32_t fps;             // frames per second * 1000
    int32_t width;
    int32_t height;
    int32_t wide;            // -1 when not given
    int32_t source;          // -1 when not given
    int32_t swapFields;      // -1 when not given
    int32_t deinterlace;     // -1 when not given
    int32_t nativeMode;      // ENativeMode, 0xFFFF unknown
    int32_t vrMode;
    int32_t audioOnly;
    AudioCfg audio;
    int32_t abn;
    int32_t abnLatency;
    int32_t abnBitrate;
    int32_t abnTimeLeft;

    SInfoTags() { Clear(); }
    SInfoTags(const void* payload, size_t length, bool log) { UpdateInfo(payload, length, log); }
    void Clear();
    // Clears the record, then parses. A VR-mode tag goes to the VR-mode handler.
    void UpdateInfo(const void* payload, size_t length, bool log);
};

enum { META_FIELDS = 11, META_TEXT = 256 };

struct SMetaTags {
    char text[META_FIELDS][META_TEXT] = {};

    // Field names in order ("Title", "Location"...).
    static const char* const Names[META_FIELDS];
    // Field index of a metadata tag id, -1 for other ids.
    static int FieldOf(uint8_t id);
    // Keeps the fields the payload does not carry.
    void UpdateMeta(const void* payload, size_t length, bool log);
};

// The decoder's answer to a stream's VR-mode tag (another mode than the running one is stored and
// restarts the pipeline), set once at start. Until then the tag is only recorded.
using TagsVrModeHandler = void (*)(int vrMode);
void TagsSetVrModeHandler(TagsVrModeHandler handler);

// The codec registry's answer whether a library serves a stream's codec version, set once at
// start; until then the version tag is logged without a verdict.
using TagsCodecCheck = bool (*)(unsigned short version);
void TagsSetCodecCheck(TagsCodecCheck check);
