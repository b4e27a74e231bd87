/*
 * Plays a generated picture and sound through the normal outputs in place of a received stream.
 * The thread draws one picture up front and then, for each frame number n, works out the audio due
 * up to that frame's end, queues it, repaints the flash box and the time code, and queues the
 * video frame. Frame time is n / fps and audio time is audioPos / 48000, so both share one time
 * line. n and audioPos both start at the equivalent of frame 10 and must advance together.
 */
#include "TransDecoder/Decode/AvChecker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/SysClock.h"
#include "Convert/OutputConverter.h"
#include "Convert/ScaleRough.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/DecoderThreads.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/Banners.h"
#include "TransDecoder/Output/DefaultHdr.h"
#include "TransDecoder/Output/FramePeriods.h"
#include "TransDecoder/Output/OutputHooks.h"

namespace {
constexpr const char* kTag = "MAIN";
constexpr int kAudioRate = 48000;
constexpr int kMaxQueued = 17;
constexpr uint8_t kWhite = 235, kBlack = 16;

// The corners are inclusive and clipped to the picture. One value goes to all three planes, which
// gives grey because the picture is full-size 8-bit RGB. The x1 >= x0 test keeps an empty box from
// turning into a huge memset size.
void FillBox(VideoFrame& f, int x0, int y0, int x1, int y1, uint8_t value)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, f.width - 1);
    y1 = std::min(y1, f.height - 1);
    for (int y = y0; y <= y1 && x1 >= x0; ++y)
        for (uint8_t* plane : {f.Y, f.U, f.V})
            memset(plane + int64_t(y) * f.pitch + x0, value, size_t(x1 - x0 + 1));
}

// The kind-2 banner in a planar 4:4:4 8-bit frame of the export size, with its two text lines.
bool MakeTestPicture(VideoFrame& picture)
{
    VideoFmt f = ExportFmt;
    f.sampling = SAMPLING_444;
    f.bits = 8;
    f.encoding = ENCODING_RGB;
    f.range = RANGE_NARROW;
    f.alpha = false;
    f.viewsMinus1 = 0;
    picture.Fmt() = f;
    if (f.width <= 0 || f.height <= 0 || !picture.Realloc(true))
        return false;
    {
        // The lock spans the scaling because the banner's pointer is still read there. Without a
        // banner image the two text lines are drawn all the same.
        PosixLock lock(BannMux);
        if (const VideoFrame* banner = LoadBannerImage(2, nullptr))
            ScaleFrameRough(*banner, picture, 0);
    }
    const ColorRGB blue{32, 96, 176};
    MonFramePrintLine(picture, -1000, 2, 10, "A/V Sync Test", blue);
    MonFramePrintLine(picture, -1000, 8, 10, ExportFmt.TextBase(), blue);
    return true;
}

bool Stopping() { return TerminateMainDecoder || EmergencyExit; }
}  // namespace

// Uses cos((k+2)x) = 2 cos(x) cos((k+1)x) - cos(kx), so cos is called once. At 7.5 degrees a
// sample, a period is 48 samples, or 1 kHz at 48000. Each call starts at the same phase; the first
// sample is 9848.
void AvCheckerTone(int16_t* samples, int count)
{
    const double c = std::cos(7.5 * M_PI / 180.0);
    double y1 = c, y2 = 1;  // cos(7.5), cos(0)
    for (int k = 0; k < count; ++k) {
        const double y = 2 * c * y1 - y2;  // cos((k + 2) x 7.5)
        samples[k] = int16_t(y * 10196.084);
        y2 = y1;
        y1 = y;
    }
}

// The length of ten frames in samples: at rate 50000 it is 10 * 48000 / 50 = 9600.
int64_t AvCheckerFirstAudio(int rate) { return int64_t(10.0 * kAudioRate / (rate / 1000.0)); }

