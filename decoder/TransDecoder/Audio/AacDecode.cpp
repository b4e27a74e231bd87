/*
 * Collects AAC payloads in a buffer, decodes every complete frame with faad2 and hands 16-bit
 * blocks with their start time to the audio sink. Decode drives it all: it appends the payload,
 * opens the decoder once a first frame is there, then decodes and removes frames until the buffer
 * is empty or a frame is incomplete. Time is counted in samples in pos_ and corrected from the
 * packet time stamp only when data starts in an empty buffer. Multichannel blocks pass through
 * Ordered, which puts the channels into the order the down-mixer expects.
 */
#include "TransDecoder/Audio/AacDecode.h"

#include <neaacdec.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "TransDecoder/Audio/DownMixer.h"

#define ADEC_LOG(level, ...) LogPrint(level, LogTimer(), "ADEC", __VA_ARGS__)

namespace {
// faad2 asks for more input with these two errors; any other one means broken data.
constexpr int kErrTooManyElements = 13;
constexpr int kErrBufferTooSmall = 14;
}  // namespace

// Returns the sample position to go on with: d itself, or the position f computed from the time
// stamp. Being ahead is tolerated up to 5120 samples, being behind only up to 256. At 48000 Hz and
// 1000 ms, f is 48000: d = 48500 is kept, d = 47700 is replaced because 47956 is still below f,
// and d = 53121 is replaced because it is 5121 ahead.
int64_t CAacDecode::Resync(int64_t d, unsigned timeStampMs, int rate)
{
    if (rate <= 0 || std::abs(double(d) * 1000 / rate - timeStampMs) <= 2)
        return d;
    // 64-bit: the product of rate and milliseconds leaves 32 bits within a day.
    const int64_t f = int64_t(rate) * int64_t(timeStampMs) / 1000;
    const int64_t diff = d - f;
    if (diff >= 5121 || diff <= -5121 || d + 256 < f)
        return f;
    return d;
}

// Returns the whole frame's length including its header, or 0 when no header starts here. The mask
// 0xF6 checks the sync bits and the layer but lets version and protection vary. The length has 13
// bits spread over three bytes: low bits 0 in b[3], 0x2E in b[4] and 0x7F in b[5] give 0 + 368 + 3
// = 371.
int CAacDecode::AdtsFrameBytes(const uint8_t* b, int size)
{
    if (size < kAdtsHeader || b[0] != 0xFF || (b[1] & 0xF6) != 0xF0)
        return 0;
    return (b[3] & 3) << 11 | b[4] << 3 | b[5] >> 5;
}

// The low four bits of b[3] are left out because they can change from frame to frame. For a valid
// header the result is never 0, as b[1] starts with 0xF, so 0 is free to mean that no header is
// known.
uint32_t CAacDecode::AdtsFixedBits(const uint8_t* b)
{
    // version, layer, protection, profile, rate, private bit, channels, original, home
    return uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | (b[3] & 0xF0u);
}

// Fills order so that output channel out is taken from decoded channel order[out]. If the library
// delivers centre, left, right and output 0 should be left, order[0] becomes 1. It returns false
// for other channel counts, an unknown position or a role that is not found; order may then be
// partly filled and must not be used.
bool CAacDecode::ChannelOrder(const uint8_t* positions, int channels, int downmixMode, int* order)
{
    if (channels != 4 && channels != 6 && channels != 8)
        return false;
    int role[CDownMixer::kMaxChannels];
    const bool sevenOne = channels == 8;
    for (int c = 0; c < channels; ++c) {
        switch (positions[c]) {
        case FRONT_CHANNEL_LEFT: role[c] = CDownMixer::kLeft; break;
        case FRONT_CHANNEL_CENTER: role[c] = CDownMixer::kCentre; break;
        case FRONT_CHANNEL_RIGHT: role[c] = CDownMixer::kRight; break;
        case SIDE_CHANNEL_LEFT: role[c] = CDownMixer::kLeftSurround; break;
        case SIDE_CHANNEL_RIGHT: role[c] = CDownMixer::kRightSurround; break;
        // Only 7.1 has side and back pairs at once. With fewer channels a back pair plays the
        // surround part, just as a side pair would.
        case BACK_CHANNEL_LEFT: role[c] = sevenOne ? CDownMixer::kLeftBack : CDownMixer::kLeftSurround; break;
        case BACK_CHANNEL_RIGHT: role[c] = sevenOne ? CDownMixer::kRightBack : CDownMixer::kRightSurround; break;
        case BACK_CHANNEL_CENTER: role[c] = CDownMixer::kBackCentre; break;
        case LFE_CHANNEL: role[c] = CDownMixer::kLfe; break;
        default: return false;
        }
    }
    // Keeps a decoded channel from serving two outputs when several have the same role.
    bool used[CDownMixer::kMaxChannels] = {};
    for (int out = 0; out < channels; ++out) {
        const int want = CDownMixer::ChannelRole(downmixMode, channels, out);
        int from = -1;
        for (int c = 0; c < channels && from < 0; ++c)
            if (!used[c] && role[c] == want)
                from = c;
        if (from < 0)
            return false;
        used[from] = true;
        order[out] = from;
    }
    return true;
}

