// The hand-over of assembled frames to the decoder thread, with the end of a played file and the
// rebuffer gate on the way.
#include "TransDecoder/Receive/FrameHandOver.h"

#include <algorithm>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "Modules/FrontPanel/Lcd.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvFramePool.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/Transport.h"

CRecvFramePool RecvFramePool;
CRecvFrameTail RecvFrameTail;

namespace {

std::atomic<bool> DropRequest{false};
std::atomic<bool> EndReported{false};

constexpr uint32_t kStepMs = 1;

// Milliseconds left of a wait that began at start.
uint32_t Left(uint32_t start, uint32_t timeout)
{
    uint32_t spent = timeGetTime() - start;
    return spent >= timeout ? 0 : timeout - spent;
}

// The file has been played and everything taken: exit or restart, once.
void EndOfFile()
{
    if (EndReported.exchange(true))
        return;
    LCD_PRINT_2("END OF FILE");
    LogPrint(3, LogTimer(), "NETS", "end of file!");
    if (SystemEndOfFile)
        SetEvent(SystemEndOfFile);
    {
        PosixLock lock(ParamsMux);
        TransportFile[0] = 0;
    }
    if (FilePlayAndExit)
        AppNeedExit("END OF FILE");
    else
        AppNeedRestart("The end of file");
}

bool AllExtractedHandled()
{
    PosixLock lock(RecvCS);
    return PacketQue.Held() == 0 && !ExtractedInHand;
}

bool RebufferDataReady()
{
    PosixLock lock(RecvCS);
    return Stream.streamId >= 0 && PacketQue.Held() > ReleaseWindow();
}

// While rebuffering: evaluates the gate whenever there is something to judge, in 1 ms steps
// within the time left; a closed gate is judged again, so the caller's time-out is kept and the
// decoder thread never spins. True when frames may flow again.
bool Rebuffer(uint32_t start, uint32_t timeout)
{
    for (;;) {
        if (RebufferDataReady() && RebufferGate())
            return true;
        if (!Left(start, timeout))
            return false;
        TransportIdleWait();
    }
}

class CHandOverQueue final : public CFrameQueue {
public:
    size_t Queued() override { return RecvFramesQueued(); }
    bool FirstStamp(uint32_t* stamp) override { return RecvFirstFrameStamp(stamp); }
    void Drop() override
    {
        RecvFramesDropRequest();
        RecvFramesReturnAll();
    }
};

CHandOverQueue HandOverQueue;

}  // namespace

void RecvFramesOpen(int64_t limit)
{
    RecvLinkFrameQueue(&HandOverQueue);
    RecvFramePool.SetLimit(limit);
    DropRequest = false;
    EndReported = false;
    ExtractedInHand = false;
}

void RecvFramesClose()
{
    RecvFramesReturnAll();
    int64_t pooled = RecvFramePool.Count();
    int64_t made = RecvFramePool.Created();
    if (pooled != made)
        LogPrint(5, LogTimer(), "NETS", "Frame Pool Integrity Error %zu in pool %zu alloced", size_t(pooled), size_t(made));
    RecvFramePool.PoolFlush();
}

void RecvFrameRecycle(SRecvFrame* frame)
{
    if (!frame)
        return;
    frame->Reset();
    RecvFramePool.PutFirst(frame);
}

void RecvFramesDropRequest() { DropRequest = true; }

bool RecvFramesDropTaken() { return DropRequest.exchange(false); }

bool RecvFramesDropPending() { return DropRequest.load(); }

void RecvFramesReturnAll()
{
    while (SRecvFrame* f = RecvFrameTail.TakeFirst())
        RecvFrameRecycle(f);
}

size_t RecvFramesQueued() { return size_t(RecvFrameTail.Count()); }

bool RecvFirstFrameStamp(uint32_t* stamp)
{
    RecvFrameTail.TailLock();
    const SRecvFrame* first = RecvFrameTail.Head();
    bool known = first && !first->assembled.Empty();
    if (known)
        *stamp = uint32_t(first->assembled.stamp);
    RecvFrameTail.TailUnLock();
    return known;
}

FrameReceived* TakeReceived(unsigned timeoutMs)
{
    const uint32_t start = timeGetTime();
    if (EndOfVideoFile) {
        NeedRebuffer = 1;  // a played file is released whole, without rebuffering
        // the last packets may be out of the buffer but not yet in a queued frame
        if (AllExtractedHandled() && RecvFrameTail.Count() == 0) {
            EndOfFile();
            return nullptr;
        }
    }
    SRecvFrame* frame = nullptr;
    if (NetwInRebuffer()) {
        if (!Rebuffer(start, timeoutMs))
            return nullptr;
    } else {
        for (;;) {
            frame = RecvFrameTail.TakeFirstWait(std::min(Left(start, timeoutMs), kStepMs));
            if (frame)
                break;
            if (NetworkStarved()) {
                if (!Rebuffer(start, timeoutMs))
                    return nullptr;
                break;
            }
            if (!Left(start, timeoutMs))
                return nullptr;
        }
    }
    if (!frame)
        frame = RecvFrameTail.TakeFirstWait(Left(start, timeoutMs));
    if (!frame)
        return nullptr;
    frame->resync = NeedResyncStream.exchange(false) ? 1 : 0;
    NetworkFrameTaken();
    return frame;
}

void ReturnReceived(FrameReceived* frame)
{
    if (frame)
        RecvFrameRecycle(static_cast<SRecvFrame*>(frame));
}
