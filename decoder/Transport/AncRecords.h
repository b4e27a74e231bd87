// Ancillary-record payloads (type 0x24): ancillary packets and time codes as the stream carries
// them. Every reader takes the bytes that remain and never reads past them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoMedia.h"  // VideoAnc, VideoTimeCode

// Record header: u8 kind, then the body length as a variable-length integer.
struct AncHdr {
    uint64_t length = 0;
    uint8_t kind = 0;  // low nibble: 0 ancillary packet, 1 time code; high nibble kept beside it

    // Header size (1 plus the varint's), or 0 when the header is cut.
    size_t Unpack(const void* data, size_t size);
};

enum EAncRecordKind : uint8_t { ANC_RECORD_PACKET = 0, ANC_RECORD_TIMECODE = 1 };

struct AncRecord {
    uint8_t kind;
    const uint8_t* body;
    size_t length;
};

// Walks the records of a payload; stops at a header or body that reaches past the end.
class CAncRecords {
public:
    CAncRecords(const void* payload, size_t length) : p_(static_cast<const uint8_t*>(payload)), len_(p_ ? length : 0) {}
    bool Next(AncRecord& rec);

private:
    const uint8_t* p_;
    size_t len_;
    size_t pos_ = 0;
};

// An ancillary packet body. Returns its packed size, or 0 when the body is refused (flag bit 7)
// or cut short; the packet is then unchanged.
size_t AncUnpack(VideoAnc& anc, const void* body, size_t size);
// 5 header bytes, one more for a line of 256 or more, then the data (10-bit words packed four in
// five bytes); 0 for flags with bit 7 set.
size_t AncPackedSize(const VideoAnc& anc);
// Copies count 10-bit words; true when every word is legal (bits 2-9 neither all 0 nor all 1).
bool AncInitUdw10(VideoAnc& anc, uint8_t did, uint8_t sdid, const uint16_t* words, int count, int line, int flags);
// Copies count bytes as 8-bit data; true when no byte is 0x00 or 0xFF.
bool AncInitBytes(VideoAnc& anc, uint8_t did, uint8_t sdid, const uint8_t* bytes, int count, int line, int flags);
// The 10-bit word of a byte: bit 8 set for an odd number of one bits, else bit 9.
uint16_t AncGet10bOf(uint8_t byte);
// 8-bit data into 10-bit words.
bool AncRepackTo10b(VideoAnc& anc);

// A time-code body of 4 bytes, or 8 when user bits follow. Returns the bytes used, or 0 when the
// body is cut short (the time code is then unchanged).
size_t TimeCodeUnpack(VideoTimeCode& tc, const void* body, size_t size);
