// What the codec host and the frame assembler see of a codec library. Both generations fill the
// same record and read the same 16-byte codec packet header.
#pragma once
#include <cstdint>

class ZoltDecompress;

#pragma pack(push, 1)
// Header of every codec packet, little-endian; packets may sit at any address.
struct ZOLT_RTP_HEADER {
    uint16_t flags;        // flags word of the slice frame
    uint8_t reserved[2];
    uint32_t size;         // size word of the slice frame: its bytes after the word
    uint8_t groupCount;    // grouped numbering (ZOLT5)
    uint8_t groupIndex;
    uint8_t marker;        // slice marker, compared by the frame assembler
    uint8_t count;         // packets of the slice frame
    uint8_t index;         // this packet, 0 for the first
    uint8_t reserved2[3];
};
#pragma pack(pop)
static_assert(sizeof(ZOLT_RTP_HEADER) == 16, "codec packet header is 16 bytes on the wire");

// A codec packet: the header, then its payload.
struct ZOLT_RTP_PACKET {
    ZOLT_RTP_HEADER header;
    const uint8_t* Payload() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(ZOLT_RTP_HEADER); }
};

// Zeroed bytes a rebuilt slice frame carries after its size + 4 bytes. CodecReassembleSize counts
// them in, so the buffer it sizes always holds them.
constexpr int kZoltFrameSlack = 8;

// One constant record per codec generation.
struct ZoltLib {
    uint32_t version;         // major * 1000 + minor
    uint32_t generation;      // 3 or 5
    uint32_t spare;           // 2 in both generations
    uint32_t maxBits;
    uint32_t maxWidth;
    uint32_t maxSliceHeight;
    uint32_t maxPixels;       // largest slice width * height
    uint32_t maxSlices;
    uint32_t maxFrameBytes;   // largest frame size word
    int (*CodecMaxNumPackets)();
    uint64_t packetStride;    // bytes reserved per packet slot
    void (*CodecLibInit)(int mode);
    ZoltDecompress* (*CreateInstance)();
    unsigned (*CodecResolution)(unsigned value, int up);
    int (*CodecPacketNo)(const ZOLT_RTP_HEADER* header);
    bool (*CodecPacketIsLast)(const ZOLT_RTP_HEADER* header);
    bool (*CodecIsCompatible)(const ZOLT_RTP_HEADER* header);
    // Bytes to reserve for the rebuilt slice frame (slack included); 0 when it cannot be rebuilt.
    int (*CodecReassembleSize)(int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths);
    // Rebuilds the slice frame into out (sized by CodecReassembleSize); its size + 4, or 0.
    int (*CodecReassembleFrame)(uint8_t* out, int count, const ZOLT_RTP_PACKET* const* packets,
                                const int* lengths);
    int (*CodecReadHeader)(const uint8_t* frame, int* type, int* width, int* height, int* spareFlag);
};
