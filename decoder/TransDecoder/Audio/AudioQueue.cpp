// Audio output engine: the block pool, the input path, rebuffering, the device's pull with its
// drop and insert rules, and the alignment to the video play time.
#include <cmath>
#include <cstring>
#include <new>

#include "Common/Log.h"
#include "Common/SysClock.h"
#include "Common/SysMemory.h"
#include "TransDecoder/Audio/AudioBlock.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Audio/AudioPlugin.h"
#include "TransDecoder/Base/AppControl.h"

#define AOUT_LOG(level, ...) LogPrint(level, LogTimer(), "AOUT", __VA_ARGS__)

namespace {
// errors_ has to pass this before DevOverflowEvent is called; a packet that is placed in full sets
// the count back to 0.
constexpr int kMaxErrors = 60;
// Beyond this the prebuffer asks for more memory than a sound stream can use.
constexpr size_t kMaxPoolBytes = size_t(256) << 20;
}  // namespace

// ---- pool ----

void CAudioOutputComponent::PoolRelease()
{
    // PoolRealloc calls this with the lock already held, so the mutex has to be recursive.
    PosixLock l(&lock_.mx);
    // The queues are emptied first because they hold pointers to the blocks destroyed below.
    free_.TailClear();
    ready_.TailClear();
    // The blocks were built by placement new in raw storage, so their destructors must be run by
    // hand before that storage is freed.
    for (int i = 0; i < poolBlocks_; ++i)
        blocks_[i].~CAudioBlock();
    ::operator delete[](blocks_, std::nothrow);
    blocks_ = nullptr;
    AlignedFree(samples_);
    samples_ = nullptr;
    poolBlocks_ = 0;
    readyFrames_ = 0;
}

void CAudioOutputComponent::PoolRealloc()
{
    PosixLock l(&lock_.mx);
    PoolRelease();
    rebuffering_ = true;
    const int period = chunkFrames_ > 0 ? chunkFrames_ : 1;
    // Room for twice the prebuffer plus ten blocks. At 48000 Hz, a prebuffer of 0.5 s and 1024
    // frames a block: 48000 / 1024 = 46, and 56 blocks in all.
    const long n = std::lround(devRate_ * prebuffer_ * 2) / period;
    const size_t count = size_t(n > 0 ? n : 0) + 10;
    const size_t blockBytes = size_t(period) * size_t(devChannels_) * size_t(devBytes_);
    // Dividing the limit keeps the product from overflowing, and the zero test before it guards
    // the division. A refusal leaves the pool empty, so QueueFrames has no block to fill.
    if (blockBytes == 0 || count > kMaxPoolBytes / blockBytes) {
        AOUT_LOG(5, "Audio pool of %zu blocks x %zu bytes refused", count, blockBytes);
        return;
    }
    samples_ = static_cast<unsigned char*>(AlignedAlloc(blockBytes * count, 64));
    blocks_ = static_cast<CAudioBlock*>(::operator new[](sizeof(CAudioBlock) * count, std::nothrow));
    // One allocation can succeed without the other, so both are given back. poolBlocks_ is still 0
    // here, which keeps PoolRelease from destroying blocks that were never built.
    if (!samples_ || !blocks_) {
        AOUT_LOG(5, "Audio pool of %zu blocks x %zu bytes not allocated", count, blockBytes);
        AlignedFree(samples_);
        samples_ = nullptr;
        ::operator delete[](blocks_, std::nothrow);
        blocks_ = nullptr;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        CAudioBlock* b = new (blocks_ + i) CAudioBlock(samples_ + i * blockBytes, period, devChannels_, devBytes_);
        free_.PutLast(b);
    }
    poolBlocks_ = int(count);
}

// ---- head of the queue ----

