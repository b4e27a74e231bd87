// Payload types of the stream packets, their compact codes and the slice geometry of video types.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"  // EColorSampling

enum EPayloadType : uint8_t {
    PT_NONE = 0,
    PT_LINE21 = 0x21,        // caption bytes of the frame with the same time stamp
    PT_ANC_WORDS = 0x22,     // ancillary 10-bit words, three per u32
    PT_DOLBY = 0x23,         // one piece of the frame's Dolby metadata block
    PT_ANC_RECORDS = 0x24,   // ancillary packets and time codes
    PT_VIDEO_FIRST = 48,     // codec packets of one slice: 48..107
    PT_VIDEO_LAST = 107,
    PT_AUDIO_FIRST = 0xA0,   // audio frames: 0xA0..0xBF (high nibble rate, low nibble codec)
    PT_AUDIO_LAST = 0xBF,
    PT_CRYPT_VIDEO = 0xEC,   // encrypted packets 0xEC..0xEF
    PT_CRYPT_AUDIO = 0xED,
    PT_CRYPT_VIDEO2 = 0xEE,
    PT_CRYPT_OTHER = 0xEF,
    PT_ACK = 0xF4,
    PT_TZW_REQ = 0xF5,
    PT_RLMX_LONG = 0xF6,
    PT_RLMX_SHORT = 0xF7,
    PT_FEC_ERASURE = 0xF9,
    PT_RESTART = 0xFA,
    PT_SETTINGS = 0xFD,
    PT_FEC_XOR = 0xFE,
    PT_PATH_INFO = 0xFF,
};

// Audio payload type: rate nibble 0xA (44100 Hz) or 0xB (48000 Hz), codec nibble below.
enum EAudioPayloadCodec : uint8_t { APT_GSM = 0, APT_AAC = 1, APT_GLB = 2, APT_SPEEX = 3, APT_PCM = 4 };

// How the receive buffer counts a packet by its outer type.
enum EPayloadClass : uint8_t { PCLASS_OTHER = 0, PCLASS_VIDEO = 1, PCLASS_AUDIO = 2, PCLASS_FEC = 3 };

EPayloadClass PAYLOAD_Class(uint8_t type);

// Compact type 1..14 to its full type (entry 0 unused).
extern const uint8_t PAYLOAD_RestoreFake[16];

// Colour sampling, slices per frame and slice index of a video payload type; false (and 0, 0, 0)
// for a type without slice geometry. Every output pointer may be null.
bool PAYLOAD_VideoInfo(uint8_t type, EColorSampling* sampling, int* slices, int* index);
