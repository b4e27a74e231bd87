// Audio output engine: opening, device defaults, start and stop, the "AudioOut" thread, test tone,
// level meters and statistics. The sample queues are in AudioQueue.cpp.
#include "TransDecoder/Audio/AudioOutput.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "TransDecoder/Audio/AudioBlock.h"
#include "TransDecoder/Audio/AudioPlugin.h"

#define AOUT_LOG(level, ...) LogPrint(level, LogTimer(), "AOUT", __VA_ARGS__)

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kToneAmplitude = 10196.084008300082;
constexpr uint32_t kAudioOutThreadFlags = 1000000;
constexpr int kAudioOutPriority = 20;

// OpenOutput limits its arguments to 255 channels and 4 bytes a sample, so what it passes fits the
// 8-bit fields (4 bytes give 32 bits).
AudioFmt PcmFormat(int rate, int channels, int bytesPerSample)
{
    AudioFmt f;
    f.rate = uint32_t(rate);
    f.channels = uint8_t(channels);
    f.bits = uint8_t(bytesPerSample * 8);
    return f;
}
}  // namespace

// Both queues use the engine's own mutex, so holding lock_ covers them together with the counters.
// lock_ is declared before them in the class and therefore exists by now.
CAudioOutputComponent::CAudioOutputComponent() : free_(&lock_.mx), ready_(&lock_.mx) {}

// Virtual calls made from here reach only this class's Dev functions; a driver that needs its own
// DevStop or DevClose has to call CloseOutput in its own destructor.
CAudioOutputComponent::~CAudioOutputComponent() { CloseOutput(); }

double CAudioOutputComponent::NowSeconds() { return double(UTicks()) * 1e-6; }

// Stream times come from the network: a far jump saturates the count instead of wrapping it.
int CAudioOutputComponent::Frames(double seconds) const
{
    constexpr double kMax = 2147483647.0;
    const double f = seconds * devRate_;
    // 0.01 s at 48000 gives 480. The lower limit is -INT_MAX rather than INT_MIN, so the result
    // can be negated without overflow.
    return f >= kMax ? INT_MAX : f <= -kMax ? -INT_MAX : int(std::lround(f));
}

// ---- device defaults ----

int CAudioOutputComponent::DevOpenFor(CProfSect* section, bool, const AudioFmt& fmt)
{
    // Bits are rounded up to whole bytes: 20 bits give 3. DevSetup runs only when DevOpen returned
    // 0.
    int r = DevOpen(section, int(fmt.rate), fmt.channels, (fmt.bits + 7) / 8);
    return r ? r : DevSetup();
}

int CAudioOutputComponent::DevOpen(CProfSect*, int, int, int) { return 0; }
int CAudioOutputComponent::DevSetup() { return 0; }
double CAudioOutputComponent::DelayOfDevice() { return streamRate_ > 0 ? double(chunkFrames_) / streamRate_ : 0; }
int CAudioOutputComponent::DevChannels() { return 2; }
bool CAudioOutputComponent::DevCanPull() { return true; }
bool CAudioOutputComponent::DevVolumeCtrl() { return false; }
void CAudioOutputComponent::DevStart() {}
void CAudioOutputComponent::DevStop() {}
int CAudioOutputComponent::DevClose() { return 0; }

void CAudioOutputComponent::DevWaitSync()
{
    // One chunk in milliseconds: 480 frames at 48000 give 10. The product is taken in 64 bits so
    // that a large chunk cannot overflow it.
    Sleep(devRate_ > 0 ? uint32_t(int64_t(chunkFrames_) * 1000 / devRate_) : 10);
}

// Without a driver's override one chunk is dropped per wake-up, so the queue drains as if it were
// played.
void CAudioOutputComponent::DevPlayback() { RemoveSamples(chunkFrames_); }
void CAudioOutputComponent::DevNewData(int) {}
void CAudioOutputComponent::DevOverflowEvent() {}

int CAudioOutputComponent::DevSwitchRate(int rate, int channels, int bytes)
{
    devRate_ = rate;
    devChannels_ = channels;
    devBytes_ = bytes;
    return 0;
}