// Moves (or, with a null out, drops) up to frames frames from the head blocks. The output time
// follows the frames; an emptied block goes back to the free queue and the output time takes the
// key of the next one. Lock held.
int CAudioOutputComponent::ExtractHead(unsigned char* out, int frames)
{
    const int frameBytes = devChannels_ * devBytes_;
    int done = 0;
    while (done < frames && readyFrames_ > 0) {
        CAudioBlock* b = ready_.Head();
        if (!b)
            break;
        // A block of another frame layout cannot go into the device's buffer: it is dropped.
        const bool fits = b->channels == devChannels_ && b->bytesPerSample == devBytes_;
        unsigned char* dst = out && fits ? out + size_t(done) * size_t(frameBytes) : nullptr;
        // With an output buffer, a misfit block is removed whole and does not count as done, so
        // the loop goes on to fill the request from the next block. When dropping, the layout does
        // not matter and its frames count like others.
        int n = b->ExtractFrames(dst, out && !fits ? b->Frames() : frames - done);
        if (dst || !out)
            done += n;
        readyFrames_ -= n;
        outTime_ += double(n) / devRate_;
        if (b->Frames() > 0) {
            // The key of a partly read block moves to its first remaining frame, so it stays equal
            // to the output time while that block is the head.
            b->key = outTime_;
            continue;
        }
        ready_.TakeFirst();
        b->Clear();
        free_.PutLast(b);
        if (CAudioBlock* next = ready_.Head()) {
            if (logLevel_ >= 2 && std::fabs(next->key - outTime_) > 0.0011)
                AOUT_LOG(3, "Switch OutTime %.5f -> %.5f (d=%.5f)", outTime_, next->key, next->key - outTime_);
            // Taking the key instead of the running sum lets a jump in the stream's time stamps
            // show up here and stops rounding errors from adding up over blocks.
            outTime_ = next->key;
        }
    }
    if (readyFrames_ < 0)
        readyFrames_ = 0;
    return done;
}

int CAudioOutputComponent::RemoveSamples(int frames)
{
    PosixLock l(&lock_.mx);
    if (frames <= 0)
        return 0;
    int dropped = ExtractHead(nullptr, frames);
    if (dropped < frames) {
        // A run of short removals is logged once; the next removal that finds enough frames arms
        // the message again.
        if (!removeShortReported_)
            AOUT_LOG(4, "Remove: Audio underflow by %d Frames", frames - dropped);
        removeShortReported_ = true;
    } else {
        removeShortReported_ = false;
    }
    return dropped;
}

void CAudioOutputComponent::RemoveAllSamples()
{
    PosixLock l(&lock_.mx);
    while (CAudioBlock* b = ready_.TakeFirst()) {
        // After the loop the output time stands at the end of the last block dropped, where the
        // following data would continue.
        outTime_ = b->key + double(b->Frames()) / devRate_;
        b->Clear();
        free_.PutLast(b);
    }
    readyFrames_ = 0;
}

// ---- input ----

int CAudioOutputComponent::InputParams(int rate, int channels, int bytes)
{
    if (rate == streamRate_ && channels == streamChannels_ && bytes == streamBytes_)
        return 0;
    AOUT_LOG(4, "Incomatible audio stream (RL%i->%i, Ch:%i->%i, BW:%i->%i, try switch", streamRate_, rate,
             streamChannels_, channels, streamBytes_, bytes);
    PosixLock l(&lock_.mx);
    // Frames of the old format must be gone before the device switches, since ExtractHead converts
    // frame counts to time with the current devRate_. Rebuffering then makes Rebuffer derive
    // shift_ afresh.
    RemoveAllSamples();
    rebuffering_ = true;
    const int oldChannels = devChannels_;
    const int oldBytes = devBytes_;
    // The stream fields change only after a successful switch, so after a failure a later call
    // with the same format tries again.
    int r = DevSwitchRate(rate, channels, bytes);
    if (r != 0)
        return r;
    streamRate_ = rate;
    streamChannels_ = channels;
    streamBytes_ = bytes;
    // The blocks hold device frames: a new frame layout needs blocks of the new size.
    if (devChannels_ != oldChannels || devBytes_ != oldBytes)
        PoolRealloc();
    return 0;
}