AvCheckAudio AvCheckerAudio(int64_t n, int rate, int64_t audioPos)
{
    const double fps = rate / 1000.0;
    AvCheckAudio a;
    // The rate is rounded up to whole frames: 59940 gives a flash every 60 frames.
    a.flash = n % ((rate + 999) / 1000) == 0;
    // Measured from the samples already queued, so what truncation cuts off is made up in the next
    // turn. At 25 fps a turn is about 1920 samples, of which a flash fills two thirds with tone.
    const int64_t w = int64_t(((n + 1) / fps - double(audioPos) / kAudioRate) * kAudioRate);
    if (w <= 0)
        return a;
    // The cap of one second matches the thread's buffers, which hold 48000 samples per channel.
    a.count = int(std::min<int64_t>(w, kAudioRate));
    a.behind = w <= 999;
    if (a.flash && w != 1)
        a.toneCount = a.count * 2 / 3;
    return a;
}

uint32_t AvCheckerThread(void*)
{
    LogPrint(3, LogTimer(), kTag, "A/V Checker => %s", ExportFmt.TextFull());
    VideoFrame picture;
    if (!VideoOut || !MakeTestPicture(picture)) {
        LogPrint(5, LogTimer(), kTag, "A/V Checker: no video output or picture, nothing to play");
        picture.Free();
        return 0;
    }
    const int rate = UsableRate(ExportFmt.rate, "A/V check");
    const double fps = rate / 1000.0;
    const uint32_t startMs = CoarseMsec();
    int64_t n = 10;
    int64_t audioPos = AvCheckerFirstAudio(rate);
    std::vector<int16_t> block(2 * kAudioRate);
    std::vector<int16_t> tone(kAudioRate);
    while (!Stopping()) {
        // A negative SyncCheckMode runs until stopped; otherwise it is the run time in minutes.
        // The unsigned difference stays right when the clock wraps.
        if (SyncCheckMode >= 0 && (CoarseMsec() - startMs) / 60000 >= uint32_t(SyncCheckMode))
            break;
        // Waits a fifth of a frame period (4 ms at 50 fps) while more than 17 frames are queued,
        // without advancing n.
        if (VideoOut->FramesInBuffer() > kMaxQueued) {
            Sleep(uint32_t(200 / fps));
            continue;
        }
        VideoOutFrame* frame = VideoOut->GetEmptyFrame(-1);
        if (!frame)
            continue;
        const AvCheckAudio a = AvCheckerAudio(n, rate, audioPos);
        if (a.count > 0 && AudioOut) {
            std::fill(block.begin(), block.begin() + 2 * a.count, int16_t(0));
            if (a.behind)  // at 50 fps and above every turn: limited
                LOG_LIMITED(5, kTag, "ACHTUNG");
            AvCheckerTone(tone.data(), a.toneCount);
            for (int k = 0; k < a.toneCount; ++k)
                block[size_t(2 * k)] = block[size_t(2 * k + 1)] = tone[size_t(k)];
            AudioOut->AudioOut(2, kAudioRate, 2, block.data(), a.count, double(audioPos) / kAudioRate);
            audioPos += a.count;
        }
        // The picture is reused from turn to turn, so the box must be painted black again after a
        // flash.
        FillBox(picture, 0, 0, picture.width / 10 - 1, picture.height / 10 - 1, a.flash ? kWhite : kBlack);
        // The frame's time in milliseconds, drawn as 32 blocks of 8x8 pixels with the lowest bit
        // at the left: 5 makes the first and third blocks white.
        const uint32_t t = uint32_t(int64_t(n / fps * 1000) + startMs);
        for (int bit = 0; bit < 32; ++bit) {
            const int x = picture.width / 10 + bit * 8;
            FillBox(picture, x, 0, x + 7, 7, (t >> bit) & 1 ? kWhite : kBlack);
        }
        frame->hdr = GetDefaultHdr();
        if (OutConvert) {
            VideoMedia source;
            static_cast<VideoFrame&>(source.view[0]) = picture;
            source.view[0].owned = nullptr;  // the planes stay the picture's
            source.view[0].ownedSize = 0;
            source.view[0].pack = VP_PLAN;
            OutConvert->PackMedia(frame, &source, &frame->hdr);
        }
        frame->time = n / fps;
        frame->state = VideoMedia::READY;
        VideoOut->FrameOut(frame, false);
        ++n;
        if (AudioOut && VideoOut->IsSynchronised() && !VideoOut->IsRebuffering())
            AudioOut->PlaySync(VideoOut->PlayTime());
    }
    picture.Free();
    return 0;
}
