// Encoder-side writers of the stream's packet formats: the buffer-settings payload with its tag
// list, packed formats, variable-length integers, ancillary records, time codes and path
// information. They make what a real encoder sends, for tests and the test stream sender.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/VideoFmt.h"

namespace streamsender {

using Bytes = std::vector<uint8_t>;

void PutLe16(Bytes& b, uint16_t v);
void PutLe24(Bytes& b, uint32_t v);
void PutLe32(Bytes& b, uint32_t v);

// A stream packet: the 8-byte header and the payload.
Bytes MakePacket(uint16_t seq, uint8_t stream, uint8_t type, uint32_t stamp, const Bytes& payload);

// One tag of the list (value cut to 255 bytes).
void PutTag(Bytes& b, uint8_t id, const Bytes& value);
void PutTag8(Bytes& b, uint8_t id, uint8_t v);
void PutTag16(Bytes& b, uint8_t id, uint16_t v);
void PutTag32(Bytes& b, uint8_t id, uint32_t v);
void PutTagText(Bytes& b, uint8_t id, const std::string& text);

struct BufferSettings {
    uint16_t bufferKB = 1000;
    uint16_t bufferTime = 100;  // 10 ms units
    uint16_t bitrate = 8000;    // Kbit/s
    uint8_t fecType = 0;
    uint8_t fecDistance = 0;
    uint8_t fecPackets = 0;
    uint8_t shuffle = 1;
    bool tags = true;           // marker and tag list follow
    uint8_t listVersion = 0x20;
};

// Fixed part (10 bytes), then with tags the marker 0x12 0x34 version and the given tag bytes.
Bytes SettingsPayload(const BufferSettings& s, const Bytes& tagList);

// The 10-byte form, or 12 bytes when views above 2 or a colour space above 15 need the extension;
// range -1 packs as 2, transfer -1 as 7.
Bytes PackVideoFmt(const VideoFmt& f, bool forceLong = false);
// Rate index n (rate = n-th standard rate), codec 0..7, low-band flag, channels 1..64.
Bytes PackAudioCfg(unsigned rateIndex, unsigned codec, bool lowBand, unsigned channels);

// The shortest form of the value.
Bytes VarInt(uint64_t v);

// Ancillary packet body: flags byte (bit 6 8-bit data), line (two bytes when above 255), DID,
// SDID, count and the data (10-bit words packed four in five bytes).
Bytes AncBody(uint16_t line, uint8_t did, uint8_t sdid, const std::vector<uint16_t>& words, bool eightBit,
              uint8_t flagBits = 0);
// Time-code body: 4 bytes, 8 with user bits.
Bytes TimeCodeBody(int h, int m, int s, int f, int kind, bool userBits = false, uint32_t bits = 0,
                   bool dropFlag = false, bool fieldFlag = false);
// One ancillary record: kind, varint length, body.
void PutAncRecord(Bytes& b, uint8_t kind, const Bytes& body);

// One path-information record: kind, u16 length, value.
void PutPathRecord(Bytes& b, uint8_t kind, const Bytes& value);

// A stream packet in a multi-path (RLMX) datagram: form 0xF6 (13-byte outer header, bytes 5..12
// left zero) or 0xF7 (5 bytes); the path sequence number as the sender counts it (little-endian),
// the flags (1 and 3 ask for an acknowledgement, 2 and 3 mark a probe) and a byte the
// acknowledgement echoes.
Bytes RlmxWrap(uint8_t form, uint16_t pathSeq, uint8_t flags, uint8_t echo, const Bytes& packet);

}  // namespace streamsender
