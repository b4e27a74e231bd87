/*
 * Turns received packets into whole video frames, one packet a pass, on a thread that calls Turn
 * in a loop. Dispatch routes the packet by payload type, and video goes through the collector
 * until a slice is complete and rebuilt into the frame. A frame ends when its last slice is done
 * or when a packet with another stamp shows up. A packet that belongs to the next slice or frame
 * stays pending and is offered again on the next pass. Collector, frame and pending packet belong
 * to this thread; a stream drop reaches them as a request flag that Turn takes.
 */
#include "TransDecoder/Receive/FrameAssembler.h"

#include <atomic>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FrameHandOver.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvFramePool.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/StreamFormat.h"
#include "TransDecoder/Receive/Transport.h"
#include "Transport/PayloadTypes.h"
#include "Video/CodecLibs.h"

#define NETLOG(level, ...) LogPrint(level, LogTimer(), "NETS", __VA_ARGS__)

namespace {

constexpr uint32_t kTimePairMaxAgeMs = 5000;
constexpr uint32_t kIdleBeforeTimeoutMs = 1001;
constexpr uint8_t kCompactLast = 14;

CLogLimiter NoLibraryLimit(10000);

std::atomic<AudioPayloadHandler> AudioHandler{nullptr};
std::atomic<bool> NoAudioHandlerLogged{false};

// Compares 32-bit times across wrap-around: a = 0xFFFFFFFE and b = 3 differ by 5, so a is before
// b. Holds for distances under 2^31.
bool Before(uint32_t a, uint32_t b) { return int32_t(b - a) > 0; }

bool IsVideo(uint8_t type) { return type >= PT_VIDEO_FIRST && type <= PT_VIDEO_LAST; }
bool IsAudio(uint8_t type) { return type >= PT_AUDIO_FIRST && type <= PT_AUDIO_LAST; }
bool IsUnknown(uint8_t type)
{
    return (type >= 15 && type <= 31) || (type >= 108 && type <= 159) || (type >= 0xC0 && type <= 0xEB);
}

bool StreamInAbn()
{
    PosixLock lock(RecvCS);
    return Stream.info.abn != 0;
}

}  // namespace

void CFrameAssembler::Forget()
{
    if (frame_) {
        RecvFrameRecycle(frame_);
        frame_ = nullptr;
    }
    coll_.Reset();
    pending_ = false;
    ExtractedInHand = false;
}

bool CFrameAssembler::Turn()
{
    CheckPrintStat();
    if (RecvFramesDropTaken())
        Forget();
    const bool file = TransportType == kTransportFile;
    if (!file && Stream.streamId < 0 && RecvFramesQueued() == 0 && NetThreadedPackets() == 0)
        return false;
    if (NetwInRebuffer())
        return false;
    // The frame is secured before a packet is taken: with an empty pool the packet stays in the
    // receive buffer.
    if (!frame_) {
        frame_ = RecvFramePool.PoolTryAlloc();
        if (!frame_)
            return false;
    }
    if (!pending_) {
        if (!PacketExtract(pkt_)) {
            NoPacket();
            return false;
        }
        pending_ = true;
        // Runs once per packet, since a pending one skips this block, and before the type is
        // restored, so the recording keeps the compact type.
        if (EnableSave2File)
            Record();
        uint8_t& type = pkt_.header.type;
        if (type >= 1 && type <= kCompactLast)
            type = PAYLOAD_RestoreFake[type];
    }
    Dispatch();
    // Stays set while the packet is pending, so TakeReceived cannot report the end of a file
    // before its last packet is used.
    if (!pending_)
        ExtractedInHand = false;
    return true;
}

void CFrameAssembler::NoPacket()
{
    const uint32_t now = timeGetTime();
    uint32_t last;
    {
        PosixLock lock(RecvCS);
        if (OutVTime.local && now - OutVTime.local > kTimePairMaxAgeMs) {
            NETLOG(3, "--------- RESETTING LAST DECODED TIME_STAMP ------------------");
            OutVTime = STimePair{};
        }
        if (OutATime.local && now - OutATime.local > kTimePairMaxAgeMs) {
            NETLOG(3, "--------- RESETTING LAST DECODED TIME_STAMP (AUDIO) ------------------");
            OutATime = STimePair{};
        }
        last = Stream.lastPacketArrival;
    }
    if (TransportType == kTransportFile || !last)
        return;
    // Both must be quiet: with no packet for longer than STREAM_TIMEOUT but a frame finished 400
    // ms ago, the stream is kept until 1001 ms have passed since that activity.
    if (now - last > uint32_t(STREAM_TIMEOUT) && now - DECODER_LAST_ACTIVE.load() >= kIdleBeforeTimeoutMs) {
        NETLOG(4, "Stream time-out time out %dsec", int((now - last) / 1000));
        DropStream();
    }
}

