#include "TransDecoder/Output/AVOutput.h"

#include <strings.h>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Convert/OutputConverter.h"
#include "Dolby/DolbyInfo.h"
#include "TransDecoder/Audio/AudioDecoder.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Base/DolbyState.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Output/Banners.h"
#include "TransDecoder/Output/DefaultHdr.h"
#include "TransDecoder/Output/OutputFormat.h"
#include "TransDecoder/Output/OutputHooks.h"
#include "TransDecoder/Receive/RecvStack.h"

MutexObj DecoderMutex;
CVideoOutputComponent* VideoOut = nullptr;
CAudioOutputComponent* AudioOut = nullptr;
COutputConverter* OutConvert = nullptr;

std::atomic<bool> CheckVideoOutput{false};
char OutStatusStr[256];
std::atomic<int> OutCableState{0};
bool DecoderLivePreview = false;
bool DecoderClearPreview = true;
std::atomic<int> AudioActiveChannels{0};
int DebugLatencyControl = 0;

CVideoOutEventProc VideoOutEventProc;

void CVideoOutEventProc::OutOfRebuff(double timeStamp) { PrintTmp(timeStamp); }

uint32_t CVideoOutEventProc::NetworkTime() { return NetworkLastVideoTimeStamp(true); }

namespace {
constexpr const char* kTag = "MAIN";

MutexObj StatusMux;  // OutStatusStr: written by the set-up and the decoder thread, read by the control port

void SetStatus(const char* text)
{
    PosixLock lock(StatusMux);
    sstrcpy(OutStatusStr, text);
}

bool Named(const char* driver, const char* name) { return strcasecmp(driver, name) == 0; }

// One candidate driver: its video output (and the audio output opened with it) or none.
struct Opened {
    CVideoOutputComponent* video = nullptr;
    CAudioOutputComponent* audio = nullptr;
};

Opened TryDriver(const char* name)
{
    const OutputDriverHooks& d = DriverHooks();
    Opened o;
    if (Named(name, "CDI")) {
        LogPrint(3, LogTimer(), kTag, "AWS CDI selected");
        LogPrint(4, LogTimer(), kTag, "Open AWS CDI fault");
    } else if (Named(name, "BM")) {
        LogPrint(3, LogTimer(), kTag, "BlackMagic selected");
        o.video = d.openBlackMagic ? d.openBlackMagic() : nullptr;
        if (o.video)
            o.audio = d.openBmAudio ? d.openBmAudio(o.video) : nullptr;
        else
            LogPrint(4, LogTimer(), kTag, "Open BM fault");
    } else if (Named(name, "DRM")) {
        LogPrint(3, LogTimer(), kTag, "Linux code, check DRM");
        LogPrint(4, LogTimer(), kTag, "Open DRM fault");
    } else if (Named(name, "NDI")) {
        LogPrint(3, LogTimer(), kTag, "NDI selected");
        LogPrint(4, LogTimer(), kTag, "Open NDI fault");
    } else if (Named(name, "VTVO")) {
        LogPrint(3, LogTimer(), kTag, "Voltane selected");
        LogPrint(4, LogTimer(), kTag, "Open VoltaneOut fault");
    } else if (Named(name, "AHAL")) {
        LogPrint(3, LogTimer(), kTag, "AHAL Audio Device selected");
        o.video = d.openAHalVideo ? d.openAHalVideo() : nullptr;
        if (o.video)
            o.audio = d.openAHalAudio ? d.openAHalAudio() : nullptr;
        else
            LogPrint(4, LogTimer(), kTag, "Open AHAL Audio Device fault");
    }
    return o;
}

// The search over the drivers: the named one, or every automatic one in turn.
Opened ChooseDriver(const char* setting)
{
    static const char* const kAuto[] = {"CDI", "BM", "DRM"};
    static const char* const kNamedOnly[] = {"NDI", "VTVO", "AHAL"};
    const bool automatic = setting[0] == 0 || Named(setting, "AUTO");
    if (!automatic && !Named(setting, "FAKE")) {
        bool known = false;
        for (const char* n : kAuto)
            known |= Named(setting, n);
        for (const char* n : kNamedOnly)
            known |= Named(setting, n);
        Opened o = known ? TryDriver(setting) : Opened{};
        if (o.video)
            return o;
        LogPrint(5, LogTimer(), kTag, "No access to specified OutputDriver \"%s\" , switch to AUTO", setting);
        CheckVideoOutput = true;
        char status[256];
        slprintf(status, "Open of %s Video Output failed", setting);
        SetStatus(status);
        return ChooseDriver("AUTO");
    }
    if (automatic) {
        for (const char* n : kAuto) {
            Opened o = TryDriver(n);
            if (o.video)
                return o;
        }
        LogPrint(5, LogTimer(), kTag, "NO Video OutputDriver found");
        CheckVideoOutput = true;
        SetStatus("Video Output device not found");
    }
    LogPrint(4, LogTimer(), kTag, "Use Fake Video");
    const OutputDriverHooks& d = DriverHooks();
    Opened o;
    o.video = d.openFakeVideo ? d.openFakeVideo() : nullptr;
    o.audio = d.openFakeAudio ? d.openFakeAudio() : nullptr;
    return o;
}

void SetupHdrDefaults()
{
    DolbyOutput = DefSection->GetInt("DolbyTunneling", 0);
    if (DolbyOutput) {
        DolbyDecoderReset();
        DolbyNoMetaFrames = 0;
        LogPrint(3, LogTimer(), kTag, "DolbyVision output enabled, mode %i", int(DolbyOutput));
    }
    const VideoHdrMeta hdr = ReadHdrDefaults(OriginFmt);
    SetDefaultHdr(hdr);
    char text[1024];
    PrintVideoHdr(text, sizeof text, hdr);
    LogPrint(3, LogTimer(), kTag, "%s", text);
}

bool OpenVideo(const VideoFmt& output, const VideoCapability& caps)
{
    LogPrint(3, LogTimer(), kTag, "Try to open videoOutput");
    LogPrint(3, LogTimer(), kTag, "Request Stream %s", StreamFmt.TextFull());
    LogPrint(3, LogTimer(), kTag, "Request outFmt %s", output.TextFull());
    LogPrint(3, LogTimer(), kTag, "Request origin %s", OriginFmt.TextFull());
    if (VideoOut->OpenOutput(StreamFmt, output, caps) == 0)
        return true;
    RefreshOutputStatus(VideoOut);
    delete VideoOut;
    VideoOut = nullptr;
    LogPrint(5, LogTimer(), kTag, "ERR: >>>>>> Cannot initialize video hardware");
    return false;
}

void OpenAudio()
{
    LogPrint(3, LogTimer(), kTag, "Try to open audioOutput");
    const int videoRate = VideoOut ? VideoOut->DeviceFormat().rate : StreamFmt.rate;
    if (AudioOut->OpenOutput(DefSection, int(StreamSnd.rate), StreamSnd.channels, videoRate,
                             DefSection->GetInt("DolbyDigital", 0), 2, 256) != 0) {
        LogPrint(5, LogTimer(), kTag, "Unsuccesful");
        delete AudioOut;
        AudioOut = nullptr;
    }
}

void SetPrebuffers()
{
    const double vDel = VideoOut ? VideoOut->SchedMinDelay() : 0;
    const double aDel = AudioOut ? AudioOut->OutputDelay() : 0;
    const int maxFrames = DefSection->GetInt("VideoMaxFramesInBuffer", 0);
    const double avOff = AV_SyncAdjustMs / 1000.0;
    const double period = StreamFmt.rate > 0 ? 1000.0 / StreamFmt.rate : 0;
    LogPrint(3, LogTimer(), kTag, "FPS %3.3f(%.3fs) VDel %.3f ADel %.3f Prebuff %.3f(%ifr) AVoffset %.3f",
             StreamFmt.rate / 1000.0, period, vDel, aDel, period * maxFrames, maxFrames, avOff);
    const Prebuffers p = ComputePrebuffers(vDel, aDel, StreamFmt.rate, maxFrames, avOff);
    LogPrint(3, LogTimer(), kTag, "Vprebuff %.3fs Abuff %.3fs AVoff %.3fs", p.video, p.audio, avOff);
    if (VideoOut)
        VideoOut->SetPrebuffer(p.video);
    if (AudioOut) {
        AudioOut->SetPrebuffer(p.audio);
        AudioOut->SetAvOffset(avOff);
    }
}

void SetupPreview()
{
    DecoderLivePreview = MonPreviewEnabled() && DefSection->GetInt("PreviewEnable", 1);
    LogPrint(3, LogTimer(), kTag, "Preview - %s", DecoderLivePreview ? "Enabled" : "Disabled");
    DecoderClearPreview = !OutConvert || DefSection->GetInt("PreviewLut", 0) == 0;
    if (OutConvert)
        OutConvert->UpdatePreview(DecoderLivePreview && !DecoderClearPreview);
    LogPrint(3, LogTimer(), kTag, "Preview from %s", DecoderClearPreview ? "Decoder" : "Output");
}
}  // namespace

