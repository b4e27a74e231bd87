#include "IOCycles.h"

#include <cmath>
#include <ctime>
#include <vector>

#include "MachTime.h"
#include "WavFile.h"

namespace {

constexpr AudioObjectID kDevice = 3, kInput = 4, kOutput = 7;
constexpr UInt32 kClient = 1;
constexpr UInt32 kChannels = 16;
constexpr double kRate = 48000;

// Sleeps until host tick `target` (the absolute clock is the monotonic clock at the timebase).
void SleepUntil(UInt64 target, const mach_timebase_info_data_t& tb)
{
    for (;;) {
        UInt64 now = mach_absolute_time();
        if (now >= target)
            return;
        double ns = double(target - now) * tb.numer / tb.denom;
        timespec t{time_t(ns / 1e9), long(std::fmod(ns, 1e9))};
        nanosleep(&t, nullptr);
    }
}

}  // namespace

int32_t ToneSample(double hz, double level, UInt64 sampleTime)
{
    double phase = std::fmod(double(sampleTime) * hz / kRate, 1.0);
    return int32_t(std::lround(std::sin(2 * M_PI * phase) * level * 2147483647.0));
}

RunResult RunCycles(AudioServerPlugInDriverRef d, const RunOptions& o)
{
    RunResult r;
    const UInt32 frames = o.frames ? o.frames : 512;
    Boolean read = false, write = false, inPlace = false;
    (*d)->WillDoIOOperation(d, kDevice, kClient, kAudioServerPlugInIOOperationReadInput, &read, &inPlace);
    (*d)->WillDoIOOperation(d, kDevice, kClient, kAudioServerPlugInIOOperationWriteMix, &write, &inPlace);
    CWavWriter wav;
    if (!o.wav.empty() && !wav.Open(o.wav, UInt32(kRate), kChannels)) {
        r.status = kAudioHardwareUnspecifiedError;
        return r;
    }
    if ((r.status = (*d)->StartIO(d, kDevice, kClient)) != 0)
        return r;

    mach_timebase_info_data_t tb;
    mach_timebase_info(&tb);
    const double ticksPerFrame = double(tb.denom) * 1e9 / tb.numer / kRate;
    Float64 zeroSample = 0;
    UInt64 zeroHost = 0, seed = 0;
    (*d)->GetZeroTimeStamp(d, kDevice, kClient, &zeroSample, &zeroHost, &seed);
    auto hostOf = [&](double sample) { return double(zeroHost) + (sample - zeroSample) * ticksPerFrame; };
    // The first whole cycle that begins at or after now.
    double nowSample = zeroSample + (double(mach_absolute_time()) - double(zeroHost)) / ticksPerFrame;
    UInt64 s = UInt64(std::ceil(std::max(nowSample, 0.0) / frames)) * frames;
    r.firstSample = s;
    r.firstNs = UInt64(hostOf(double(s)) * tb.numer / tb.denom);

    const UInt64 cycles = UInt64(std::ceil(o.seconds * kRate / frames));
    std::vector<int32_t> input(size_t(frames) * kChannels), mix(size_t(frames) * kChannels);
    double lateSum = 0;
    bool heard = false;
    for (UInt64 k = 0; k < cycles; ++k, s += frames) {
        // The cycle runs when its input has happened; the mix is for one cycle later.
        UInt64 target = UInt64(hostOf(double(s + frames)));
        SleepUntil(target, tb);
        double late = double(mach_absolute_time() - target) * tb.numer / tb.denom / 1000.0;
        lateSum += late;
        r.maxLateUs = std::max(r.maxLateUs, late);
        (*d)->GetZeroTimeStamp(d, kDevice, kClient, &zeroSample, &zeroHost, &seed);

        AudioServerPlugInIOCycleInfo cycle{};
        cycle.mIOCycleCounter = k;
        cycle.mNominalIOBufferFrameSize = frames;
        cycle.mInputTime = AudioTimeStamp{double(s), UInt64(hostOf(double(s))), 1.0, 3};
        const UInt64 out = s + 2 * frames;
        cycle.mOutputTime = AudioTimeStamp{double(out), UInt64(hostOf(double(out))), 1.0, 3};
        cycle.mDeviceHostTicksPerFrame = ticksPerFrame;

        (*d)->BeginIOOperation(d, kDevice, kClient, kAudioServerPlugInIOOperationCycle, frames, &cycle);
        if (read) {
            (*d)->DoIOOperation(d, kDevice, kInput, kClient, kAudioServerPlugInIOOperationReadInput, frames, &cycle,
                                input.data(), nullptr);
            for (UInt32 f = 0; f < frames; ++f) {
                bool silent = true;
                for (UInt32 c = 0; c < kChannels && silent; ++c)
                    silent = input[f * kChannels + c] == 0;
                heard = heard || !silent;
                r.dropoutFrames += heard && silent;
            }
            wav.Write(input.data(), frames);
        }
        if (write) {
            std::fill(mix.begin(), mix.end(), 0);
            if (o.toneHz > 0 && o.toneChannel >= 1 && o.toneChannel <= kChannels)
                for (UInt32 f = 0; f < frames; ++f)
                    mix[f * kChannels + o.toneChannel - 1] = ToneSample(o.toneHz, o.toneLevel, out + f);
            (*d)->DoIOOperation(d, kDevice, kOutput, kClient, kAudioServerPlugInIOOperationWriteMix, frames, &cycle,
                                mix.data(), nullptr);
        }
        (*d)->EndIOOperation(d, kDevice, kClient, kAudioServerPlugInIOOperationCycle, frames, &cycle);
        ++r.cycles;
    }
    r.meanLateUs = r.cycles ? lateSum / double(r.cycles) : 0;
    r.status = (*d)->StopIO(d, kDevice, kClient);
    if (!wav.Close() && r.status == 0)
        r.status = kAudioHardwareUnspecifiedError;
    return r;
}