int CAudioOutputComponent::DevFramesInBuffer() { return 0; }

double CAudioOutputComponent::DevTailTime()
{
    return DevPlayTime() + (devRate_ > 0 ? double(DevFramesInBuffer()) / devRate_ : 0);
}

double CAudioOutputComponent::DevPlayTime() { return NowSeconds() - startTime_; }

// ---- opening and closing ----

void CAudioOutputComponent::ConfigurePlugin(CAudioOutputPlugin* plugin)
{
    // Takes ownership: the plug-in is kept in plugin_ when it opens and accepts the input format,
    // and deleted otherwise. On success the stream's channels and sample size become those of its
    // output; the rate is not taken over.
    if (!plugin)
        return;
    const AudioFmt in = PcmFormat(streamRate_, streamChannels_, streamBytes_);
    if (!plugin->Open() || !plugin->SetInputConfig(in)) {
        delete plugin;
        return;
    }
    plugin_ = plugin;
    AOUT_LOG(3, "Plugin configured: %s", plugin->Name());
    AOUT_LOG(3, "InpFmt: %s", in.Text());
    const AudioFmt* out = plugin->OutputConfig();
    AOUT_LOG(3, "OutFmt: %s", out->Text());
    streamChannels_ = out->channels;
    streamBytes_ = out->bits / 8;
}

void CAudioOutputComponent::InstallPlugin(CProfSect* section)
{
    if (plugin_)
        return;
    // DownmixForce wins over AudioOrder, and the return holds even when the downmix was refused.
    // With neither key set, OpenOutput may still add a downmix once the device is open.
    if (section->GetInt("DownmixForce", 0)) {
        AOUT_LOG(3, "Enable Forced Downmix Plug-in");
        ConfigurePlugin(CreateDownMix(section->GetInt("SwapRC", 0)));
        return;
    }
    char order[256];
    section->GetStr("AudioOrder", order, "");
    if (order[0])
        ConfigurePlugin(CreateChanSwap(order));
}

int CAudioOutputComponent::OpenOutput(CProfSect* section, int rate, int channels, VideoFps videoRate, int dolbyMode,
                                      int bytesPerSample, int volume)
{
    if (!section)
        section = DefSection;
    AOUT_LOG(3, "CAudioOutputComponent::OpenOutput for %ix%i stream %.2ffps Mode #%i Vol:%i", channels, rate,
             videoRate / 1000.0, dolbyMode, volume);
    if (rate <= 0 || channels < 0 || channels > 255 || bytesPerSample < 1 || bytesPerSample > 4) {
        AOUT_LOG(5, "OpenOutput: unusable format %ix%i BS:%i", channels, rate, bytesPerSample);
        return 1;
    }
    // Unusable formats returned above, so they leave an output that is already open untouched.
    CloseOutput();

    digital_ = false;
    if (dolbyMode == 1 && !ddCapability_) {
        AOUT_LOG(4, "Required DD Audio Codec not supported by driver or destination device");
        AOUT_LOG(4, "Switch to PCM");
    } else if (dolbyMode == 2 && !ddpCapability_) {
        AOUT_LOG(4, "Required DD+ Audio Codec not supported by driver or destination device");
        if (ddCapability_)
            AOUT_LOG(4, "Switch to DD Audio Codec");
    }
    AOUT_LOG(3, "Output mode: %s", digital_ ? "Diginal" : "PCM");

    {
        // ResetInternal takes lock_ again while it is held here, so the mutex has to be recursive.
        PosixLock l(&lock_.mx);
        streamRate_ = devRate_ = rate;
        streamChannels_ = devChannels_ = channels;
        streamBytes_ = devBytes_ = bytesPerSample;
        videoRate_ = videoRate;
        // Ten milliseconds of frames: 44100 gives 441. A rate below 100 would give 0 and is raised
        // to 1.
        chunkFrames_ = minFrames_ = rate / 100 > 0 ? rate / 100 : 1;
        // Each open puts the prebuffer back to 0.1 s and, through ResetInternal, the A/V offset to
        // 0, so SetPrebuffer and SetAvOffset have to be called again afterwards.
        prebuffer_ = 0.1;
        ResetInternal();
    }

    InstallPlugin(section);

    if (DevOpenFor(section, digital_, PcmFormat(rate, channels, bytesPerSample)) != 0) {
        // opened_ is still false, so a later CloseOutput would not reach DevClose; a half-opened
        // device has to be closed here.
        DevClose();
        delete plugin_;
        plugin_ = nullptr;
        return 1;
    }
    // The driver may have changed the chunk size while opening.
    if (chunkFrames_ < 1)
        chunkFrames_ = 1;
    // Decided after the device is open, when its driver can tell the channel count. A plug-in from
    // InstallPlugin takes precedence.
    if (!plugin_ && DevChannels() <= 2 && section->GetInt("DisableDownmix", 0) == 0)
        ConfigurePlugin(CreateDownMix(section->GetInt("SwapRC", 0)));

    volume_ = volume < 1 ? 0 : volume > 256 ? 256 : volume;
    // Comes after the steps that can change the chunk size (the driver) or the stream format (a
    // plug-in). opened_ follows last, because StartOutput does nothing until it is set.
    PoolRealloc();
    opened_ = true;
    AOUT_LOG(3, "Opened for Inp/Out Ch: %i/%i  Rate: %i/%i  BS: %i/%i", streamChannels_, devChannels_, streamRate_,
             devRate_, streamBytes_, devBytes_);
    return 0;
}