int CAudioOutputComponent::AudioOut(int channels, int rate, int bytesPerSample, const void* data, int frames,
                                    double timeStamp)
{
    if (!opened_ || stop_)
        return -1;
    if (channels < 1 || channels > 255 || rate <= 0 || bytesPerSample < 1 || bytesPerSample > 4)
        return -1;
    if (!plugin_) {
        if (InputParams(rate, channels, bytesPerSample) != 0) {
            AppNeedRestart("Audio settings incompatible with current output", 1);
            return -1;
        }
        return AudioOut(data, frames, timeStamp);
    }
    if (!data || frames <= 0)
        return 0;
    // The plug-in was set up for one rate: a new rate reconfigures it and the queues behind it.
    if (int(plugin_->InputConfig()->rate) != rate) {
        AudioFmt fmt = *plugin_->InputConfig();
        fmt.rate = uint32_t(rate);
        fmt.channels = uint8_t(channels);
        fmt.bits = uint8_t(bytesPerSample * 8);
        const AudioFmt* out = plugin_->SetInputConfig(fmt) ? plugin_->OutputConfig() : nullptr;
        // The device gets the plug-in's output layout, not the stream's: a 6-channel stream
        // through the downmix asks for 2 channels of 2 bytes.
        if (!out || InputParams(rate, out->channels, out->bits / 8) != 0) {
            AppNeedRestart("Audio settings incompatible with current output", 1);
            return -1;
        }
    }
    // The level is taken from the plug-in's input here; the overload that queues the frames skips
    // it when a plug-in is set, so nothing is measured twice.
    if (levelOn_)
        CountAudioLevel(data, channels, frames, rate);
    const int16_t* in = static_cast<const int16_t*>(data);
    int taken = 0;
    // The plug-in takes only what it has room for. With room for 64 frames, 200 frames go through
    // as 64, 64, 64 and 8; each part is processed and queued at once, so no remainder waits for
    // the next packet. The third part is stamped 128 / rate seconds after the first.
    while (taken < frames) {
        int n = plugin_->InsertInterleaved(in + size_t(taken) * size_t(channels), channels, frames - taken);
        if (n <= 0)
            break;
        if (plugin_->Process() > 0)
            AudioOut(plugin_->FrameData(), plugin_->SamplesPerFrame(), timeStamp + double(taken) / rate);
        taken += n;
    }
    return 0;
}

