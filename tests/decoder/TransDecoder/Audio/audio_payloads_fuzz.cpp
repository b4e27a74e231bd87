// Audio payloads of every kind into the codecs and on into the output engine. The first byte
// picks the payload type (0xA0..0xBF, so unknown types come too), the second the time step.
#include <cstddef>
#include <cstdint>

#include "Common/Profile.h"
#include "TransDecoder/Audio/AudioDecoder.h"
#include "TransDecoder/Audio/AudioOutput.h"

namespace {

class CFuzzDevice : public CAudioOutputComponent {
public:
    ~CFuzzDevice() override { CloseOutput(); }
    double DevTailTime() override { return now; }
    double DevPlayTime() override { return now; }
    double now = 0;
};

class CEngineSink final : public CAudioSink {
public:
    void AudioBlock(int channels, int rate, const int16_t* samples, int frames, double time) override
    {
        dev->AudioOut(channels, rate, 2, samples, frames, time);
        int16_t out[2 * 960 * 16];
        dev->GetSamples(out, 480, 960, time - dev->StreamShift());
    }
    CFuzzDevice* dev = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzDevice* dev = [] {
        CFuzzDevice* d = new CFuzzDevice;
        d->OpenOutput(DefSection, 48000, 2, 25000, 0, 2, 200);
        d->StartOutput();
        return d;
    }();
    static CAudioCodecs codecs;
    static CEngineSink sink;
    static AudioFmt fmt;
    static unsigned stamp = 0;
    static unsigned runs = 0;
    sink.dev = dev;
    if (size < 2)
        return 0;
    stamp += data[1];
    dev->now += data[1] * 0.001;
    codecs.Decode(0xA0 + (data[0] & 0x1F), data + 2, int(size - 2), stamp, sink, fmt);
    if (++runs % 1000 == 0)
        codecs.Close();
    return 0;
}
