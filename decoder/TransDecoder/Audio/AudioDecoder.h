// Audio decoding: stream payloads of types 0xA0..0xA4 (44100 Hz) and 0xB0..0xB4 (48000 Hz), low
// nibble 0 GSM, 1 AAC, 2 GSM low band (x4), 3 Speex (x4), 4 PCM, become 16-bit PCM blocks with
// stream time stamps for the current audio output. The receive stack's packets are queued for
// the thread "AudioDecoder" while it runs and decoded on the caller's thread otherwise.
#pragma once
#include <cstdint>

#include "Common/AudioFmt.h"
#include "TransDecoder/Audio/AacDecode.h"
#include "TransDecoder/Audio/AudioSink.h"
#include "TransDecoder/Audio/GsmDecode.h"
#include "TransDecoder/Audio/SpeexDecode.h"
#include "Transport/PayloadTypes.h"  // EAudioPayloadCodec

class CAudioOutputComponent;

// With the thread: queues the packet (dropped when the pool of 1000 records is used up) and
// returns 0. Without: decodes it at once; -1 for a type that is no audio payload, else 0.
// A payload longer than kAudioPayloadMax is refused.
int AudioDecoder_ProcessAudioPacket(int type, const void* payload, int length, unsigned timeStampMs);
// Closes a running decoder, makes output the target and starts the thread; returns 0.
int AudioDecoder_Open(CAudioOutputComponent* output);
// Stops the thread, returns the queued packets to the pool, forgets the target, destroys the codecs.
void AudioDecoder_Close();

// One set of codec states and the choice of codec by payload type.
class CAudioCodecs {
public:
    // Rate and codec of a payload type; false for a type that is no audio payload.
    static bool PayloadKind(int type, int* rate, int* codec);

    // -1 for a type that is no audio payload, else 0 (also when the payload is refused). fmt
    // takes the format of the decoded audio.
    int Decode(int type, const void* payload, int length, unsigned timeStampMs, CAudioSink& sink, AudioFmt& fmt);
    void Close();

private:
    CGsmDecode gsm_;
    CAacDecode aac_;
    CSpeexDecode speex_;
};
