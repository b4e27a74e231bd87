/*
 * Runs the decoder's main loop on one thread and starts and stops it together with the observer
 * thread. Each turn takes a received frame, handles rebuffering, chooses a pattern or banner,
 * decodes, fills an output frame and queues it, then gives the received frame back. A turn without
 * a frame still goes through these steps, which keeps banners and latency figures current. The
 * stop flags are polled between the long steps, and DecoderThreadClose repeats its request until
 * the thread has ended.
 */
#include "TransDecoder/Decode/DecoderThreads.h"

#include <algorithm>
#include <cmath>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "Common/WatchDog.h"
#include "Convert/OutputConverter.h"
#include "Services/CpuControl.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/AvChecker.h"
#include "TransDecoder/Decode/DecoderTurn.h"
#include "TransDecoder/Decode/Latency.h"
#include "TransDecoder/Decode/Observer.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/Banners.h"
#include "TransDecoder/Output/DefaultHdr.h"
#include "TransDecoder/Output/FramePeriods.h"
#include "TransDecoder/Output/OutputHooks.h"
#include "TransDecoder/Receive/FrameAssembler.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/TzwSync.h"

std::atomic<int> TerminateMainDecoder{0};
std::atomic<bool> TerminateDecObserver{false};
HANDLE DecObserverEvent = nullptr;
HANDLE HDecode = nullptr;
HANDLE hDecObserverThread = nullptr;
// The last step the decoder thread reached; DecoderThreadClose prints it while waiting, which
// shows where a stuck thread is.
std::atomic<int> DbgDEC{0};
std::atomic<int> DbgLIV{0};
std::atomic<double> DbgVDrift{0};
std::atomic<double> DbgOutFps{0};
std::atomic<int32_t> AudioLevelStatus[16];
std::atomic<bool> AudioLevelsAsked{false};
// 0 is off, 1 to 99 are pictures shown through ShowPattern, and 100 and above are patterns the
// video output makes itself.
std::atomic<int> ForcePattern{0};
// Nonzero makes the next turn send the current banner again although its kind has not changed.
std::atomic<int> UpdateBanner{0};
// Mirrors the frame the decoder thread holds; it is cleared before the frame is given back.
std::atomic<FrameReceived*> TempRecv{nullptr};
DecoderCounts DecCounts;

void DecoderCounts::Clear()
{
    received = decoded = refused = queued = dropped = 0;
}

namespace {
constexpr const char* kTag = "MAIN";
constexpr int kDecoderPriority = 10;
constexpr uint32_t kCloseWatchdogSec = 10;

void ClearLevels()
{
    for (std::atomic<int32_t>& l : AudioLevelStatus)
        l = 0;
}

bool Stopping() { return TerminateMainDecoder || EmergencyExit; }

bool StreamSelected() { return Stream.streamId >= 0; }

// Copies the tags under the receiver's lock, so a caller works on one consistent set without
// holding it.
SInfoTags StreamInfo()
{
    PosixLock lock(RecvCS);
    return Stream.info;
}

// The state one run of the decoder thread carries across its turns.
class CMainDecoder {
public:
    void Run();

private:
    bool Turn();  // false when the loop ends
    void Input();
    void Rebuffer();
    void PatternsAndBanners();
    void Decode();
    void Output();
    void AncillaryData(VideoOutFrame* out);
    void Queue();
    void AudioLevels();
    void Bookkeeping();
    void SlowTurnLog();

    // The banner kind last sent to the output, 0 when none applies; it avoids sending the same
    // banner every turn.
    int lastBanner_ = 0;
    int lastPattern_ = 0;
    bool patternActive_ = false;
    int bannerKind_ = 0;
    // Frames dropped as late or not updated since the last ready one; JudgeFrame gets it as an
    // input.
    int dropCounter_ = 0;
    int errorCounter_ = 0;
    // True from the start or a rebuffer until a frame decodes to a new picture.
    bool rebuffering_ = true;
    uint64_t lastArrival_ = 0;
    bool clearAncLines_ = false;
    bool computeLevels_ = false;  // key ComputeAudioLevel
    // Starts with one load sample before any frame is counted, so Run divides it by counted_ + 1.
    double loadSum_ = 0;
    double decodeSum_ = 0;
    uint64_t counted_ = 0;