int AVOutputInit()
{
    PosixLock lock(DecoderMutex);
    VideoOut = nullptr;
    AudioOut = nullptr;
    CheckVideoOutput = false;
    SetupHdrDefaults();
    const int dolby = DolbyOutput;
    const VideoCapability caps = VideoCapability::Make(EnableVANC != 0, EnableATC & 3, InvertFields != 0, dolby);
    int stereo = 0;
    const VideoFmt output = SelectOutputFormat(OriginFmt, StreamFmt, dolby, &stereo);

    char driver[64];
    DefSection->GetStr("OutputDriver", driver, "AUTO");
    Opened chosen = ChooseDriver(driver);
    VideoOut = chosen.video;
    AudioOut = chosen.audio;
    if (VideoOut) {
        OutCableState = 0;
        VideoOut->SetLogLevel(1);  // repeats, holes and late frames are logged
    }
    if (VideoOut && !OpenVideo(output, caps) && chosen.audio) {
        delete AudioOut;
        AudioOut = nullptr;
    }
    if (AudioOut)
        OpenAudio();
    AudioActiveChannels = AudioOut ? AudioOut->DevChannels() : 0;
    SetPrebuffers();
    AudioDecoder_Open(AudioOut);
    const int result = (VideoOut ? 0 : 1) | (AudioOut ? 0 : 2);

    OutConvert = COutputConverter::Create();
    if (!OutConvert->SetStereoPack(stereo)) {
        stereo = 0;
        OutConvert->SetStereoPack(0);
    }
    {
        PosixLock params(ParamsMux);
        OutputFmt = VideoOut ? VideoOut->OutputFormat() : VideoFmt{};
        ExportFmt = DeriveExportFormat(OutputFmt, StreamFmt, OriginFmt, stereo, dolby, &OutputScale);
    }
    DebugLatencyControl = DefSection->GetInt("DebugLatencyControl", 0) != 0;
    SetupPreview();

    if (AudioOut)
        AudioOut->StartOutput();
    ClearBannerTexts();
    if (VideoOut) {
        VideoOut->SetEventCall(&VideoOutEventProc);
        VideoOut->StartOutput(PrepareBanner(EnableStandByImage ? 2 : 1, false));
    }
    return result;
}