void CFrameAssembler::Record()
{
    // Header and payload are laid back to back as one packet; the length must not exceed
    // kSlotPayload.
    uint8_t packet[QM_RTP::kSize + kSlotPayload];
    pkt_.header.Write(packet);
    memcpy(packet + QM_RTP::kSize, pkt_.payload, size_t(pkt_.length));
    FileStorePacket(packet, QM_RTP::kSize + size_t(pkt_.length));
}

void CFrameAssembler::Dispatch()
{
    const uint8_t type = pkt_.header.type;
    if (IsVideo(type))
        VideoPacket();
    else if (IsAudio(type))
        AudioPacket();
    else
        OtherPacket();
}

bool CFrameAssembler::CollectorIsStreams(uint16_t* version) const
{
    uint16_t generation;
    {
        PosixLock lock(RecvCS);
        // The version is filled in on a false result too, which is when the callers need it. Only
        // the generation is compared, so a new version within one generation causes no switch.
        generation = Stream.netw.generation;
        *version = Stream.netw.version;
    }
    const ZoltLib* current = coll_.Library();
    return current && current->generation == generation;
}

void CFrameAssembler::SwitchCollector(uint16_t version)
{
    const ZoltLib* lib = ZoltGetLib(version);
    if (!lib) {
        // every settings packet of such a stream asks again
        if (NoLibraryLimit.Allow(nullptr))
            NETLOG(4, "Switch packetizer to v.%u: no codec library serves it", unsigned(version));
        return;
    }
    NETLOG(3, "Switch packetizer to v.%u", unsigned(version));
    coll_.Init(lib);
}

void CFrameAssembler::VideoPacket()
{
    uint16_t version;
    if (StreamAccepted.load() && !CollectorIsStreams(&version)) {
        // Cleared before the attempt, so a version without a library is tried once here and not
        // for every video packet; settings packets still retry.
        StreamAccepted = false;
        SwitchCollector(version);
    }
    const QM_RTP& h = pkt_.header;
    const int r = coll_.ProcessPacket(h.type, h.stamp, pkt_.payload, size_t(pkt_.length));
    VideoAssembled& a = frame_->assembled;
    switch (r) {
    case SlColl::kStored:
        // The first stored packet fixes stamp, slice count and sampling; CompleteSlice turns away
        // slices with another count.
        if (a.Empty()) {
            a.stamp = int32_t(coll_.Stamp());
            a.sliceCount = uint16_t(coll_.Slices());
            a.sampling = coll_.Sampling();
            a.firstArrival = pkt_.arrival;
            a.earliestRelease = a.latestRelease = pkt_.release;
        } else if (uint32_t(a.stamp) != coll_.Stamp()) {
            // the first packet of the next frame: this one ends here, the packet starts the next
            coll_.Reset();
            FinishFrame();
            // FinishFrame may have queued the frame, so a must not be touched any more.
            return;
        }
        // The frame spans the release times of its packets: 100, 90 and 120 give earliest 90 and
        // latest 120.
        if (Before(pkt_.release, a.earliestRelease))
            a.earliestRelease = pkt_.release;
        if (Before(a.latestRelease, pkt_.release))
            a.latestRelease = pkt_.release;
        if (Before(pkt_.arrival, a.firstArrival))
            a.firstArrival = pkt_.arrival;
        pending_ = false;
        {
            PosixLock lock(RecvCS);
            StatVPacksDec++;
        }
        CompleteSlice();
        break;
    case SlColl::kRefused:
    case SlColl::kNoSlice:
        LOG_LIMITED(4, "NETS", "Video packet dropped: type %u, %d bytes, collector result %d",
                    unsigned(h.type), int(pkt_.length), r);
        pending_ = false;
        // The packets already collected for this slice are given up together with the dropped one.
        coll_.Reset();
        break;
    // From here on pending_ stays true: the emptied collector gets the same packet again on the
    // next pass, as the start of a new frame or slice.
    case SlColl::kNewStamp:
        coll_.Reset();
        FinishFrame();
        break;
    case SlColl::kNewSlice:
        coll_.Reset();
        break;
    case SlColl::kComplete:
        CompleteSlice();
        break;
    default:
        break;
    }
}