    // one turn
    FrameReceived* frame_ = nullptr;
    bool hasBytes_ = false;
    bool updated_ = false;
    uint32_t stamp_ = 0;
    uint32_t decodeMs_ = 0;
    VideoOutFrame* out_ = nullptr;
    uint64_t tDecode_ = 0, tOutput_ = 0, tRest_ = 0;
    int rate_ = kDefaultFrameRate;
};

void CMainDecoder::Run()
{
    LogPrint(3, LogTimer(), kTag, "DecoderThread => %s", StreamFmt.TextFull());
    ClearLevels();
    DbgDEC = 0;
    {
        PosixLock lock(DecoderMutex);
        Decoder.Reset();
        Latency.Reset();
        Latency.SetOutputs(VideoOut, AudioOut);
    }
    DbgDEC = 2;
    // Backdated by 20 s, so the time since the last frame starts out long instead of at zero.
    lastArrival_ = GetTicks() - 20000;
    clearAncLines_ = ExportFmt.height != OriginFmt.height || ExportFmt.interlaced != OriginFmt.interlaced;
    computeLevels_ = DefSection->GetInt("ComputeAudioLevel", 0) != 0;
    loadSum_ = CPU_GetAveLoad();
    counted_ = 0;
    LogPrint(3, LogTimer(), kTag, "DecoderThread started!");
    DbgDEC = 3;
    while (!EmergencyExit && Turn())
        DbgLIV++;

    CPU_NeedWarpSpeed("MainDecoder finalization");
    LogPrint(3, LogTimer(), kTag, "DecoderThread cycle done");
    // A turn that stopped early has not reached Bookkeeping, so its frame is given back here.
    if (frame_) {
        TempRecv = nullptr;
        ReturnReceived(frame_);
        frame_ = nullptr;
    }
    ClearLevels();
    if (EmergencyExit)
        LogPrint(3, LogTimer(), kTag, "Decoder thread  processing SafeExit1, EmergencyExit=%d", int(EmergencyExit));
    else if (TerminateMainDecoder)
        LogPrint(3, LogTimer(), kTag, "Decoder thread terminated per request");
    else
        AppNeedRestart("Decoder thread exit");
    LogPrint(6, LogTimer(), kTag, "\n\n\n");
    const double frames = double(counted_ + 1);
    LogPrint(6, LogTimer(), kTag, "Cpu Load Ave %3.3f%% Dec %.3fms ", loadSum_ * 100 / frames,
             counted_ ? decodeSum_ / double(counted_) : 0.0);
    LogPrint(6, LogTimer(), kTag, "\n\n\n");
}

// The order is binding: UpdateVideo looks at out_, which Queue clears, and Output reads the
// received frame, which Bookkeeping gives back. SlowTurnLog comes last because it needs all three
// timings.
bool CMainDecoder::Turn()
{
    // Read once, so all steps of the turn work with the same rate.
    rate_ = StreamFmt.rate;
    Input();
    if (Stopping())
        return false;
    Rebuffer();
    // unsigned(-1) stands for a turn without a stamp.
    Latency.UpdateNetwork(hasBytes_ ? stamp_ : unsigned(-1), TransportType != kTransportFile);
    if (VideoOut)
        RefreshOutputStatus(VideoOut);
    PatternsAndBanners();
    if (Stopping())
        return false;
    const uint64_t decodeStart = GetTicks();
    Decode();
    tDecode_ = GetTicks() - decodeStart;
    if (Stopping())
        return false;
    const uint64_t outputStart = GetTicks();
    Output();
    if (Stopping())
        return false;
    const uint64_t restStart = GetTicks();
    tOutput_ = restStart - outputStart;
    DbgDEC = 45;
    Latency.UpdateVideo(decodeMs_, out_ ? stamp_ : unsigned(-1));
    Latency.Control();  // corrects only while EnableLatencyControl is on
    Queue();
    AudioLevels();
    Bookkeeping();
    tRest_ = GetTicks() - restStart;
    SlowTurnLog();
    return !Stopping();
}

void CMainDecoder::Input()
{
    DbgDEC = 10;
    // The cap depends on the rate, so a rate change may lower it below the present count.
    dropCounter_ = std::min(dropCounter_, DropCounterCap(rate_));
    DbgVDrift = VideoOut ? VideoOut->StatSysTimeDrift() : 0;
    DbgOutFps = VideoOut ? VideoOut->StatEffectiveFPS() : 0;
    DbgDEC = 20;
    // Null after the timeout; the turn then goes on without a frame.
    frame_ = TakeReceived(unsigned(TakeTimeoutMs(rate_)));
    TempRecv = frame_;
    DbgDEC = 21;
    // A frame without codec bytes still counts as an arrival, but Decode and Output pass it by.
    hasBytes_ = frame_ && !frame_->assembled.Empty() && frame_->assembled.totalBytes > 0;
    stamp_ = frame_ ? uint32_t(frame_->assembled.stamp) : 0;
    if (frame_) {
        lastArrival_ = GetTicks();
        DecCounts.received++;
    }
    out_ = nullptr;
    updated_ = false;
    decodeMs_ = 0;
}

void CMainDecoder::Rebuffer()
{
    DbgDEC = 22;
    bool now = false;
    // A frame marked resync restarts buffering at once. A rebuffering network does so only when
    // the output is synchronised and has played its last frame, so what is queued is not cut off.
    if (frame_ && frame_->resync) {
        if (VideoOut)
            VideoOut->DoRebuffer();
        now = true;
    } else if (NetwInRebuffer()) {
        if (VideoOut && !VideoOut->IsRebuffering() && VideoOut->IsSynchronised() && VideoOut->FramesInBuffer() == 0)
            VideoOut->DoRebuffer();
        now = true;
    }
    if (now) {
        rebuffering_ = true;
        // Figures gathered before the pause would distort those after it.
        if (Latency.WindowsSet())
            Latency.Reset();
    }
    DbgDEC = 23;
}

void CMainDecoder::PatternsAndBanners()
{
    DbgDEC = 25;
    // Copied once because other threads may change it during the turn.
    const int pattern = ForcePattern;
    if (pattern != lastPattern_) {
        // The old pattern is left first: an output pattern is switched off, while a picture
        // pattern took the banner's place, so the banner must be sent again.
        if (lastPattern_ >= 100 && VideoOut)
            VideoOut->DoTestPattern(0);
        else if (lastPattern_ > 0 && lastPattern_ < 100 && pattern == 0)
            UpdateBanner = 1;
        if (pattern >= 100) {
            if (VideoOut && VideoOut->CanDoTestPattern(pattern))
                VideoOut->DoTestPattern(pattern);
        } else if (pattern > 0 && !ShowPattern(pattern)) {
            ShowPattern(0);
        }
        lastPattern_ = pattern;
    }
    // An output pattern that the output cannot make does not count as active, so normal frames and
    // banners go on.
    patternActive_ = pattern > 0 && (pattern < 100 || (VideoOut && VideoOut->CanDoTestPattern(pattern)));
    if (patternActive_)
        return;

    const SInfoTags info = StreamInfo();
    BannerInputs in;
    in.abn = info.abn != 0;
    in.streamSelected = StreamSelected();
    in.audioOnly = info.audioOnly > 0;
    // Clamped because the 64-bit difference could otherwise wrap into a small value.
    in.msSinceFrame = uint32_t(std::min<uint64_t>(GetTicks() - lastArrival_, UINT32_MAX));
    in.standbyDelaySec = StandbyDelayTimeSec;
    in.freezeClean = FreezeClean;
    in.cleanSeen = Decoder.CleanSeen();
    in.enableStandByImage = EnableStandByImage;
    bannerKind_ = ChooseBannerKind(in);
    if (bannerKind_ == kBannerNone) {
        // Forgetting the kind makes the same banner be sent afresh when it is next needed.
        lastBanner_ = 0;
        return;
    }
    if (bannerKind_ != lastBanner_ || UpdateBanner) {
        UpdateBanner = 0;
        if (VideoOut)
            VideoOut->SetBanner(PrepareBanner(bannerKind_, false));
        lastBanner_ = bannerKind_;
    }
}

void CMainDecoder::Decode()
{
    if (!hasBytes_)
        return;
    DbgDEC = 30;
    const SInfoTags info = StreamInfo();
    const int check = Decoder.CheckVideoData(&frame_->assembled, info);
    // Clearing hasBytes_ keeps Output from queuing a refused frame.
    if (check != 0) {
        frame_->Reset();
        hasBytes_ = false;
        DecCounts.refused++;
        // The first four refusals are logged, then the 10th, 20th and so on, until a new picture
        // resets the count.
        if (errorCounter_++ <= 3)
            LogPrint(4, LogTimer(), kTag, "CRST Possible bad frame? skipping, reason %i", check);
        else if (errorCounter_ % 10 == 0)
            LogPrint(4, LogTimer(), kTag, "Still incompatible frames error=%d", errorCounter_);
        return;
    }
    DbgDEC = 32;
    if (rebuffering_) {
        LogPrint(3, LogTimer(), kTag, "First frame");
        CPU_NeedWarpSpeed("First frame after pause");
    }
    const uint64_t t0 = GetTicks();
    VideoFmt exportFmt;
    {
        // The format is copied under the lock, so that the lock is not held during the decoding.
        PosixLock lock(ParamsMux);
        exportFmt = ExportFmt;
    }
    updated_ = Decoder.DecodeVideo(&frame_->assembled, exportFmt, nullptr);
    {
        PosixLock lock(ParamsMux);
        DecodeFmt = Decoder.ViewFormat();
    }
    DbgDEC = 36;
    // Only a new picture ends the rebuffering state; until then each decoded frame is treated as
    // the first one.
    if (updated_) {
        DecCounts.decoded++;
        if (DecoderClearPreview && MonPreviewIsNeedUpdate())
            MonPreviewMedia(Decoder.ExportMedia(), 16.0 / 9.0);
        rebuffering_ = false;
        errorCounter_ = 0;
    }
    decodeMs_ = uint32_t(GetTicks() - t0);
    DbgDEC = 37;
}

void CMainDecoder::Output()
{
    DbgDEC = 40;
    if (!VideoOut || !OutConvert || !hasBytes_ || bannerKind_ == kBannerAbn || patternActive_)
        return;
    out_ = VideoOut->GetEmptyFrame(-1);
    if (!out_)
        return;
    DbgDEC = 41;
    const double frameTime = stamp_ * 0.001;
    // Late means at least one whole frame period behind the next frame to play. At 50 fps, 30 ms
    // is 1.5 periods and late, 15 ms is 0.75 and not. It applies only while the output is
    // synchronised and not rebuffering.
    const bool late = !VideoOut->IsRebuffering() && VideoOut->IsSynchronised() &&
                      std::floor(rate_ / 1000.0 * (VideoOut->PlayFrameNextSched() - frameTime)) > 0;
    FrameInputs in;
    in.bannerKind = bannerKind_;
    in.updated = updated_;
    in.dirty = Decoder.Dirty();
    in.cleanSeen = Decoder.CleanSeen();
    in.freezeClean = FreezeClean;
    in.late = late;
    in.dropCounter = dropCounter_;
    in.rate = rate_;
    in.networkLatencyMs = Latency.networkLatency;
    out_->time = frameTime;
    // DROP is the starting state. A dropped frame is still queued with its ancillary data, but its
    // picture is not packed.
    out_->state = VideoMedia::DROP;
    switch (JudgeFrame(in)) {
    case kDropAudioOnly:
        break;
    case kDropNotUpdated:
        dropCounter_++;
        LogPrint(4, LogTimer(), kTag, "Drop frame received or not updated");
        break;
    // Frames held back by the freeze option do not add to dropCounter_.
    case kDropFreeze:
        LogPrint(4, LogTimer(), kTag, "Skip frame due 'Freeze'=%i option enabled", FreezeClean);
        break;
    case kDropLate:
        dropCounter_++;
        LogPrint(4, LogTimer(), kTag, "Skip frame due too much delayed TS: %.3f VTS: %.3f NETbuff %ims Drop#%i",
                 frameTime, VideoOut->PlayFrameNextSched(), int(Latency.networkLatency), dropCounter_);
        break;
    case kFrameReady:
        out_->state = VideoMedia::READY;
        dropCounter_ = 0;
        break;
    }
    DbgDEC = 43;
    out_->hdr = GetDefaultHdr();
    if (out_->state == VideoMedia::READY)
        OutConvert->PackMedia(out_, Decoder.ExportMedia(), &out_->hdr);
    else
        DecCounts.dropped++;
    AncillaryData(out_);
    DbgDEC = 44;
}

// Copies captions, packets and time codes of the received frame to the output frame. The counts
// come with the frame, so each is clamped before it is used as a loop limit or length.
void CMainDecoder::AncillaryData(VideoOutFrame* out)
{
    const FrameReceived& f = *frame_;
    const uint32_t words = std::min(f.ancWordCount, FrameReceived::kAncWordsMax + 1);
    out->line21.InsertBlock(reinterpret_cast<const int*>(f.ancWords), words);
    const int views = out->Views();
    for (uint32_t i = 0; i < std::min(f.ancPacketCount, FrameReceived::kAncPackets); ++i) {
        VideoAnc anc = f.ancPackets[i];
        // The packet's line number belongs to the original raster; it is cleared when the export
        // height or scan type differs.
        if (clearAncLines_)
            anc.line = 0;
        // The kind serves as a view index; data for a view the output frame lacks is left out.
        const int view = int(f.ancPacketKinds[i]);
        if (view < views)
            out->view[view].AddVideoAnc(&anc);
    }
    for (uint32_t i = 0; i < std::min(f.timeCodeCount, FrameReceived::kTimeCodes); ++i) {
        const int view = int(f.timeCodeKinds[i]);
        if (view < views)
            out->view[view].AddTimeCode(f.timeCodes[i]);
    }
    if (f.captionCount)
        VideoOut->FeedLine21(reinterpret_cast<const char*>(f.captions),
                             int(std::min(f.captionCount, FrameReceived::kCaptionBytes)));
}

void CMainDecoder::Queue()
{
    if (!out_)
        return;
    VideoOut->SetFilePlayback(TransportType == kTransportFile);
    if (out_->state == VideoMedia::READY)
        DecCounts.queued++;
    VideoOut->FrameOut(out_, false);
    // The frame now belongs to the output and must not be touched again.
    out_ = nullptr;
    if (AudioOut && VideoOut->IsSynchronised() && !VideoOut->IsRebuffering())
        AudioOut->PlaySync(VideoOut->PlayTime());
}

void CMainDecoder::AudioLevels()
{
    if (!AudioOut)
        return;
    // Levels are wanted when they are displayed, configured or asked for, and only while a
    // selected stream delivers frames. Otherwise they are zeroed, so old values do not linger.
    const bool off = (!ShowAudioLevel && !computeLevels_ && !AudioLevelsAsked) || StreamInfo().abn ||
                     !StreamSelected() || GetTicks() - lastArrival_ > StandbyDelayMs(StandbyDelayTimeSec);
    if (off) {
        ClearLevels();
        return;
    }
    AudioOut->SetLevelCompute(true);
    int levels[CAudioOutputComponent::kMaxLevelChannels];
    AudioOut->GetLevels(levels);
    // AudioLevelStatus has 16 entries, so kMaxLevelChannels must not exceed that.
    for (int i = 0; i < CAudioOutputComponent::kMaxLevelChannels; ++i)
        AudioLevelStatus[i] = levels[i];
}

void CMainDecoder::Bookkeeping()
{
    DbgDEC = 48;
    if (!frame_)
        return;
    loadSum_ += CPU_GetAveLoad();
    counted_++;
    decodeSum_ += decodeMs_;
    // The pointer is withdrawn before the frame goes back, when its owner may reuse it.
    TempRecv = nullptr;
    ReturnReceived(frame_);
    frame_ = nullptr;
}

void CMainDecoder::SlowTurnLog()
{
    const int period = int(FramePeriodSeconds(rate_, "slow-turn log") * 1000);
    const uint64_t total = tDecode_ + tOutput_ + tRest_;
    // Logs when data waits in the network buffer, little is left to play and the turn took too
    // long. At 50 fps that means over 60 ms waiting, at most 2 frames in play and a turn of over
    // 20 ms.
    if (Latency.networkLatency > 3 * period && Latency.framesInPlay <= 2 && total > uint64_t(period))
        LogPrint(3, LogTimer(), kTag,
                 "KEPAACH: V=%ifr LATENCY: Overall=%2.3f JIT=%d NET=%d DEC=%d(%d..%d limit=%d) OUT=%d | %s DT=%u PT=%u "
                 "LT=%u ST=%u",
                 int(Latency.framesInPlay), Latency.reportedLatency / 1000.0,
                 int(Latency.totalLatency) - int(Latency.networkLatency), int(Latency.networkLatency),
                 int(Latency.dataLatency), int(Latency.dataLongMin), int(Latency.dataLongMax),
                 int(Latency.bigWindowEnd), int(Latency.playLatency), TzwSync.tzwMode ? "MSYNC" : "ALONE", unsigned(tDecode_),
                 unsigned(tOutput_), unsigned(tRest_), unsigned(total));
}

uint32_t MainDecoderThread(void*)
{
    CMainDecoder decoder;
    decoder.Run();
    return 0;
}

// Waits for a thread in 50 ms (or 10 ms) steps, repeating the stop request after every step.
template <class Request>
void JoinStopping(HANDLE thread, uint32_t stepMs, Request request)
{
    while (WaitForSingleObject(thread, stepMs) != WAIT_OBJECT_0)
        request();
}
}  // namespace