// Needs the start of a frame in buf_, because the library reads stream parameters from it. Failure
// drops the buffered bytes and leaves dec_ null, so the next payload tries again.
bool CAacDecode::OpenDecoder(int rate)
{
    NeAACDecHandle h = NeAACDecOpen();
    if (!h) {
        ADEC_LOG(5, "Can't create AAC decoder");
        return false;
    }
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(h);
    cfg->defObjectType = MAIN;
    cfg->defSampleRate = unsigned(rate);
    // Decode casts the library's output to int16_t, which holds only with this format.
    cfg->outputFormat = FAAD_FMT_16BIT;
    NeAACDecSetConfiguration(h, cfg);
    pos_ = 0;
    // the fixed part of the first ADTS header: a header that differs is not this stream's
    adtsFixed_ = AdtsFrameBytes(buf_, bufBytes_) > 0 ? AdtsFixedBits(buf_) : 0;
    downmixMode_ = DefSection ? DefSection->GetInt("SwapRC", 0) : 0;
    unsigned long sampleRate = 0;
    unsigned char channels = 0;
    long r = NeAACDecInit(h, buf_, static_cast<unsigned long>(bufBytes_), &sampleRate, &channels);
    if (r < 0) {
        // A stream of broken packets repeats this with every packet.
        if (AudioDecodeRefusal(4, "Bad first packet (err=%i), can't initialize AAC (%p)", int(r), h))
            ADEC_LOG(4, "bufBytes=%i size=%i", bufBytes_, kBufferSize);
        bufBytes_ = 0;
        channels_ = 0;
        NeAACDecClose(h);
        return false;
    }
    dec_ = h;
    ADEC_LOG(3, "AAC re-open handle=0x%p, %d Hz x%dch res %i", h, int(sampleRate), int(channels), int(r));
    // A header the library read at the start (ADIF) is not audio.
    if (r > 0 && r <= bufBytes_) {
        std::memmove(buf_, buf_ + r, size_t(bufBytes_ - r));
        bufBytes_ -= int(r);
    }
    return true;
}

void CAacDecode::CloseDecoder()
{
    if (dec_)
        NeAACDecClose(static_cast<NeAACDecHandle>(dec_));
    dec_ = nullptr;
}