int CAudioOutputComponent::AudioOut(const void* data, int frames, double timeStamp)
{
    if (!opened_ || stop_)
        return -1;
    if (!data || frames <= 0)
        return 0;
    if (!plugin_ && levelOn_)
        CountAudioLevel(data, streamChannels_, frames, streamRate_);
    PosixLock l(&lock_.mx);
    timeStamp += avOffset_;
    // With nothing queued the output time may be stale; setting it to the packet's time keeps the
    // overflow test below from firing on an old value.
    if (!ready_.Head())
        outTime_ = timeStamp;
    lastInTick_ = GetTicks();
    lastInStamp_ = timeStamp;
    lastInFrames_ = frames;

    // More than one and a half prebuffers are waiting: the oldest data is dropped until about one
    // prebuffer is left. With a prebuffer of 0.4 s, an output time of 10.0 and a stamp of 10.7,
    // the limit of 10.6 is passed and 10.7 - 10.4 = 0.3 s is removed from the head.
    if (timeStamp > outTime_ + 1.5 * prebuffer_) {
        double excess = timeStamp - (outTime_ + prebuffer_);
        double out0 = outTime_;
        RemoveSamples(Frames(excess));
        ++errors_;
        double pt = DevPlayTime();
        AOUT_LOG(4, "Audio overflow by %.3fsec, TS: %.3fs OutTime: %.3fs StrSft %.3f +DPT %.3f PT %.3f", excess,
                 timeStamp, out0, shift_, pt, pt + shift_);
    }

    // shift_ plus a device time gives stream time, so shift_ + tail is the stream time the device
    // has already been filled up to. Data stamped earlier comes too late; it is counted and logged
    // here but still queued.
    if (!rebuffering_ && syncedVideo_) {
        double tail = DevTailTime();
        if (shift_ + tail > timeStamp + 0.002) {
            ++lateCount_;
            AOUT_LOG(4, "Late1 Audio %i frames at %ims", frames, int((shift_ + tail - timeStamp) * 1000));
            if (logLevel_ >= 2)
                AOUT_LOG(3, "TailT %.5f (StrSft %.5f OutT %.5f) received %.5f", tail, shift_, outTime_, timeStamp);
        }
        if (outTime_ > timeStamp + 0.001)
            AOUT_LOG(4, "Late2 Audio Data at %ims", int((outTime_ - timeStamp) * 1000));
    }

    int placed = QueueFrames(data, frames, timeStamp);
    readyFrames_ += placed;
    // Rebuffer runs after the count is raised, so the very packet that reaches minFrames_ ends the
    // rebuffering and is announced to the device.
    if (!Rebuffer())
        DevNewData(readyFrames_);

    // 0 means all frames were queued, 1 that the pool ran out and the rest of the packet is lost;
    // -1 above means the output is closed or stopping.
    int result = 0;
    if (placed == frames) {
        errors_ = 0;
    } else {
        if (syncedVideo_)
            AOUT_LOG(4, "Audio overflow by %dfr (buff %dfr of %.3fs) TS: %.3fs PlayTime: %.3fs", frames - placed,
                     readyFrames_, prebuffer_, timeStamp + double(placed) / streamRate_, outTime_);
        ++errors_;
        result = 1;
    }
    if (errors_ > kMaxErrors) {
        AOUT_LOG(5, "Repeated audio error (HW frozen?) EffRate %i", int(EffectiveSR()));
        errors_ = 0;
        DevOverflowEvent();
    }
    return result;
}

// Appends frames to the last ready block and then to blocks from the free queue. Lock held.
int CAudioOutputComponent::QueueFrames(const void* data, int frames, double timeStamp)
{
    const unsigned char* src = static_cast<const unsigned char*>(data);
    const size_t srcFrameBytes = size_t(streamChannels_) * size_t(streamBytes_);
    int placed = 0;
    while (placed < frames) {
        // Room in the last block is used first, and those frames follow its key whatever their own
        // stamp says; the time stamp matters only when a new block is opened. The caller adds the
        // returned count to readyFrames_.
        CAudioBlock* b = ready_.Tail();
        if (!b || b->RoomFrames() == 0) {
            b = free_.TakeFirst();
            if (!b)
                break;
            b->Clear();
            // The stamp belongs to the first frame of the packet, so a block opened after 480
            // placed frames at 48000 Hz starts 0.01 s later.
            b->key = timeStamp + double(placed) / streamRate_;
            ready_.PutLast(b);
        }
        int n = b->InsertFrames(src + size_t(placed) * srcFrameBytes, frames - placed, streamChannels_);
        if (n <= 0)
            break;
        placed += n;
    }
    return placed;
}

bool CAudioOutputComponent::Rebuffer()
{
    PosixLock l(&lock_.mx);
    // The test for a head block matters when minFrames_ is 0, since the count alone would then let
    // an empty queue through.
    if (rebuffering_ && readyFrames_ >= minFrames_ && ready_.Head()) {
        outTime_ = ready_.Head()->key;
        double tail = DevTailTime();
        // The head block will be played at the device's tail, which ties the two clocks together:
        // a key of 10.0 and a tail time of 2.0 give a shift of 8.0, so device time 2.5 later means
        // stream time 10.5.
        shift_ = outTime_ - tail;
        AOUT_LOG(3, "Rebuff Off %d >= %d BuffTS(%.3f)-DrvTailT(%.3f)=StrSft(%.3f) DrvPT(%.3f)", readyFrames_,
                 minFrames_, outTime_, tail, shift_, DevPlayTime());
        rebuffering_ = false;
    }
    return rebuffering_;
}

