/*
 * Turns encoded audio packets into PCM for the current output, on a worker thread or on the
 * caller's. In threaded mode a packet is copied into a pooled record and queued; DecoderThread
 * decodes it and gives the record back. In direct mode the caller goes straight to DecodeNow,
 * where both paths meet and whose mutex guards the single set of codecs. Mode chooses the path:
 * Open sets it last and Close changes it before it stops anything, so packets are queued only once
 * the thread's objects exist.
 */
#include "TransDecoder/Audio/AudioDecoder.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/MutexObj.h"
#include "Common/System.h"
#include "Common/Tailer.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Audio/PcmDecode.h"
#include "TransDecoder/Base/Params.h"

#define ADEC_LOG(level, ...) LogPrint(level, LogTimer(), "ADEC", __VA_ARGS__)

namespace {

constexpr int64_t kPoolLimit = 1000;
constexpr uint32_t kWaitMs = 100;
constexpr int kThreadPriority = 15;

// Holds its own copy of the payload, so the caller's buffer is free again as soon as the packet is
// queued.
struct SAudioPack : CTailerElement<unsigned> {
    unsigned timeStampMs = 0;
    uint8_t payload[kAudioPayloadMax];
    unsigned length = 0;
    unsigned type = 0;
};

using CPackPool = CTailerPool<SAudioPack, unsigned, true>;

// The work queue shares the pool's mutex; Wake lets Close end a wait without a packet.
class CPackQueue : public CTailer<SAudioPack, unsigned, true> {
public:
    explicit CPackQueue(pthread_mutex_t* mutex) : CTailer(mutex) {}
    void Wake()
    {
        TailLock();
        pthread_cond_broadcast(&cond_);
        TailUnLock();
    }
};

class COutputSink final : public CAudioSink {
public:
    void AudioBlock(int channels, int rate, const int16_t* samples, int frames, double time) override
    {
        // One load serves both the test and the call, because Open stores the target without
        // holding CodecsMx.
        if (CAudioOutputComponent* out = target.load())
            out->AudioOut(channels, rate, 2, samples, frames, time);
    }
    std::atomic<CAudioOutputComponent*> target{nullptr};
};

// Without the thread packets are decoded on the caller's thread; while Close runs they are
// dropped, so nothing decodes with codecs or a target that Close is clearing.
enum EDecodeMode { kDirect, kThreaded, kClosing };

CAudioCodecs Codecs;
COutputSink Sink;
CPackPool* Pool = nullptr;  // made by the first open, kept for the life of the process
CPackQueue* Work = nullptr;
std::atomic<int> Mode{kDirect};
std::atomic<bool> Running{false};  // the thread's loop runs
HANDLE Thread = nullptr;
MutexObj CodecsMx;  // the codecs and the target: direct decoding against Close
CLogLimiter RefusalLimit;  // one line a second

int DecodeNow(int type, const void* payload, int length, unsigned timeStampMs)
{
    PosixLock lock(CodecsMx);
    // The codecs start from the last known format, so one that leaves fmt alone leaves StreamSnd
    // unchanged.
    AudioFmt fmt = StreamSnd;
    int r = Codecs.Decode(type, payload, length, timeStampMs, Sink, fmt);
    StreamSnd = fmt;
    return r;
}

uint32_t DecoderThread(void*)
{
    while (Running) {
        // A wait that ends without a packet only leads back to the test of Running. Packets still
        // queued when Running turns false are left for Close to drain.
        SAudioPack* p = Work->TakeFirstWait(kWaitMs);
        if (!p)
            continue;
        DecodeNow(int(p->type), p->payload, int(p->length), p->timeStampMs);
        Pool->PutFirst(p);
    }
    return 0;
}

}  // namespace

bool AudioDecodeRefusal(unsigned level, const char* fmt, ...)
{
    unsigned held = 0;
    // The text is formatted only after the limiter has let the line through; held then tells how
    // many were suppressed.
    if (!RefusalLimit.Allow(&held))
        return false;
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsplprintf(text, sizeof text, 0, fmt, ap);
    va_end(ap);
    if (held)
        ADEC_LOG(level, "%s (%u more held back)", text, held);
    else
        ADEC_LOG(level, "%s", text);
    return true;
}

// The outputs are written only on success: 0xB3 gives 48000 and codec 3, while 0xA5 gives false
// and leaves both alone.
bool CAudioCodecs::PayloadKind(int type, int* rate, int* codec)
{
    if (type >= 0xA0 && type <= 0xA4) {
        *rate = 44100;
        *codec = type - 0xA0;
        return true;
    }
    if (type >= 0xB0 && type <= 0xB4) {
        *rate = 48000;
        *codec = type - 0xB0;
        return true;
    }
    return false;
}