void AVOutputClose()
{
    LogPrint(3, LogTimer(), kTag, "----- Closing A/V System");
    PosixLock lock(DecoderMutex);
    AudioDecoder_Close();
    if (AudioOut) {
        LogPrint(3, LogTimer(), kTag, "----- Stopping AudioSubsystem");
        AudioOut->CloseOutput();
    }
    if (VideoOut) {
        LogPrint(3, LogTimer(), kTag, "----- Stopping VideoSubsystem");
        VideoOut->CloseOutput();
    }
    LogPrint(3, LogTimer(), kTag, "----- Closing AudioSubsystem");
    delete AudioOut;
    AudioOut = nullptr;
    LogPrint(3, LogTimer(), kTag, "----- Closing VideoSubsystem");
    delete VideoOut;
    VideoOut = nullptr;
    LogPrint(3, LogTimer(), kTag, "----- Closing A/V System Done");
}

long DecoderLastTimecode()
{
    PosixLock lock(DecoderMutex);
    if (!VideoOut)
        return -1;
    unsigned tc = VideoTimeCode::NONE;
    VideoOut->GetPlayFrameInfo(nullptr, &tc, nullptr);
    return long(tc);
}

void TestAudioChannel(unsigned durationMs, int channel, unsigned frequencyHz, int levelDb)
{
    PosixLock lock(DecoderMutex);
    if (AudioOut)
        AudioOut->TestOutputChannel(durationMs, channel, frequencyHz, levelDb);
}

void RefreshOutputStatus(CVideoOutputComponent* video)
{
    char text[sizeof OutStatusStr] = {};
    video->StatusString(text, sizeof text);
    SetStatus(text);
    OutCableState = video->CableState();
}

void OutputStatus(char* dst, size_t size)
{
    if (!dst || !size)
        return;
    PosixLock lock(StatusMux);
    sstrcpy(dst, OutStatusStr, size);
}

int OutputCable() { return OutCableState; }
