/*
 * Backs the latency regulator's port interfaces with the real receive stack and the video and
 * audio outputs. The receive side copies values out of the current stream while it holds the
 * receive lock. The video and audio adapters forward to the component behind their engine pointer
 * without testing it, so that pointer must be set before the first call. A few audio calls also
 * adapt the result to what the port promises.
 */
#include "TransDecoder/Decode/LatencyEngines.h"

#include <climits>

#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Output/VideoOutput.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"

void CLatencyReceiveStack::Read(LatencyNetState& state)
{
    PosixLock lock(RecvCS);  // one snapshot: the four values belong to the same buffer state
    // A negative stream id means no stream is current. The early return then leaves the other
    // fields as the caller initialised them.
    state.selected = Stream.streamId >= 0;
    if (!state.selected)
        return;
    state.latencyBeyond = NetworkGetVideoLatency(true);
    state.latencyAll = NetworkGetVideoLatency(false);
    state.stampBeyond = NetworkLastVideoTimeStamp(true);
    state.stampAll = NetworkLastVideoTimeStamp(false);
    state.lastPacket = Stream.lastPacketArrival;
}

bool CLatencyReceiveStack::InRebuffer() { return NetwInRebuffer(); }

LatencyStreamValues CLatencyReceiveStack::StreamValues()
{
    PosixLock lock(RecvCS);
    LatencyStreamValues v;
    // The rate from the info tags wins; the stream format's rate serves when the tags gave none.
    v.rate = Stream.info.fps > 0 ? Stream.info.fps : Stream.info.streamFmt.rate;
    v.vbrMs = Stream.netw.vbrMs;
    v.jitterFlag = Stream.netw.minJitter1Given != 0;
    v.fec = Stream.netw.fecType != 0;
    return v;
}

uint64_t CLatencyReceiveStack::Ticks() { return GetTicks(); }
uint64_t CLatencyReceiveStack::EpochMs() { return EpochTimeMsec(); }

bool CLatencyVideoEngine::Rebuffering() { return engine->IsRebuffering(); }
bool CLatencyVideoEngine::Synchronised() { return engine->IsSynchronised(); }
double CLatencyVideoEngine::PlayTime() { return engine->PlayTime(); }
double CLatencyVideoEngine::PlayFrameTime() { return engine->PlayFrameTime(); }
double CLatencyVideoEngine::SchedMinDelay() { return engine->SchedMinDelay(); }
double CLatencyVideoEngine::PlayFrameNextSched() { return engine->PlayFrameNextSched(); }
double CLatencyVideoEngine::BufferDelay() { return engine->BufferDelay(); }
int CLatencyVideoEngine::FramesInPlayMode() { return engine->FramesInPlayMode(); }
int CLatencyVideoEngine::StreamRate() { return engine->StreamFormat().rate; }
int CLatencyVideoEngine::OutputRate() { return engine->OutputFormat().rate; }

bool CLatencyVideoEngine::GetPlayFrameInfo(double* timeStamp, unsigned* timeCode, long long* startMs)
{
    return engine->GetPlayFrameInfo(timeStamp, timeCode, startMs);
}

double CLatencyVideoEngine::RewindTime(double seconds) { return engine->RewindTime(seconds); }

// 0 tells the regulator that there is no usable audio position, even if the engine itself could
// report one.
double CLatencyAudioEngine::PlayTime() { return engine->InStepWithVideo() ? engine->PlayTime() : 0; }

uint32_t CLatencyAudioEngine::BufferedFrames()
{
    return uint32_t(engine->QueuedFrames()) + uint32_t(engine->DevFramesInBuffer());
}

unsigned CLatencyAudioEngine::Underruns(bool reset)
{
    unsigned long long frames = 0;
    engine->GetStats(reset, nullptr, &frames);
    // The engine counts in 64 bits. Saturating keeps a huge count from wrapping round to a small
    // one.
    return frames > UINT_MAX ? UINT_MAX : unsigned(frames);
}

void CLatencyAudioEngine::PlaySync(double videoPlayTime) { engine->PlaySync(videoPlayTime); }