int CAudioCodecs::Decode(int type, const void* payload, int length, unsigned timeStampMs, CAudioSink& sink,
                         AudioFmt& fmt)
{
    int rate = 0;
    int codec = 0;
    if (!PayloadKind(type, &rate, &codec))
        return -1;
    // Tested after the type, so an unknown type gives -1 whatever its length, and a bad length of
    // a known type gives 0.
    if (length <= 0 || length > kAudioPayloadMax || !payload) {
        AudioDecodeRefusal(4, "Audio payload type 0x%02X of %i bytes refused", type, length);
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    switch (codec) {
    case APT_GSM: gsm_.Decode(p, length, timeStampMs, rate, false, sink, fmt); break;
    case APT_AAC: aac_.Decode(p, length, timeStampMs, rate, sink, fmt); break;
    case APT_GLB: gsm_.Decode(p, length, timeStampMs, rate, true, sink, fmt); break;
    case APT_SPEEX: speex_.Decode(p, length, timeStampMs, rate, sink, fmt); break;
    case APT_PCM: DecodePcm(p, length, timeStampMs, rate, sink, fmt); break;
    default: break;
    }
    return 0;
}

void CAudioCodecs::Close()
{
    gsm_.Close();
    aac_.Close();
    speex_.Close();
}

int AudioDecoder_ProcessAudioPacket(int type, const void* payload, int length, unsigned timeStampMs)
{
    // Read once, so that a packet follows one path even when Close changes Mode meanwhile.
    const int mode = Mode;
    if (mode == kClosing) {
        int rate = 0, codec = 0;
        return CAudioCodecs::PayloadKind(type, &rate, &codec) ? 0 : -1;
    }
    if (mode == kDirect)
        return DecodeNow(type, payload, length, timeStampMs);
    // Has to come before the copy into the fixed payload array. An empty payload passes here and
    // is refused later by Decode on the thread.
    if (length < 0 || length > kAudioPayloadMax || (!payload && length > 0)) {
        AudioDecodeRefusal(4, "Audio payload type 0x%02X of %i bytes refused", type, length);
        return 0;
    }
    SAudioPack* p = Pool->PoolTryAlloc();
    // With no free record the new packet is the one dropped; those already waiting keep their
    // place.
    if (!p) {
        AudioDecodeRefusal(4, "Audio packet dropped: %lli packets wait", (long long)Work->Count());
        return 0;
    }
    if (length > 0)
        std::memcpy(p->payload, payload, size_t(length));
    p->length = unsigned(length);
    p->type = unsigned(type);
    p->timeStampMs = timeStampMs;
    // From here on the record belongs to the thread, which may already have decoded it and
    // returned it to the pool, so all fields must be filled before.
    Work->PutLast(p);
    return 0;
}

int AudioDecoder_Open(CAudioOutputComponent* output)
{
    AudioDecoder_Close();
    Sink.target = output;
    if (!Pool) {
        // Both objects outlive Close, so a caller that read kThreaded just before it still finds
        // them.
        Pool = new CPackPool(kPoolLimit);
        Work = new CPackQueue(Pool->TailMutex());
    }
    // Must be set before the thread starts, or its loop could end at once.
    Running = true;
    Thread = CreateThreadD(nullptr, 0, DecoderThread, nullptr, 0, nullptr, "AudioDecoder");
    SetThreadPriority(Thread, kThreadPriority);
    Mode = kThreaded;
    return 0;
}

void AudioDecoder_Close()
{
    if (Mode != kThreaded)
        return;
    ADEC_LOG(3, "Audio Decoder Close");
    Mode = kClosing;
    Running = false;
    // Wake may come while the thread is decoding rather than waiting, so it is repeated every 5 ms
    // until the thread has ended.
    while (WaitForSingleObject(Thread, 5) != WAIT_OBJECT_0)
        Work->Wake();
    CloseHandle(Thread);
    Thread = nullptr;
    // The thread is gone, so the leftover records go back undecoded; otherwise the next run would
    // start with old packets and a smaller pool.
    while (SAudioPack* p = Work->TakeFirst())
        Pool->PutFirst(p);
    {
        PosixLock lock(CodecsMx);  // a direct decode that began before Close ends first
        Sink.target = nullptr;
        Codecs.Close();
    }
    // Only now may callers decode again. Their output goes nowhere until the next Open, since the
    // sink skips a null target.
    Mode = kDirect;
    ADEC_LOG(3, "Audio Decoder Close Done");
}