// Bytes left over from one payload stay buffered for the next. fmt is written only once a frame
// has given a channel count; until then the caller's values remain.
void CAacDecode::Decode(const uint8_t* payload, int length, unsigned timeStampMs, int rate, CAudioSink& sink,
                        AudioFmt& fmt)
{
    if (length <= 0 || rate <= 0)
        return;
    if (length > kBufferSize) {
        AudioDecodeRefusal(4, "AAC payload of %i bytes exceeds the buffer of %i", length, kBufferSize);
        return;
    }
    if (!buf_) {
        buf_ = new (std::nothrow) uint8_t[kBufferSize];
        if (!buf_)
            return;
    }
    // Without room for the new payload the old remainder is given up, and the new data then counts
    // as a fresh start with its own time stamp.
    if (bufBytes_ + length > kBufferSize)
        bufBytes_ = 0;
    if (bufBytes_ == 0) {
        bufTs_ = timeStampMs;
        firstData_ = true;
    }
    std::memcpy(buf_ + bufBytes_, payload, size_t(length));
    bufBytes_ += length;

    // WaitsForRest reads buf_[0], so it may be asked only after the payload has been copied in.
    if (!dec_ && (WaitsForRest() || !OpenDecoder(rate)))
        return;

    while (bufBytes_ > 0 && !WaitsForRest()) {
        NeAACDecFrameInfo info;
        std::memset(&info, 0, sizeof info);
        void* samples = NeAACDecDecode(static_cast<NeAACDecHandle>(dec_), &info, buf_, static_cast<unsigned long>(bufBytes_));
        if (info.error) {
            // The two excepted errors keep the bytes, so the next payload can complete the frame.
            if (info.error != kErrTooManyElements && info.error != kErrBufferTooSmall) {
                AudioDecodeRefusal(4, "AAC-audio-error err=%d buffSize=%d newInp=%d CH=%d drop received data",
                                   int(info.error), bufBytes_, length, channels_);
                bufBytes_ = 0;
            }
            break;
        }
        if (int(info.channels) != channels_) {
            ADEC_LOG(3, "AAC count of channels %dch -> %dch/%dHz", channels_, int(info.channels),
                     int(info.samplerate));
            channels_ = info.channels;
        }
        if (samples && info.samples > 0 && channels_ > 0) {
            int64_t d = pos_;
            // Later blocks from the same buffer simply continue from pos_, since the time stamp
            // belongs to the first one.
            if (firstData_) {
                firstData_ = false;
                d = Resync(d, bufTs_, rate);
            }
            // info.samples counts all channels together: 2048 samples in stereo are 1024 frames.
            const int frames = int(info.samples / static_cast<unsigned long>(channels_));
            sink.AudioBlock(channels_, rate, Ordered(static_cast<const int16_t*>(samples), info, frames), frames,
                            double(d) / rate);
            pos_ = d + frames;
        }
        const unsigned long consumed = info.bytesconsumed;
        // Without progress the loop would decode the same bytes forever.
        if (consumed == 0)
            break;
        // Subtracting more than is buffered would wrap the size given to memmove. With the decoder
        // closed, the next payload opens a new one.
        if (consumed > static_cast<unsigned long>(bufBytes_)) {
            AudioDecodeRefusal(5, "AAC-audio-error try to recover the decoder");
            bufBytes_ = 0;
            CloseDecoder();
            break;
        }
        std::memmove(buf_, buf_ + consumed, size_t(bufBytes_) - consumed);
        bufBytes_ -= int(consumed);
    }
    if (channels_ > 0) {
        fmt.rate = uint32_t(rate);
        fmt.channels = uint8_t(channels_);
        fmt.bits = 16;
        fmt.codec = CODEC_AAC;
        fmt.extra = 0;
    }
}

// True while the buffer holds only part of an ADTS frame, for example 200 bytes of a 371-byte one.
// Data without a recognised header is never held back on account of its length.
bool CAacDecode::WaitsForRest() const
{
    if (bufBytes_ < kAdtsHeader)
        return buf_[0] == 0xFF;  // perhaps the start of a header
    const int frameBytes = AdtsFrameBytes(buf_, bufBytes_);
    // Payload bytes can look like a header by chance, so the fixed bits must match the first
    // header, if there was one.
    const bool ownHeader = frameBytes >= kAdtsHeader && (!adtsFixed_ || AdtsFixedBits(buf_) == adtsFixed_);
    return ownHeader && frameBytes > bufBytes_;
}

// The result is either samples itself or ordered_, which the next call overwrites, so the sink
// must use it at once. When no order is found or the buffer cannot be used, sound goes on in the
// library's order.
const int16_t* CAacDecode::Ordered(const int16_t* samples, const NeAACDecFrameInfo& info, int frames)
{
    int order[CDownMixer::kMaxChannels];
    if (!ChannelOrder(info.channel_position, channels_, downmixMode_, order))
        return samples;
    if (!ordered_)
        ordered_ = new (std::nothrow) int16_t[kMaxFrameSamples];
    if (!ordered_ || frames * channels_ > kMaxFrameSamples)
        return samples;
    // With six channels and order[0] = 1, frame 2 takes ordered_[12] from samples[13].
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels_; ++c)
            ordered_[f * channels_ + c] = samples[f * channels_ + order[c]];
    return ordered_;
}

// Can be called repeatedly, and Decode may follow: it allocates the buffer again, and OpenDecoder
// resets pos_.
void CAacDecode::Close()
{
    delete[] ordered_;
    ordered_ = nullptr;
    CloseDecoder();
    delete[] buf_;
    buf_ = nullptr;
    bufBytes_ = 0;
    channels_ = 0;
    firstData_ = false;
}