int DecoderThreadStart()
{
    {
        PosixLock lock(DecoderMutex);
        const bool file = TransportType == kTransportFile;
        if (file)
            EnableLatencyControl = 0;
        if (VideoOut)
            VideoOut->SetFilePlayback(file);
        LogPrint(3, LogTimer(), kTag, "EnableLatencyControl=%s", EnableLatencyControl ? "ON" : "OFF");
    }
    DECODER_LAST_ACTIVE = timeGetTime() - 20000;
    // The flags must be cleared before the threads are created, or the new threads would obey the
    // last stop request.
    TerminateMainDecoder = 0;
    TerminateDecObserver = false;
    DecCounts.Clear();
    // An auto-reset event, made once and kept for later starts; DecoderThreadClose does not close
    // it.
    if (!DecObserverEvent)
        DecObserverEvent = CreateEvent(nullptr, 0, 0, nullptr);
    hDecObserverThread = CreateThreadD(nullptr, 0, ObserverThread, nullptr, 0, nullptr, "Observer");
    const bool check = SyncCheckMode != 0;
    HDecode = CreateThreadD(nullptr, 0, check ? AvCheckerThread : MainDecoderThread, nullptr, 0, nullptr,
                            check ? "A/V Checker" : "Main Decoder");
    SetThreadPriority(HDecode, kDecoderPriority);  // a refusal is logged there, and decoding goes on
    return 0;
}