void CAudioOutputComponent::ResetInternal()
{
    PosixLock l(&lock_.mx);
    toneFrames_ = 0;
    toneChannel_ = 0;
    avOffset_ = 0;
    // SetTone derives its step from devRate_, so the rates must be set before this runs. The
    // default amplitude equals a level of -7 in TestOutputChannel.
    SetTone(devRate_ / 4 == 425 ? 425.5 : 425.0, kToneAmplitude);
    RemoveAllSamples();
    rebuffering_ = true;
    errors_ = 0;
    delivered_ = inserted_ = 0;
    underflowTotal_ = 0;
    lateCount_ = 0;
    underflowReported_ = removeShortReported_ = false;
    lastInTick_ = 0;
    lastInStamp_ = 0;
    lastInFrames_ = 0;
    shift_ = 0;
    outTime_ = 0;
    prevReqStart_ = prevReqEnd_ = 0;
    syncedVideo_ = false;
    ClearLevels();
}

void CAudioOutputComponent::SetTone(double frequency, double amplitude)
{
    // The phase step in radians per device frame: 425 Hz at 48000 gives about 0.0556.
    wave_.Set(devRate_ > 0 ? 2 * kPi * frequency / devRate_ : 0, amplitude);
}

bool CAudioOutputComponent::SetPrebuffer(double seconds)
{
    PosixLock l(&lock_.mx);
    prebuffer_ = seconds > 0.1 ? seconds : 0.1;
    PoolRealloc();
    return true;
}

void CAudioOutputComponent::SetAvOffset(double seconds)
{
    PosixLock l(&lock_.mx);
    avOffset_ = seconds;
}

int CAudioOutputComponent::StartOutput()
{
    if (!opened_)
        return 0;
    // Cleared before the thread is created, or its loop would end at once.
    stop_ = false;
    if (DevCanPull()) {
        AOUT_LOG(3, "The device can pull, just Start");
        {
            PosixLock l(&lock_.mx);
            // Set before DevStart, because DevPlayTime counts from it and the device may ask for
            // samples as soon as it runs.
            startTime_ = NowSeconds();
        }
        // Marks the pull path only. StopOutput uses it to call DevStop itself, which on the other
        // path is done by the thread.
        started_ = true;
        DevStart();
        return 0;
    }
    if (thread_)
        return 0;
    AOUT_LOG(3, "Create AudioOut thread");
    thread_ = CreateThreadD(nullptr, 0, ThreadMain, this, kAudioOutThreadFlags, nullptr, "AudioOut");
    SetThreadPriorityPolicy(thread_, kAudioOutPriority, kPolicyFifo);
    return 0;
}