void CFrameAssembler::CompleteSlice()
{
    if (!coll_.Complete())
        return;
    VideoAssembled& a = frame_->assembled;
    const int index = coll_.SliceIndex();
    // a slice of another geometry, or one this frame already holds, is not taken again: the
    // buffer of a rebuilt slice is never written twice
    if (coll_.Slices() != a.sliceCount || index >= a.sliceCount || a.sliceSize[index]) {
        LOG_LIMITED(4, "NETS", "Slice %d of %d ignored for the frame of TS %u (%d slices, %s)", index,
                    coll_.Slices(), uint32_t(a.stamp), int(a.sliceCount),
                    index < a.sliceCount && a.sliceSize[index] ? "already there" : "other geometry");
    } else {
        const uint32_t n = coll_.Reassemble(a);
        // A size of 0 marks a slice as not there, so after a failed rebuild the same slice can
        // still be taken if it comes again.
        a.sliceSize[index] = n;
        if (n) {
            a.slicesDone++;
            a.totalBytes += n;
        } else {
            LOG_LIMITED(4, "NETS", "Slice %d of the frame of TS %u cannot be rebuilt", index,
                        uint32_t(a.stamp));
        }
    }
    coll_.Reset();
    // With a slice count of 4 the frame ends on its fourth rebuilt slice, without waiting for the
    // next stamp.
    if (a.slicesDone == a.sliceCount)
        FinishFrame();
}

void CFrameAssembler::FinishFrame()
{
    VideoAssembled& a = frame_->assembled;
    // The count is tested first because 0 of 0 slices would otherwise pass as complete.
    const bool complete = a.sliceCount && a.slicesDone == a.sliceCount;
    if (!complete) {
        PosixLock lock(RecvCS);
        StatFramesLoss++;
    }
    // Until the signal is locked, complete frames serve to check the format. The flag is read
    // again below, so a frame whose check locks the signal is itself handed over.
    if (complete && !SignalWasLocked) {
        SInfoTags info;
        {
            PosixLock lock(RecvCS);
            info = Stream.info;
        }
        if (!info.abn)
            CheckFormatTags(info, frame_);
    }
    // a frame of a dropped stream is not handed over
    if (SignalWasLocked && (complete || !NetwInRebuffer()) && !RecvFramesDropPending()) {
        // Ownership passes to the queue and Turn fetches a new frame. Incomplete frames are queued
        // too, except while rebuffering.
        RecvFrameTail.PutLast(frame_);
        frame_ = nullptr;
    } else {
        // The frame stays with the assembler and is filled anew, without a trip through the pool.
        frame_->Reset();
    }
    {
        PosixLock lock(RecvCS);
        StatVFrameDec++;
    }
    DECODER_LAST_ACTIVE = timeGetTime();
}

void AssemblerSetAudioHandler(AudioPayloadHandler handler) { AudioHandler = handler; }

void CFrameAssembler::AudioPacket()
{
    // Counts as activity even when the packet is then dropped, which holds off the time-out in
    // NoPacket.
    DECODER_LAST_ACTIVE = timeGetTime();
    if (!StreamInAbn()) {
        if (AudioPayloadHandler handler = AudioHandler.load())
            handler(pkt_.header.type, pkt_.payload, pkt_.length, pkt_.header.stamp);
        else if (!NoAudioHandlerLogged.exchange(true))
            NETLOG(4, "Audio packets dropped: no audio decoder attached");
    }
    pending_ = false;
}

void CFrameAssembler::OtherPacket()
{
    const uint8_t type = pkt_.header.type;
    pending_ = false;
    // Side data joins whatever frame is in progress; its stamp is not compared with the video
    // stamp.
    if (frame_->AddSideData(type, pkt_.header.stamp, pkt_.payload, size_t(pkt_.length)))
        return;
    uint16_t version;
    if (type == PT_SETTINGS) {
        if (!CollectorIsStreams(&version))
            SwitchCollector(version);
    } else if (IsUnknown(type))
        LOG_LIMITED(5, "NETS", "unknown packet type, id=0x%02hhX size=%d", type, int(pkt_.length));
}

uint32_t CheckFrameStackThread(void*)
{
    CFrameAssembler assembler;
    while (!TransportQuit.load() && EmergencyExit.load() == 0) {
        if (!assembler.Turn())
            TransportIdleWait();
    }
    // RecvFramesClose compares the pool's count with the frames made, so a frame still held here
    // would be logged as an integrity error.
    assembler.Forget();
    return 0;
}