// ---- output ----

int CAudioOutputComponent::GetSamples(void* out, int required, int maximum, double deviceTime)
{
    if (!out)
        return 0;
    unsigned char* dst = static_cast<unsigned char*>(out);
    // While rebuffering, shift_ is not valid yet, so no stream data is handed out; only a pending
    // test tone can fill the buffer, counted down over successive calls.
    if (Rebuffer()) {
        PosixLock l(&lock_.mx);
        if (toneFrames_ <= 0 || maximum <= 0)
            return 0;
        int n = toneFrames_ < maximum ? toneFrames_ : maximum;
        std::memset(dst, 0, size_t(n) * size_t(devChannels_) * size_t(devBytes_));
        wave_.Generate(dst, n, devChannels_, devBytes_, toneChannel_);
        toneFrames_ -= n;
        return n;
    }
    if (required <= 0 && maximum <= 0)
        return 0;
    if (required > maximum)
        required = maximum;
    const size_t frameBytes = size_t(devChannels_) * size_t(devBytes_);
    int written = 0;
    double from = 0;
    double to = 0;
    {
        PosixLock l(&lock_.mx);
        const double t = shift_ + deviceTime;
        // An empty queue has no time of its own; matching it to the request avoids both the drop
        // and the insert branch below.
        if (!ready_.Head())
            outTime_ = t;
        if (logLevel_ >= 2) {
            double pt = DevPlayTime();
            double tail = DevTailTime();
            AOUT_LOG(3, "StrShift %.5f Sync-%s OutTime %.5f Ready:%i Inserted:%i BuffTS:%.5f", shift_,
                     syncedVideo_ ? "YES" : "NO", outTime_, readyFrames_, int(inserted_),
                     ready_.Head() ? ready_.Head()->key : 0.0);
            AOUT_LOG(3, "Driver requiests TS %.5f (%.5f) from %ifr to %ifr", t, deviceTime, required, maximum);
            AOUT_LOG(3, "PlayTime %.5f (%.5f) TailLen:%i (%i) TailTime %.5f (%.5f) PlayTime+DrvFrames %.5f",
                     pt + shift_, pt, DevFramesInBuffer(), readyFrames_, tail + shift_, tail,
                     pt + double(DevFramesInBuffer()) / devRate_);
        }
        // The device is past the queued data, so the frames whose time has gone are dropped: a
        // request for 5.010 with data at 5.000 removes about 480 frames at 48000 Hz. Differences
        // up to 2 ms are left alone in both directions.
        if (t > outTime_ + 0.002 && readyFrames_ > 0) {
            int drop = Frames(t - outTime_);
            AOUT_LOG(4, "GetSamples: DrvTS(%.3f)+StrShift(%.3f)=%.3f DataTS %.3f -> Remove %.3fs (%ismp)", deviceTime,
                     shift_, t, outTime_, t - outTime_, drop);
            RemoveSamples(drop);
        }
        // Checked after the drop, because removing frames can move the head to a block with a
        // later key. An optional request is then simply declined.
        if (outTime_ > t + 0.002) {
            if (required <= 0) {
                if (logLevel_ >= 2)
                    AOUT_LOG(3, "GetSamples: Optional future %ifr requested TS %.3f has %.3f, skip request", maximum,
                             t, outTime_);
                return 0;
            }
            int gap = Frames(outTime_ - t);
            // Silence is inserted only if real frames can still follow within the required part:
            // 512 required and a gap of 240 give 240 silent frames, then data. A longer gap
            // returns 0 and leaves the data queued for a later request.
            if (gap < required && readyFrames_ > 0) {
                AOUT_LOG(4, "GetSamples: Insert %ifr (req %i max %i) from TS %.3f to TS %.3f (prev %.3f to %.3f)",
                         gap, required, maximum, t, outTime_, prevReqStart_, prevReqEnd_);
                std::memset(dst, 0, size_t(gap) * frameBytes);
                written = gap;
                inserted_ += uint64_t(gap);
            } else {
                if (logLevel_ >= 1)
                    AOUT_LOG(3, "GetSamples: No real %ifr for requested TS %.3f has %.3f, skip request", required, t,
                             outTime_);
                return 0;
            }
        }
        from = outTime_;
        // Up to the maximum is taken, not just the required count; only falling below the required
        // count is an underflow.
        written += ExtractHead(dst + size_t(written) * frameBytes, maximum - written);
        to = outTime_;
        prevReqStart_ = t;
        prevReqEnd_ = t + double(maximum) / devRate_;
        delivered_ += uint64_t(written);
        if (written < required) {
            // Just the first short request of a run is logged and added to the total; a satisfied
            // request ends the run.
            if (!underflowReported_) {
                underflowTotal_ += uint64_t(required - written);
                AOUT_LOG(4,
                         "GetSamples: Audio underflow %d Frames : Ready %d : Ch:%ii/%io : DrvReqTS: %.3f-%.3f : "
                         "LastRcvdTS %.3f-%.3f ago %ums",
                         required - written, readyFrames_, streamChannels_, devChannels_, t,
                         t + double(required) / devRate_, lastInStamp_,
                         lastInStamp_ + double(lastInFrames_) / streamRate_, unsigned(GetTicks() - lastInTick_));
            }
            underflowReported_ = true;
        } else {
            underflowReported_ = false;
        }
    }
    if (logLevel_ >= 2)
        AOUT_LOG(3, "Extracted %ifr OutTime %.5f -> %.5f (~%ifr)", written, from, to, Frames(to - from));
    // The volume is a factor in 1/256, applied only to 16-bit output and only if the device does
    // not control volume itself: 128 turns -1000 into -500. The lock is not needed, as only the
    // caller's buffer is touched.
    if (volume_ != 256 && devBytes_ == 2 && !DevVolumeCtrl()) {
        int16_t* s = reinterpret_cast<int16_t*>(dst);
        const size_t count = size_t(written) * size_t(devChannels_);
        for (size_t i = 0; i < count; ++i)
            s[i] = int16_t((volume_ * s[i]) >> 8);
    }
    return written;
}