uint32_t CAudioOutputComponent::ThreadMain(void* self)
{
    CAudioOutputComponent* c = static_cast<CAudioOutputComponent*>(self);
    AOUT_LOG(3, "Audio out thread started");
    {
        PosixLock l(&c->lock_.mx);
        c->startTime_ = NowSeconds();
    }
    c->DevStart();
    while (!c->stop_) {
        c->DevWaitSync();
        // Tested again after the wait, so that a stop during it hands no further chunk to the
        // device.
        if (!c->stop_)
            c->DevPlayback();
    }
    c->DevStop();
    AOUT_LOG(3, "Audio-out thread completed");
    return 0;
}

void CAudioOutputComponent::JoinThread()
{
    if (!thread_)
        return;
    // The flag is stored again every round, as StartOutput may have cleared it meanwhile. This
    // must not run on the AudioOut thread, which would then wait for its own end.
    do
        stop_ = true;
    while (WaitForSingleObject(thread_, 50) != WAIT_OBJECT_0);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void CAudioOutputComponent::StopOutput()
{
    if (!opened_)
        return;
    stop_ = true;
    if (thread_) {
        JoinThread();
    } else if (started_) {
        DevStop();
    }
    started_ = false;
}

void CAudioOutputComponent::CloseOutput()
{
    stop_ = true;
    if (opened_) {
        AOUT_LOG(3, "CloseOutput");
        // The thread and the device are stopped and closed before the pool and the plug-in are
        // released. A second call finds opened_ false and plugin_ null and does nothing more.
        StopOutput();
        DevClose();
        opened_ = false;
        PoolRelease();
    }
    delete plugin_;
    plugin_ = nullptr;
}

// ---- clocks and statistics ----

double CAudioOutputComponent::PlayTime()
{
    PosixLock l(&lock_.mx);
    // Device time plus the shift gives stream time: 10 s after the start with a shift of 3600 it
    // is 3610.
    return DevPlayTime() + shift_;
}

double CAudioOutputComponent::OutputDelay() { return DelayOfDevice() + (plugin_ ? plugin_->LatencyTime() : 0); }

double CAudioOutputComponent::EffectiveSR()
{
    PosixLock l(&lock_.mx);
    double t = NowSeconds() - startTime_;
    // Average frames per second since the start: 480000 delivered in 10 s give 48000. Before the
    // first delivery the result is 0.
    return delivered_ && t > 0 ? double(delivered_) / t : 0;
}

int CAudioOutputComponent::GetStats(bool reset, unsigned* lateCount, unsigned long long* underflowFrames)
{
    PosixLock l(&lock_.mx);
    // The outputs are not written and reset is ignored in this state, yet the result is 0 as well,
    // so callers have to initialise their variables.
    if (rebuffering_ || !syncedVideo_)
        return 0;
    if (lateCount)
        *lateCount = lateCount_;
    if (underflowFrames)
        *underflowFrames = underflowTotal_;
    if (reset) {
        lateCount_ = 0;
        underflowTotal_ = 0;
    }
    return 0;
}

// ---- test tone ----

void CAudioOutputComponent::TestOutputChannel(unsigned durationMs, int channel, unsigned frequencyHz, int levelDb)
{
    LogPrint(6, LogTimer(), "AOUT", "%s %ums  #%i  %uHz  %isBm", "TestOutputChannel", durationMs, channel,
             frequencyHz, levelDb);
    PosixLock l(&lock_.mx);
    if (durationMs == 0) {
        toneFrames_ = 0;
        return;
    }
    // At exactly a quarter of the rate a sine repeats the same four phases; half a hertz more lets
    // them drift. 12000 Hz at 48000 becomes 12000.5.
    double f = frequencyHz == unsigned(devRate_ / 4) ? frequencyHz + 0.5 : double(frequencyHz);
    // The level is in decibels relative to 22826.1888: 0 gives that amplitude, -20 a tenth of it,
    // about 2283.
    SetTone(f, std::pow(10.0, levelDb / 20.0) * 22826.1888);
    toneChannel_ = channel;
    double frames = double(devRate_) * durationMs * 0.001;
    // 1000 ms at 48000 give 48000 frames; durations beyond the int range saturate.
    toneFrames_ = frames < 2147483647.0 ? int(frames) : 2147483647;
}

// ---- level meters ----

void CAudioOutputComponent::SetLevelCompute(bool on)
{
    // Only the change from off to on clears the meters, and before the flag is set, so peaks of an
    // earlier run do not mix in. After switching off, the last levels stay readable.
    if (on && !levelOn_) {
        PosixLock l(&lock_.mx);
        ClearLevels();
    }
    levelOn_ = on;
}

void CAudioOutputComponent::ClearLevels()
{
    for (Meter& m : meters_)
        m = Meter();
}

void CAudioOutputComponent::GetLevels(int levels[kMaxLevelChannels])
{
    PosixLock l(&lock_.mx);
    for (int c = 0; c < kMaxLevelChannels; ++c)
        levels[c] = meters_[c].level;
}

void CAudioOutputComponent::CountAudioLevel(const void* data, int channels, int frames, int rate)
{
    if (!data || channels < 1 || frames <= 0)
        return;
    PosixLock l(&lock_.mx);
    const int16_t* s = static_cast<const int16_t*>(data);
    // Channels past the sixteenth are not metered, but the index below still steps by the real
    // channel count.
    const int metered = channels < kMaxLevelChannels ? channels : kMaxLevelChannels;
    for (int c = 0; c < metered; ++c) {
        Meter& m = meters_[c];
        for (int f = 0; f < frames; ++f) {
            int v = s[size_t(f) * size_t(channels) + size_t(c)];
            v = v < 0 ? -v : v;  // in int, so -32768 gives 32768
            if (v > m.peak)
                m.peak = v;
        }
        m.counted += frames;
        // A level is published once more than a tenth of a second is counted, which can take
        // several calls: at 48000 with blocks of 480 frames it happens on the 11th, as 4800 * 10
        // is not greater than 48000.
        if (int64_t(m.counted) * 10 > rate) {
            int level = 0;
            if (m.peak > 0) {
                int db = int(20 * std::log10(m.peak / 32768.0));
                // Maps -50 dB to 0 and full scale to 237 (12800 / 54). A peak of 16384 is -6 dB
                // after truncation: (-1536 + 12800) / 54 = 208. A peak of 1 is -90 dB, turns
                // negative and is raised to 0.
                level = (db * 256 + 12800) / 54;
                level = level < 0 ? 0 : level > 255 ? 255 : level;
            }
            m.level = level;
            m.peak = 0;
            m.counted = 0;
        }
    }
}

// ---- state ----

int CAudioOutputComponent::QueuedFrames()
{
    PosixLock l(&lock_.mx);
    return readyFrames_;
}

bool CAudioOutputComponent::IsRebuffering()
{
    PosixLock l(&lock_.mx);
    return rebuffering_;
}

bool CAudioOutputComponent::InStepWithVideo()
{
    PosixLock l(&lock_.mx);
    // StopOutput leaves syncedVideo_ as it is, so stop_ has to be tested as well.
    return !stop_ && syncedVideo_;
}

double CAudioOutputComponent::StreamShift()
{
    PosixLock l(&lock_.mx);
    return shift_;
}

double CAudioOutputComponent::OutputTime()
{
    PosixLock l(&lock_.mx);
    return outTime_;
}

AudioFmt CAudioOutputComponent::InputFormat()
{
    PosixLock l(&lock_.mx);
    // With a plug-in in place this is the format it puts out, not the one given to OpenOutput.
    return PcmFormat(streamRate_, streamChannels_, streamBytes_);
}

AudioFmt CAudioOutputComponent::OutputFormat()
{
    PosixLock l(&lock_.mx);
    // Read under lock_, as OpenOutput sets rate, channels and sample size together under it.
    return PcmFormat(devRate_, devChannels_, devBytes_);
}