// Stops the decoder thread, then the observer, and only then frees what they used. A second call
// finds the handles null and skips the waits.
void DecoderThreadClose()
{
    CWatchDog watchdog(kCloseWatchdogSec);
    LogPrint(3, LogTimer(), kTag, "Close: Closing Decoder thread....");
    if (HDecode) {
        TerminateMainDecoder = 1;
        // The outputs are stopped before the wait because the thread may be inside a call on them.
        if (AudioOut)
            AudioOut->StopOutput();
        if (VideoOut)
            VideoOut->StopOutput();
        JoinStopping(HDecode, 50, [] {
            LogPrint(3, LogTimer(), kTag, "Close: Decoder thread still not closed, DbgDEC=%i LIV=%i", int(DbgDEC),
                     int(DbgLIV));
            TerminateMainDecoder = 1;
        });
        CloseHandle(HDecode);
        HDecode = nullptr;
        LogPrint(3, LogTimer(), kTag, "Close: Main Decoder thread closed");
    }
    if (hDecObserverThread) {
        TerminateDecObserver = true;
        SetEvent(DecObserverEvent);
        // The event is set again after each step, as one signal releases a single wait.
        JoinStopping(hDecObserverThread, 10, [] { SetEvent(DecObserverEvent); });
        CloseHandle(hDecObserverThread);
        hDecObserverThread = nullptr;
        LogPrint(3, LogTimer(), kTag, "Close: Observer terminated");
    }
    // Must follow the joins, since the decoder thread hands banners to the output.
    CheckFreeBanners();
    LogPrint(3, LogTimer(), kTag, "Close: Banners freed");
    {
        PosixLock lock(DecoderMutex);
        delete OutConvert;
        OutConvert = nullptr;
    }
    Latency.Reset();
    Latency.SetOutputs(nullptr, nullptr);
    LogPrint(3, LogTimer(), kTag, "Close: Closing Decoder finished");
}

// SetBanner reports success as 0. The main loop passes 0 for n to take back a pattern that could
// not be shown.
bool ShowPattern(int n)
{
    if (!VideoOut)
        return false;
    return VideoOut->SetBanner(PrepareBanner(n, true)) == 0;
}