int CAudioOutputComponent::GetChunk(void* out, int frames, int maximum, double deviceTime)
{
    if (!out)
        return 0;
    int n = GetSamples(out, frames, maximum, deviceTime);
    // Silence makes up whatever GetSamples did not deliver, so the device gets at least the
    // smaller of frames and maximum: 0 delivered of 512 wanted still returns 512. More than that
    // is passed on unchanged.
    int want = frames < maximum ? frames : maximum;
    if (n < want) {
        const size_t frameBytes = size_t(devChannels_) * size_t(devBytes_);
        std::memset(static_cast<unsigned char*>(out) + size_t(n) * frameBytes, 0, size_t(want - n) * frameBytes);
        n = want;
    }
    return n;
}

// ---- video synchronisation ----

void CAudioOutputComponent::PlaySync(double videoPlayTime)
{
    PosixLock l(&lock_.mx);
    // Rebuffer will overwrite shift_ when it finishes, so a correction made now would be lost.
    if (rebuffering_)
        return;
    // Positive when the video is ahead. Video at 20.050, a device play time of 12.000 and a shift
    // of 8.000 give 0.050; the shift becomes 8.050.
    double d = videoPlayTime - (DevPlayTime() + shift_);
    if (std::fabs(d) <= 0.001)
        return;
    AOUT_LOG(4, "PlaySync StrShift at %+.3fs -> %.3fs", d, shift_ + d);
    shift_ += d;
    syncedVideo_ = true;
    // Video ahead: the overdue audio goes at once, less the 2 ms that GetSamples tolerates. A
    // negative difference needs no step here, since the lower shift makes GetSamples insert
    // silence or hold the data back.
    if (d > 0.002)
        RemoveSamples(Frames(d - 0.002));
}
